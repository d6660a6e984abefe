#include "console_printer.h"

#include <cstdio>

namespace app {

ConsolePrinter::~ConsolePrinter() {
  if (_timer) _clock.cancelTimer(_timer);
  drain();
}

namespace {

void printLine(const std::pair<QString, QString>& line) {
  std::fprintf(stderr, "[%s] %s\n", line.first.toUtf8().constData(), line.second.toUtf8().constData());
}

}  // namespace

void ConsolePrinter::print(QString label, QString text) {
  _queue.emplace_back(std::move(label), std::move(text));
  if (_queue.size() > kMaxQueued) {
    _queue.pop_front();
    ++_dropped;
  }
  if (!_timer) _timer = _clock.startTimer(std::chrono::milliseconds(0), [this] { printSlice(); });
}

void ConsolePrinter::printSlice() {
  _timer = 0;
  if (_dropped) {
    std::fprintf(stderr, "[log] %zu console lines skipped\n", _dropped);
    _dropped = 0;
  }
  for (int i = 0; i < kLinesPerSlice && !_queue.empty(); ++i) {
    printLine(_queue.front());
    _queue.pop_front();
  }
  std::fflush(stderr);
  if (!_queue.empty()) _timer = _clock.startTimer(std::chrono::milliseconds(kSliceMs), [this] { printSlice(); });
}

void ConsolePrinter::drain() {
  while (!_queue.empty()) {
    printLine(_queue.front());
    _queue.pop_front();
  }
}

}  // namespace app
