# Install folders. On Debian and its derivatives libraries go into the
# multiarch folder (lib/x86_64-linux-gnu) whatever the prefix, where Debian's
# loader, pkg-config and CMake look: GNUInstallDirs alone picks it only for the
# prefix /usr, and the Debian packages are made from the same build as
# cmake --install. -DCMAKE_INSTALL_LIBDIR=... still chooses another folder.
if(EXISTS /etc/debian_version AND CMAKE_LIBRARY_ARCHITECTURE)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}
      CACHE PATH "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)
