/*
 * Adds up what a list build cost and hands a summary of the slow ones to the sink; the sort time
 * has to be set before the build it belongs to is noted.
 */
#include "ui/chat_detail_screen/timeline/timeline_build_log.h"

#include <algorithm>

#include "app_log_kit/app_log.h"

namespace app {

namespace {
QString ms(qint64 micros) { return QString::number(micros / 1000.0, 'f', 1); }
}  // namespace

TimelineBuildLog::TimelineBuildLog(Clock& clock, QString chatId, Sink sink)
    : _clock(clock), _chatId(std::move(chatId)), _sink(std::move(sink)) {
  if (!_sink) _sink = [](const QString& details) { appLog(LogLabel::app, QStringLiteral("chat-build"), details); };
}

void TimelineBuildLog::noteListBuildCost(int items, qint64 buildMicros, int messages) {
  // A 9 ms sort with an 8 ms build is slow at 17 ms, though neither is alone. The sort time stays
  // until it is set again.
  const qint64 cost = buildMicros + _lastFilterSortMicros;
  if (cost < kSlowMicros) return;
  ++_slowBuildCount;
  _slowBuildMaxMicros = std::max(_slowBuildMaxMicros, cost);
  const qint64 now = _clock.nowMicros();
  // Builds inside the interval stay in the count and maximum, which the next written line reports.
  if (now - _lastSlowBuildLogAtMicros < kIntervalMicros) return;
  _sink(QStringLiteral("slow list build chatId=") + _chatId + QStringLiteral(" messages=") + QString::number(messages) +
        QStringLiteral(" items=") + QString::number(items) + QStringLiteral(" sort=") + ms(_lastFilterSortMicros) +
        QStringLiteral("ms widgets=") + ms(buildMicros) + QStringLiteral("ms slowBuilds=") +
        QString::number(_slowBuildCount) + QStringLiteral(" max=") + ms(_slowBuildMaxMicros) + QStringLiteral("ms"));
  _lastSlowBuildLogAtMicros = now;
  _slowBuildCount = 0;
  _slowBuildMaxMicros = 0;
}

}  // namespace app
