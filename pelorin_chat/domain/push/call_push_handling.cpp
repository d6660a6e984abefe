#include "domain/push/call_push_handling.h"

#include <stdexcept>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "domain/eventing/event_bus.h"
#include "utils/log_accessor.h"

namespace app {

namespace {

const LogAccessor kCallPushLog(QStringLiteral("NotificationService"));

void warn(const QString& text) {
  LogOptions o;
  o.tagName = QStringLiteral("notification");
  kCallPushLog.log(LogLevel::warning, text, o);
}

void info(const QString& text) {
  LogOptions o;
  o.tagName = QStringLiteral("notification");
  kCallPushLog.log(LogLevel::info, text, o);
}

const nlohmann::json* field(const PushMap& data, const char* key) {
  const auto it = data.find(key);
  return it == data.end() || it->is_null() ? nullptr : &*it;
}

QString textOr(const PushMap& data, const char* key, const QString& fallback = {}) {
  const nlohmann::json* v = field(data, key);
  return v ? PushIngest::readString(*v).value_or(fallback) : fallback;
}

// The room of an invitation or join: "RefNo", else "roomId", else "RoomId";
// a value that is not text ends the push.
QString inviteRoom(const PushMap& data) {
  for (const char* key : {"RefNo", "roomId", "RoomId"}) {
    const nlohmann::json* v = field(data, key);
    if (!v) continue;
    if (!v->is_string()) throw std::runtime_error(std::string("the room id ") + key + " is not text");
    const QString room = QString::fromStdString(v->get<std::string>()).trimmed();
    if (!room.isEmpty()) return room;
  }
  return {};
}

std::optional<qint64> roomNumber(const QString& room) {
  bool ok = false;
  const qint64 n = room.toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

QString callMetaOr(const PushMap& data, const char* meta, const char* key) {
  if (auto v = PushIngest::metaValue(data, QString::fromLatin1(meta))) return *v;
  return textOr(data, key);
}

// The strict record: every field present with its type, else none.
std::optional<VideoRoomIncomingCall> strictCall(const PushMap& data) {
  VideoRoomIncomingCall call;
  const std::pair<const char*, QString*> texts[] = {{"Sound", &call.sound}, {"Icon", &call.icon}, {"FxidTo", &call.fxidTo},
                                                    {"FxidFrom", &call.fxidFrom}, {"Tag", &call.tag}, {"RefNo", &call.refNo}};
  for (const auto& [key, out] : texts) {
    const nlohmann::json* v = field(data, key);
    if (!v || !v->is_string()) return std::nullopt;
    *out = QString::fromStdString(v->get<std::string>());
  }
  const nlohmann::json* refId = field(data, "RefId");
  if (!refId || !refId->is_number()) return std::nullopt;
  call.refId = refId->get<qint64>();
  return call;
}

}  // namespace

QString CallPushHandling::fallback(const QString& key, const QString& english) const {
  const std::optional<QString> localized = _deps.text ? _deps.text(key) : std::nullopt;
  return localized && !localized->isEmpty() ? *localized : english;
}

void CallPushHandling::emitRejected(const QString& source) {
  if (_deps.events) fireAndForget(_deps.events->emitEvent(std::make_shared<CallRejectedEvent>(), source), QStringLiteral("EventBus.emit"));
}

QCoro::Task<> CallPushHandling::releaseAudio(QString room) {
  auto releasing = _deps.calls->releaseCallAudio(room.isEmpty() ? std::nullopt : std::optional<QString>(room));
  co_await std::move(releasing);
}

QCoro::Task<> CallPushHandling::handleCallPush(QString type, PushMap data, PushNotification push) {
  if (type == QLatin1String("pel_vci")) {
    auto handling = onInvite(std::move(data), push.calleeBusy);
    co_await std::move(handling);
  } else if (type == QLatin1String("pel_vcj")) {
    onJoin(data);
  } else if (type == QLatin1String("pel_vcr")) {
    auto handling = onInviteRejected(std::move(data), fallback(QStringLiteral("declinedCall"), QStringLiteral("Declined call")), type);
    co_await std::move(handling);
  } else if (type == QLatin1String("pel_vcb")) {
    auto handling = onInviteRejected(std::move(data), fallback(QStringLiteral("busyCall"), QStringLiteral("Busy")), type);
    co_await std::move(handling);
  } else if (type == QLatin1String("pel_vcc")) {
    auto handling = onCancelled(std::move(data));
    co_await std::move(handling);
  } else if (type == QLatin1String("pel_vce")) {
    auto handling = onEnded(std::move(data));
    co_await std::move(handling);
  } else if (type == QLatin1String("pel_vca")) {
    auto handling = onAnsweredElsewhere(std::move(data));
    co_await std::move(handling);
  }
}

QCoro::Task<> CallPushHandling::onInvite(PushMap data, bool calleeBusy) {
  const QString type = QStringLiteral("pel_vci");
  const auto log = [&type](const QString& text) { appLog(LogLabel::push, type, text); };
  CallServices& calls = *_deps.calls;
  log(QStringLiteral("start parsing payload"));
  const QString room = inviteRoom(data);
  log(QStringLiteral("roomIdStr=") + room);
  VideoRoomIncomingCall call;
  if (const auto strict = strictCall(data)) {
    call = *strict;
    log(QStringLiteral("fromJson OK refNo=") + room);
  } else {
    log(QStringLiteral("fromJson FAILED: a field is missing or of another type, fallback manual"));
    if (room.isEmpty()) throw std::runtime_error("an incoming call without a room id");
    const nlohmann::json* refId = field(data, "RefId");
    if (refId && !refId->is_number()) throw std::runtime_error("RefId is not a number");
    call = {textOr(data, "Sound", QStringLiteral("pel_vci.wav")), textOr(data, "Icon"), textOr(data, "FxidTo"),
            textOr(data, "FxidFrom"), textOr(data, "Tag", QStringLiteral("pel_vci")), refId ? refId->get<qint64>() : 0, room};
    log(QStringLiteral("manual build OK refNo=") + room);
  }
  QString title, subtitle, media;
  if (const nlohmann::json* meta = field(data, "Meta"); meta && meta->is_array()) {
    for (const auto& item : *meta) {
      if (!item.is_object()) continue;
      const auto name = item.contains("Name") ? PushIngest::readString(item["Name"]) : item.contains("name") ? PushIngest::readString(item["name"]) : std::nullopt;
      const auto value = item.contains("Value") ? PushIngest::readString(item["Value"]) : item.contains("value") ? PushIngest::readString(item["value"]) : std::nullopt;
      if (!name || !value) continue;
      if (*name == QLatin1String("title")) title = *value;
      else if (*name == QLatin1String("subtitle")) subtitle = *value;
      else if (*name == QLatin1String("media")) media = *value;
    }
  }
  log(QStringLiteral("title=%1 subtitle=%2 media=%3").arg(title, subtitle, media));
  const std::optional<qint64> number = roomNumber(room);
  if (number && number == calls.activeRoomId()) {
    log(QStringLiteral("roomId=%1 already active -> ignore").arg(room));
    co_return;
  }
  if (calls.wasBusyRejected(room)) {
    log(QStringLiteral("roomId=%1 already busy-rejected -> ignore").arg(room));
    co_return;
  }
  const std::optional<QString> other = calls.otherCallInProgress(room);
  if (calleeBusy || other) {  // no native call service on the desktop
    log(QStringLiteral("roomId=%1 callee busy (native=%2 ownCall=%3) -> BusyInvite, no CallKit")
            .arg(room, calleeBusy ? QStringLiteral("true") : QStringLiteral("false"), other.value_or(QStringLiteral("no"))));
    if (!room.isEmpty()) calls.reportBusyInvite(room);
    co_return;
  }
  log(QStringLiteral("calling handleIncomingCall..."));
  try {
    auto handling = calls.handleIncomingCall(call, media, subtitle, title);
    co_await std::move(handling);
  } catch (...) {
    appLogError(LogLabel::push, QStringLiteral("pel_vci handleIncomingCall"), describeException(std::current_exception()), QString());
    throw;
  }
  log(QStringLiteral("handleIncomingCall done"));
  QString pendingRoom = textOr(data, "RefNo");
  if (pendingRoom.isEmpty()) pendingRoom = textOr(data, "roomId");
  if (const auto pending = roomNumber(pendingRoom)) calls.persistPendingPayload(QString::fromStdString(data.dump()), *pending);
  calls.markHistoryRefreshNeeded();
}

void CallPushHandling::onJoin(const PushMap& data) {
  const QString type = QStringLiteral("pel_vcj");
  CallServices& calls = *_deps.calls;
  const QString room = inviteRoom(data);
  appLog(LogLabel::push, type, QStringLiteral("roomIdStr=") + room);
  if (room.isEmpty()) {
    warn(QStringLiteral("pel_vcj roomId not found in payload"));
    return;
  }
  const std::optional<qint64> number = roomNumber(room);
  if (!number) {
    warn(QStringLiteral("pel_vcj roomId parse failed: ") + room);
    return;
  }
  QString verdict = QStringLiteral(" no active call screen -> ignoring (link joins handled via pel_vci)");
  if (number == calls.activeRoomId()) verdict = QStringLiteral(" already active -> ignore");
  else if (calls.isJoiningRoom(*number)) verdict = QStringLiteral(" already joining -> ignore");
  else if (calls.isInitiatorWaitingForRoom(*number)) verdict = QStringLiteral(" already in room (immediately), ignoring");
  else if (calls.wasHandledElsewhere(room)) verdict = QStringLiteral(" handled elsewhere (pel_vca/pel_vcr received), ignoring");
  appLog(LogLabel::push, type, QStringLiteral("roomId=") + room + verdict);
}

bool CallPushHandling::ownSession(const QString& type, const std::optional<QString>& session) const {
  if (!session || !_deps.sessionId) return false;
  try {
    const std::optional<QString> mine = _deps.sessionId();
    appLog(LogLabel::push, type, QStringLiteral("session-id check: push=%1 my=%2").arg(*session, mine.value_or(QStringLiteral("null"))));
    if (mine == session) {
      appLog(LogLabel::push, type, QStringLiteral("session-id matches ours, ignoring"));
      return true;
    }
  } catch (...) {
    appLog(LogLabel::push, type, QStringLiteral("session-id check error: ") + describeException(std::current_exception()));
  }
  return false;
}

QCoro::Task<> CallPushHandling::onInviteRejected(PushMap data, QString fallbackTitle, QString label) {
  CallServices& calls = *_deps.calls;
  const QString room = NotificationServiceImpl::extractRefNo(data);
  const std::optional<QString> session = PushIngest::metaValue(data, QStringLiteral("session-id"));
  appLog(LogLabel::push, label, QStringLiteral("roomId=%1 sessionId=%2").arg(room, session.value_or(QStringLiteral("n/a"))));
  if (ownSession(label, session)) co_return;
  const std::optional<qint64> number = roomNumber(room);
  const bool active = number && number == calls.activeRoomId();
  const bool waiting = number && number == calls.waitingRoomId();
  if (waiting) {
    appLog(LogLabel::push, label, QStringLiteral("roomId=%1 waiting for peer -> markRoomCancelled (isActive=%2)")
                                      .arg(room, active ? QStringLiteral("true") : QStringLiteral("false")));
    QString title = callMetaOr(data, "title", "Title");
    if (title.isEmpty()) title = fallbackTitle;
    const QString text = callMetaOr(data, "text", "Text");
    const QString icon = textOr(data, "Icon");
    calls.clearInitiatorWaiting(*number);
    auto releasing = releaseAudio(room);
    co_await std::move(releasing);
    calls.markRoomCancelled(*number, title, text, icon);
    emitRejected(QStringLiteral("processNotification_%1_waiting").arg(label));
    calls.markHistoryRefreshNeeded();
    co_return;
  }
  if (active) {
    appLog(LogLabel::push, label, QStringLiteral("roomId=%1 is in active video room, ignoring").arg(room));
    co_return;
  }
  if (!room.isEmpty()) calls.markHandledElsewhere(room);
  auto releasing = releaseAudio(room);
  co_await std::move(releasing);
  if (room.isEmpty()) {
    calls.clearAllInitiatorWaiting();
    safePopRoute(label, room);
  } else if (calls.isCallOrRoomActive(room)) {
    if (number) calls.clearInitiatorWaiting(*number);
    safePopRoute(label, room);
  } else {
    appLog(LogLabel::push, label, QStringLiteral("roomId=%1 not matching current call, skip pop").arg(room));
  }
  emitRejected(QStringLiteral("processNotification_") + label);
  calls.markHistoryRefreshNeeded();
}

QCoro::Task<> CallPushHandling::onCancelled(PushMap data) {
  const QString type = QStringLiteral("pel_vcc");
  CallServices& calls = *_deps.calls;
  const QString room = NotificationServiceImpl::extractRefNo(data);
  const std::optional<qint64> number = roomNumber(room);
  const bool active = number && number == calls.activeRoomId();
  const bool waiting = number && number == calls.waitingRoomId();
  info(QStringLiteral("[#75655] push pel_vcc roomId=%1 hasActive=%2 isActive=%3")
           .arg(room, calls.activeRoomId() ? QStringLiteral("true") : QStringLiteral("false"), active ? QStringLiteral("true") : QStringLiteral("false")));
  if (active && !waiting) {
    appLog(LogLabel::push, type, QStringLiteral("roomId=%1 active room with peers -> ignore (one invitee declined)").arg(room));
    co_return;
  }
  auto releasing = releaseAudio(room);
  co_await std::move(releasing);
  if (number) {
    calls.clearInitiatorWaiting(*number);
    calls.markRoomCancelled(*number, callMetaOr(data, "title", "Title"), callMetaOr(data, "text", "Text"), textOr(data, "Icon"));
    appLog(LogLabel::push, type, QStringLiteral("roomId=%1 marked cancelled").arg(room));
  }
  if (room.isEmpty()) {
    calls.clearAllInitiatorWaiting();
    safePopRoute(type, room);
  } else if (calls.isCallOrRoomActive(room)) {
    if (active) appLog(LogLabel::push, type, QStringLiteral("roomId=%1 is active room, VideoRoomPage will handle").arg(room));
    else safePopRoute(type, room);
  } else {
    appLog(LogLabel::push, type, QStringLiteral("roomId=%1 not matching current call, skip pop").arg(room));
  }
  calls.markHistoryRefreshNeeded();
}

QCoro::Task<> CallPushHandling::onEnded(PushMap data) {
  const QString type = QStringLiteral("pel_vce");
  CallServices& calls = *_deps.calls;
  const QString room = NotificationServiceImpl::extractRefNo(data);
  const std::optional<qint64> number = roomNumber(room);
  const bool active = number && number == calls.activeRoomId();
  const bool waiting = number && number == calls.waitingRoomId();
  info(QStringLiteral("[#75655] push pel_vce roomId=%1 hasActive=%2 isActive=%3 isWaiting=%4")
           .arg(room, calls.activeRoomId() ? QStringLiteral("true") : QStringLiteral("false"),
                active ? QStringLiteral("true") : QStringLiteral("false"), waiting ? QStringLiteral("true") : QStringLiteral("false")));
  if (!room.isEmpty() && calls.isCallOrRoomActive(room)) {
    if (!number) {
      auto releasing = releaseAudio(room);
      co_await std::move(releasing);
      safePopRoute(type, room);
    } else {
      calls.clearInitiatorWaiting(*number);
      if (waiting) {
        appLog(LogLabel::push, type, QStringLiteral("roomId=%1 waiting for peer -> markRoomCancelled").arg(room));
        auto releasing = releaseAudio(room);
        co_await std::move(releasing);
        QString title = callMetaOr(data, "title", "Title");
        if (title.isEmpty()) title = fallback(QStringLiteral("declinedCall"), QStringLiteral("Declined call"));
        calls.markRoomCancelled(*number, title, callMetaOr(data, "text", "Text"), textOr(data, "Icon"));
      } else {
        appLog(LogLabel::push, type, QStringLiteral("roomId=%1 active call -> informational (a participant left)").arg(room));
      }
    }
  } else if (!room.isEmpty()) {
    auto releasing = releaseAudio(room);
    co_await std::move(releasing);
    appLog(LogLabel::push, type, QStringLiteral("roomId=%1 not matching current call, skip pop").arg(room));
  } else {
    auto releasing = releaseAudio(room);
    co_await std::move(releasing);
    calls.clearAllInitiatorWaiting();
    safePopRoute(type, room);
  }
  calls.markHistoryRefreshNeeded();
}

QCoro::Task<> CallPushHandling::onAnsweredElsewhere(PushMap data) {
  const QString type = QStringLiteral("pel_vca");
  CallServices& calls = *_deps.calls;
  const QString room = NotificationServiceImpl::extractRefNo(data);
  const std::optional<QString> session = PushIngest::metaValue(data, QStringLiteral("session-id"));
  appLog(LogLabel::push, type, QStringLiteral("roomId=%1 sessionId=%2").arg(room, session.value_or(QStringLiteral("n/a"))));
  if (room.isEmpty()) co_return;
  if (ownSession(type, session)) co_return;
  if (const auto number = roomNumber(room)) {
    if (calls.isAcceptedOrActiveRoom(*number)) {
      appLog(LogLabel::push, type, QStringLiteral("roomId=%1 is ours (accepted/active), ignoring").arg(room));
      co_return;
    }
    if (calls.isInitiatorWaitingForRoom(*number)) {
      appLog(LogLabel::push, type, QStringLiteral("roomId=%1 already in room (immediately), ignoring").arg(room));
      co_return;
    }
  }
  calls.markHandledElsewhere(room);
  auto releasing = releaseAudio(room);
  co_await std::move(releasing);
  if (calls.isCallOrRoomActive(room)) safePopRoute(type, room);
  calls.markHistoryRefreshNeeded();
}

void CallPushHandling::safePopRoute(const QString& type, const QString& room) {
  const auto log = [&type](const QString& text) { appLog(LogLabel::push, type, QStringLiteral("_safePopRoute ") + text); };
  const std::optional<QString> target = room.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(room);
  if (_deps.calls->dismissCurrentCallScreen(target)) return log(QStringLiteral("dismissed IncomingCallScreen"));
  if (_deps.calls->endCallForPush(target)) return log(QStringLiteral("ended call via CallPresenter"));
  if (_deps.calls->callShownAsCard()) return log(QStringLiteral("call shown as a card, no route to pop"));
  const std::optional<bool> canPop = _deps.rootCanPop ? _deps.rootCanPop() : std::nullopt;
  if (!canPop) return log(QStringLiteral("navigatorState is null, skip"));
  if (!*canPop) return log(QStringLiteral("canPop=false, skip"));
  try {
    if (_deps.popRoot) _deps.popRoot();
    log(QStringLiteral("popped"));
  } catch (...) {
    appLogError(LogLabel::push, QStringLiteral("_safePopRoute"), describeException(std::current_exception()), QString());
  }
}

}  // namespace app
