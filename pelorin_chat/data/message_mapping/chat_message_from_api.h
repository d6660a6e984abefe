#pragma once
// The service's message record (vcapp::ChatMessage) as the application's
// ChatMessage. Every message the store holds from the server passes through
// chatMessageFromApi.

#include <QList>
#include <QString>
#include <optional>

#include "models/chat_message.h"
#include "models/contacts.h"
#include "vc_app_api/vc_app_chat_records.h"

namespace app {

// ownUserId: the account's public user id; contacts: the account's app
// contacts, which give the sender's name.
ChatMessage chatMessageFromApi(const vcapp::ChatMessage& record, const QString& chatId,
                               const std::optional<QString>& ownUserId, const QList<PelorinContact>& contacts);

// A service date-time as a model date-time with the same instant and zone kind.
DateTime dateTimeFromApi(const ApiDateTime& value);

}  // namespace app
