# Runs lintian, Debian's package checker, on the packages in WORK_DIR: any
# error fails the test; warnings are printed. Skipped where lintian is not
# installed (scripts/install-deps installs it).
# Usage: cmake -DLINTIAN=... -DWORK_DIR=... -DPACKAGES=a.deb;b.deb -P deb_lintian_test.cmake
if(NOT LINTIAN)
  message("lintian is not installed")
  return()
endif()
list(TRANSFORM PACKAGES PREPEND ${WORK_DIR}/)
execute_process(COMMAND ${LINTIAN} --fail-on error --info ${PACKAGES}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lintian reports errors (${result})")
endif()
