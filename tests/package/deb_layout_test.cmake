# Checks the Debian packages' control fields and files against Debian's layout
# of a library: the runtime library in the multiarch folder with a shlibs file
# and an ldconfig trigger, the development files apart, the tool apart,
# versioned dependencies, stripped binaries, the project's maintainer.
# Usage: cmake -DWORK_DIR=... -DROOT=... -DRUNTIME=... -DDEV=... [-DMORPHOP=...]
#              -DLIBDIR=usr/lib/<multiarch> -DLIBRARY_FILE=libtavmorphop_binary_tbb.so.X.Y.Z
#              -DVERSION=... -DMAINTAINER=... -DREADELF=...
#              -P deb_layout_test.cmake
# (ROOT: the packages unpacked by deb_build_test.cmake.)
set(library libtavmorphop_binary_tbb)
string(REPLACE "." "\\." version "${VERSION}")
string(REPLACE "." "\\." library_file "${LIBRARY_FILE}")
set(runtime_dependency "libtavmorphop-binary-tbb1 \\(= ${version}\\)")

function(field package name out)
  execute_process(COMMAND dpkg-deb --field ${WORK_DIR}/${package} ${name}
                  OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# check(package HAS regex... LACKS regex... DEPENDS regex... CONTROL file=regex...)
function(check package)
  cmake_parse_arguments(ARG "" "" "HAS;LACKS;DEPENDS;CONTROL" ${ARGN})
  execute_process(COMMAND dpkg-deb --contents ${WORK_DIR}/${package} OUTPUT_VARIABLE contents)
  foreach(file IN LISTS ARG_HAS)
    if(NOT contents MATCHES " \\./${file}")
      message(SEND_ERROR "${package} lacks ${file}:\n${contents}")
    endif()
  endforeach()
  foreach(file IN LISTS ARG_LACKS)
    if(contents MATCHES " \\./${file}")
      message(SEND_ERROR "${package} holds ${file}:\n${contents}")
    endif()
  endforeach()
  field(${package} Depends depends)
  foreach(dependency IN LISTS ARG_DEPENDS)
    if(NOT depends MATCHES "(^|, )${dependency}(,|$)")
      message(SEND_ERROR "${package}: Depends '${depends}' lacks '${dependency}'")
    endif()
  endforeach()
  foreach(control IN LISTS ARG_CONTROL)
    string(FIND "${control}" "=" split)
    string(SUBSTRING "${control}" 0 ${split} name)
    math(EXPR split "${split} + 1")
    string(SUBSTRING "${control}" ${split} -1 expected)
    execute_process(COMMAND dpkg-deb --info ${WORK_DIR}/${package} ${name}
                    OUTPUT_VARIABLE value RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR NOT value MATCHES "^${expected}\n$")
      message(SEND_ERROR "${package}: control file ${name} is '${value}', not '${expected}'")
    endif()
  endforeach()
  field(${package} Maintainer maintainer)
  if(NOT maintainer STREQUAL MAINTAINER)
    message(SEND_ERROR "${package}: Maintainer '${maintainer}', not '${MAINTAINER}'")
  endif()
endfunction()

check(${RUNTIME}
  HAS "${LIBDIR}/${library_file}\n" "${LIBDIR}/${library}\\.so\\.1 -> ${library_file}\n"
  LACKS "${LIBDIR}/${library}\\.so -> " "usr/include/"
  DEPENDS "libtbb12 \\(>= [^)]+\\)" "libc6 \\(>= [^)]+\\)" "libstdc\\+\\+6 \\(>= [^)]+\\)"
  CONTROL "shlibs=${library} 1 libtavmorphop-binary-tbb1 \\(>= ${version}\\)"
          "triggers=activate-noawait ldconfig")
check(${DEV}
  HAS "usr/include/tavmorphop_binary_tbb\\.h" "${LIBDIR}/${library}\\.so -> ${library}\\.so\\.1\n"
      "${LIBDIR}/cmake/tavmorphop_binary_tbb/tavmorphop_binary_tbb-config\\.cmake"
      "${LIBDIR}/pkgconfig/tavmorphop_binary_tbb\\.pc"
  LACKS "${LIBDIR}/${library}\\.so\\.1"
  DEPENDS "${runtime_dependency}")
set(binaries ${LIBDIR}/${LIBRARY_FILE})
if(MORPHOP)
  check(${MORPHOP}
    HAS "usr/bin/morphop\n"
    LACKS "usr/lib/"
    DEPENDS "${runtime_dependency}" "libpng16-16 \\(>= [^)]+\\)")
  list(APPEND binaries usr/bin/morphop)
endif()

# Stripped: no static symbol table (the dynamic one stays).
foreach(binary IN LISTS binaries)
  execute_process(COMMAND ${READELF} --section-headers ${ROOT}/${binary} OUTPUT_VARIABLE sections)
  if(NOT sections MATCHES "\\.dynsym" OR sections MATCHES "\\.symtab")
    message(SEND_ERROR "${binary} is not stripped")
  endif()
endforeach()
