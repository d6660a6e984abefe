#pragma once
// An entry of the History tab (a call or an invitation), stored in the
// History cache.

#include <QString>
#include <optional>

#include "models/contacts.h"
#include "models/date_time.h"
#include "models/json_io.h"

namespace app {

enum class HistoryItemKind { call, invite };
enum class HistorySubtitleKind { raw, incomingCall, outgoingCall, missedCall, declinedCall, busyCall, invitationSent };

struct HistoryItem {
  QString id;
  QString title;
  QString subtitle;
  DateTime date;  // local time
  HistoryItemKind kind = HistoryItemKind::call;
  HistorySubtitleKind subtitleKind = HistorySubtitleKind::raw;
  std::optional<bool> incoming;
  std::optional<QString> contactId;
  std::optional<QString> avatarUrl;
  std::optional<QString> callId;
  std::optional<QString> callRoomId;
  bool isAudioCall = false;
  std::optional<QString> inviteId;
  std::optional<QString> inviteRoomId;
  std::optional<QString> inviteAddress;
  std::optional<InviteChannel> inviteChannel;
  std::optional<QString> inviteTransport;

  Json toJson() const;
  static HistoryItem fromJson(const Json& json);
};

}  // namespace app
