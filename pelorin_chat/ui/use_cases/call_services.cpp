/*
 * Adapts the call bookkeeping and records to an object interface. Questions and marks about rooms
 * go to the process-wide state, so they see the same values as direct users of
 * VideoRoomBookkeeping, while work beyond it goes through the callbacks in _ports. An unset
 * callback is allowed: the method then does nothing or answers false.
 */
#include "ui/use_cases/call_services.h"

#include "app_core_kit/fire_and_forget.h"
#include "ui/use_cases/call_bookkeeping.h"
#include "ui/use_cases/call_records.h"

namespace app {

using B = VideoRoomBookkeeping;

namespace {

// The bookkeeping stores a cancelled call's text and icon as optionals, so empty strings are
// turned into none.
std::optional<QString> nonEmpty(const QString& text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); }

}  // namespace

std::optional<qint64> BookkeepingCallServices::activeRoomId() const { return videoRoomState().activeRoomId; }
std::optional<qint64> BookkeepingCallServices::waitingRoomId() const { return videoRoomState().waitingForPeerRoomId; }
bool BookkeepingCallServices::wasBusyRejected(const QString& room) const { return B::wasBusyRejected(room); }
bool BookkeepingCallServices::wasHandledElsewhere(const QString& room) const { return B::wasHandledElsewhere(room); }
void BookkeepingCallServices::markHandledElsewhere(const QString& room) { B::markHandledElsewhere(room); }
std::optional<QString> BookkeepingCallServices::otherCallInProgress(const QString& room) const { return B::otherCallInProgress(room); }
bool BookkeepingCallServices::isJoiningRoom(qint64 room) const { return B::isJoiningRoom(room); }
bool BookkeepingCallServices::isInitiatorWaitingForRoom(qint64 room) const { return B::isInitiatorWaitingForRoom(room); }
bool BookkeepingCallServices::isAcceptedOrActiveRoom(qint64 room) const { return B::isAcceptedOrActiveRoom(room); }
bool BookkeepingCallServices::isCallOrRoomActive(const QString& room) const { return B::isCallOrRoomActive(room); }
void BookkeepingCallServices::clearInitiatorWaiting(qint64 room) { B::clearInitiatorWaiting(room); }
void BookkeepingCallServices::clearAllInitiatorWaiting() { B::clearAllInitiatorWaiting(); }

// The order changes on the way: text comes before iconUrl here, but the bookkeeping takes iconUrl
// first. Both are optional strings there, so the compiler would not notice a swap.
void BookkeepingCallServices::markRoomCancelled(qint64 room, QString title, QString text, QString iconUrl) {
  B::markRoomCancelled(room, std::move(title), nonEmpty(iconUrl), nonEmpty(text));
}

// Returns without waiting for the store. The slot in memory is already filled by then, because a
// QCoro task runs at once up to its first suspension.
void BookkeepingCallServices::persistPendingPayload(QString json, qint64 room) {
  fireAndForget(CallRecords::persistPendingPayload(std::move(json), room), QStringLiteral("VideoRoomUseCases/persistPendingPayload"));
}

bool BookkeepingCallServices::dismissCurrentCallScreen(const std::optional<QString>& room) { return B::dismissCurrentCallScreen(room); }

// False stands both for an unset callback and for a callback that reports false.
bool BookkeepingCallServices::endCallForPush(const std::optional<QString>& room) {
  return _ports.endCallForPush && _ports.endCallForPush(room);
}

bool BookkeepingCallServices::callShownAsCard() const { return _ports.callShownAsCard && _ports.callShownAsCard(); }

// The three strings share one type, so their order media, subtitle, title must match the
// callback's. They are taken by value and thus stay valid in the coroutine while the callback
// runs.
QCoro::Task<> BookkeepingCallServices::handleIncomingCall(VideoRoomIncomingCall call, QString media, QString subtitle, QString title) {
  if (_ports.handleIncomingCall) co_await _ports.handleIncomingCall(std::move(call), std::move(media), std::move(subtitle), std::move(title));
}

void BookkeepingCallServices::reportBusyInvite(const QString& room) {
  if (_ports.reportBusyInvite) _ports.reportBusyInvite(room);
}

// The room is passed on even when it is none; without a callback the task completes immediately.
QCoro::Task<> BookkeepingCallServices::releaseCallAudio(std::optional<QString> room) {
  if (_ports.releaseCallAudio) co_await _ports.releaseCallAudio(std::move(room));
}

void BookkeepingCallServices::markHistoryRefreshNeeded() {
  if (_ports.markHistoryRefreshNeeded) _ports.markHistoryRefreshNeeded();
}

}  // namespace app
