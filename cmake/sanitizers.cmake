# TAVMORPHOP_SANITIZE: the -fsanitize= list for every target of the build
# ("address,undefined" or "thread"). Any report ends the program: UBSan does
# not recover, ASan and TSan fail the test that triggered them.
set(TAVMORPHOP_SANITIZE "" CACHE STRING "Sanitizers for every target, as for -fsanitize=")

if(TAVMORPHOP_SANITIZE)
  add_compile_options(-fsanitize=${TAVMORPHOP_SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${TAVMORPHOP_SANITIZE})
  # A C host that loads the C++ library needs clang's C++ part of the runtime
  # (the vptr check's type cache, ASan's operator new), which needs libstdc++.
  if(CMAKE_C_COMPILER_ID STREQUAL "Clang")
    add_link_options("$<$<LINK_LANGUAGE:C>:-fsanitize-link-c++-runtime;-lstdc++>")
  endif()
endif()
