#pragma once
// The server's invitation for one person: a new room unless one is given
// (CreateRoom), then the room's invitation link for the transport
// (GetLinkToRoomWithInvite), with the server's subject and body over the
// defaults. A refusing step is named with the server's text for its code
// (the fallback text when there is none); any other failure is named
// "CreateRoom/GetLinkToRoomWithInvite" with the error's text.

#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/people/people_rules.h"

namespace app::vcapp {
class VcAppApi;
}

namespace app::people {

struct InviteLinkRequest {
  std::optional<QString> roomId;
  // Without a room id: create one first (else the link names no room).
  bool createRoom = true;
  QString transport;  // "application", "sms" or "email"
  QString address;
  QString name;
  InviteTexts defaults;
  // The sheet texts when the server gives none for a refusal.
  QString roomFailed;
  QString linkFailed;
};

struct InviteLinkResult {
  std::optional<InviteTexts> texts;  // none on failure
  QString failedOperation;
  QString message;
};

// A request with the catalogue's defaults and fallback texts.
InviteLinkRequest inviteLinkRequest(const AppLocalizations& t, QString transport, QString address, QString name,
                                    std::optional<QString> roomId = std::nullopt);

// The server's text for a refusing result code, else the fallback.
QCoro::Task<QString> refusalText(std::function<QCoro::Task<QString>(int code)> errorText, qint64 code, QString fallback);

QCoro::Task<InviteLinkResult> fetchInviteLink(vcapp::VcAppApi* api, std::function<QCoro::Task<QString>(int code)> errorText,
                                              InviteLinkRequest request);

}  // namespace app::people
