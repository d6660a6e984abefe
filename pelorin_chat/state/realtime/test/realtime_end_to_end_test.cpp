// End to end on the devserver: alice's controller with the real SOAP client,
// her socket and the realtime intake; bob through the SOAP operations and a
// socket of his own. What bob does reaches alice's store by the socket alone.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "devserver_alice.h"
#include "own_devserver.h"
#include "vc_app_devserver_fixture.h"

namespace app::test {
namespace {

using devrt::spinUntil;
using vcapp::test::kAlice;
using vcapp::test::kBob;

class RealtimeEndToEnd : public AliceDevserverTest {
 protected:
  void SetUp() override {
    testing_support::ensureCoreApp();
    AliceDevserverTest::SetUp();
  }
  void finishAlice() override {
    alice.finish();
    bobSocket.reset();
  }
  std::unique_ptr<SocketIoService> socketFor() {
    SocketIoService::Deps d;
    d.clock = clock.get();
    d.ssl = server.ssl;
    return std::make_unique<SocketIoService>(d);
  }
  // Alice signed in, subscribed, her controller started and her chats loaded.
  void startAlice() {
    ASSERT_NO_FATAL_FAILURE(alice.start(api, *clock, server));
    auto loaded = controller->loadChatList();
    ASSERT_EQ(devtest::await(std::move(loaded)), std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return joins("alice") >= 3; })) << stats().dump();
  }
  nlohmann::json stats() const { return server.stats(); }
  int joins(const QString& user) const {
    int n = 0;
    const auto s = stats();
    for (const auto& j : s["joins"]) n += QString::fromStdString(j["user"].get<std::string>()) == user;
    return n;
  }
  // The operations alice's controller sent since the mark (by name).
  QStringList aliceCallsSince(int mark) {
    const auto calls = server.control("calls");
    QStringList out;
    for (size_t i = size_t(mark); i < calls.size(); ++i) out << QString::fromStdString(calls[i]["operation"].get<std::string>());
    return out;
  }
  std::optional<ChatMessage> cachedMessage(const QString& chatId, const QString& id) const {
    const MessageList& list = controller->data().messages.chat(chatId);
    const auto at = list.indexOfId(id);
    return at ? std::optional<ChatMessage>(list.at(*at)) : std::nullopt;
  }

  std::unique_ptr<SocketIoService>& aliceSocket = alice.socket;
  std::unique_ptr<RealtimeChatHandlers>& handlers = alice.handlers;
  std::unique_ptr<AppController>& controller = alice.controller;
  std::unique_ptr<SocketIoService> bobSocket;
};

TEST_F(RealtimeEndToEnd, BobsActionsReachAlicesStoreOverTheSocket) {
  startAlice();
  if (HasFatalFailure()) return;
  const QString p2p = "chat-4";  // alice and bob
  // Bob comes online: alice sees him in their chats.
  bobSocket = socketFor();
  bobSocket->joinChat(p2p);
  devtest::await(bobSocket->connect("localhost", "/chat", "/socket.io", server.port, server.tokenFor("bob")));
  ASSERT_TRUE(spinUntil([&] {
    const auto chat = controller->findChatByIdLocal(p2p);
    return chat && (*chat)->onlineParticipantIds.contains("bob");
  })) << stats().dump();
  ASSERT_TRUE(spinUntil([&] { return joins("bob") == 1; }));

  // Bob types: alice's state shows him by his internal id, and the resolver
  // learns his public id, which his message names. Another socket of bob's
  // does not hear his own typing.
  auto bobsOtherSocket = socketFor();
  bobsOtherSocket->joinChat(p2p);
  devtest::await(bobsOtherSocket->connect("localhost", "/chat", "/socket.io", server.port, server.tokenFor("bob")));
  ASSERT_TRUE(spinUntil([&] { return joins("bob") == 2; }));
  QStringList heardByBob;
  auto heard = bobsOtherSocket->typing().listen([&](const TypingEvent& e) { heardByBob << e.userId; });
  bobSocket->emitTyping(p2p);
  ASSERT_TRUE(spinUntil([&] { return controller->state().typingUserIdsIn(p2p) == QSet<QString>{"1002"}; }));
  ASSERT_TRUE(spinUntil([&] { return alice.resolver->cachedSync(1002) == std::optional<QString>("bob"); }));
  devrt::spinFor(200);
  EXPECT_TRUE(heardByBob.isEmpty()) << heardByBob.join(",").toStdString();
  bobsOtherSocket.reset();

  // Bob's message is in alice's store without a fetch of hers.
  const int mark = int(server.control("calls").size());
  const auto sent = asBob([&] { return api.sendChatMessage(p2p, "hello from bob", "bob-uid-1"); });
  const QString id = vcapp::test::required(sent.message).id.value_or(QString());
  ASSERT_FALSE(id.isEmpty());
  ASSERT_TRUE(spinUntil([&] { return cachedMessage(p2p, id).has_value(); }));
  EXPECT_EQ((*cachedMessage(p2p, id))->text, "hello from bob");
  EXPECT_FALSE(controller->state().isAnyoneTypingIn(p2p));  // the message cleared his typing
  // Nothing fetched the chat's tail; at most the gap check after the connect
  // asked for what came after the newest cached message.
  for (const QString& op : aliceCallsSince(mark)) EXPECT_NE(op, "GetLastChatMessages");

  // Alice's own text: the echo and the reply give one bubble.
  auto sending = controller->sendMessage(p2p, "hi bob");
  EXPECT_EQ(devtest::await(std::move(sending)), std::nullopt);
  devrt::spinFor(500);
  int mine = 0;
  controller->data().messages.chat(p2p).forEach([&](const ChatMessage& m) { mine += m->text == "hi bob"; });
  EXPECT_EQ(mine, 1);

  // Bob deletes his message: alice's copy is soft-deleted.
  asBob([&] { return api.deleteChatMessage(p2p, id); });
  ASSERT_TRUE(spinUntil([&] { return (*cachedMessage(p2p, id))->status == ChatMessageStatus::deleted; }));
  EXPECT_EQ((*cachedMessage(p2p, id))->text, "");

  // Bob goes: offline for alice.
  devtest::await(bobSocket->disconnect());
  ASSERT_TRUE(spinUntil([&] { return !(*controller->findChatByIdLocal(p2p))->onlineParticipantIds.contains("bob"); }));
}

TEST_F(RealtimeEndToEnd, EchoDelayedPastTheReplyStillGivesOneBubble) {
  startAlice();
  if (HasFatalFailure()) return;
  server.act({{"action", "delay"}, {"ms", 400}});
  auto sending = controller->sendMessage("chat-4", "late echo");
  EXPECT_EQ(devtest::await(std::move(sending)), std::nullopt);
  devrt::spinFor(1000);
  int count = 0;
  controller->data().messages.chat("chat-4").forEach([&](const ChatMessage& m) { count += m->text == "late echo"; });
  EXPECT_EQ(count, 1);
}

// Alice against a devserver of the test's own, which the test restarts.
class RealtimeRestart : public RealtimeEndToEnd {
 protected:
  void SetUp() override {
    ASSERT_TRUE(own.start());
    sharedPortFile = qgetenv("PELORIN_DEVSERVER_PORT_FILE");
    qputenv("PELORIN_DEVSERVER_PORT_FILE", own.portFile().toUtf8());
    RealtimeEndToEnd::SetUp();
  }
  void TearDown() override {
    RealtimeEndToEnd::TearDown();
    qputenv("PELORIN_DEVSERVER_PORT_FILE", sharedPortFile);
  }
  OwnDevserver own;
  QByteArray sharedPortFile;
};

TEST_F(RealtimeRestart, AfterTheServerRestartsTheResyncBringsWhatWasSentMeanwhile) {
  // Her socket tries again 1.5 to 4.5 s after losing the server, so bob's
  // messages right after the restart are sent while she has no socket.
  alice.reconnectDelayMs = 3000;
  startAlice();
  if (HasFatalFailure()) return;
  const QString p2p = "chat-4";
  std::optional<AppData> told;
  QObject listening;
  QObject::connect(controller.get(), &AppController::stateChanged, &listening, [&] { told = controller->data(); });

  ASSERT_TRUE(own.stop());
  ASSERT_TRUE(spinUntil([&] { return !aliceSocket->isConnected(); }, 5000));
  ASSERT_TRUE(own.start(server.port));
  QStringList ids;
  for (const QString& text : {QStringLiteral("sent while you were away"), QStringLiteral("and once more")}) {
    const auto sent = asBob([&] { return api.sendChatMessage(p2p, text, QUuid::createUuid().toString(QUuid::Id128)); });
    ids << vcapp::test::required(sent.message).id.value_or(QString());
  }
  ASSERT_EQ(stats()["users"].dump().find("alice"), std::string::npos) << "her socket came back before bob's messages";
  EXPECT_FALSE(cachedMessage(p2p, ids[0]) || cachedMessage(p2p, ids[1]));

  // She reconnects (rejoining her rooms after "auth-done") and the resync's
  // change feed brings both messages into her store and her published state.
  ASSERT_TRUE(spinUntil([&] { return cachedMessage(p2p, ids[0]) && cachedMessage(p2p, ids[1]); }, 20000))
      << stats().dump();
  EXPECT_TRUE(aliceSocket->isConnected());
  EXPECT_EQ(stats()["authenticates"], 1);
  EXPECT_GE(joins("alice"), 3);
  EXPECT_EQ((*cachedMessage(p2p, ids[1]))->text, "and once more");
  EXPECT_TRUE(aliceCallsSince(0).contains("GetChatUpdatesAfterDate")) << aliceCallsSince(0).join(",").toStdString();
  ASSERT_TRUE(spinUntil([&] { return told && told->chats.size() > 0; }));
  const auto chat = std::find_if(told->chats.begin(), told->chats.end(), [&](const Chat& c) { return c->id == p2p; });
  ASSERT_NE(chat, told->chats.end());
  EXPECT_EQ((*chat)->lastMessageId, ids[1]);
  EXPECT_EQ((*chat)->lastMessage, "and once more");
  EXPECT_TRUE(told->messages.chat(p2p).indexOfId(ids[0]).has_value());
  EXPECT_EQ(told->messages.chat(p2p).last()->id, ids[1]);
}

}  // namespace
}  // namespace app::test
