/*
 * Computes what one build of the chat screen shows from AppData and the screen's ChatScreenFields.
 * lookUpChat and noteNewTail remember things in those fields between builds, SortedChatMessages
 * keeps its own sorted copy, and the other functions only read their arguments. noteNewTail takes
 * the last message as the newest, so it needs the list in timeline order, as
 * SortedChatMessages::update returns it. chatScreenFacts builds on resolveContactId for the peer's
 * name and presence.
 */
#include "ui/chat_detail_screen/chat_screen_model.h"

#include <QSet>
#include <algorithm>
#include <iterator>

#include "ui/chat_detail_screen/chat_screen_fields.h"

namespace app {

ChatScreenMode chatScreenMode(bool searchMode, bool hasSelection, bool chatReadOnly) {
  if (searchMode) return ChatScreenMode::search;
  if (hasSelection) return ChatScreenMode::selection;
  if (chatReadOnly) return ChatScreenMode::readOnly;
  return ChatScreenMode::normal;
}

const char* chatScreenModeName(ChatScreenMode mode) {
  switch (mode) {
    case ChatScreenMode::search: return "search";
    case ChatScreenMode::selection: return "selection";
    case ChatScreenMode::readOnly: return "readOnly";
    case ChatScreenMode::normal: return "normal";
  }
  // Reached only by a value outside the enum; with no default case the compiler can warn when a
  // new mode has no name here.
  return "normal";
}

std::optional<Chat> findChatById(const AppData& data, const QString& chatId) {
  for (const Chat& c : data.chats) {
    if (c->id == chatId) return c;
  }
  return std::nullopt;
}

ChatLookup lookUpChat(const AppData& data, ChatScreenFields& fields) {
  ChatLookup out;
  out.chat = findChatById(data, fields.chatId);
  if (out.chat) {
    fields._chatSeen = true;
  } else {
    // A chat that was never found does not close the screen, so one opened before its chat has
    // arrived stays open.
    out.close = fields._chatSeen;
  }
  return out;
}

// All places are checked before _sorted is written, so a false return leaves the kept order whole
// and update() can go on to a slower path.
bool SortedChatMessages::replaceInPlace(const MessageList& list) {
  const std::optional<QList<qsizetype>> places = list.replacedSince(_source);
  if (!places || places->isEmpty()) return false;
  // Each replaced record is found among its equals in the kept order (they
  // stand there in list order) and the new one, of the same place, takes it.
  QList<std::pair<qsizetype, ChatMessage>> moves;
  moves.reserve(places->size());
  QSet<qsizetype> taken;
  for (const qsizetype at : *places) {
    const ChatMessage& before = _source.at(at);
    const ChatMessage& now = list.at(at);
    // A message whose timeline place changed would break the sort order if it were written into
    // the old slot.
    if (ChatMessage::compareTimeline(before, now) != 0) return false;
    auto it = std::lower_bound(_sorted.cbegin(), _sorted.cend(), before, ChatMessage::timelineLess);
    while (it != _sorted.cend() && !(*it == before) && !ChatMessage::timelineLess(before, *it)) ++it;
    // A slot already taken means two replaced records look the same here; giving both one slot
    // would lose a message.
    if (it == _sorted.cend() || !(*it == before) || taken.contains(it - _sorted.cbegin())) return false;
    taken.insert(it - _sorted.cbegin());
    moves.append({it - _sorted.cbegin(), now});
  }
  for (const auto& [index, message] : moves) _sorted[index] = message;
  return true;
}

const QList<ChatMessage>& SortedChatMessages::update(const MessageList& list) {
  if (holds(list)) return _sorted;
  if (replaceInPlace(list)) {
    _source = list;
    return _sorted;
  }
  // Anything but growth at the end, such as a removed message or a refused replacement, needs a
  // full sort.
  if (!list.startsWith(_source)) {
    _sorted = list.toList();
    std::stable_sort(_sorted.begin(), _sorted.end(), ChatMessage::timelineLess);
  } else {
    // With 50 kept messages and a list of 53, only the 3 at indexes 50 to 52 are sorted, then
    // merged in one pass.
    QList<ChatMessage> added;
    added.reserve(list.size() - _source.size());
    for (qsizetype i = _source.size(); i < list.size(); ++i) added.append(list.at(i));
    std::stable_sort(added.begin(), added.end(), ChatMessage::timelineLess);
    // Of equal messages the kept ones stood first in the list: std::merge keeps them first.
    QList<ChatMessage> merged;
    merged.reserve(_sorted.size() + added.size());
    std::merge(_sorted.cbegin(), _sorted.cend(), added.cbegin(), added.cend(), std::back_inserter(merged),
               ChatMessage::timelineLess);
    _sorted = std::move(merged);
  }
  _source = list;
  return _sorted;
}

NewTail noteNewTail(const QList<ChatMessage>& messages, bool selfChat, ChatScreenFields& fields) {
  NewTail out;
  if (messages.isEmpty()) return out;
  const ChatMessage& newest = messages.last();
  if (fields._lastTailMessageId == newest->id) return out;
  const std::optional<QString> former = fields._lastTailMessageId;
  fields._lastTailMessageId = newest->id;
  out.changed = true;
  // The first tail seen only sets the mark: messages already there when the chat opens are not
  // counted as new.
  if (!former) return out;
  // Every message after the former tail is new (several can come in one build);
  // without the former tail in the list, only the newest is known to be.
  qsizetype from = messages.size() - 1;
  // With 10 messages and the former tail at index 7, from becomes 8 and messages 8 and 9 are
  // looked at; if it is not found, from stays 9.
  for (qsizetype i = messages.size() - 2; i >= 0; --i) {
    if (messages[i]->id == *former) {
      from = i + 1;
      break;
    }
  }
  QSet<QString> next = fields._unreadBlockIds;
  for (qsizetype i = from; i < messages.size(); ++i) {
    const ChatMessage& m = messages[i];
    if ((!m->isMe || selfChat) && m->state != ChatMessageState::read) next.insert(m->id);
  }
  // The set only grows here, so an equal size means nothing was added and the field needs no
  // write.
  if (next.size() != fields._unreadBlockIds.size()) fields._unreadBlockIds = next;
  out.tailScan = true;
  return out;
}

namespace {

bool isGroupOrChannel(ChatType t) {
  return t == ChatType::privateGroup || t == ChatType::publicGroup || t == ChatType::privateChannel ||
         t == ChatType::publicChannel;
}

QString firstOtherParticipant(const Chat& chat, const QString& own) {
  for (const QString& id : chat->participantIds) {
    if (!id.isEmpty() && id != own) return id;
  }
  return {};
}

}  // namespace

// The order of the participants decides, not that of the contact lists: the first one found in
// either list wins.
QString resolveContactId(const Chat& chat, const AppData& data) {
  if (!isOneToOne(chat->type)) return {};
  const QString own = data.accountQrId.trimmed();
  for (const QString& id : chat->participantIds) {
    if (id.isEmpty() || id == own) continue;
    for (const PelorinContact& c : data.pelorinContacts) {
      if (c.id == id) return id;
    }
    for (const PhoneContact& c : data.phoneContacts) {
      if (c.id == id) return id;
    }
  }
  return {};
}

ChatScreenFacts chatScreenFacts(const Chat& chat, const AppData& data, const QString& hvPartnerAddress) {
  ChatScreenFacts f;
  f.ownUserId = data.accountQrId;
  QSet<QString> others;
  for (const QString& id : chat->participantIds) {
    if (!id.isEmpty() && id != f.ownUserId) others.insert(id);
  }
  f.severalOthers = others.size() > 1;
  f.contactId = resolveContactId(chat, data);
  f.peerUserId = firstOtherParticipant(chat, f.ownUserId);
  f.secretModeShown = !hvPartnerAddress.isEmpty() && data.hvEncryptedChatIds.contains(chat->id);
  f.oneToOne = isOneToOne(chat->type);
  f.groupOrChannel = isGroupOrChannel(chat->type);
  const bool serviceOrBot = chat->type == ChatType::service || chat->type == ChatType::aiBot;
  f.titleTappable = !serviceOrBot && (f.groupOrChannel || !f.contactId.isEmpty() || !f.peerUserId.isEmpty());
  f.callButton = f.groupOrChannel || (!serviceOrBot && (!f.contactId.isEmpty() || !f.peerUserId.isEmpty()));
  // A known contact is preferred for presence; otherwise the first other participant stands in.
  const QString presenceId = !f.contactId.isEmpty() ? f.contactId : f.peerUserId;
  f.online = !presenceId.isEmpty() && chat->onlineParticipantIds.contains(presenceId);
  f.selfChat = chat.isSelfChatFor(f.ownUserId);
  f.iconUrl = chat->iconUrl;
  QString contactName;
  if (!f.contactId.isEmpty()) {
    for (const PelorinContact& c : data.pelorinContacts) {
      // Keeps the first non-empty name, so a nameless app contact still lets the phone contact
      // with the same id supply it.
      if (c.id == f.contactId && contactName.isEmpty()) contactName = c.name;
    }
    for (const PhoneContact& c : data.phoneContacts) {
      if (c.id == f.contactId && contactName.isEmpty()) contactName = c.name;
    }
  }
  f.title = !contactName.isEmpty() ? contactName : !chat->title.isEmpty() ? chat->title : QStringLiteral("Chat");
  return f;
}

}  // namespace app
