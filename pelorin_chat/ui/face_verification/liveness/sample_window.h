#pragma once
// The liveness check's sample windows: (ms, value) samples of the last 3000
// ms, and their median once at least 10 samples are held. The values are also
// kept sorted (a binary search and a short move per sample), so the median is
// read directly; once warm a frame allocates nothing.

#include <QtGlobal>
#include <optional>
#include <vector>

namespace app {

class LivenessSampleWindow {
 public:
  static constexpr qint64 kSpanMs = 3000;
  static constexpr int kMinSamplesForMedian = 10;

  // Appends the sample, then drops every sample more than 3000 ms older than now.
  void add(qint64 nowMs, double value);
  // The middle value (the mean of the two middle ones for an even count);
  // none below 10 samples.
  std::optional<double> median() const;
  int count() const { return int(_values.size() - _head); }
  void clear();

 private:
  // The samples are [_head, end) of both lists, oldest first; the dropped
  // front is cut off once it is the larger part.
  std::vector<qint64> _times;
  std::vector<double> _values;
  size_t _head = 0;
  std::vector<double> _sorted;
};

// One eye's blink cycle on its open probability: the window, consecutive raw
// frames of each state, and the open-closed cycle seen so far.
struct LivenessEyeTrack {
  LivenessSampleWindow window;
  int openCount = 0;
  int closedCount = 0;
  bool seenOpen = false;
  bool seenClosed = false;

  void resetCycle() {
    openCount = closedCount = 0;
    seenOpen = seenClosed = false;
  }
  void clear() {
    resetCycle();
    window.clear();
  }
};

}  // namespace app
