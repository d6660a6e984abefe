/*
 * Picks a sender's name and picture from several sources in order of preference. senderTablesOf()
 * gathers the account's data once, and listSenderOf() looks each sender up in it. For the avatar,
 * senderAvatarLook() fills the gaps, and its address must then pass usableAvatarAddress() before
 * it is loaded.
 */
#include "ui/chat_detail_screen/bubbles/sender_avatar.h"

#include <QStandardPaths>
#include <QUrl>

#include "ui/chat_detail_screen/bubbles/bubble_facts.h"

namespace app {

QString firstNonBlank(std::initializer_list<QString> values) {
  // Trimming is only for the test: "  " is skipped, while " Ann " is returned with its spaces.
  for (const QString& v : values)
    if (!v.trimmed().isEmpty()) return v;
  return {};
}

SenderTables senderTablesOf(const AppData& data) {
  SenderTables t;
  for (const PelorinContact& contact : data.pelorinContacts) {
    if (contact.id.isEmpty()) continue;
    t.contactNames.insert(contact.id, contact.name);
    t.contactAvatars.insert(contact.id, contact.avatarUrl);
  }
  for (const Chat& chat : data.chats) {
    if (!isOneToOne((*chat).type)) continue;
    for (const QString& id : (*chat).participantIds) {
      if (id.isEmpty() || id == data.accountId) continue;
      // An empty title or icon does not replace one found earlier; among filled ones the last chat
      // with that person wins.
      if (!(*chat).title.isEmpty()) t.oneToOneTitles.insert(id, (*chat).title);
      if (!(*chat).iconUrl.isEmpty()) t.oneToOneIcons.insert(id, (*chat).iconUrl);
    }
  }
  return t;
}

SenderDisplay listSenderOf(const QString& userId, const QString& messageSenderName, const SenderTables& tables,
                           const CachedMember& member) {
  const QString id = userId.trimmed();
  if (id.isEmpty()) return {messageSenderName, {}};
  // The cache callback may be unset, which counts as no entry.
  const std::optional<SenderDisplay> cached = member ? member(id) : std::nullopt;
  return {firstNonBlank({tables.oneToOneTitles.value(id), tables.contactNames.value(id),
                         cached ? cached->name : QString(), messageSenderName}),
          firstNonBlank({tables.oneToOneIcons.value(id), tables.contactAvatars.value(id),
                         cached ? cached->avatarUrl : QString()})};
}

SenderDisplay senderAvatarLook(const SenderDisplay& given, const std::optional<SenderDisplay>& cached,
                               const QString& chatTitle, const QString& chatIconUrl) {
  SenderDisplay look{firstNonBlank({given.name, cached ? cached->name : QString()}),
                     firstNonBlank({given.avatarUrl, cached ? cached->avatarUrl : QString()})};
  // The chat stands in only when both are missing: a sender with a name but no picture keeps the
  // empty picture and does not get the chat's icon.
  if (look.name.isEmpty() && look.avatarUrl.isEmpty()) return {chatTitle, chatIconUrl};
  return look;
}

QString usableAvatarAddress(const QString& address, const QStringList& ownFolders) {
  const QString a = address.trimmed();
  if (!avatarAddressUsable(a, ownFolders)) return {};
  const QUrl url(a);
  if (url.scheme().compare(u"file", Qt::CaseInsensitive) == 0) return url.toLocalFile();
  return a;
}

QStringList ownAvatarFolders() {
  QStringList folders;
  for (const auto location : {QStandardPaths::AppDataLocation, QStandardPaths::CacheLocation}) {
    const QString folder = QStandardPaths::writableLocation(location);
    // An empty result means the location could not be determined.
    if (!folder.isEmpty()) folders.append(folder);
  }
  return folders;
}

}  // namespace app
