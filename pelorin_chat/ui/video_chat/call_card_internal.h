#pragma once
// What the call card's two files share: the session's actions for the
// buttons, as coroutines over a weak handle (a coroutine never lives in a
// capturing lambda), and the card's secondary white.

#include <QColor>
#include <memory>
#include <qcorotask.h>

namespace app {
class CallSession;
}

namespace app::calls {
namespace card_detail {

inline const QColor kWhite70 = QColor(255, 255, 255, 179);

QCoro::Task<> cancelWaitingOf(std::weak_ptr<CallSession> weak);
QCoro::Task<> hangUpOf(std::weak_ptr<CallSession> weak);
QCoro::Task<> toggleMicrophoneOf(std::weak_ptr<CallSession> weak);
// Joined and not ended: the card's actions work.
bool sessionLive(const CallSession& s);

}  // namespace card_detail
}  // namespace app::calls
