// Every operation against the devserver: the request is accepted and the
// reply read into its record. Two demo accounts chat with each other.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QUuid>

#include "app_core_kit/clock.h"
#include "errors/api_error.h"
#include "registry_access.h"
#include "server_log.h"
#include "server_settings.h"
#include "services/session_contracts.h"
#include "soap/soap_client.h"
#include "vc_app_api/soap_vc_app_api.h"

namespace app::vcapp::test {
namespace {

template <class T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>* out, std::exception_ptr* error, bool* done) {
  try {
    *out = co_await std::move(task);
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
}

// Runs a task on the real event loop to its end.
template <class T>
T await(QCoro::Task<T>&& task) {
  std::optional<T> out;
  std::exception_ptr error;
  bool done = false;
  auto runner = capture(std::move(task), &out, &error, &done);
  QElapsedTimer timer;
  timer.start();
  while (!done) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (timer.elapsed() > 20000) throw std::runtime_error("request did not finish");
  }
  if (error) std::rethrow_exception(error);
  return std::move(*out);
}

class QuietLog : public ServerClientLog {
 public:
  // Failures show in the test output.
  void log(const QString& logger, ServerLogLevel level, const QString& message, const QString&,
           const QString& error) override {
    if (level >= ServerLogLevel::warning) qWarning("%s: %s %s", qPrintable(logger), qPrintable(message), qPrintable(error));
  }
  void activation(const QString&, const QString&) override {}
  void console(const QString&) override {}
};

struct Account {
  QString login, secret;
};
const Account kAlice{"fx-alice", "alice-shared-secret"};
const Account kBob{"fx-bob", "bob-shared-secret"};

// Signs the current account in with AuthenticateAppWithOptions, once per account.
class DevSessions : public SessionProvider {
 public:
  explicit DevSessions(SoapVcAppApi& api) : _api(api) {}
  QCoro::Task<QString> retrieveSession(std::optional<QString>) override {
    if (auto it = _sessions.find(current.login); it != _sessions.end()) co_return QString(it->second);
    const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash((current.login + ":" + current.secret + ":" + session).toLower().toUtf8(),
                                 QCryptographicHash::Md5)
            .toHex());
    ApiSessionOptions options{.locale = 1033, .version = 100, .deviceId = "dev-test", .tag = {},
                              .meta = {{.name = "vendor", .value = "Microsoft"}}};
    co_await _api.authenticateAppWithOptions("pelorin-desktop", session, current.login, hash, options);
    _sessions[current.login] = session;
    co_return QString(session);
  }
  void setCurrentSessionId(std::optional<QString>) override {}
  Account current = kAlice;

 private:
  SoapVcAppApi& _api;
  std::map<QString, QString> _sessions;
};

class DevserverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry::reset();
    QFile portFile(qEnvironmentVariable("PELORIN_DEVSERVER_PORT_FILE"));
    ASSERT_TRUE(portFile.open(QIODevice::ReadOnly)) << "devserver port file";
    const QString port = QString::fromUtf8(portFile.readAll()).trimmed();
    auto settings = std::make_shared<ServerSettings>(ServerSettings::defaults());
    // A scope of its own per test: a freshly seeded world.
    settings->apiHost = QStringLiteral("localhost:%1/__scope/vcapp-%2").arg(port, QUuid::createUuid().toString(QUuid::Id128));
    settings->caFile = qEnvironmentVariable("PELORIN_CA_FILE");
    registry::put<ServerSettings>(settings);
    registry::put<Clock>(clock);
    registry::put<ServerClientLog>(std::make_shared<QuietLog>());
    registry::put<SoapClient>(std::make_shared<SoapClient>(*clock, settings->caFile));
    registry::put<SessionProvider>(sessions);
  }
  void TearDown() override { registry::reset(); }
  void as(const Account& account) { sessions->current = account; }

  std::shared_ptr<RealClock> clock = std::make_shared<RealClock>();
  SoapVcAppApi api;
  std::shared_ptr<DevSessions> sessions = std::make_shared<DevSessions>(api);
};

TEST_F(DevserverTest, twoAccountsChat) {
  const auto list = await(api.getChatList()).list;
  ASSERT_TRUE(list && list->size() >= 2);
  const auto chat = *await(api.getOrAddChat("bob")).chat;
  EXPECT_EQ(chat.type, ChatType::p2P);
  EXPECT_EQ(chat.name, QString("Bob Brewer"));
  const QString chatId = *chat.id;

  const auto sent = *await(api.sendChatMessage(chatId, "Lunch <today> & tomorrow?", "uid-1")).message;
  EXPECT_EQ(sent.text, QString("Lunch <today> & tomorrow?"));
  EXPECT_EQ(sent.state, ChatMessageState::created);
  // The same client id is the same message, not a second one.
  EXPECT_EQ(await(api.sendChatMessage(chatId, "Lunch <today> & tomorrow?", "uid-1")).message->id, sent.id);

  as(kBob);
  const auto bobChat = *await(api.getChatItem(chatId)).info;
  EXPECT_EQ(bobChat.unreadCount, 2);  // one seeded, one sent
  const auto unread = *await(api.getChatUnreadMessages(chatId)).list;
  EXPECT_EQ(unread.size(), 2);
  await(api.setChatMessagesState({*sent.id}, ChatMessageState::read));
  EXPECT_EQ(await(api.getChatItem(chatId)).info->unreadCount, 1);
  const auto reacted = *await(api.setChatMessageReaction(chatId, *sent.id, "👍", "like")).message;
  ASSERT_EQ(reacted.reactions->size(), 1);
  const auto reply = *await(api.replyChatMessage(chatId, *sent.id, "Sure", "uid-b1")).message;

  as(kAlice);
  const auto infos = *await(api.getChatMessagesInfo(chatId, {*sent.id})).list;
  EXPECT_EQ(infos.front().state, ChatMessageState::read);
  const auto states = *await(api.getChatMessageRecipientStates(*sent.id)).list;
  EXPECT_EQ(states.front().userId, QString("bob"));
  const auto reactions = *await(api.getChatUnreadReactions(chatId)).list;
  ASSERT_EQ(reactions.size(), 1);
  await(api.markReactionAsRead(chatId, *reactions.front().id));
  await(api.markReactionsAsRead(chatId, {}));
  EXPECT_TRUE(await(api.getChatUnreadReactions(chatId)).list->isEmpty());

  const auto edited = *await(api.updateChatMessage(chatId, *sent.id, "Lunch at noon")).message;
  EXPECT_EQ(edited.status, ChatMessageStatus::updated);
  await(api.pinChatMessage(*sent.id, true));
  EXPECT_EQ(await(api.getPinnedChatMessages(chatId)).list->size(), 1);
  await(api.unpinChatMessage(*sent.id));
  EXPECT_TRUE(await(api.getPinnedChatMessages(chatId)).list->isEmpty());
  await(api.starChatMessage(*reply.id));
  const auto starred = *await(api.getStarredChatMessages(chatId)).list;
  ASSERT_EQ(starred.size(), 1);
  EXPECT_TRUE(starred.front().starred);
  await(api.unstarChatMessage(*reply.id));
  EXPECT_TRUE(await(api.deleteChatMessageReaction(chatId, *sent.id)).message.has_value());

  const auto fwd = *await(api.forwardChatMessage(chatId, *reply.id, chatId, std::nullopt, "uid-f")).message;
  ASSERT_TRUE(fwd.forwardedMessage);
  EXPECT_EQ(fwd.forwardedMessage->text, QString("Sure"));
  UploadInfo upload{.id = 77, .name = QString("a.txt"), .size = 3};
  EXPECT_EQ(await(api.sendChatFile(chatId, QString(), upload, "uid-file")).message->type, QString("File"));
  EXPECT_TRUE(await(api.sendChatLocationInfo(chatId, {}, {13.4, 52.5, 10.0, QString("Park")}, "uid-loc")).message);
  EXPECT_EQ(await(api.sendChatContact(chatId, {}, "carol", "uid-c")).message->type, QString("Contact"));

  const auto last = *await(api.getLastChatMessages(chatId)).list;
  ASSERT_GE(last.size(), 6);
  const auto before = *await(api.getChatMessagesBeforeDate(chatId, last.back().created)).list;
  EXPECT_EQ(before.size(), last.size() - 1);
  const auto after = *await(api.getChatMessagesAfterDate(chatId, last.front().created)).list;
  EXPECT_EQ(after.size(), last.size() - 1);
  EXPECT_EQ(await(api.getChatMessages(chatId, {*sent.id, *reply.id})).list->size(), 2);
  EXPECT_EQ(await(api.getChatMessage(chatId, *sent.id)).message->text, QString("Lunch at noon"));

  const auto updates = *await(api.getChatUpdatesAfterDate(sent.created)).response;
  EXPECT_EQ(updates.limit, 100);
  ASSERT_TRUE(updates.chats && !updates.chats->isEmpty());
  EXPECT_TRUE(updates.chats->front().messageIds->contains(*sent.id));
  EXPECT_FALSE(updates.chats->front().clearedAt.has_value());

  await(api.deleteChatMessage(chatId, *fwd.id));
  await(api.deleteChatMessages(chatId, {*sent.id}));
  EXPECT_EQ(await(api.getChatMessage(chatId, *sent.id)).message->status, ChatMessageStatus::deleted);

  const auto ticket = *await(api.createUploadTicket("a.png", "image/png", 10, chatId)).ticket;
  EXPECT_GT(ticket.maxBytes, 0);
  EXPECT_EQ(ticket.responseMapping->uploadId, QString("uploadId"));
  EXPECT_EQ(await(api.createDownloadTicket(77)).ticket->method, QString("GET"));

  await(api.clearChat(chatId));
  EXPECT_TRUE(await(api.getChatItem(chatId)).info->clearedAt.has_value());
  await(api.deleteChat(chatId));
  await(api.deleteChats({}));
}

TEST_F(DevserverTest, groups) {
  auto group = *await(api.createGroupChatWithMembers("Book & <club>", {"bob"})).chat;
  EXPECT_EQ(group.name, QString("Book & <club>"));
  EXPECT_EQ(group.users->size(), 2);
  const QString id = *group.id;
  EXPECT_EQ(await(api.addMembersToGroupChat(id, {"carol"})).chat->users->size(), 3);
  EXPECT_EQ(await(api.delMembersFromGroupChat(id, {"carol"})).chat->users->size(), 2);
  EXPECT_EQ(await(api.renameGroupChat(id, "Readers")).chat->name, QString("Readers"));
  EXPECT_TRUE(await(api.setChatAvatar(id, 5)).url->endsWith("/5"));
  as(kBob);
  await(api.leaveGroupChat(id));
  EXPECT_THROW(await(api.getChatItem(id)), BusinessApiError);
  as(kAlice);
  await(api.deleteGroupChat(id));
}

TEST_F(DevserverTest, unknownChatIsAServerError) {
  try {
    await(api.getChatItem("no-such-chat"));
    FAIL();
  } catch (const BusinessApiError& e) {
    EXPECT_EQ(e.code(), 20);
  }
}

}  // namespace
}  // namespace app::vcapp::test

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
