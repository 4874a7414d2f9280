// One object per thread slot of the task arena an interior pass runs in, made
// before the pass on the calling thread. Each thread takes the object of its
// own slot, so no two threads share one while the pass runs, and the objects
// carry what one piece leaves to the next piece the same thread takes.
#ifndef TAVMORPHOP_KERNELS_THREAD_SLOTS_H
#define TAVMORPHOP_KERNELS_THREAD_SLOTS_H

#include <oneapi/tbb/task_arena.h>

#include <cstddef>
#include <span>
#include <vector>

namespace tavmorphop {

template <typename T>
class ThreadSlots {
 public:
  // None when not `wanted`: every thread then gets null.
  explicit ThreadSlots(bool wanted)
      : slots_(wanted ? static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()) : 0) {}

  // The calling thread's object, or null outside the arena's slots (a plain
  // thread that calls a body directly).
  T* for_this_thread() {
    const int slot = tbb::this_task_arena::current_thread_index();
    if (slot < 0 || static_cast<std::size_t>(slot) >= slots_.size()) return nullptr;
    return &slots_[static_cast<std::size_t>(slot)];
  }

  std::span<T> all() { return slots_; }

 private:
  std::vector<T> slots_;
};

}  // namespace tavmorphop

#endif
