#pragma once
// Test support: while an AllocationLimit lives, the program's operator new
// counts what it is asked for and throws std::bad_alloc for a single request,
// or a running total since the limit was set, above the limit's bounds; as a
// process under a memory limit would.

#include <cstddef>

namespace engine::test {

class AllocationLimit {
 public:
  AllocationLimit(size_t maxSingle, size_t maxTotal);
  ~AllocationLimit();
  AllocationLimit(const AllocationLimit&) = delete;
  AllocationLimit& operator=(const AllocationLimit&) = delete;

  // Bytes asked for since the limit was set, refused requests included.
  size_t requested() const;
};

}  // namespace engine::test
