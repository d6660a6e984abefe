// Cost of the standard codec on a channel message of realistic size: a list
// of 2,000 maps such as a spell-check or share answer would carry.

#include <benchmark/benchmark.h>

#include "engine/standard_codec.h"

namespace {

engine::EncodableValue MakeMessage() {
  engine::EncodableList items;
  for (int i = 0; i < 2000; ++i) {
    items.emplace_back(engine::EncodableMap{{"start", int32_t(i * 7)},
                                            {"length", int32_t(5)},
                                            {"word", "misspeled"},
                                            {"suggestions", engine::EncodableList{"misspelled", "misspelt"}}});
  }
  return engine::EncodableValue(std::move(items));
}

void BM_Encode(benchmark::State& state) {
  auto message = MakeMessage();
  for (auto _ : state) benchmark::DoNotOptimize(engine::StandardMessageCodec::Encode(message));
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMicrosecond);

void BM_Decode(benchmark::State& state) {
  auto bytes = engine::StandardMessageCodec::Encode(MakeMessage());
  for (auto _ : state) benchmark::DoNotOptimize(engine::StandardMessageCodec::Decode(bytes));
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMicrosecond);

}  // namespace
