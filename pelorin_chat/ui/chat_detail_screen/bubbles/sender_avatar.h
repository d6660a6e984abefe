#pragma once
// Who a bubble's sender is and what its avatar shows: the list's name and
// picture from the account's tables (one-to-one chats, app contacts, the
// member cache), the avatar's own fallbacks (the cached member, then the
// chat's title and icon), and the picture address the avatar may load.

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "models/app_data.h"

namespace app {

// A name and a picture address (either may be empty).
struct SenderDisplay {
  QString name;
  QString avatarUrl;
  bool operator==(const SenderDisplay&) const = default;
};

// The first value that is not blank (empty when all are).
QString firstNonBlank(std::initializer_list<QString> values);

// The member cache's entry of a user (name and avatar), none when absent.
using CachedMember = std::function<std::optional<SenderDisplay>(const QString& userId)>;

// The name and picture tables the list reads, made once per build.
struct SenderTables {
  QHash<QString, QString> contactNames, contactAvatars;    // app contacts with an id
  QHash<QString, QString> oneToOneTitles, oneToOneIcons;   // other participants of one-to-one chats
};
SenderTables senderTablesOf(const AppData& data);

// The list's sender of a message with a user id: the name is the first
// non-empty of the one-to-one title, the contact name, the cached member's
// name and the message's own name; the picture the first non-empty of the
// one-to-one icon, the contact avatar and the cached member's avatar. With
// no user id: the message's name and no picture.
SenderDisplay listSenderOf(const QString& userId, const QString& messageSenderName, const SenderTables& tables,
                           const CachedMember& member);

// What the avatar beside a group bubble draws: the given name and picture,
// each else the cached member's; when both are empty, the chat's title and
// icon.
SenderDisplay senderAvatarLook(const SenderDisplay& given, const std::optional<SenderDisplay>& cached,
                               const QString& chatTitle, const QString& chatIconUrl);

// The picture address an avatar may load: an http(s) URL as it is; a local
// file (a path or a file: URL) as its path only when it lies inside one of
// the own folders; else empty (initials).
QString usableAvatarAddress(const QString& address, const QStringList& ownFolders);
// The app's data and cache folders.
QStringList ownAvatarFolders();

}  // namespace app
