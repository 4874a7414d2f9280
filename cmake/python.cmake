# The Python package (python/) is built when Debian's interpreter, its headers and pybind11 are
# there. Never under a sanitizer: a plain interpreter cannot load a sanitized library.
set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The interpreter the package is built for")
find_package(Python3 COMPONENTS Interpreter Development.Module)
find_package(pybind11 CONFIG QUIET)
set(python_default OFF)
if(Python3_FOUND AND pybind11_FOUND AND NOT TAVMORPHOP_SANITIZE)
  set(python_default ON)
endif()
option(TAVMORPHOP_BUILD_PYTHON "Build the Python package tavmorphop (needs pybind11-dev, python3-dev)"
       ${python_default})
