# A Debian package of the library, its header and morphop: cpack -G DEB in
# the build folder (or cmake --build <build> --target package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavmorphop-binary-tbb)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "libtavmorphop_binary_tbb developers <maintainers@tavmorphop.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# Runtime libraries the library (oneTBB) and morphop (libpng) load; Highway's
# vector code is compiled in from its headers.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libtbb12, libpng16-16, libstdc++6, libc6")
include(CPack)
