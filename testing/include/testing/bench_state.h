#pragma once
// The saved state the benchmarks measure: 200 chats with 50,000 cached
// messages, 250 in each, signed in.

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

// 200 chats; 50,000 messages, 250 in each: every chat under the 300 a saved
// cache keeps, so a save and a load hold all 50,000.
inline constexpr int kBenchChats = 200;
inline constexpr int kBenchMessagesPerChat = 250;
inline app::AppData benchData() {
  app::AppData data;
  data.isLoggedIn = true;
  QList<app::ChatMessage> messages;
  messages.reserve(kBenchChats * kBenchMessagesPerChat);
  for (int chat = 0; chat < kBenchChats; ++chat) {
    data.chats.append(benchChat(chat));
    for (int i = 0; i < kBenchMessagesPerChat; ++i) messages.append(benchMessage(chat, i));
  }
  data.messages = app::MessageCache::fromFlat(messages);
  return data;
}

}  // namespace testing_support
