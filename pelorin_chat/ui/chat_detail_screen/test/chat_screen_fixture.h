#pragma once
// The document the chat screen tests start from: a one-to-one chat with
// three messages (two unread), a group and a read-only channel.

namespace app::test {

inline constexpr char kChatsDocument[] = R"({
  "isLoggedIn": true, "accountId": "acc-1", "accountQrId": "me", "accountName": "Me",
  "chats": [
    {"id": "c1", "title": "Uma", "type": "P2P", "participantIds": ["me", "u1"], "unreadCount": 2, "lastMessageAt": "2026-01-15T11:02:00.000Z"},
    {"id": "c2", "title": "Team", "type": "PrivateGroup", "participantIds": ["me", "u1", "u2"], "lastMessageAt": "2026-01-15T09:00:00.000Z"},
    {"id": "ro", "title": "News", "type": "PublicChannel", "participantIds": ["me"], "readonly": true, "lastMessageAt": "2026-01-15T10:00:00.000Z"}
  ],
  "messages": [
    {"id": "m1", "chatId": "c1", "userId": "u1", "text": "Hello", "sentAt": "2026-01-15T11:00:00.000Z", "state": "Read"},
    {"id": "m2", "chatId": "c1", "userId": "me", "isMe": true, "text": "Hi", "sentAt": "2026-01-15T11:01:00.000Z", "state": "Read"},
    {"id": "m3", "chatId": "c1", "userId": "u1", "text": "News?", "sentAt": "2026-01-15T11:02:00.000Z", "state": "Delivered"},
    {"id": "n1", "chatId": "ro", "userId": "x", "text": "Release 2", "sentAt": "2026-01-15T10:00:00.000Z", "state": "Read"}
  ]
})";

}  // namespace app::test
