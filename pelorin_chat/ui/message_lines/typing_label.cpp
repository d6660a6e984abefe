/*
 * Builds the label for the users typing in a chat and picks the best local name for a user.
 * formatTypingLabel drops blank ids and resolves just the names it shows, asking the caller's
 * source for positive numeric ids and falling back to a "#" tail. resolveDisplayNameForUserInfo
 * stands apart and reads contacts and chats. Nothing is remembered between calls.
 */
#include "ui/message_lines/typing_label.h"

#include <QRegularExpression>

namespace app {

QString typingFallbackTail(const QString& id) {
  const QString t = id.trimmed();
  if (t.isEmpty()) return QStringLiteral("#?");
  // "bob" has at most four characters and stays whole, giving "#bob". "123456" is cut to "#3456".
  return QLatin1Char('#') + (t.size() <= 4 ? t : t.right(4));
}

QString resolveDisplayNameForUserInfo(const AppData& data, const vcapp::UserInfo& info) {
  const QString id = info.id.value_or(QString()).trimmed();
  if (!id.isEmpty()) {
    for (const PelorinContact& contact : data.pelorinContacts) {
      if (contact.id.trimmed() == id && !contact.name.trimmed().isEmpty()) return contact.name.trimmed();
    }
    for (const Chat& chat : data.chats) {
      // A group's title names the group and not one of its members, so only one-to-one chats with
      // a title are considered.
      if ((chat->type != ChatType::personal && chat->type != ChatType::p2P) || chat->title.trimmed().isEmpty()) continue;
      for (const QString& participant : chat->participantIds) {
        if (participant.trimmed() == id) return chat->title.trimmed();
      }
    }
  }
  return info.name.value_or(QString()).trimmed();
}

namespace {
QString resolveOne(const TypingNameSource& source, const QString& id) {
  static const QRegularExpression integer(QStringLiteral(R"(^\s*[+-]?\d+\s*$)"));
  if (integer.match(id).hasMatch() && source.nameOfInternalId) {
    bool ok = false;
    // A number too long for 64 bits matches the pattern but fails here, and so ends in the "#"
    // form.
    const qint64 internalId = id.trimmed().toLongLong(&ok);
    if (ok && internalId > 0) {
      const QString name = source.nameOfInternalId(internalId).trimmed();
      if (!name.isEmpty()) return name;
    }
  }
  return typingFallbackTail(id);
}
}  // namespace

std::optional<QString> formatTypingLabel(const AppLocalizations& texts, const TypingNameSource& source,
                                         const QStringList& typerIds) {
  QStringList ids;
  for (const QString& id : typerIds) {
    if (!id.trimmed().isEmpty()) ids.append(id);
  }
  if (ids.isEmpty()) return std::nullopt;
  const QString first = resolveOne(source, ids.first());
  if (ids.size() == 1) return texts.chatTypingByName(first);
  if (ids.size() == 2) return texts.chatTypingByTwoNames(first, resolveOne(source, ids.at(1)));
  // Only the first typer is looked up. Three ids give the first name and a count of 2.
  return texts.chatTypingByManyWithCount(first, int(ids.size()) - 1);
}

}  // namespace app
