// The main of the benchmarks that run coroutines or Qt objects: the
// QCoreApplication first, then the benchmarks.
#include <benchmark/benchmark.h>

#include "testing/qt_test_support.h"

int main(int argc, char** argv) {
  testing_support::ensureCoreApp();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
