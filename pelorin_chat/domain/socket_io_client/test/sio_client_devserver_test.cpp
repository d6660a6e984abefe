// The socket.io client against the devserver's real socket.io server.
#include <gtest/gtest.h>

#include "devserver_realtime.h"
#include "sio_client.h"
#include "testing/qt_test_support.h"

namespace {

using devrt::spinFor;
using devrt::spinUntil;
using sio::Json;

struct Recorder {
  QStringList log;  // "connect", "disconnect:<reason>", "event:<name>", ...
  std::vector<std::pair<QString, Json>> events;
  void attach(sio::Client& c) {
    auto& h = c.handlers();
    h.connect = [this] { log << "connect"; };
    h.disconnect = [this](const QString& r) { log << "disconnect:" + r; };
    h.connectError = [this](const QString& e) { log << "connect_error:" + e; };
    h.reconnectAttempt = [this](int n) { log << QStringLiteral("reconnect_attempt:%1").arg(n); };
    h.reconnect = [this](int n) { log << QStringLiteral("reconnect:%1").arg(n); };
    h.event = [this](const QString& name, const Json& args, const sio::Ack& ack) {
      log << "event:" + name;
      events.emplace_back(name, args);
      if (ack) ack(Json::array({{{"got", name.toStdString()}}}));
    };
  }
  int count(const QString& entry) const { return int(log.count(entry)); }
};

class SioClientDevserver : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ensureCoreApp();
    server = devrt::Server::fromEnvironment();
    if (server.port == 0) GTEST_SKIP() << "no devserver fixture";
  }
  std::unique_ptr<sio::Client> makeClient(Recorder& rec, int delayMs = 200) {
    sio::Options o;
    o.ssl = server.ssl;
    o.reconnectionDelayMs = delayMs;
    o.reconnectionDelayMaxMs = delayMs * 5;
    auto c = std::make_unique<sio::Client>(QUrl(server.baseUrl() + "/chat"), o, clock);
    rec.attach(*c);
    return c;
  }
  void authenticate(sio::Client& c, Recorder& rec, const QString& user = "alice") {
    ASSERT_TRUE(spinUntil([&] { return c.connected(); })) << rec.log.join(", ").toStdString();
    c.emitEvent("authenticate", Json::array({{{"token", server.tokenFor(user).toStdString()}}}));
    ASSERT_TRUE(spinUntil([&] { return rec.count("event:auth-done") > 0; })) << rec.log.join(", ").toStdString();
  }
  app::RealClock clock;
  devrt::Server server;
};

TEST_F(SioClientDevserver, HandshakeNamespaceConnectAndAuthentication) {
  Recorder rec;
  auto c = makeClient(rec);
  c->connect();
  authenticate(*c, rec);
  EXPECT_FALSE(c->handshake().sid.empty());
  EXPECT_EQ(c->handshake().pingIntervalMs, server.stats()["pingInterval"].get<int>());
  EXPECT_EQ(rec.log.first(), "connect");
  EXPECT_TRUE(rec.log.contains("event:authenticated"));
  EXPECT_EQ(server.stats()["live"].get<int>(), 1);
  c->disconnect();
  EXPECT_EQ(rec.log.last(), "disconnect:io client disconnect");
  ASSERT_TRUE(spinUntil([&] { return server.stats()["live"].get<int>() == 0; }));
}

TEST_F(SioClientDevserver, WrongTokenIsRefusedAndNamespaceMustExist) {
  Recorder rec;
  auto c = makeClient(rec);
  c->connect();
  ASSERT_TRUE(spinUntil([&] { return c->connected(); }));
  c->emitEvent("authenticate", Json::array({{{"token", "a.b.c"}}}));
  ASSERT_TRUE(spinUntil([&] { return rec.count("event:badauthentication") == 1; }));
  EXPECT_EQ(rec.count("event:auth-done"), 0);

  Recorder other;
  sio::Options o;
  o.ssl = server.ssl;
  o.reconnection = false;
  sio::Client none(QUrl(server.baseUrl() + "/no-such-namespace"), o, clock);
  other.attach(none);
  none.connect();
  ASSERT_TRUE(spinUntil([&] { return !other.log.isEmpty(); })) ;
  EXPECT_TRUE(other.log.first().startsWith("connect_error:")) << other.log.first().toStdString();
  EXPECT_FALSE(none.connected());
}

TEST_F(SioClientDevserver, AcknowledgementsBothWays) {
  Recorder rec;
  auto c = makeClient(rec);
  c->connect();
  authenticate(*c, rec);
  std::optional<Json> answer;
  c->emitEvent("echo", Json::array({{{"n", 7}}}), [&](const Json& args) { answer = args; });
  ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, Json::parse(R"([{"n":7}])"));

  c->emitEvent("echo-back", Json::array({"x"}));
  ASSERT_TRUE(spinUntil([&] { return !server.stats()["acks"].empty(); }));
  EXPECT_EQ(server.stats()["acks"][0], Json::parse(R"({"got":"echo"})")) << server.stats().dump();
}

TEST_F(SioClientDevserver, AnswersPingsAtTheServersInterval) {
  server.act({{"action", "ping"}, {"intervalMs", 300}, {"timeoutMs", 300}});
  Recorder rec;
  auto c = makeClient(rec);
  c->connect();
  authenticate(*c, rec);
  server.act({{"action", "ping"}, {"intervalMs", 25000}, {"timeoutMs", 20000}});
  EXPECT_EQ(c->handshake().pingIntervalMs, 300);
  EXPECT_EQ(c->handshake().pingTimeoutMs, 300);
  // Several ping rounds: a client that did not answer would be closed by
  // the server after 600 ms.
  spinFor(2000);
  EXPECT_TRUE(c->connected());
  EXPECT_EQ(rec.count("connect"), 1) << rec.log.join(", ").toStdString();
}

TEST_F(SioClientDevserver, DroppedTransportReconnectsWithBackoff) {
  Recorder rec;
  auto c = makeClient(rec, 200);
  c->connect();
  authenticate(*c, rec);
  server.act({{"action", "drop"}, {"user", "alice"}});
  ASSERT_TRUE(spinUntil([&] { return rec.count("connect") == 2; })) << rec.log.join(", ").toStdString();
  EXPECT_TRUE(rec.log.contains("disconnect:transport close"));
  EXPECT_TRUE(rec.log.contains("reconnect_attempt:1"));
  EXPECT_TRUE(rec.log.contains("reconnect:1"));
  // "reconnect" comes before the namespace's "connect".
  EXPECT_LT(rec.log.indexOf("reconnect:1"), rec.log.lastIndexOf("connect"));
}

TEST_F(SioClientDevserver, ServerDisconnectStaysDisconnected) {
  Recorder rec;
  auto c = makeClient(rec, 100);
  c->connect();
  authenticate(*c, rec);
  server.act({{"action", "kick"}, {"user", "alice"}});
  ASSERT_TRUE(spinUntil([&] { return rec.log.contains("disconnect:io server disconnect"); }));
  spinFor(1500);
  EXPECT_FALSE(c->connected());
  EXPECT_EQ(rec.count("connect"), 1);
  EXPECT_FALSE(rec.log.join(",").contains("reconnect_attempt"));
  // connect() from outside starts it again.
  c->connect();
  ASSERT_TRUE(spinUntil([&] { return c->connected(); }));
}

TEST_F(SioClientDevserver, UnreachableServerRetriesWithConnectErrors) {
  Recorder rec;
  sio::Options o;
  o.ssl = server.ssl;
  o.reconnectionDelayMs = 50;
  o.reconnectionDelayMaxMs = 100;
  // A port nothing listens on (the devserver's own port + 1 is usually free;
  // any refusal will do).
  sio::Client c(QUrl(QStringLiteral("https://127.0.0.1:1/chat")), o, clock);
  rec.attach(c);
  c.connect();
  ASSERT_TRUE(spinUntil([&] { return rec.log.count("reconnect_attempt:2") == 1; }, 10000)) << rec.log.join(", ").toStdString();
  EXPECT_GE(rec.log.filter("connect_error:").size(), 2);
  c.disconnect();
  const int before = rec.log.size();
  spinFor(400);
  EXPECT_EQ(rec.log.size(), before);  // no attempts after disconnect()
}

}  // namespace
