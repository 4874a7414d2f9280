# Install rules: the shared library with its SONAME links, the public header,
# morphop, a CMake package (find_package(tavmorphop_binary_tbb) gives the
# imported target tavmorphop::binary_tbb) and a pkg-config file.
# Components: runtime, dev and morphop, one per Debian package (packaging.cmake).
include(CMakePackageConfigHelpers)

set(tavmorphop_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/tavmorphop_binary_tbb)

# oneTBB is a private dependency of the shared library: the export names
# TBB::tbb only as a hint for the linker's search, which CMake drops where the
# consumer has no such target, so consumers need no oneTBB development files.
set_target_properties(tavmorphop_binary_tbb PROPERTIES EXPORT_NAME binary_tbb)

install(TARGETS tavmorphop_binary_tbb EXPORT tavmorphop_binary_tbb_targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/include/tavmorphop_binary_tbb.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
if(TARGET morphop)
  install(TARGETS morphop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT morphop)
endif()

install(EXPORT tavmorphop_binary_tbb_targets
  NAMESPACE tavmorphop::
  FILE tavmorphop_binary_tbb-targets.cmake
  DESTINATION ${tavmorphop_cmake_dir} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tavmorphop_binary_tbb-config.cmake.in
  ${PROJECT_BINARY_DIR}/package/tavmorphop_binary_tbb-config.cmake
  INSTALL_DESTINATION ${tavmorphop_cmake_dir})
# Same major version, same ABI: the SONAME carries only the major number.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/package/tavmorphop_binary_tbb-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/package/tavmorphop_binary_tbb-config.cmake
  ${PROJECT_BINARY_DIR}/package/tavmorphop_binary_tbb-config-version.cmake
  DESTINATION ${tavmorphop_cmake_dir} COMPONENT dev)

# The .pc file finds its prefix from its own folder, so an installed tree can
# be moved (or installed with --prefix) and still be found.
set(tavmorphop_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH tavmorphop_pc_to_prefix
  ${CMAKE_INSTALL_PREFIX}/${tavmorphop_pc_dir} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" tavmorphop_pc_to_prefix "${tavmorphop_pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tavmorphop_binary_tbb.pc.in
  ${PROJECT_BINARY_DIR}/package/tavmorphop_binary_tbb.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/tavmorphop_binary_tbb.pc
  DESTINATION ${tavmorphop_pc_dir} COMPONENT dev)
