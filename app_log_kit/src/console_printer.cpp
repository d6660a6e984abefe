/*
 * Writes queued lines to standard error, oldest first, either one slice at a time or all at once,
 * and reports how many were dropped before printing the rest.
 */
#include "console_printer.h"

#include <cstdio>

namespace app {

ConsolePrinter::~ConsolePrinter() { drain(); }

namespace {

void printLine(const std::pair<QString, QString>& line) {
  std::fprintf(stderr, "[%s] %s\n", line.first.toUtf8().constData(), line.second.toUtf8().constData());
}

}  // namespace

void ConsolePrinter::queue(QString label, QString text) {
  _queue.emplace_back(std::move(label), std::move(text));
  // The line just added counts too: the 2,001st pushes out the oldest.
  if (_queue.size() > kMaxQueued) {
    _queue.pop_front();
    ++_dropped;
  }
}

void ConsolePrinter::printDropped() {
  if (!_dropped) return;
  std::fprintf(stderr, "[log] %zu console lines skipped\n", _dropped);
  _dropped = 0;
}

// With 450 lines queued, three calls print 200, 200 and 50 and return true, true and false.
bool ConsolePrinter::printSlice() {
  printDropped();
  for (int i = 0; i < kLinesPerSlice && !_queue.empty(); ++i) {
    printLine(_queue.front());
    _queue.pop_front();
  }
  std::fflush(stderr);
  return !_queue.empty();
}

void ConsolePrinter::drain() {
  printDropped();
  while (!_queue.empty()) {
    printLine(_queue.front());
    _queue.pop_front();
  }
  std::fflush(stderr);
}

}  // namespace app
