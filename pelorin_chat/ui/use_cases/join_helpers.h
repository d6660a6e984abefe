#pragma once
// What the room joins share: the log line of the video-room use cases, the
// signed-in check and the 100 ms polling of the bookkeeping's environment,
// and the History refresh that only prints its failure.

#include <QString>
#include <functional>
#include <qcorotask.h>

namespace app {

// "[VideoRoomUseCases] " and the text on the console.
void joinLine(const QString& text);
// The environment's account id is present and not empty.
bool joinSignedIn();
// Polls every 100 ms on the environment's clock, at most `times` times, until the condition holds.
QCoro::Task<bool> pollFor(std::function<bool()> condition, int times);
// Awaits the refresh; a failure is only printed.
QCoro::Task<> refreshHistoryQuietly(std::function<QCoro::Task<>()> refresh);

}  // namespace app
