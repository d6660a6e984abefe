#include "ui/face_verification/liveness/sample_window.h"

#include <algorithm>

namespace app {

void LivenessSampleWindow::add(qint64 nowMs, double value) {
  if (_count == int(_ring.size())) {
    // Full: grow, laying the samples out from index 0 again.
    std::vector<Sample> grown;
    grown.reserve(std::max<size_t>(16, _ring.size() * 2));
    for (int i = 0; i < _count; ++i) grown.push_back(at(i));
    grown.resize(grown.capacity());
    _ring = std::move(grown);
    _head = 0;
  }
  _ring[size_t((_head + _count) % int(_ring.size()))] = Sample{nowMs, value};
  ++_count;
  while (_count > 0 && nowMs - at(0).ms > kSpanMs) {
    _head = (_head + 1) % int(_ring.size());
    --_count;
  }
}

std::optional<double> LivenessSampleWindow::median() const {
  if (_count < kMinSamplesForMedian) return std::nullopt;
  _scratch.resize(size_t(_count));
  for (int i = 0; i < _count; ++i) _scratch[size_t(i)] = at(i).value;
  const auto middle = _scratch.begin() + _count / 2;
  std::nth_element(_scratch.begin(), middle, _scratch.end());
  if (_count % 2 == 1) return *middle;
  const double lower = *std::max_element(_scratch.begin(), middle);
  return (lower + *middle) / 2.0;
}

}  // namespace app
