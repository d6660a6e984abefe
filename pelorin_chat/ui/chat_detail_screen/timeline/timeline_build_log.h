#pragma once
// The slow-build log of the timeline: builds that cost 16 ms or more (the
// chat's filter and sort included) are counted, and at most one line per
// 2 s goes to the application log with the count and the slowest.

#include <QString>
#include <functional>

#include "app_core_kit/clock.h"

namespace app {

class TimelineBuildLog {
 public:
  static constexpr qint64 kSlowMicros = 16'000;
  static constexpr qint64 kIntervalMicros = 2'000'000;
  // Writes the details of a line ("chat-build" is the text); appLog by default.
  using Sink = std::function<void(const QString& details)>;

  TimelineBuildLog(Clock& clock, QString chatId, Sink sink = {});
  void setFilterSortMicros(qint64 micros) { _lastFilterSortMicros = micros; }
  void noteListBuildCost(int items, qint64 buildMicros, int messages);

 private:
  Clock& _clock;
  QString _chatId;
  Sink _sink;
  qint64 _lastFilterSortMicros = 0;
  int _slowBuildCount = 0;
  qint64 _slowBuildMaxMicros = 0;
  qint64 _lastSlowBuildLogAtMicros = 0;  // the epoch: the first slow build writes at once
};

}  // namespace app
