# Installs the library and the Python package into a fresh PREFIX, then imports the package from
# there in an interpreter that sees neither the build tree nor LD_LIBRARY_PATH.
# Usage: cmake -DBUILD_DIR=... -DPREFIX=... -DPYTHON=... -DPACKAGE_DIR=... -P install_test.cmake
file(REMOVE_RECURSE ${PREFIX})
foreach(component_args "" "--component;python")
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} ${component_args}
                  RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install ${component_args} failed: ${result}")
  endif()
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH PYTHONPATH=${PREFIX}/${PACKAGE_DIR}
          ${PYTHON} -c "import numpy, tavmorphop; print(tavmorphop.__file__); print(int(tavmorphop.binary_erosion(numpy.ones((5, 5)), border_value=1).sum()))"
  WORKING_DIRECTORY ${PREFIX}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "^${PREFIX}/${PACKAGE_DIR}/tavmorphop/__init__.py\n25\n$")
  message(FATAL_ERROR "the installed package does not import and run: ${output}")
endif()
