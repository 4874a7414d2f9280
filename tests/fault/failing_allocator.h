// Global operator new and delete replaced for one test binary, so that a
// chosen allocation of the library fails with std::bad_alloc (or nullptr for
// the nothrow forms), and so that the library's allocations not yet released
// can be counted.
//
// An allocation is the library's when the code that called operator new lies
// in the library, directly or through the C++ runtime (a memory resource the
// library allocates from): oneTBB's threads also allocate for themselves, at
// times of their own, even while a call runs; those allocations are neither
// counted nor failed.
#ifndef TAVMORPHOP_TESTS_FAILING_ALLOCATOR_H
#define TAVMORPHOP_TESTS_FAILING_ALLOCATOR_H

#include <cstdint>

namespace failing_allocator {

// Starts telling the library's allocations apart; call it from the thread
// that calls the library, before anything else here.
void start_counting();
// From now on, the library's k-th allocation (k from 1) fails.
void fail_allocation(std::uint64_t k);
// From now on, the library's first allocation inside a parallel body fails:
// one on another thread than the caller's, or on the caller's inside a oneTBB
// task. Arm it only after the calling thread has run a parallel loop once.
void fail_first_allocation_in_body();
// No more failures.
void disarm();
// Whether a failure was injected since the last arming.
bool failure_injected();
// The library's allocations not yet released.
std::int64_t live_allocations();

}  // namespace failing_allocator

#endif
