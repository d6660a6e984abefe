// Keyboard layout conversion:
// - AutoConvert: a 10,000-character text typed in the wrong layout (Latin
//   words, punctuation and digits); under 1 ms.
// - AutoConvertMixed: the same length mixing Latin and Cyrillic runs, which
//   takes the run-by-run inversion.
#include <benchmark/benchmark.h>

#include "keyboard_layout_converter/keyboard_layout_converter.h"

namespace {

QString repeatTo(const QString& unit, int length) {
  QString text;
  while (text.size() < length) text += unit;
  text.truncate(length);
  return text;
}

void runAutoConvert(benchmark::State& state, const QString& unit) {
  const app::KeyboardLayoutConverter converter;
  const QString text = repeatTo(unit, 10000);
  for (auto _ : state) {
    auto result = converter.autoConvert(text);
    benchmark::DoNotOptimize(result);
  }
}

void AutoConvert(benchmark::State& state) {
  runAutoConvert(state, QStringLiteral("Ghbdtn, rfr ltkf& Z ,eleyf d 10 xfcjd? "));
}
BENCHMARK(AutoConvert)->Unit(benchmark::kMicrosecond);

void AutoConvertMixed(benchmark::State& state) {
  runAutoConvert(state, QStringLiteral("Ghbdtn, мир! Rfr ltkf? всё хорошо "));
}
BENCHMARK(AutoConvertMixed)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
