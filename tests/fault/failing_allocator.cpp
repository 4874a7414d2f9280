/*
 * Routes the replaced operator new and delete forms through allocate and release, which walk the
 * stack to decide whether the library is the caller. A library allocation first passes
 * should_fail, which consults the armed mode, and is added to a live count if it succeeds; other
 * allocations go straight to malloc. start_counting must come first, because until it has recorded
 * the code ranges no allocation is attributed to the library. An injected failure disarms itself,
 * so one arming gives at most one failure.
 */
#include "failing_allocator.h"

#include <execinfo.h>
#include <link.h>
#include <oneapi/tbb/task.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory_resource>
#include <new>
#include <thread>

#include "tavmorphop_binary_tbb.h"

namespace failing_allocator {
namespace {

enum class Mode { kNever, kCount, kFirstInBody };

// The executable segment of a loaded object.
struct CodeRange {
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
  bool contains(const void* address) const {
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    return a >= begin && a < end;
  }
};

// Atomic because any thread may allocate. The plain variables below are read only after counting
// is seen to be true.
std::atomic<Mode> mode{Mode::kNever};
std::atomic<std::uint64_t> countdown{0};
std::atomic<bool> injected{false};
// Signed, since a block allocated before counting began still lowers it when the library releases
// it.
std::atomic<std::int64_t> live{0};
std::atomic<bool> counting{false};
CodeRange library_code;
CodeRange own_code;  // this executable, where the allocation functions live
// The C++ runtime, whose memory resources allocate for the library.
CodeRange runtime_code;
std::thread::id caller;

CodeRange code_range_of(const void* address) {
  struct Search {
    const void* address;
    CodeRange found;
  } search{address, {}};
  // The callback has no captures, as the C interface requires, so its state travels through data.
  // Returning 1 stops the walk. If nothing matches, the range stays empty and contains no address.
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto& s = *static_cast<Search*>(data);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
          // Segment addresses are relative to the load address: loaded at 0x10000 with p_vaddr
          // 0x1000 and p_memsz 0x500, the range is 0x11000 up to but not including 0x11500.
          const CodeRange range{info->dlpi_addr + segment.p_vaddr,
                                info->dlpi_addr + segment.p_vaddr + segment.p_memsz};
          if (range.contains(s.address)) {
            s.found = range;
            return 1;
          }
        }
        return 0;
      },
      &search);
  return search.found;
}

// Whether the nearest caller outside this executable and the C++ runtime
// lies in the library.
bool called_by_library() {
  if (!counting.load()) return false;
  constexpr int kDepth = 16;
  void* frames[kDepth];
  const int depth = backtrace(frames, kDepth);
  // Frames run from the innermost outwards, and the first one outside both skipped ranges decides.
  // A oneTBB frame met before a library frame therefore gives false, even though the library is
  // further out.
  for (int i = 0; i < depth; ++i) {
    if (own_code.contains(frames[i]) || runtime_code.contains(frames[i])) continue;
    return library_code.contains(frames[i]);
  }
  return false;
}

bool should_fail() {
  switch (mode.load()) {
    case Mode::kNever:
      return false;
    // With k = 3 the library's allocations see 3, 2 and 1, and the third fails.
    case Mode::kCount:
      // Exactly one allocation sees the countdown reach zero.
      if (countdown.fetch_sub(1) != 1) return false;
      break;
    case Mode::kFirstInBody:
      if (std::this_thread::get_id() == caller && tbb::task::current_context() == nullptr)
        return false;                             // the caller, outside the parallel loop
      if (injected.exchange(true)) return false;  // another body was first
      break;
  }
  // Disarmed before the failure is reported, so that allocations made while the exception is
  // handled succeed.
  mode.store(Mode::kNever);
  injected.store(true);
  return true;
}

void* allocate(std::size_t size, std::size_t alignment) {
  const bool library = called_by_library();
  if (library && should_fail()) return nullptr;
  // malloc(0) may return null, which allocate_or_throw would take for a failure.
  if (size == 0) size = 1;
  // aligned_alloc gets a size rounded up to a multiple of the alignment: 100 bytes at alignment 64
  // become 163 / 64 * 64 = 128.
  void* p = alignment <= alignof(std::max_align_t)
                ? std::malloc(size)
                : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (p != nullptr && library) live.fetch_add(1);
  return p;
}

void* allocate_or_throw(std::size_t size, std::size_t alignment) {
  void* p = allocate(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Attribution follows the code that calls delete, so the count balances when the library releases
// its own blocks. free accepts memory from both malloc and aligned_alloc.
void release(void* p) {
  if (p == nullptr) return;
  if (called_by_library()) live.fetch_sub(1);
  std::free(p);
}

}  // namespace

void start_counting() {
  // One function address from each object is enough to find its segment.
  library_code = code_range_of(reinterpret_cast<const void*>(&dilate_binary_tbb));
  own_code = code_range_of(reinterpret_cast<const void*>(&allocate));
  runtime_code = code_range_of(reinterpret_cast<const void*>(&std::pmr::new_delete_resource));
  caller = std::this_thread::get_id();
  void* warm_up[1];
  backtrace(warm_up, 1);  // loads the unwinder now, not inside an allocation
  counting.store(true);
}

// mode is stored last, so a thread that sees kCount also sees the new countdown.
void fail_allocation(std::uint64_t k) {
  injected.store(false);
  countdown.store(k);
  mode.store(Mode::kCount);
}

void fail_first_allocation_in_body() {
  injected.store(false);
  mode.store(Mode::kFirstInBody);
}

// Leaves injected as it is, so failure_injected can still be asked afterwards.
void disarm() {
  mode.store(Mode::kNever);
}

bool failure_injected() {
  return injected.load();
}

std::int64_t live_allocations() {
  return live.load();
}

}  // namespace failing_allocator

// Every form of the global allocation functions, so that no pointer made here
// reaches another allocator's delete (ASan checks the pairing).
using failing_allocator::allocate;
using failing_allocator::allocate_or_throw;
using failing_allocator::release;
constexpr std::size_t kDefault = alignof(std::max_align_t);

void* operator new(std::size_t n) {
  return allocate_or_throw(n, kDefault);
}
void* operator new[](std::size_t n) {
  return allocate_or_throw(n, kDefault);
}
void* operator new(std::size_t n, std::align_val_t a) {
  return allocate_or_throw(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return allocate_or_throw(n, static_cast<std::size_t>(a));
}
// The nothrow forms call allocate directly, so an injected failure appears as a null pointer.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return allocate(n, kDefault);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return allocate(n, kDefault);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(n, static_cast<std::size_t>(a));
}

// The delete forms ignore size and alignment, which free does not need.
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  release(p);
}
