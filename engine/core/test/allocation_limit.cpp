/*
 * Replaces the program's global operator new and delete with versions built on malloc and free
 * that can refuse requests. An AllocationLimit sets shared atomics that allocate consults, so it
 * applies to all threads, and one limit must end before the next begins.
 */
#include "allocation_limit.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> gArmed{false};
std::atomic<size_t> gMaxSingle{0};
std::atomic<size_t> gMaxTotal{0};
std::atomic<size_t> gRequested{0};

void* allocate(size_t size) {
  if (gArmed.load(std::memory_order_relaxed)) {
    // fetch_add returns the total before this request, hence the added size. A refused request
    // stays counted.
    const size_t total = gRequested.fetch_add(size, std::memory_order_relaxed) + size;
    if (size > gMaxSingle.load(std::memory_order_relaxed) || total > gMaxTotal.load(std::memory_order_relaxed)) {
      throw std::bad_alloc();
    }
  }
  // malloc(0) may return null, which would look like a failure, so at least one byte is asked for.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace engine::test {

AllocationLimit::AllocationLimit(size_t maxSingle, size_t maxTotal) {
  gMaxSingle = maxSingle;
  gMaxTotal = maxTotal;
  gRequested = 0;
  // Armed last, once the bounds and the zeroed count are in place.
  gArmed = true;
}

AllocationLimit::~AllocationLimit() { gArmed = false; }

size_t AllocationLimit::requested() const { return gRequested.load(); }

}  // namespace engine::test

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  // This form must report failure as null, and an exception leaving a noexcept function would end
  // the program.
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Every form of delete is replaced too, since the memory comes from malloc and has to go back
// through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
