#pragma once
// Prints log lines to the debug console without letting a burst of entries
// stall the caller: lines are queued and printed in slices from the clock's
// timers; when the queue overflows the oldest lines are dropped and counted.

#include <QString>
#include <deque>

#include "app_core_kit/clock.h"

namespace app {

class ConsolePrinter {
 public:
  static constexpr size_t kMaxQueued = 2000;
  static constexpr int kLinesPerSlice = 200;
  static constexpr int kSliceMs = 50;

  explicit ConsolePrinter(Clock& clock) : _clock(clock) {}
  ~ConsolePrinter();

  // The line is "[label] text", put together only when printed.
  void print(QString label, QString text);
  // Prints everything queued now.
  void drain();

 private:
  void printSlice();

  Clock& _clock;
  std::deque<std::pair<QString, QString>> _queue;
  size_t _dropped = 0;
  TimerId _timer = 0;
};

}  // namespace app
