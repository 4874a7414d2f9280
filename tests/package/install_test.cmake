# Installs the build tree into a fresh PREFIX and checks that every installed
# file is there, the SONAME links included, and that morphop runs from it.
# Usage: cmake -DBUILD_DIR=... -DPREFIX=... -DLIBDIR=... -DWITH_MORPHOP=ON|OFF
#              -P install_test.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

foreach(file
    ${LIBDIR}/libtavmorphop_binary_tbb.so.1.0.0
    include/tavmorphop_binary_tbb.h
    ${LIBDIR}/cmake/tavmorphop_binary_tbb/tavmorphop_binary_tbb-config.cmake
    ${LIBDIR}/cmake/tavmorphop_binary_tbb/tavmorphop_binary_tbb-config-version.cmake
    ${LIBDIR}/cmake/tavmorphop_binary_tbb/tavmorphop_binary_tbb-targets.cmake
    ${LIBDIR}/pkgconfig/tavmorphop_binary_tbb.pc)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(link libtavmorphop_binary_tbb.so.1 libtavmorphop_binary_tbb.so)
  file(READ_SYMLINK ${PREFIX}/${LIBDIR}/${link} target)
  if(NOT IS_SYMLINK ${PREFIX}/${LIBDIR}/${link} OR NOT target MATCHES "^libtavmorphop_binary_tbb")
    message(FATAL_ERROR "${link} is not a link to the library")
  endif()
endforeach()

if(NOT WITH_MORPHOP)
  return()
endif()
# No LD_LIBRARY_PATH: the installed morphop must find the installed library.
execute_process(COMMAND ${PREFIX}/bin/morphop --version
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "libtavmorphop_binary_tbb 1\\.0\\.0\\.0")
  message(FATAL_ERROR "installed morphop does not run: ${output}")
endif()
