# Configures, builds and runs the consumer project against the copy installed
# in PREFIX, found with find_package or pkg-config (MODE).
# Usage: cmake -DSOURCE_DIR=... -DWORK_DIR=... -DPREFIX=... -DLIBDIR=...
#              -DMODE=find_package|pkg_config -DGENERATOR=...
#              [-DC_COMPILER=... -DLINK_FLAGS=...] -P consumer_test.cmake
# The search sees PREFIX and nothing of the system, as on a machine with only
# our packages installed: no other package's CMake config or .pc file (oneTBB's
# development files among them) can be found.
file(REMOVE_RECURSE ${WORK_DIR})
if(MODE STREQUAL "pkg_config")
  unset(ENV{PKG_CONFIG_PATH})
  set(ENV{PKG_CONFIG_LIBDIR} ${PREFIX}/${LIBDIR}/pkgconfig)
  set(find_option -DUSE_PKG_CONFIG=ON)
else()
  set(find_option -DCMAKE_FIND_ROOT_PATH=${PREFIX} -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY)
endif()
if(C_COMPILER)
  list(APPEND find_option -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
endif()

function(run step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${step} failed (${result}):\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

run(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR} ${find_option})
run(build ${CMAKE_COMMAND} --build ${WORK_DIR})
run(run ${WORK_DIR}/consumer)
message("${output}")

# The consumer must have loaded the installed copy, not the build tree's.
file(GET_RUNTIME_DEPENDENCIES EXECUTABLES ${WORK_DIR}/consumer
     RESOLVED_DEPENDENCIES_VAR resolved POST_INCLUDE_REGEXES tavmorphop
     POST_EXCLUDE_REGEXES ".*")
list(FILTER resolved INCLUDE REGEX "libtavmorphop_binary_tbb")
file(REAL_PATH ${PREFIX} real_prefix)
if(NOT resolved MATCHES "^${real_prefix}/")
  message(FATAL_ERROR "consumer uses ${resolved}, not the copy in ${PREFIX}")
endif()
