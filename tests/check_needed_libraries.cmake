# Fails unless the shared library loads only oneTBB and the C and C++
# runtimes, the libraries its Debian package depends on (Highway's vector
# code is compiled in from headers, so libhwy.so is not among them).
# Usage: cmake -DREADELF=<readelf> -DLIBRARY=<path> -P check_needed_libraries.cmake
cmake_minimum_required(VERSION 3.25)
set(allowed libtbb.so.12 libstdc++.so.6 libm.so.6 libgcc_s.so.1 libc.so.6)
execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} failed on ${LIBRARY}")
endif()
# "... (NEEDED)             Shared library: [<name>]"
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" entries "${listing}")
set(needed)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" name "${entry}")
  list(APPEND needed ${name})
endforeach()
if(NOT needed)
  message(FATAL_ERROR "no NEEDED entries found in ${LIBRARY}:\n${listing}")
endif()
foreach(name IN LISTS needed)
  if(NOT name IN_LIST allowed)
    message(FATAL_ERROR "${LIBRARY} needs ${name}, which is not among: ${allowed}")
  endif()
endforeach()
message(STATUS "needs only: ${needed}")
