# Builds the Debian package with CPack and checks its dependencies and files.
# Usage: cmake -DBUILD_DIR=... -DWORK_DIR=... -DWITH_MORPHOP=ON|OFF -P deb_package_test.cmake
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND cpack --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB packages ${WORK_DIR}/*.deb)
list(LENGTH packages count)
if(NOT result EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack failed (${result}):\n${output}")
endif()

execute_process(COMMAND dpkg-deb --field ${packages} Depends OUTPUT_VARIABLE depends
                RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT depends MATCHES "(^|, )libtbb12($|,| )")
  message(FATAL_ERROR "the package does not depend on libtbb12: '${depends}'")
endif()
# Highway is compiled in from headers; its runtime is not needed.
if(depends MATCHES "libhwy")
  message(FATAL_ERROR "the package depends on Highway's runtime: '${depends}'")
endif()

execute_process(COMMAND dpkg-deb --contents ${packages} OUTPUT_VARIABLE contents
                RESULT_VARIABLE result)
set(files usr/include/tavmorphop_binary_tbb.h
    "usr/lib/libtavmorphop_binary_tbb\\.so\\.1 -> " "usr/lib/pkgconfig/tavmorphop_binary_tbb\\.pc"
    "usr/lib/cmake/tavmorphop_binary_tbb/tavmorphop_binary_tbb-config\\.cmake")
if(WITH_MORPHOP)
  list(APPEND files usr/bin/morphop)
endif()
foreach(file IN LISTS files)
  if(NOT contents MATCHES "\\./${file}")
    message(FATAL_ERROR "the package lacks ${file}:\n${contents}")
  endif()
endforeach()
