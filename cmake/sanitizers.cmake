# TAVMORPHOP_SANITIZE: the -fsanitize= list for every target of the build
# ("address,undefined" or "thread"). Any report ends the program: UBSan does
# not recover, ASan and TSan fail the test that triggered them.
set(TAVMORPHOP_SANITIZE "" CACHE STRING "Sanitizers for every target, as for -fsanitize=")

if(TAVMORPHOP_SANITIZE)
  add_compile_options(-fsanitize=${TAVMORPHOP_SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  # What a C program needs at link time to load the sanitized C++ library:
  # the runtime, with clang's C++ part (the vptr check's type cache, ASan's
  # operator new), which needs libstdc++. Also used for the package tests'
  # consumer.
  set(TAVMORPHOP_SANITIZE_C_LINK_FLAGS -fsanitize=${TAVMORPHOP_SANITIZE})
  if(CMAKE_C_COMPILER_ID STREQUAL "Clang")
    list(APPEND TAVMORPHOP_SANITIZE_C_LINK_FLAGS -fsanitize-link-c++-runtime -lstdc++)
  endif()
  add_link_options(-fsanitize=${TAVMORPHOP_SANITIZE}
                   "$<$<LINK_LANGUAGE:C>:${TAVMORPHOP_SANITIZE_C_LINK_FLAGS}>")
endif()
