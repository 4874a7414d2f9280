// The extension module tavmorphop._core: one morphology call on numpy byte arrays, and the
// process-wide thread limit.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include <tbb/global_control.h>

#include "morphology_call.h"

namespace py = pybind11;
using tavmorphop_python::MorphologyCall;
using tavmorphop_python::Operation;
using tavmorphop_python::Shape;

namespace {

// The library's 32-bit sizes: an image of 2^32 elements or more is outside its contract.
constexpr std::size_t kMaxElements = (std::size_t{1} << 32) - 1;

// A one-byte array in column-major order, as the library reads and writes it.
Shape column_major_shape(const py::array& array, const char* what) {
  // The flag test rejects strided slices and row-major arrays of two or more dimensions. Only the
  // element size is checked, so bool, int8 and uint8 all pass.
  if (array.itemsize() != 1 || !(array.flags() & py::array::f_style)) {
    throw py::value_error(std::string(what) + " must be a column-major array of one-byte elements");
  }
  if (static_cast<std::size_t>(array.size()) > kMaxElements) {
    throw py::value_error(std::string(what) +
                          " has 2^32 elements or more, more than the library's " +
                          "32-bit sizes hold");
  }
  return Shape(array.shape(), array.shape() + array.ndim());
}

// Checks everything while the GIL is held, since run gets only raw pointers and sizes and cannot
// tell a mismatch. The py::array parameters accept numpy arrays as they are, without conversion,
// so the result lands in the caller's own buffer.
void morphology(Operation operation, const py::array& image, const py::array& structure,
                py::array& out, bool outside_value) {
  if (!out.writeable()) throw py::value_error("out is read-only");
  MorphologyCall call{operation,
                      static_cast<const unsigned char*>(image.data()),
                      column_major_shape(image, "image"),
                      static_cast<const unsigned char*>(structure.data()),
                      column_major_shape(structure, "structure"),
                      static_cast<unsigned char*>(out.mutable_data()),
                      outside_value};
  // The image's shape alone decides how many bytes are written to out, so a smaller out would be
  // overrun.
  if (column_major_shape(out, "out") != call.image_shape) {
    throw py::value_error("out and image differ in shape");
  }
  // The outside-value step indexes the structure's offset bounds by image dimension, so a
  // structure of lower rank would be read past its end.
  if (call.structure_shape.size() != call.image_shape.size()) {
    throw py::value_error("structure and image differ in rank");
  }
  try {
    // Other Python threads run during the computation, which touches no Python object. The release
    // is scoped inside the try block, so the GIL is held again before the handler runs.
    py::gil_scoped_release release;
    run(call);
  } catch (const std::length_error& e) {
    throw py::value_error(std::string("tavmorphop: a size count is too large (") + e.what() + ")");
  }  // std::bad_alloc passes on: pybind11 turns it into MemoryError
}

// The one limit this module holds; replaced as a whole so that oneTBB sees a single value.
std::mutex thread_limit_mutex;
std::unique_ptr<tbb::global_control> thread_limit;
std::size_t thread_limit_value = 0;

void set_thread_limit(long threads) {
  if (threads < 0) throw py::value_error("the number of threads must be 0 (no limit) or more");
  std::lock_guard<std::mutex> lock(thread_limit_mutex);
  // oneTBB applies the smallest of all live limits, so the old one goes first: with a limit of 2
  // still alive, a new limit of 8 would have no effect.
  thread_limit.reset();
  thread_limit_value = static_cast<std::size_t>(threads);
  if (threads > 0) {
    thread_limit = std::make_unique<tbb::global_control>(
        tbb::global_control::max_allowed_parallelism, thread_limit_value);
  }
}

// Returns the value last requested here, which can differ from the parallelism in force when other
// code in the process holds a lower limit.
std::size_t thread_limit_set() {
  std::lock_guard<std::mutex> lock(thread_limit_mutex);
  return thread_limit_value;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "Binary dilation and erosion of column-major byte arrays with libtavmorphop_binary_tbb";
  py::enum_<Operation>(m, "Operation")
      .value("dilate", Operation::kDilate)
      .value("erode", Operation::kErode);
  m.def("morphology", &morphology, py::arg("operation"), py::arg("image"), py::arg("structure"),
        py::arg("out"), py::arg("outside_value"),
        "Dilates or erodes image into out. Both column-major one-byte arrays of one shape; the "
        "structure has the same rank and its center at (n - 1) // 2; outside_value is what the "
        "outside of the image counts as.");
  m.def("set_thread_limit", &set_thread_limit, py::arg("threads"),
        "Limits oneTBB to this many threads in the whole process; 0 removes the limit.");
  m.def("thread_limit", &thread_limit_set, "The limit last set, 0 when there is none.");
  // Asks oneTBB itself, so limits set elsewhere in the process count too.
  m.def(
      "active_threads",
      [] {
        return tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
      },
      "The number of threads oneTBB may use now.");
}
