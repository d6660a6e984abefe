// SocketIoService against the devserver's socket.io server: authentication on
// every connect, rooms, typing, reconnects and the one live socket.
#include <gtest/gtest.h>

#include "devserver_realtime.h"
#include "domain/realtime/socket_io_service.h"
#include "testing/qt_test_support.h"

namespace {

using devrt::spinFor;
using devrt::spinUntil;
using nlohmann::json;

// Compares two views of a connection: the service's own state and the devserver's statistics. The
// statistics show what really went over the wire.
class SocketIoServiceDevserver : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ensureCoreApp();
    server = devrt::Server::fromEnvironment();
    // A skip in SetUp also keeps the test body from running, so the tests need no port check of
    // their own.
    if (server.port == 0) GTEST_SKIP() << "no devserver fixture";
  }
  // The service keeps pointers to the fixture's clock and, if given, to inCall, so both must
  // outlive it. inCall is read at each question, which lets a test begin a call midway.
  std::unique_ptr<app::SocketIoService> makeService(bool* inCall = nullptr) {
    app::SocketIoService::Deps deps;
    deps.clock = &clock;
    deps.ssl = server.ssl;
    // Short delays, so a reconnect falls well inside the waits below.
    deps.reconnectionDelayMs = 100;
    deps.reconnectionDelayMaxMs = 300;
    deps.markSuccess = [this] { ++successes; };
    deps.markFailure = [this](const QString&) { ++failures; };
    if (inCall) deps.callInProgress = [inCall] { return *inCall; };
    return std::make_unique<app::SocketIoService>(deps);
  }
  // Returns when the connect task ends, which may be before authentication, so tests wait for the
  // server's count afterwards. An empty token asks the server for one for this user.
  void connect(app::SocketIoService& s, const QString& user = "alice", const QString& token = {}) {
    testing_support::runTask(s.connect("localhost", "/chat", "/socket.io", server.port, token.isEmpty() ? server.tokenFor(user) : token));
  }
  int authenticates() { return server.stats()["authenticates"].get<int>(); }
  // The full history of joins in the server's order. Rejoins add entries and leaving removes none,
  // so tests compare growing sizes.
  QStringList joinsOf(const QString& user) {
    QStringList out;
    const json stats = server.stats();
    for (const auto& j : stats["joins"]) {
      if (QString::fromStdString(j["user"].get<std::string>()) == user) out << QString::fromStdString(j["chat"].get<std::string>());
    }
    return out;
  }
  app::RealClock clock;
  devrt::Server server;
  int successes = 0, failures = 0;
};

TEST_F(SocketIoServiceDevserver, AuthenticatesAndRejoinsInInsertionOrder) {
  auto s = makeService();
  // Seeded chats of alice: chat-1 (personal), chat-4 (with bob), chat-7 (group).
  s->joinChats({"chat-4", "chat-1", "chat-4", " "});
  // Ids joined before there is a connection are remembered. The repeated chat-4 keeps its first
  // place and the blank id is dropped.
  EXPECT_EQ(s->joinedChatIds(), QStringList({"chat-4", "chat-1"}));
  connect(*s);
  EXPECT_EQ(s->myUserId(), "alice");
  ASSERT_TRUE(spinUntil([&] { return joinsOf("alice").size() == 2; })) << server.stats().dump();
  EXPECT_EQ(joinsOf("alice"), QStringList({"chat-4", "chat-1"}));
  EXPECT_EQ(authenticates(), 1);
  EXPECT_EQ(successes, 1);
  EXPECT_TRUE(s->lastRealtimeEventAt().has_value());
  // Joining an id again sends nothing; a new one is sent once; leaving an
  // unknown id sends nothing.
  s->joinChat("chat-4");
  s->joinChat("chat-7");
  s->leaveChat("never-joined");
  s->leaveChat("chat-1");
  ASSERT_TRUE(spinUntil([&] { return joinsOf("alice").size() == 3 && !server.stats()["leaves"].empty(); }));
  // The wait above ends as soon as the expected messages are in. This pause gives unwanted ones
  // time to arrive before the exact comparison.
  spinFor(200);
  EXPECT_EQ(joinsOf("alice"), QStringList({"chat-4", "chat-1", "chat-7"}));
  EXPECT_EQ(server.stats()["leaves"].size(), 1u);
  // A new token: a new socket, authenticated again, rooms rejoined.
  const auto gen = s->socketGeneration();
  connect(*s, "alice");
  EXPECT_NE(s->socketGeneration(), gen);
  ASSERT_TRUE(spinUntil([&] { return authenticates() == 2 && joinsOf("alice").size() == 5; }));
  // The first three joins belong to the old socket. The new one adds chat-4 and chat-7, making
  // five, and chat-1 is missing because it was left.
  EXPECT_EQ(joinsOf("alice").mid(3), QStringList({"chat-4", "chat-7"}));
}

TEST_F(SocketIoServiceDevserver, SameParametersWhileConnectedMakeNoNewSocket) {
  auto s = makeService();
  const QString token = server.tokenFor("alice");
  connect(*s, "alice", token);
  // Being connected is part of the condition: the same parameters reuse the socket just while it
  // is up, so the second connect must wait for this.
  ASSERT_TRUE(spinUntil([&] { return s->isConnected() && authenticates() == 1; }));
  connect(*s, "alice", token);
  EXPECT_EQ(s->socketsMade(), 1);
  spinFor(200);
  EXPECT_EQ(server.stats()["live"].get<int>(), 1);
}

TEST_F(SocketIoServiceDevserver, TypingIsThrottledPerChat) {
  auto alice = makeService();
  auto bob = makeService();
  connect(*alice, "alice");
  connect(*bob, "bob");
  alice->joinChat("chat-4");
  bob->joinChat("chat-4");
  QList<app::TypingEvent> seen;
  auto sub = bob->typing().listen([&](const app::TypingEvent& e) { seen << e; });
  // Both must be in the room first, or bob could miss the single event that gets through.
  ASSERT_TRUE(spinUntil([&] { return joinsOf("alice").size() == 1 && joinsOf("bob").size() == 1; }));
  // Five calls within about half a second fall into one throttle period, so the first is sent and
  // four are swallowed.
  for (int i = 0; i < 5; ++i) {
    alice->emitTyping("chat-4");
    spinFor(100);
  }
  ASSERT_TRUE(spinUntil([&] { return seen.size() == 1; }));
  EXPECT_EQ(seen[0].toString(), "TypingEvent(chatId=chat-4, userId=1001)");  // by internal id
  spinFor(300);
  // The server's count shows that the sender holds the events back, not the receiver.
  EXPECT_EQ(server.stats()["typing"].get<int>(), 1);
  EXPECT_EQ(seen.size(), 1);
}

TEST_F(SocketIoServiceDevserver, DroppedConnectionReconnectsAndSignalsOnce) {
  auto s = makeService();
  int afterReconnect = 0;
  auto sub = s->authDoneAfterReconnect().listen([&](const app::NoValue&) { ++afterReconnect; });
  s->joinChat("chat-4");
  connect(*s);
  ASSERT_TRUE(spinUntil([&] { return authenticates() == 1 && joinsOf("alice").size() == 1; }));
  spinFor(200);
  EXPECT_EQ(afterReconnect, 0);  // the first auth-done after a connect does not count
  server.act({{"action", "drop"}, {"user", "alice"}});
  ASSERT_TRUE(spinUntil([&] { return authenticates() == 2 && afterReconnect == 1; })) << server.stats().dump();
  // The room is joined again without a call from the test: one join before the drop and one after
  // it make two.
  ASSERT_TRUE(spinUntil([&] { return joinsOf("alice").size() == 2; }));
  spinFor(300);
  EXPECT_EQ(afterReconnect, 1);
  EXPECT_EQ(s->socketsMade(), 1);  // the client reconnected its own socket
}

TEST_F(SocketIoServiceDevserver, ServerDisconnectStaysDownUntilTheNextConnect) {
  auto s = makeService();
  connect(*s);
  ASSERT_TRUE(spinUntil([&] { return authenticates() == 1; }));
  server.act({{"action", "kick"}, {"user", "alice"}});
  ASSERT_TRUE(spinUntil([&] { return !s->isConnected(); }));
  // Well above the 300 ms maximum delay, so an automatic reconnect would have shown by now.
  spinFor(800);
  EXPECT_EQ(authenticates(), 1);
  EXPECT_EQ(server.stats()["live"].get<int>(), 0);
  connect(*s);  // same parameters, but not connected: a new socket
  ASSERT_TRUE(spinUntil([&] { return authenticates() == 2; }));
}

TEST_F(SocketIoServiceDevserver, OverlappingConnectsLeaveOneSocket) {
  auto s = makeService();
  const QString t1 = server.tokenFor("alice");
  const QString t2 = server.tokenFor("alice") + "";
  // QCoro tasks begin running when called, so the three connects overlap before any of them is
  // awaited.
  auto a = s->connect("localhost", "/chat", "/socket.io", server.port, t1);
  // Makes sure the second token text differs from the first even if the server issues the same
  // token twice, so the parameters really change.
  auto b = s->connect("localhost", "/chat", "/socket.io", server.port, t2 == t1 ? t1 + " " : t2);
  // The first endpoint in another spelling, with a port in the host and slashes in other places.
  auto c = s->connect("localhost:" + QString::number(server.port), "chat/", "socket.io/", server.port, t1);
  testing_support::runTask(std::move(a));
  testing_support::runTask(std::move(b));
  testing_support::runTask(std::move(c));
  ASSERT_TRUE(spinUntil([&] { return s->isConnected(); }));
  spinFor(500);
  EXPECT_EQ(server.stats()["live"].get<int>(), 1) << server.stats().dump();
}

TEST_F(SocketIoServiceDevserver, AuthDoneWatchdogReconnectsUnlessInACall) {
  bool inCall = false;
  auto s = makeService(&inCall);
  server.act({{"action", "mute-auth"}, {"count", 1}});
  connect(*s);
  ASSERT_TRUE(spinUntil([&] { return authenticates() == 1; }));
  // 15 s without auth-done: the watchdog makes a new socket, which gets it.
  ASSERT_TRUE(spinUntil([&] { return authenticates() == 2; }, 20000));
  // The first socket plus the watchdog's replacement. A reconnect by the client itself would have
  // left this at one.
  EXPECT_EQ(s->socketsMade(), 2);
  // Success is reported at auth-done, not at connecting: the muted first socket adds nothing, so
  // the count is one after two authentications.
  ASSERT_TRUE(spinUntil([&] { return successes == 1; }));
  spinFor(300);
  EXPECT_EQ(server.stats()["live"].get<int>(), 1);

  // During a call the socket is kept.
  inCall = true;
  server.act({{"action", "mute-auth"}, {"count", 1}});
  server.act({{"action", "drop"}, {"user", "alice"}});
  ASSERT_TRUE(spinUntil([&] { return authenticates() == 3; }));
  // Longer than the 15 s watchdog, so a new socket would have been made by now if the call did not
  // prevent it.
  spinFor(16000);
  EXPECT_EQ(s->socketsMade(), 2);
  EXPECT_TRUE(s->isConnected());
}

TEST_F(SocketIoServiceDevserver, MalformedEventsAreDroppedAndWellFormedOnesPass) {
  auto s = makeService();
  QList<json> actions;
  QList<app::UserPresenceEvent> presence;
  auto sub1 = s->chatMessageAction().listen([&](const json& p) { actions << p; });
  auto sub2 = s->userPresence().listen([&](const app::UserPresenceEvent& e) { presence << e; });
  connect(*s);
  ASSERT_TRUE(spinUntil([&] { return authenticates() == 1; }));
  // A number, plain text and an array are dropped. The last payload is text that holds an object
  // and passes, which gives the single action expected below.
  for (const json& payload : {json(5), json("not json"), json::array({1}), json("{\"chat_id\":\"c\"}")}) {
    server.act({{"action", "emit"}, {"user", "alice"}, {"event", "chat-message-action"}, {"payload", payload}});
  }
  // The key's spelling, the spaces and the letter case are all tolerated here, while the unknown
  // command "away" in the next event is dropped.
  server.act({{"action", "emit"}, {"user", "alice"}, {"event", "user-presence"}, {"payload", {{"UserId", " bob "}, {"command", "TRUE "}}}});
  server.act({{"action", "emit"}, {"user", "alice"}, {"event", "user-presence"}, {"payload", {{"userId", "bob"}, {"command", "away"}}}});
  // 3 << 20 is 3145728 characters. The event yields no action, and the check at the end shows that
  // the connection survives it.
  server.act({{"action", "emit"}, {"user", "alice"}, {"event", "chat-message-action"}, {"payload", std::string(3 << 20, 'x')}});
  ASSERT_TRUE(spinUntil([&] { return presence.size() == 1; }));
  spinFor(300);
  ASSERT_EQ(actions.size(), 1);  // only the text holding an object
  EXPECT_EQ(actions[0]["chat_id"], "c");
  EXPECT_EQ(presence[0].toString(), "UserPresenceEvent(userId=bob, online=true)");
  EXPECT_TRUE(s->isConnected());
}

}  // namespace
