/*
 * Filters recorded log lines, counts the short timers still waiting so that drive() knows when to
 * advance the clock, and starts the Qt application and GoogleTest.
 */
#include "test_support.h"

#include <algorithm>

namespace app::test {

std::vector<LogLine> RecordingLog::matching(const QString& logger, const QString& contains) const {
  std::vector<LogLine> out;
  for (const auto& line : lines) {
    if (line.logger == logger && line.message.contains(contains)) out.push_back(line);
  }
  return out;
}

app::TimerId RecordingClock::startTimer(std::chrono::milliseconds delay, std::function<void()> callback) {
  delays.push_back(delay);
  if (delay >= SoapClient::kTimeout) return FakeClock::startTimer(delay, std::move(callback));
  // The id exists only after startTimer returns, yet the callback needs it, so both share this
  // holder.
  auto id = std::make_shared<app::TimerId>(0);
  auto wrapped = [this, id, callback = std::move(callback)] {
    std::erase(_short, *id);
    callback();
  };
  *id = FakeClock::startTimer(delay, std::move(wrapped));
  _short.push_back(*id);
  return *id;
}

void RecordingClock::cancelTimer(app::TimerId id) {
  std::erase(_short, id);
  FakeClock::cancelTimer(id);
}

}  // namespace app::test

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // Must exist before the tests run, since drive() pumps its events.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
