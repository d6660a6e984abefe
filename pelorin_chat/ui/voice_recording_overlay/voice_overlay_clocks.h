#pragma once
// The overlay's five animation clocks, read from Clock: pulse (1600 ms,
// repeating 0..1), chevron (1100 ms, 0..1 and back), red dot (900 ms, 0..1
// and back), intro (380 ms once) and exit (320 ms once cancelling starts).

#include <optional>

#include "app_core_kit/clock.h"

namespace app::voice_overlay {

class OverlayClocks {
 public:
  // Created while cancelling: the exit clock stands at its end at once.
  OverlayClocks(Clock& clock, bool cancelling);

  double pulse() const;
  double chevron() const;
  double redDot() const;
  double intro() const;
  double exit() const;
  // The intro has ended and no exit is running: only the repeating clocks move.
  bool settled() const;

  void startExit();
  void resetExit();

 private:
  qint64 sinceStart() const;
  Clock& _clock;
  qint64 _start;
  std::optional<qint64> _exitStart;
  bool _exitAtEnd = false;
};

}  // namespace app::voice_overlay
