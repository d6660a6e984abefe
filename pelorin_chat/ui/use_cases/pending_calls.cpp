/*
 * Picks up calls that were accepted, or turned down as busy, before the interface could act on
 * them, and answers or reports them through the video-room use cases. initVideoRoomIfNeeded runs
 * first: it handles what is already pending, then starts listening for the application's return to
 * the foreground. Each return runs processPendingAcceptedCall, which does nothing until that start
 * has begun. Both paths meet in answer, and both check after their waits that the instance still
 * exists.
 */
#include "ui/use_cases/pending_calls.h"

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/sheet_parts.h"

namespace app {

namespace {

// " audioOnly=… partnerName="…" avatarUrl="…"": the call's fields for the audio-route log.
QString callFields(const VideoRoomIncomingCallBrief& call) {
  // The three values are filled in by one arg call, so a partner name containing "%3" is logged as
  // it stands. Missing fields appear as empty quotes.
  return QStringLiteral(" audioOnly=%1 partnerName=\"%2\" avatarUrl=\"%3\"")
      .arg(flagText(call.audioOnly), call.partnerName.value_or(QString()), call.avatarUrl.value_or(QString()));
}

// Decimal only, with outer blanks ignored: " 42 " gives 42, while "", "42a" and a number too large
// for 64 bits give none.
std::optional<qint64> integerRoomId(const QString& roomId) {
  bool ok = false;
  const qint64 id = roomId.trimmed().toLongLong(&ok, 10);
  return ok ? std::optional<qint64>(id) : std::nullopt;
}

bool gNotificationPermissionAsked = false;

}  // namespace

PendingCallFlows::PendingCallFlows(VideoRoomUseCases& calls, std::function<QWidget*()> navigatorContext, QObject* parent)
    : QObject(parent), _calls(calls), _navigatorContext(std::move(navigatorContext)) {}

QCoro::Task<> PendingCallFlows::answer(VideoRoomIncomingCallBrief call, qint64 roomId, QWidget* context) {
  VideoRoomInitParams params;
  // The flag is inverted: an audio-only call joins with video off.
  params.video = !call.audioOnly;
  params.peerName = call.partnerName.value_or(QString());
  params.peerAvatarUrl = call.avatarUrl.value_or(QString());
  auto answering = _calls.answerToVideoCall(call.roomOwnedByMe, roomId, context, params);
  co_await answering;
}

QCoro::Task<> PendingCallFlows::processPendingAcceptedCall(QString reason) {
  if (!_initialised) co_return;
  QPointer<PendingCallFlows> self(this);
  auto taking = _calls.takePendingAcceptedAsync();
  const std::optional<VideoRoomIncomingCallBrief> call = co_await taking;
  if (!self || !call) co_return;
  // Asked for after the wait, so the widget is the current one and not one that closed meanwhile.
  QWidget* context = _navigatorContext ? _navigatorContext() : nullptr;
  if (!context) {
    appLog(LogLabel::push, QStringLiteral("#75641 pendingAccept"),
           QStringLiteral("no navigator (%1) — skip roomId=%2").arg(reason, call->roomId));
    co_return;
  }
  const std::optional<qint64> roomId = integerRoomId(call->roomId);
  if (!roomId) co_return;
  appLog(LogLabel::push, QStringLiteral("#75641 pendingAccept"),
         QStringLiteral("answering (%1) roomId=%2 audioOnly=%3").arg(reason).arg(*roomId).arg(flagText(call->audioOnly)));
  appLog(LogLabel::audioRoute,
         QStringLiteral("processPendingAcceptedCall %1 roomId=%2").arg(reason).arg(*roomId) + callFields(*call));
  auto answering = answer(*call, *roomId, context);
  co_await answering;
}

QCoro::Task<> PendingCallFlows::initVideoRoomIfNeeded(QWidget* context) {
  if (_initialised) co_return;
  // Set before the first wait, so a second call arriving during it returns at once. It is not
  // reset after a failure, so the start is not repeated.
  _initialised = true;
  QPointer<PendingCallFlows> self(this);
  QPointer<QWidget> shown(context);
  // Keeps the exception until the observer is registered; letting it escape at once would leave
  // later returns to the foreground unhandled.
  std::exception_ptr failure;
  try {
    auto takingBusy = _calls.takePendingBusyRoomIdAsync();
    const std::optional<QString> busyRoomId = co_await takingBusy;
    if (!self) co_return;
    if (busyRoomId) {
      appLog(LogLabel::push, QStringLiteral("initVideoRoom"), QStringLiteral("pending busy roomId=%1 -> BusyInvite").arg(*busyRoomId));
      // Not awaited, so a slow report does not hold up answering an accepted call.
      fireAndForget(_calls.reportBusyInvite(*busyRoomId), QStringLiteral("initVideoRoom/BusyInvite"));
    }
    auto taking = _calls.takePendingAcceptedAsync();
    const std::optional<VideoRoomIncomingCallBrief> call = co_await taking;
    if (!self) co_return;
    appLog(LogLabel::push, QStringLiteral("#75641 initVideoRoom"),
           call ? QStringLiteral("pickup roomId=%1 audioOnly=%2 mounted=%3").arg(call->roomId, flagText(call->audioOnly), flagText(!shown.isNull()))
                : QStringLiteral("no pending pickup"));
    const std::optional<qint64> roomId = call ? integerRoomId(call->roomId) : std::nullopt;
    // Answering needs all three: a pending call, a widget that survived the waits and a numeric
    // room id.
    if (call && shown && roomId) {
      appLog(LogLabel::audioRoute, QStringLiteral("initVideoRoomIfNeeded pending pickup roomId=%1").arg(*roomId) + callFields(*call));
      auto answering = answer(*call, *roomId, shown);
      co_await answering;
      // The code below writes a member and connects to this, so it must not run once the instance
      // is gone.
      if (!self) co_return;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The observer is registered once and stays for the instance's life, also after a failed answer.
  if (!_observing) {
    _observing = true;
    // With this as the receiver, Qt drops the connection when the instance is destroyed. A second
    // connection would process each return twice.
    connect(&kit::AppLifecycle::instance(), &kit::AppLifecycle::stateChanged, this, [this](kit::LifecycleState state) {
      if (state == kit::LifecycleState::resumed) {
        fireAndForget(processPendingAcceptedCall(QStringLiteral("resumed")), QStringLiteral("PendingAccept/resumed"));
      }
    });
  }
  // The caller still learns of the failure, but only after the observer is in place.
  if (failure) std::rethrow_exception(failure);
}

// Returns a reference to the pointer itself, so a caller can set or clear the shared instance. It
// starts as null and nothing here deletes the object, so check it before use.
PendingCallFlows*& pendingCallFlows() {
  static PendingCallFlows* flows = nullptr;
  return flows;
}

QCoro::Task<> requestNotificationPermissionIfNeeded(QWidget*) {
  gNotificationPermissionAsked = true;
  co_return;
}

bool notificationPermissionAsked() { return gNotificationPermissionAsked; }

}  // namespace app
