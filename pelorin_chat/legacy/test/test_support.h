#pragma once
// Test support for the server client: a log that records what it is told, a
// connectivity listener that counts, a fake clock that remembers the timers it
// was asked for, and a driver that runs a task to its end on the event loop.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>
#include <qcorotask.h>

#include "server_log.h"
#include "soap/soap_client.h"
#include "testing/fake_clock.h"

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace app::test {

struct LogLine {
  QString logger;
  ServerLogLevel level;
  QString message;
  QString tag;
  QString error;
  qint64 atMs;  // monotonic time of the fake clock
};

class RecordingLog : public ServerClientLog {
 public:
  explicit RecordingLog(const Clock& clock) : _clock(clock) {}
  void log(const QString& logger, ServerLogLevel level, const QString& message, const QString& tag,
           const QString& error) override {
    lines.push_back({logger, level, message, tag, error, _clock.monotonicMs()});
  }
  void activation(const QString& title, const QString& details) override { activations << title + " | " + details; }
  void console(const QString& line) override { consoleLines << line; }

  // Lines of a logger whose message contains the text.
  std::vector<LogLine> matching(const QString& logger, const QString& contains) const;

  std::vector<LogLine> lines;
  QStringList activations;
  QStringList consoleLines;

 private:
  const Clock& _clock;
};

class CountingListener : public ConnectionStatusListener {
 public:
  void onNetworkError() override { ++networkErrors; }
  void markSuccess() override { ++successes; }
  int networkErrors = 0;
  int successes = 0;
};

// A FakeClock that records the delay of every timer started on it.
class RecordingClock : public testing_support::FakeClock {
 public:
  app::TimerId startTimer(std::chrono::milliseconds delay, std::function<void()> callback) override;
  void cancelTimer(app::TimerId id) override;
  std::vector<std::chrono::milliseconds> delays;
  // Timers shorter than the transport's time-out that have not fired or been cancelled.
  int shortTimersPending() const { return int(_short.size()); }

 private:
  std::vector<app::TimerId> _short;
};

template <typename T>
QCoro::Task<> captureResult(QCoro::Task<T> task, std::optional<T>* out, std::exception_ptr* error, bool* done) {
  try {
    *out = co_await task;
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
}

// Runs the task on the event loop until it ends and gives its result (or
// rethrows its failure). Short timers (the waits of the code under test) are
// fired by advancing the clock; when idleTimeout is set and nothing else is
// due, the clock jumps by it after a short real pause (to make the
// transport's time-out fire). Fails after 20 s of real time.
template <typename T>
T drive(QCoro::Task<T>&& task, RecordingClock& clock, std::chrono::milliseconds idleTimeout = {}) {
  std::optional<T> out;
  std::exception_ptr error;
  bool done = false;
  auto runner = captureResult(std::move(task), &out, &error, &done);
  QElapsedTimer real;
  real.start();
  int idleRounds = 0;
  while (!done) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (clock.shortTimersPending() > 0) {
      clock.advance(std::chrono::milliseconds(50));
      idleRounds = 0;
    } else if (idleTimeout.count() > 0 && ++idleRounds > 30) {
      clock.advance(idleTimeout);
      idleRounds = 0;
    }
    if (real.elapsed() > 20000) throw std::runtime_error("task did not finish in time");
  }
  if (error) std::rethrow_exception(error);
  return std::move(*out);
}

}  // namespace app::test
