#pragma once
// The decisions of the chat screen's build, without widgets: the chat's
// lookup and the closing rule, its messages in timeline order, the new-tail
// rule, the facts the areas read and the mode. The screen calls these on
// every change of the state and lays out what they decide.

#include <QList>
#include <QString>
#include <optional>

#include "models/app_data.h"
#include "models/chat.h"
#include "models/chat_message.h"
#include "models/message_list.h"

namespace app {

struct ChatScreenFields;

// Taken in this order where they exclude each other.
enum class ChatScreenMode { search, selection, readOnly, normal };
ChatScreenMode chatScreenMode(bool searchMode, bool hasSelection, bool chatReadOnly);
const char* chatScreenModeName(ChatScreenMode mode);

// The first chat with the id among the chats of the document.
std::optional<Chat> findChatById(const AppData& data, const QString& chatId);

// The lookup of one build: marks the chat seen when found; close is true when
// a chat seen before is gone (deleted or left while open).
struct ChatLookup {
  std::optional<Chat> chat;
  bool close = false;
};
ChatLookup lookUpChat(const AppData& data, ChatScreenFields& fields);

// The chat's messages, oldest first by ChatMessage::compareTimeline (local
// messages after all server messages; equal ones as the store lists them),
// kept from build to build: when the store's list of the chat only gained
// messages at its end (an older page, an incoming message), only those are
// sorted and merged into the kept order; when messages were replaced where
// they stood by ones of the same timeline place (a state change), they take
// the replaced ones' places.
class SortedChatMessages {
 public:
  // Whether the kept order is that of the list (nothing changed since).
  bool holds(const MessageList& list) const { return list.sharesWith(_source); }
  // The messages of the list in timeline order.
  const QList<ChatMessage>& update(const MessageList& list);

 private:
  bool replaceInPlace(const MessageList& list);
  MessageList _source;
  QList<ChatMessage> _sorted;
};

// The new-tail rule: when the newest message id differs from the last one
// stored, it is stored; unless it is the first id ever stored, an incoming
// message (or any in the self chat) joins _unreadBlockIds and a tail scan is
// due 250 ms after the frame.
struct NewTail {
  bool changed = false;
  bool tailScan = false;
};
NewTail noteNewTail(const QList<ChatMessage>& messages, bool selfChat, ChatScreenFields& fields);

// The facts the app bar, list and composer read.
struct ChatScreenFacts {
  QString ownUserId;
  bool severalOthers = false;
  QString contactId;
  QString peerUserId;
  bool secretModeShown = false;
  bool oneToOne = false;
  bool groupOrChannel = false;
  bool titleTappable = false;
  bool callButton = false;
  bool online = false;
  bool selfChat = false;
  QString title;
  QString iconUrl;
  bool operator==(const ChatScreenFacts&) const = default;
};
// hvPartnerAddress: the chat's companion address (empty: secret mode cannot be used).
ChatScreenFacts chatScreenFacts(const Chat& chat, const AppData& data, const QString& hvPartnerAddress);

// The first participant (not the account) that is an app or phone contact, in
// a one-to-one chat; none otherwise.
QString resolveContactId(const Chat& chat, const AppData& data);

}  // namespace app
