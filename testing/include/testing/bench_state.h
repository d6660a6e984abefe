#pragma once
// The saved state the benchmarks measure: 200 chats with 50,000 cached
// messages (one chat of 5,000, the others 227 or 228 each), signed in.

#include "models/app_data.h"
#include "models/wire_mapping.h"

namespace testing_support {

inline app::ChatMessage benchMessage(int chat, int i) {
  app::ChatMessageFields f;
  f.id = QString::number(10'000'000 + chat * 100'000 + i);
  f.chatId = QStringLiteral("chat-%1").arg(chat);
  f.userId = QStringLiteral("user-%1").arg(i % 7);
  f.statusCode = QStringLiteral("Undefined");
  f.senderName = QStringLiteral("Sender %1").arg(i % 7);
  f.text = QStringLiteral("A message of ordinary length, number %1, with some words in it — и немного текста").arg(i);
  f.sentAt = app::DateTime::local(1'700'000'000'000'000 + qint64(i) * 60'000'000);
  f.updatedAt = f.sentAt;
  f.isMe = i % 3 == 0;
  f.state = app::ChatMessageState::read;
  return app::ChatMessage(f);
}

inline app::Chat benchChat(int chat) {
  app::ChatFields f;
  f.id = QStringLiteral("chat-%1").arg(chat);
  f.title = QStringLiteral("app::Chat %1").arg(chat);
  f.participantIds = {QStringLiteral("me"), QStringLiteral("user-%1").arg(chat)};
  f.lastMessage = QStringLiteral("last");
  f.lastMessageAt = app::DateTime::local(1'700'000'000'000'000 + qint64(chat) * 1'000'000);
  f.type = app::ChatType::p2P;
  return app::Chat(f);
}

// 200 chats; 50,000 messages: one chat of 5,000, the others 227 or 228 each
// (all under the 300 kept per chat, so nothing is pruned away).
inline app::AppData benchData() {
  app::AppData data;
  data.isLoggedIn = true;
  QList<app::ChatMessage> messages;
  messages.reserve(50'000);
  for (int chat = 0; chat < 200; ++chat) {
    data.chats.append(benchChat(chat));
    const int count = chat == 0 ? 5'000 : (45'000 / 199) + (chat <= 45'000 % 199 ? 1 : 0);
    for (int i = 0; i < count; ++i) messages.append(benchMessage(chat, i));
  }
  data.messages = app::MessageCache::fromFlat(messages);
  return data;
}

}  // namespace testing_support
