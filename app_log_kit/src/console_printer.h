#pragma once
// Prints log lines to the debug console without letting a burst of entries
// stall the log: lines are queued and printed in slices of at most
// kLinesPerSlice, one slice every kSliceMs (the logger paces the slices);
// when the queue overflows the oldest lines are dropped and counted.
// Used by the log's intake thread only.

#include <QString>
#include <deque>

namespace app {

class ConsolePrinter {
 public:
  static constexpr size_t kMaxQueued = 2000;
  static constexpr int kLinesPerSlice = 200;
  static constexpr int kSliceMs = 50;

  ConsolePrinter() = default;
  ~ConsolePrinter();

  // The line is "[label] text", put together only when printed.
  void queue(QString label, QString text);
  bool empty() const { return _queue.empty(); }
  // Prints one slice; true when lines are left for the next one.
  bool printSlice();
  // Prints everything queued now.
  void drain();

 private:
  void printDropped();

  std::deque<std::pair<QString, QString>> _queue;
  size_t _dropped = 0;
};

}  // namespace app
