/*
 * Keeps each sample twice, in order of arrival and in order of value, so that ageing out and the
 * median are both cheap. An add must change both orders together, or the median would count
 * samples that have already left.
 */
#include "ui/face_verification/liveness/sample_window.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// A total order: NaN after every number, so a NaN sample can be found again.
bool sortsBefore(double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); }

}  // namespace

void LivenessSampleWindow::add(qint64 nowMs, double value) {
  _times.push_back(nowMs);
  _values.push_back(value);
  _sorted.insert(std::upper_bound(_sorted.begin(), _sorted.end(), value, sortsBefore), value);
  while (_head < _times.size() && nowMs - _times[_head] > kSpanMs) {
    // Any equal value may be removed, since equal samples are interchangeable for the median.
    _sorted.erase(std::lower_bound(_sorted.begin(), _sorted.end(), _values[_head], sortsBefore));
    ++_head;
  }
  // Cutting only when more than half is dead keeps the cost of moving the rest low.
  if (_head > 32 && _head * 2 > _times.size()) {
    _times.erase(_times.begin(), _times.begin() + std::ptrdiff_t(_head));
    _values.erase(_values.begin(), _values.begin() + std::ptrdiff_t(_head));
    _head = 0;
  }
}

void LivenessSampleWindow::clear() {
  _times.clear();
  _values.clear();
  _sorted.clear();
  _head = 0;
}

std::optional<double> LivenessSampleWindow::median() const {
  const size_t n = _sorted.size();
  if (n < size_t(kMinSamplesForMedian)) return std::nullopt;
  if (n % 2 == 1) return _sorted[n / 2];
  return (_sorted[n / 2 - 1] + _sorted[n / 2]) / 2.0;
}

}  // namespace app
