# The Debian packages, split as Debian splits a library (cpack in the build
# folder, or cmake --build <build> --target package):
#   libtavmorphop-binary-tbb1     component runtime: the shared library
#   libtavmorphop-binary-tbb-dev  component dev: header, .so link, CMake package, .pc
#   morphop                       component morphop: the tool
# dpkg-shlibdeps derives the dependencies on other packages' libraries from
# the binaries themselves, so a library that morphop or the library starts to
# link is picked up without a change here.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# The source name, which the three packages share.
set(CPACK_PACKAGE_NAME tavmorphop-binary-tbb)
set(CPACK_DEBIAN_PACKAGE_SOURCE ${CPACK_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TAVMORPHOP_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Debian ships binaries without their static symbol tables.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps must find our library, which no installed package holds, to
# read the libraries it needs in turn; it is read at cpack time, hence a file.
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/package/cpack_options.cmake CONTENT
  "set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS \"$<TARGET_FILE_DIR:tavmorphop_binary_tbb>\")\n")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/package/cpack_options.cmake)
# The synopsis of each package is the project's description, which CPack puts
# before each component's own description. The other packages depend on the
# library's package of exactly their version.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

# The library package's name carries the SONAME's major number.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtavmorphop-binary-tbb${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "The shared library libtavmorphop_binary_tbb: six C
functions that dilate and erode logical images of any number of dimensions,
two-dimensional ones in parallel.")
# A shlibs file, so that packages linking the library depend on this package
# at the version they were built with or later (only this package has one).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# ldconfig runs through dpkg's trigger. CPack 3.25 also writes a postinst and a
# postrm that call it, which lintian only warns about and CPack cannot omit.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtavmorphop-binary-tbb-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_DEBIAN_DEV_DESCRIPTION "The development files of libtavmorphop_binary_tbb: the
C header, the link to the shared library, the CMake package
tavmorphop_binary_tbb (target tavmorphop::binary_tbb) and the pkg-config file.")

set(CPACK_DEBIAN_MORPHOP_PACKAGE_NAME morphop)
set(CPACK_DEBIAN_MORPHOP_PACKAGE_SECTION graphics)
set(CPACK_COMPONENT_MORPHOP_DEPENDS runtime)
set(CPACK_DEBIAN_MORPHOP_DESCRIPTION "The command-line tool morphop: dilation, erosion,
opening and closing of image files with libtavmorphop_binary_tbb.")

# Each package's /usr/share/doc folder: copyright and changelog, which Debian
# requires of every package. Only the packages install them (EXCLUDE_FROM_ALL
# leaves them out of a plain cmake --install).
string(TIMESTAMP tavmorphop_release_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(tavmorphop_debian_dir ${PROJECT_BINARY_DIR}/package/debian)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${tavmorphop_debian_dir}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${tavmorphop_debian_dir}/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${tavmorphop_debian_dir}/changelog
                OUTPUT_FILE ${tavmorphop_debian_dir}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
foreach(component IN ITEMS runtime dev morphop)
  string(TOUPPER ${component} upper)
  if(component STREQUAL "morphop" AND NOT TARGET morphop)
    continue()
  endif()
  install(FILES ${tavmorphop_debian_dir}/copyright ${tavmorphop_debian_dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

include(CPack)
