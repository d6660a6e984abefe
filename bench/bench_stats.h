#pragma once
// Order statistics of a benchmark's samples.

#include <algorithm>
#include <cstddef>

// The sample at index p * count (rounded down) of the sorted samples: 0.5 is
// the median (the upper one of an even count), 1.0 the largest. Zero when
// there are no samples. Takes a copy, so the caller's order is kept.
template <typename Samples>
auto percentile(Samples samples, double p) {
  using Sample = typename Samples::value_type;
  if (samples.empty()) return Sample{};
  std::sort(samples.begin(), samples.end());
  const std::size_t count = std::size_t(samples.size());
  return samples[std::min(count - 1, std::size_t(p * double(count)))];
}

template <typename Samples>
auto median(const Samples& samples) {
  return percentile(samples, 0.5);
}
