# Fails unless the shared library's dynamic symbol table defines exactly the
# six functions and the two data symbols.
# Usage: cmake -DNM=<nm> -DLIBRARY=<path> -P check_exported_symbols.cmake
set(expected
  dilate_binary_ones33_tbb dilate_binary_tbb dilate_binary_twod_tbb
  erode_binary_ones33_tbb erode_binary_tbb erode_binary_twod_tbb
  libtavmorphop_binary_tbb_build_date libtavmorphop_binary_tbb_version)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(defined)
foreach(line IN LISTS lines)
  # "<address> <type> <name>"
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  list(APPEND defined ${name})
endforeach()
list(SORT defined)
if(NOT defined STREQUAL expected)
  message(FATAL_ERROR "exported symbols differ\n expected: ${expected}\n found:    ${defined}")
endif()
message(STATUS "exports exactly: ${defined}")
