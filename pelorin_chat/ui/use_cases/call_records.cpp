/*
 * Holds at most one pending incoming call in two places, the pendingIncoming slot of
 * videoRoomState() and a JSON record in the preference store, and turns it into a call brief once
 * it was accepted. Push data enters through persistPendingPayload, markPendingAccepted sets the
 * accepted flag, and takePendingAcceptedAsync removes the call and marks its room consumed, so
 * that the room is handed out once. The slot is consulted before the store, which serves when the
 * slot is empty. The busy record is independent of this and is only taken or cleared here.
 * Exceptions from store work are printed instead of reaching the caller.
 */
#include "ui/use_cases/call_records.h"

#include <exception>

#include "app_core_kit/clock.h"
#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "app_core_kit/text_exception.h"
#include "app_log_kit/app_log.h"
#include "ui/home/name_initials.h"

namespace app {

using PushJson = nlohmann::json;

namespace {

void printFailure(const char* where, std::exception_ptr error) {
  printConsoleLine(QStringLiteral("[VideoRoomUseCases] ") + QLatin1String(where) + QStringLiteral(": ") + describeException(error));
}

// The text form of a push value; none for a missing or null one.
std::optional<QString> textForm(const PushJson& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_boolean()) return flagText(value.get<bool>());
  if (value.is_number_integer()) return QString::number(value.get<qint64>());
  if (value.is_number_unsigned()) return QString::number(value.get<quint64>());
  if (value.is_number_float()) return QString::number(value.get<double>());
  // Arrays and objects end up here and become compact JSON text, so a list of 1 and 2 gives
  // "[1,2]".
  return QString::fromStdString(value.dump());
}

// The first present key's text form.
std::optional<QString> firstText(const PushJson& map, std::initializer_list<const char*> keys) {
  if (!map.is_object()) return std::nullopt;
  for (const char* key : keys) {
    const auto it = map.find(key);
    if (it == map.end()) continue;
    // A null value does not end the search, but an empty string does: with RefNo null and roomId
    // 12 the result is "12", with RefNo "" it is "".
    if (auto text = textForm(*it)) return text;
  }
  return std::nullopt;
}

PreferenceStore* store() {
  // Both an unset callback and a callback without a store give null, which callers take as nothing
  // to read or write.
  const auto& env = videoRoomEnvironment();
  return env.store ? env.store() : nullptr;
}

// The environment's clock must be set before anything here asks for the time, as the pointer is
// used unchecked.
Clock& clock() { return *videoRoomEnvironment().clock; }

qint64 nowMs() { return clock().now().toMSecsSinceEpoch(); }

// The stored text of a key decoded as JSON (discarded when it is no JSON).
std::optional<PushJson> storedJson(PreferenceStore& prefs, const QString& key) {
  // None means that the key is absent. Text that is not JSON gives a discarded value without an
  // exception; is_object() is false for it, so callers test both the optional and is_object().
  const std::optional<QString> text = prefs.getString(key);
  if (!text) return std::nullopt;
  return PushJson::parse(text->toStdString(), nullptr, false);
}

// Only a JSON true counts; a missing key, a number or the text "true" reads as false.
bool boolField(const PushJson& obj, const char* key) {
  const auto it = obj.find(key);
  return it != obj.end() && it->is_boolean() && it->get<bool>();
}

// A missing or non-numeric time reads as 0. The age computed from it is then the whole time since
// the epoch, so with a real clock such a record counts as expired.
qint64 msField(const PushJson& obj, const char* key) {
  const auto it = obj.find(key);
  return it != obj.end() && it->is_number() ? it->get<qint64>() : 0;
}

QString textField(const PushJson& obj, const char* key) {
  const auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Accepts numbers only: 42 and 42.0 both give 42, the text "42" gives none. None never equals a
// room id, so comparing the result directly with a qint64 is enough.
std::optional<qint64> roomField(const PushJson& obj) {
  const auto it = obj.find("roomId");
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  return it->is_number_float() ? qint64(it->get<double>()) : it->get<qint64>();
}

// Removes the stored pending record; a failure is printed and swallowed.
QCoro::Task<> removeStoredPending(PreferenceStore* prefs, const char* where) {
  if (!prefs) co_return;
  std::exception_ptr failure;
  try {
    QCoro::Task<> removing = prefs->remove(CallRecords::kPendingKey);
    co_await std::move(removing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) printFailure(where, failure);
}

// Fallback when the push payload is empty or unusable: the partner fields keep their defaults, and
// the time is that of taking the call, not of the push.
VideoRoomIncomingCallBrief minimalBrief(qint64 roomId, bool isOwned, bool audioOnly) {
  VideoRoomIncomingCallBrief brief;
  brief.roomId = QString::number(roomId);
  brief.roomOwnedByMe = isOwned;
  brief.dateTime = clock().now();
  brief.audioOnly = audioOnly;
  return brief;
}

}  // namespace

// Works on a copy; an unset member of the changes keeps the current value, so passing only
// audioOnly leaves the rest as it was.
VideoRoomIncomingCallBrief VideoRoomIncomingCallBrief::copyWith(const Changes& c) const {
  VideoRoomIncomingCallBrief b = *this;
  if (c.roomId) b.roomId = *c.roomId;
  if (c.partnerId) b.partnerId = *c.partnerId;
  if (c.partnerName) b.partnerName = *c.partnerName;
  if (c.avatarUrl) b.avatarUrl = *c.avatarUrl;
  if (c.roomOwnedByMe) b.roomOwnedByMe = *c.roomOwnedByMe;
  if (c.audioOnly) b.audioOnly = *c.audioOnly;
  if (c.dateTime) b.dateTime = *c.dateTime;
  return b;
}

// Keys keep the order of the assignments. An absent name or avatar is left out rather than written
// as null, and the time is local without an offset, so a reader has to interpret it in the same
// time zone.
nlohmann::ordered_json VideoRoomIncomingCallBrief::toJson() const {
  nlohmann::ordered_json j;
  j["roomId"] = roomId.toStdString();
  j["partnerId"] = partnerId.toStdString();
  if (partnerName) j["partnerName"] = partnerName->toStdString();
  j["isRoomOwnedByMe"] = roomOwnedByMe;
  j["dateTime"] = dateTime.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
  j["audioOnly"] = audioOnly;
  if (avatarUrl) j["avatarUrl"] = avatarUrl->toStdString();
  return j;
}

VideoRoomIncomingCallBrief VideoRoomIncomingCallBrief::fromPushPayload(const PushJson& data, bool isOwned, const QDateTime& now) {
  VideoRoomIncomingCallBrief brief;
  brief.roomId = firstText(data, {"RefNo", "refNo", "roomId"}).value_or(QString());
  brief.partnerId = firstText(data, {"FxidFrom", "fxidFrom"}).value_or(QString());
  std::optional<QString> title;
  std::optional<QString> media;
  if (data.is_object()) {
    const auto meta = data.find("Meta");
    if (meta != data.end() && meta->is_array()) {
      for (const PushJson& element : *meta) {
        if (!element.is_object()) continue;
        const std::optional<QString> name = firstText(element, {"Name", "name"});
        const std::optional<QString> value = firstText(element, {"Value", "value"});
        // Entries with an empty value are skipped, so they cannot erase an earlier title or media.
        // Among usable entries the last one wins: titles "A", "" and "B" give "B".
        if (!name || !value || value->isEmpty()) continue;
        if (*name == QLatin1String("title")) title = value;
        if (*name == QLatin1String("media")) media = value;
      }
    }
  }
  const auto& contacts = PelorinContactLookup::instance();
  const QString trimmedTitle = title.value_or(QString()).trimmed();
  // The title from the push outranks the contact name. A title of blanks counts as missing and
  // leads to the contact lookup, which needs a partner id.
  if (!trimmedTitle.isEmpty()) {
    brief.partnerName = trimmedTitle;
  } else if (!brief.partnerId.isEmpty()) {
    brief.partnerName = contacts.getName(brief.partnerId);
  }
  std::optional<QString> avatar = contacts.getAvatarUrl(brief.partnerId);
  // The order is the reverse of the name's: the contact's picture comes first and the icon of the
  // push only fills in when that is missing or empty.
  if (!avatar || avatar->isEmpty()) avatar = firstText(data, {"Icon", "icon"});
  if (avatar && !avatar->isEmpty()) brief.avatarUrl = avatar;
  // Case and surrounding blanks do not matter, so " Audio " is audio only; a missing media entry
  // or another value means video.
  brief.audioOnly = media.value_or(QString()).trimmed().toLower() == QLatin1String("audio");
  brief.dateTime = now;
  brief.roomOwnedByMe = isOwned;
  return brief;
}

// Writes the single record, replacing one of another room. With sticky set, a stored record of the
// same room is merged first: its audio hint can only add to the new one, and its payload is used
// when the new one is empty. For example, stored hint true and payload P, written again with false
// and "", stays true and P.
QCoro::Task<> CallRecords::writePendingToStorage(bool accepted, bool isOwned, QString payloadJson, qint64 roomId,
                                                 bool audioOnlyHint, bool sticky) {
  PreferenceStore* prefs = store();
  if (!prefs) co_return;
  std::exception_ptr failure;
  try {
    if (sticky) {
      // The reload comes before the read so that the merge sees what another writer stored.
      QCoro::Task<> reloading = prefs->reload();
      co_await std::move(reloading);
      const std::optional<PushJson> stored = storedJson(*prefs, kPendingKey);
      if (stored && stored->is_object() && roomField(*stored) == roomId) {
        audioOnlyHint = audioOnlyHint || boolField(*stored, "audioOnlyHint");
        if (payloadJson.isEmpty()) payloadJson = textField(*stored, "payloadJson");
      }
    }
    nlohmann::ordered_json record;
    record["roomId"] = roomId;
    record["isOwned"] = isOwned;
    record["payloadJson"] = payloadJson.toStdString();
    record["accepted"] = accepted;
    record["audioOnlyHint"] = audioOnlyHint;
    // The time is renewed with each write, so accepting a call 20000 ms after it was shown gives
    // it another 30000 ms from then.
    record["ts"] = nowMs();
    QCoro::Task<> writing = prefs->setString(kPendingKey, QString::fromStdString(record.dump()));
    co_await std::move(writing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) printFailure("_writePendingToStorage", failure);
}

QCoro::Task<> CallRecords::persistPendingPayload(QString payloadJson, qint64 roomId) {
  // The slot is filled before the store is touched, so an accept that arrives during the write
  // finds the call. It replaces the previous pending call, accepted or not. Mind the differing
  // argument orders: the struct takes accepted, hint, owned; the write takes accepted, owned,
  // payload, room, hint, sticky.
  videoRoomState().pendingIncoming = PendingIncomingCall{false, false, false, payloadJson, roomId};
  QCoro::Task<> writing = writePendingToStorage(false, false, payloadJson, roomId, false, false);
  co_await std::move(writing);
}

// Accepts the call from whichever place knows it: the slot if it holds this room, otherwise the
// stored record, whose payload is then brought back into the slot.
QCoro::Task<> CallRecords::markPendingAccepted(bool audioOnlyHint, bool isOwned, qint64 roomId) {
  VideoRoomState& state = videoRoomState();
  // A room that is live or already taken must not become pending again, so a late accept clears
  // its leftovers instead of recording it.
  if (state.activeRoomId == roomId || state.consumedRoomIds.contains(roomId)) {
    QCoro::Task<> clearing = clearPendingForRoom(roomId);
    co_await std::move(clearing);
    appLog(LogLabel::audioRoute, QStringLiteral("markPendingAccepted skip: room %1 already active/consumed").arg(roomId));
    co_return;
  }
  // Here ownership and payload come from the slot, not from the arguments. The hint is combined by
  // or, so a later accept without it does not turn an audio call back into video.
  if (state.pendingIncoming && state.pendingIncoming->roomId == roomId) {
    PendingIncomingCall& pending = *state.pendingIncoming;
    pending.accepted = true;
    pending.audioOnlyHint = pending.audioOnlyHint || audioOnlyHint;
    const PendingIncomingCall copy = pending;
    QCoro::Task<> writing = writePendingToStorage(true, copy.isOwned, copy.payloadJson, roomId, audioOnlyHint, true);
    co_await std::move(writing);
    co_return;
  }
  PreferenceStore* prefs = store();
  std::exception_ptr failure;
  try {
    QString payload;
    if (prefs) {
      QCoro::Task<> reloading = prefs->reload();
      co_await std::move(reloading);
      const std::optional<PushJson> stored = storedJson(*prefs, kPendingKey);
      // A payload of another room is not borrowed. The call is then recorded with an empty
      // payload, and taking it yields a brief from room id, ownership and hint alone.
      if (stored && stored->is_object() && roomField(*stored) == roomId) payload = textField(*stored, "payloadJson");
    }
    videoRoomState().pendingIncoming = PendingIncomingCall{true, audioOnlyHint, isOwned, payload, roomId};
    QCoro::Task<> writing = writePendingToStorage(true, isOwned, payload, roomId, audioOnlyHint, true);
    co_await std::move(writing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) printFailure("markPendingAccepted", failure);
}

QCoro::Task<std::optional<VideoRoomIncomingCallBrief>> CallRecords::takePendingAcceptedAsync() {
  VideoRoomState& state = videoRoomState();
  PreferenceStore* prefs = store();
  qint64 roomId = 0;
  bool isOwned = false;
  bool hint = false;
  QString payload;
  if (state.pendingIncoming) {
    // The slot is emptied first and refilled at once if the call is not accepted yet; nothing
    // suspends in between, so other coroutines on this thread do not see the gap.
    const PendingIncomingCall pending = *std::exchange(state.pendingIncoming, std::nullopt);
    if (!pending.accepted) {
      state.pendingIncoming = pending;
      co_return std::nullopt;
    }
    roomId = pending.roomId;
    isOwned = pending.isOwned;
    hint = pending.audioOnlyHint;
    payload = pending.payloadJson;
    QCoro::Task<> removing = removeStoredPending(prefs, "takePendingAccepted");
    co_await std::move(removing);
  } else {
    if (!prefs) co_return std::nullopt;
    std::optional<PushJson> stored;
    std::exception_ptr failure;
    try {
      QCoro::Task<> reloading = prefs->reload();
      co_await std::move(reloading);
      stored = storedJson(*prefs, kPendingKey);
      if (!stored || !stored->is_object()) co_return std::nullopt;
      // The age limit applies to the stored record, not to the slot. With ts 1000 a call is still
      // taken at 31000 (age 30000) and dropped at 31001.
      if (nowMs() - msField(*stored, "ts") > kStaleAfterMs) {
        QCoro::Task<> removing = prefs->remove(kPendingKey);
        co_await std::move(removing);
        co_return std::nullopt;
      }
      // A fresh record that is not accepted stays stored, so that a later markPendingAccepted can
      // still pick up its payload.
      if (!boolField(*stored, "accepted")) co_return std::nullopt;
      // Removal comes before the call is handed out; if it fails, the result is none.
      QCoro::Task<> removing = prefs->remove(kPendingKey);
      co_await std::move(removing);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      printFailure("takePendingAccepted", failure);
      co_return std::nullopt;
    }
    const std::optional<qint64> storedRoom = roomField(*stored);
    if (!storedRoom) co_return std::nullopt;
    roomId = *storedRoom;
    isOwned = boolField(*stored, "isOwned");
    hint = boolField(*stored, "audioOnlyHint");
    payload = textField(*stored, "payloadJson");
  }
  // Both paths meet here. Between this check and the insert below nothing suspends when the room
  // is new, so of two overlapping takes on one thread, one from the slot and one from the store,
  // only the first gets the room.
  if (state.consumedRoomIds.contains(roomId)) {
    QCoro::Task<> removing = removeStoredPending(prefs, "takePendingAccepted");
    co_await std::move(removing);
    appLog(LogLabel::audioRoute, QStringLiteral("takePendingAccepted skip consumed roomId=%1").arg(roomId));
    co_return std::nullopt;
  }
  state.consumedRoomIds.insert(roomId);
  if (payload.isEmpty()) {
    appLog(LogLabel::audioRoute, QStringLiteral("takePendingAccepted roomId=%1 emptyPayload -> audioOnly=hint=%2").arg(roomId).arg(flagText(hint)));
    co_return minimalBrief(roomId, isOwned, hint);
  }
  const PushJson data = PushJson::parse(payload.toStdString(), nullptr, false);
  if (!data.is_object()) {
    printConsoleLine(QStringLiteral("[VideoRoomUseCases] parse pending payload: %1 (falling back to hint audioOnly=%2)")
                         .arg(data.is_discarded() ? QStringLiteral("not JSON") : QStringLiteral("not a JSON object"), flagText(hint)));
    co_return minimalBrief(roomId, isOwned, hint);
  }
  const VideoRoomIncomingCallBrief brief = VideoRoomIncomingCallBrief::fromPushPayload(data, isOwned, clock().now());
  appLog(LogLabel::audioRoute, QStringLiteral("takePendingAccepted roomId=%1 payloadAudio=%2 hint=%3 -> audioOnly=%4")
                                   .arg(roomId)
                                   .arg(flagText(brief.audioOnly), flagText(hint), flagText(brief.audioOnly || hint)));
  // The hint can only switch audio on: a video payload with the hint becomes audio only, while an
  // audio payload without the hint stays audio.
  if (hint && !brief.audioOnly) co_return brief.copyWith({.audioOnly = true});
  co_return brief;
}

// Clears slot and store separately, each only if it does not hold a different room, so a newer
// call from another room survives the end of this one.
QCoro::Task<> CallRecords::clearPendingForRoom(qint64 roomId) {
  VideoRoomState& state = videoRoomState();
  if (!state.pendingIncoming || state.pendingIncoming->roomId == roomId) state.pendingIncoming.reset();
  PreferenceStore* prefs = store();
  if (!prefs) co_return;
  std::exception_ptr failure;
  try {
    QCoro::Task<> reloading = prefs->reload();
    co_await std::move(reloading);
    if (prefs->contains(kPendingKey)) {
      const std::optional<PushJson> stored = storedJson(*prefs, kPendingKey);
      // Thrown to reach the handler below: the unreadable record is reported and stays in the
      // store.
      if (!stored || !stored->is_object()) throw TextError(QStringLiteral("the stored record is not a JSON object"));
      const bool hasRoom = stored->contains("roomId");
      // A record without a roomId key belongs to no room and is removed too. One whose roomId is
      // text, such as "42", has the key but no numeric id and is kept.
      if (!hasRoom || roomField(*stored) == roomId) {
        QCoro::Task<> removing = prefs->remove(kPendingKey);
        co_await std::move(removing);
        appLog(LogLabel::audioRoute, QStringLiteral("clearPendingForRoom roomId=%1 cleared").arg(roomId));
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) printFailure("clearPendingForRoom", failure);
}

// Leaves the slot in memory alone. Callers cannot tell when the removal is done or whether it
// failed; a failure is only printed.
void CallRecords::clearPersistedPending() {
  PreferenceStore* prefs = store();
  if (!prefs) return;
  fireAndForget(removeStoredPending(prefs, "clearPersistedPending"), QStringLiteral("VideoRoomUseCases/clearPersistedPending"));
}

QCoro::Task<std::optional<QString>> CallRecords::takePendingBusyRoomIdAsync() {
  PreferenceStore* prefs = store();
  if (!prefs) co_return std::nullopt;
  std::optional<QString> result;
  std::exception_ptr failure;
  try {
    QCoro::Task<> reloading = prefs->reload();
    co_await std::move(reloading);
    const std::optional<QString> text = prefs->getString(kBusyKey);
    if (!text || text->isEmpty()) co_return std::nullopt;
    // Removed before it is parsed, so a malformed or expired record is dropped after one attempt
    // and not met again on the next call.
    QCoro::Task<> removing = prefs->remove(kBusyKey);
    co_await std::move(removing);
    // Unlike storedJson this parse throws on bad text, which ends in the handler below and gives
    // none.
    const PushJson record = PushJson::parse(text->toStdString());
    if (!record.is_object()) throw TextError(QStringLiteral("the busy record is not a JSON object"));
    const auto room = record.find("roomId");
    // The id may be a number or text: 42 and " 42 " both give "42", while null or a missing key
    // gives an empty id and is skipped below.
    const QString roomId = room == record.end() ? QString() : textForm(*room).value_or(QString()).trimmed();
    const qint64 ageMs = nowMs() - msField(record, "ts");
    if (!roomId.isEmpty() && ageMs <= kStaleAfterMs) {
      appLog(LogLabel::push, QStringLiteral("takePendingBusy"), QStringLiteral("roomId=%1 ageMs=%2").arg(roomId).arg(ageMs));
      result = roomId;
    } else {
      appLog(LogLabel::push, QStringLiteral("takePendingBusy"),
             QStringLiteral("skip roomId=\"%1\" ageMs=%2 (expired or empty)").arg(roomId).arg(ageMs));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    printFailure("takePendingBusyRoomIdAsync", failure);
    co_return std::nullopt;
  }
  co_return result;
}

QCoro::Task<> CallRecords::clearPendingBusy() {
  PreferenceStore* prefs = store();
  if (!prefs) co_return;
  std::exception_ptr failure;
  try {
    QCoro::Task<> reloading = prefs->reload();
    co_await std::move(reloading);
    // Drops the record whatever its room or age; the check avoids a removal when there is nothing
    // stored.
    if (prefs->contains(kBusyKey)) {
      QCoro::Task<> removing = prefs->remove(kBusyKey);
      co_await std::move(removing);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) printFailure("clearPendingBusy", failure);
}

}  // namespace app
