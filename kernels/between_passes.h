// A caller's hook between the two passes of a two-dimensional call: the
// benchmark times the serial border pass apart from the parallel interior
// pass with it. The exported functions pass none.
#ifndef TAVMORPHOP_KERNELS_BETWEEN_PASSES_H
#define TAVMORPHOP_KERNELS_BETWEEN_PASSES_H

namespace tavmorphop {

// Called once per call, after the interior pass has returned (or found no
// interior) and before the border pass starts.
struct BetweenPasses {
  void (*call)(void* context) = nullptr;
  void* context = nullptr;

  void operator()() const {
    if (call != nullptr) call(context);
  }
};

}  // namespace tavmorphop

#endif
