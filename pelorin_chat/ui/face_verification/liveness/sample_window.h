#pragma once
// The liveness check's sample windows: (ms, value) samples of the last 3000
// ms, and their median once at least 10 samples are held. A ring of samples
// and a reused scratch buffer, so a frame allocates nothing once warm.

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
  int count() const { return _count; }
  void clear() { _head = _count = 0; }

 private:
  struct Sample {
    qint64 ms;
    double value;
  };
  const Sample& at(int i) const { return _ring[size_t((_head + i) % int(_ring.size()))]; }

  std::vector<Sample> _ring;
  int _head = 0;
  int _count = 0;
  mutable std::vector<double> _scratch;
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
