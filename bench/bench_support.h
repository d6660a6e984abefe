/*
 * Gives the controller benchmarks an activation with fixed answers, the controller's dependencies
 * and a generated document. Ids, texts and times follow from the chat and message numbers alone,
 * so runs work on the same data. A benchmark saves the document through its repository first and
 * then starts the controller on it.
 */
#pragma once
// What the benchmarks of the controller share.

#include "auth/auth_repository.h"
#include "models/app_data.h"
#include "state/app_controller/app_controller.h"

namespace app {

// The activation is present: start-up publishes the stored document.
class PresentActivation : public AuthRepository {
 public:
  QCoro::Task<std::optional<QString>> getAuthId() override { co_return std::nullopt; }
  QCoro::Task<bool> hasActivation() override { co_return true; }
  QCoro::Task<QString> getSession(InstallationInfoModel, bool) override { co_return QString(); }
  QCoro::Task<> activate(QString, bool) override { co_return; }
  QCoro::Task<SsoInitInfoModel> prepareSsoInitInfo(QString, InstallationInfoModel, QString, QString) override {
    co_return SsoInitInfoModel{};
  }
  SsoAuthResultModel parseSsoResult(const QString&) const override { return {}; }
  QCoro::Task<> resetActivation() override { co_return; }
};

// The controller's services of a benchmark: the service, the stored files, the clock and the activation.
inline AppControllerDeps benchDeps(vcapp::VcAppApi& api, AppRepository& repository, Clock& clock, AuthRepository& auth) {
  // Holds plain pointers to the caller's objects, which must therefore outlive the controller
  // built from them.
  AppControllerDeps deps;
  deps.api = &api;
  deps.repository = &repository;
  deps.clock = &clock;
  deps.auth = &auth;
  return deps;
}

// A signed-in store of 200 one-to-one chats with 250 cached messages each.
namespace bench_store {

inline constexpr qint64 kBase = 1'700'000'000'000'000;

inline ChatMessage storedMessage(int chat, int i) {
  ChatMessageFields f;
  // Unique across the store while a chat has fewer than 100,000 messages: chat 3, message 249
  // gives 10300249.
  f.id = QString::number(10'000'000 + chat * 100'000 + i);
  f.chatId = QStringLiteral("chat-%1").arg(chat);
  f.userId = QStringLiteral("user-%1").arg(i % 7);
  f.statusCode = QStringLiteral("Undefined");
  f.text = QStringLiteral("A message of ordinary length, number %1, with some words in it").arg(i);
  // Messages of a chat are evenly spaced, oldest first; the last, i = 249, fixes how late a
  // benchmark must date a newer one.
  f.sentAt = DateTime::local(kBase + qint64(i) * 60'000'000);
  f.updatedAt = f.sentAt;
  f.isMe = i % 3 == 0;
  f.state = ChatMessageState::read;
  return ChatMessage(f);
}

inline AppData storeOf200Chats() {
  AppData data;
  data.isLoggedIn = true;
  data.accountQrId = QStringLiteral("me");
  QList<ChatMessage> messages;
  messages.reserve(50'000);
  for (int chat = 0; chat < 200; ++chat) {
    ChatFields f;
    f.id = QStringLiteral("chat-%1").arg(chat);
    f.title = QStringLiteral("Chat %1").arg(chat);
    f.participantIds = {QStringLiteral("me"), QStringLiteral("user-%1").arg(chat)};
    // A different time for each chat, so no two tie when ordered by it.
    f.lastMessageAt = DateTime::local(kBase + qint64(chat) * 1'000'000);
    f.type = ChatType::p2P;
    data.chats.append(Chat(f));
    for (int i = 0; i < 250; ++i) messages.append(storedMessage(chat, i));
  }
  data.messages = MessageCache::fromFlat(messages);
  return data;
}

}  // namespace bench_store
}  // namespace app
