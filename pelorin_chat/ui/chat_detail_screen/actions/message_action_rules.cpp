/*
 * Turns plain facts, messages, chats and app data into decisions, texts and id lists, touching no
 * widget and keeping no state between calls. The deciders are ordered checks whose order is the
 * priority. The print and edit predicates build on the deleted and secret tests, the forward
 * exclusions of a selection are merged from those of its single messages, and the name lookup
 * reads maps built beforehand by userNameMapsOf. Blank text, a missing file or an absent chat are
 * ordinary inputs that get a definite answer.
 */
#include "ui/chat_detail_screen/actions/message_action_rules.h"

#include <QSet>

#include "domain/hv/hv_helpers.h"
#include "models/message_meta.h"

namespace app {

MessageTapOutcome decideMessageTap(const MessageTapFacts& f) {
  if (f.searchMode) return MessageTapOutcome::jumpFromSearch;
  // Answers for both cases here, so a deleted bubble cannot fall through to the checks below while
  // selecting.
  if (f.selectionMode) return f.deleted ? MessageTapOutcome::ignore : MessageTapOutcome::toggleSelection;
  if (f.deleted) return MessageTapOutcome::ignore;
  if (f.hvPlaceholder) return MessageTapOutcome::enableHvFromPlaceholder;
  // Stands before the read-only check: a failed message in a read-only chat still gives
  // retrySheet, not ignore.
  if (f.failed) return MessageTapOutcome::retrySheet;
  if (f.readOnly) return MessageTapOutcome::ignore;
  return MessageTapOutcome::openMenu;
}

MessageLongPressOutcome decideMessageLongPress(const MessageTapFacts& f) {
  if (f.searchMode) return MessageLongPressOutcome::jumpFromSearch;
  // Unlike a tap, a read-only chat is refused before selection mode is looked at, so there a long
  // press neither starts nor toggles a selection.
  if (f.deleted || f.readOnly) return MessageLongPressOutcome::ignore;
  if (!f.selectionMode) return MessageLongPressOutcome::startSelection;
  return MessageLongPressOutcome::toggleSelection;
}

bool isDeletedMessage(const ChatMessage& m) { return m->status == ChatMessageStatus::deleted; }

bool isSecretMessage(const ChatMessage& m) {
  if (hvLooksArmored(m->text)) return true;
  const std::optional<FileMessageMeta> file = effectiveFileMeta(m);
  return file && hvLooksHvfFilename(file->filename);
}

QString firstNonEmpty(const QList<std::optional<QString>>& strings) {
  for (const std::optional<QString>& s : strings) {
    if (s && !s->trimmed().isEmpty()) return *s;
  }
  return QString();
}

bool isPrintablePdf(const FileMessageMeta& meta) {
  // The content type must match exactly, while the name is compared in lower case: "Scan.PDF"
  // passes with whatever type it carries.
  return meta.contentType == QLatin1String("application/pdf") || meta.filename.toLower().endsWith(QLatin1String(".pdf"));
}

bool canPrintMessage(const ChatMessage& m) {
  if (isDeletedMessage(m) || isSecretMessage(m)) return false;
  // Text alone is enough; the file is examined only for a message without text.
  if (!m->text.trimmed().isEmpty()) return true;
  const std::optional<FileMessageMeta> file = effectiveFileMeta(m);
  if (!file || file->uploadId == 0) return false;
  return file->contentType.startsWith(QLatin1String("image/")) || isPrintablePdf(*file);
}

bool canPinMessage(const ChatMessage& m, const std::optional<Chat>& chat) {
  return !m->id.isEmpty() && !isDeletedMessage(m) && m->localSendStatus == LocalSendStatus::none && chat &&
         !(*chat)->readonly;
}

bool canDeleteMessage(const ChatMessage& m, const std::optional<Chat>& chat, const QString& accountId) {
  // Comes before the chat check, so an own message can be deleted even when the chat is absent.
  if (m->isMe) return true;
  if (!chat) return false;
  return chat->canDeleteOthersMessages(accountId);
}

bool offersEdit(const ChatMessage& m) { return m->isMe && !isSecretMessage(m); }

bool offersViews(const ChatMessage& m, const std::optional<Chat>& chat) {
  if (!m->isMe || m->id.isEmpty() || isDeletedMessage(m) || !chat) return false;
  switch ((*chat)->type) {
    case ChatType::privateGroup:
    case ChatType::publicGroup:
    case ChatType::privateChannel:
    case ChatType::publicChannel: return true;
    default: return false;
  }
}

bool printsAsPdf(const QList<ChatMessage>& messages) {
  // The size test must stay in front, because first() needs a non-empty list.
  if (messages.size() != 1 || !messages.first()->text.trimmed().isEmpty()) return false;
  const std::optional<FileMessageMeta> file = effectiveFileMeta(messages.first());
  return file && isPrintablePdf(*file);
}

PinAsk pinAskFor(const Chat& chat, const QString& accountId) {
  // Tested before the self chat, so a chat of type p2P always asks.
  if (chat->type == ChatType::p2P) return PinAsk::ask;
  return chat.isSelfChatFor(accountId) ? PinAsk::forMe : PinAsk::forAll;
}

QString quotedComposerText(const QString& input, const QString& selected) {
  // With input "Hi" and selected "a  \nb" the result is "Hi\n> a\n> b\n\n". Blank lines inside the
  // selection stay as "> " lines, which keeps the quote in one block.
  QStringList lines = selected.trimmed().split(QLatin1Char('\n'));
  for (QString& line : lines) {
    // Cuts white space at the end of the line only, including a carriage return; indentation at
    // its start survives.
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace()) --end;
    line = QStringLiteral("> ") + line.left(end);
  }
  QString out = input;
  if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n'))) out += QLatin1Char('\n');
  return out + lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n");
}

QStringList forwardExcludeChatIdsFor(const ChatMessage& m, const QString& chatId, const AppData& data) {
  QStringList out{chatId};
  const QString author = m->userId.value_or(QString()).trimmed();
  if (m->isMe || author.isEmpty()) return out;
  const QString own = data.accountQrId.trimmed();
  for (const Chat& chat : data.chats) {
    if (!isOneToOne(chat->type)) continue;
    // A set, so an id listed twice counts once. A chat matches only when exactly one participant
    // other than the account remains and that one is the author.
    QSet<QString> others;
    for (const QString& id : chat->participantIds) {
      const QString t = id.trimmed();
      if (!t.isEmpty() && t != own) others.insert(t);
    }
    if (others.size() == 1 && *others.begin() == author) {
      out.append(chat->id);
      break;
    }
  }
  return out;
}

ForwardExclusions forwardExclusionsFor(const QList<ChatMessage>& messages, const QString& chatId, const AppData& data) {
  ForwardExclusions out;
  out.chatIds.append(chatId);
  for (const ChatMessage& m : messages) {
    for (const QString& id : forwardExcludeChatIdsFor(m, chatId, data)) {
      // Each call returns chatId as its first entry, and several messages can share an author;
      // this check keeps every id once, in order of appearance.
      if (!out.chatIds.contains(id)) out.chatIds.append(id);
    }
    const QString author = m->userId.value_or(QString()).trimmed();
    if (!m->isMe && !author.isEmpty() && !out.contactUserIds.contains(author)) out.contactUserIds.append(author);
  }
  return out;
}

UserNameMaps userNameMapsOf(const AppData& data) {
  UserNameMaps maps;
  for (const Chat& chat : data.chats) {
    if (!isOneToOne(chat->type) || chat->title.isEmpty()) continue;
    for (const QString& id : chat->participantIds) {
      const QString t = id.trimmed();
      // insert replaces, so when two one-to-one chats share a participant the later title in the
      // list wins.
      if (!t.isEmpty() && t != data.accountQrId) maps.chatTitles.insert(t, chat->title);
    }
  }
  for (const PelorinContact& c : data.pelorinContacts) {
    const QString t = c.id.trimmed();
    if (!t.isEmpty()) maps.contactNames.insert(t, c.name);
  }
  return maps;
}

QString resolveDisplayNameByUserId(const QString& userId, const UserNameMaps& maps, const MemberNameLookup& memberName,
                                   const QString& fallbackName) {
  const QString id = userId.trimmed();
  if (id.isEmpty()) return fallbackName;
  auto value = [](const QHash<QString, QString>& map, const QString& key) -> std::optional<QString> {
    const auto at = map.constFind(key);
    if (at == map.constEnd()) return std::nullopt;
    return *at;
  };
  // The order of the list is the priority, and a blank title or contact name falls through to the
  // next source. The list is built before it is searched, so memberName is called even when a chat
  // title exists.
  return firstNonEmpty({value(maps.chatTitles, id), value(maps.contactNames, id),
                        memberName ? std::optional<QString>(memberName(id)) : std::nullopt, fallbackName});
}

}  // namespace app
