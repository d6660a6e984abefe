#pragma once
// At most one background chat prefetch start per chat in 3 s, and none while
// one runs. Start times older than the window are forgotten as new starts
// come, so the table never grows past the chats of the last 3 s.

#include <QHash>
#include <QSet>
#include <QString>

#include "app_core_kit/clock.h"

namespace app {

class PrefetchThrottle {
 public:
  static constexpr qint64 kWindowMicros = 3000000;

  explicit PrefetchThrottle(const Clock& clock) : _clock(clock) {}

  // True (and the start recorded) when a prefetch of the chat may start now.
  bool tryStart(const QString& chatId);
  void finish(const QString& chatId) { _inFlight.remove(chatId); }

  qsizetype trackedStarts() const { return _lastRun.size(); }

 private:
  const Clock& _clock;
  QSet<QString> _inFlight;
  QHash<QString, qint64> _lastRun;  // chat id -> start, microseconds since the epoch
};

}  // namespace app
