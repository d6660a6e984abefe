// The heap release gives back the free pages between blocks still in use,
// which freeing them alone leaves resident.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "app_core_kit/heap_release.h"

namespace app {
namespace {

// Under the address sanitizer the heap is the sanitizer's, not the C library's.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
long residentKib() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * 4;
}

TEST(HeapRelease, FreePagesBetweenLiveBlocksGoBackToTheSystem) {
  // 64 MiB in blocks of 2 KiB (under the mapping threshold), every 16th kept:
  // the freed runs of 30 KiB lie between live blocks, so the heap cannot
  // shrink from its top.
  constexpr size_t kBlock = 2048;
  std::vector<char*> blocks(32768);
  for (char*& b : blocks) {
    b = static_cast<char*>(std::malloc(kBlock));
    std::memset(b, 1, kBlock);
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i % 16 != 0) std::free(std::exchange(blocks[i], nullptr));
  }
  const long freed = residentKib();
  releaseFreedHeapNow();
  const long released = residentKib();
  EXPECT_GT(freed - released, 32 * 1024) << "resident " << freed << " KiB, then " << released << " KiB";
  for (char* b : blocks) std::free(b);
}
#endif

}  // namespace
}  // namespace app
