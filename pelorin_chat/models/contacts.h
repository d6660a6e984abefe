#pragma once
// The app contact, the phone or e-mail contact to invite, and the local call
// log entry of the saved state.

#include <QString>
#include <optional>

#include "models/date_time.h"
#include "models/json_io.h"

namespace app {

enum class InviteChannel { sms, email, application };
QString toName(InviteChannel channel);
// The member of that exact name, or none.
std::optional<InviteChannel> inviteChannelFromName(QStringView name);

struct PelorinContact {
  QString id;
  QString name;
  QString avatarUrl;
  DateTime created;
  DateTime updated;
  bool isFavorite = false;
  bool hasApp = false;
  bool hasMeInContacts = false;
  QString hvAddress;

  Json toJson() const;
  // Throws JsonReadError without an "id" text, on a bad date or a wrong type.
  static PelorinContact fromJson(const Json& json);
};

struct PhoneContact {
  QString id;
  QString name;
  QString phoneOrAddress;
  InviteChannel channel = InviteChannel::sms;
  DateTime createdAt;

  Json toJson() const;
  static PhoneContact fromJson(const Json& json);
};

enum class CallDirection { incoming, outgoing, missed };

struct CallLog {
  QString id;
  QString contactName;
  DateTime at;
  bool isVideo = true;
  CallDirection direction = CallDirection::incoming;

  Json toJson() const;
  // "id", "contactName" and "at" are required.
  static CallLog fromJson(const Json& json);
};

}  // namespace app
