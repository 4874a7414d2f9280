# Builds the Debian packages with CPack, expects exactly PACKAGES (file names)
# and unpacks them into the fresh folder ROOT, as a machine with our packages
# alone installed; the unpacked tool (TOOL) must run from there.
# Usage: cmake -DBUILD_DIR=... -DWORK_DIR=... -DROOT=... -DPACKAGES=a.deb;b.deb
#              [-DTOOL=usr/bin/morphop] -P deb_build_test.cmake
file(REMOVE_RECURSE ${WORK_DIR} ${ROOT})
execute_process(COMMAND cpack --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed (${result}):\n${output}")
endif()
file(GLOB built RELATIVE ${WORK_DIR} ${WORK_DIR}/*.deb)
list(SORT built)
set(expected ${PACKAGES})
list(SORT expected)
if(NOT built STREQUAL expected)
  message(FATAL_ERROR "cpack made '${built}', not '${expected}'")
endif()

foreach(package IN LISTS PACKAGES)
  execute_process(COMMAND dpkg-deb --extract ${WORK_DIR}/${package} ${ROOT}
                  RESULT_VARIABLE result ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${package}: ${output}")
  endif()
endforeach()
if(TOOL)
  execute_process(COMMAND ${ROOT}/${TOOL} --version
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0 OR NOT output MATCHES "libtavmorphop_binary_tbb")
    message(FATAL_ERROR "the unpacked morphop does not run (${result}): ${output}")
  endif()
endif()
