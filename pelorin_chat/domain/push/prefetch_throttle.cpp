/*
 * Drops expired starts, then refuses a chat that is in flight or still inside the window.
 */
#include "domain/push/prefetch_throttle.h"

namespace app {

bool PrefetchThrottle::tryStart(const QString& chatId) {
  const qint64 now = _clock.nowMicros();
  for (auto it = _lastRun.begin(); it != _lastRun.end();) {
    if (now - it.value() >= kWindowMicros) it = _lastRun.erase(it);
    else ++it;
  }
  // A refusal records nothing, so it doesn't lengthen the window.
  if (_inFlight.contains(chatId) || _lastRun.contains(chatId)) return false;
  _lastRun.insert(chatId, now);
  _inFlight.insert(chatId);
  return true;
}

}  // namespace app
