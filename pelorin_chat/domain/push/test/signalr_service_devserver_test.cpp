// SignalRService against the devserver's hub: one hub at a time, payloads to
// the dispatcher through PushIngest, and log lines without tokens or texts.
#include <gtest/gtest.h>

#include <QUrl>
#include <QtGlobal>

#include "devserver_realtime.h"
#include "domain/push/signalr_service.h"
#include "models/push_ingest.h"
#include "recording_dispatcher.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"

namespace {

using devrt::spinFor;
using devrt::spinUntil;
using Json = nlohmann::json;
using testing_support::runTask;

class SignalRServiceDevserver : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ensureCoreApp();
    server = devrt::Server::fromEnvironment();
    if (server.port == 0) GTEST_SKIP() << "no devserver fixture";
    app::SignalRService::Deps deps;
    deps.clock = &clock;
    deps.ssl = server.ssl;
    deps.notificationService = [this] { return &dispatcher; };
    service = std::make_unique<app::SignalRService>(deps);
    console.emplace();
  }
  void TearDown() override {
    if (server.port == 0) return;
    console.reset();
    if (service) runTask(service->disconnect());
  }
  QString hubUrl(const QString& user) const {
    return server.baseUrl() + QStringLiteral("/__scope/%1/signalr?access_token=%2")
                                  .arg(server.scope, QString::fromLatin1(QUrl::toPercentEncoding(server.tokenFor(user))));
  }
  Json stats() const { return server.control(QStringLiteral("signalr")); }
  void push(const QString& user, const Json& payload, bool asText) const {
    const Json body = {{"action", "push"}, {"user", user.toStdString()}, {"payload", payload}, {"asText", asText}};
    server.control(QStringLiteral("signalr"), {}, &body);
  }
  int linesWith(const QString& part) const { return console->linesWith(part); }

  devrt::Server server;
  testing_support::FakeClock clock;
  app::test::RecordingDispatcher dispatcher;
  std::unique_ptr<app::SignalRService> service;
  std::optional<app::test::ConsoleCapture> console;
};

TEST_F(SignalRServiceDevserver, ConnectsOnceStopsTheOldHubForANewUrlAndOverlappingConnectsLeaveOneHub) {
  const QString alice = hubUrl("alice");
  runTask(service->connect(alice));
  ASSERT_TRUE(service->isConnected());
  runTask(service->connect(alice));
  EXPECT_EQ(linesWith("[SignalR] already connected to "), 1);
  EXPECT_EQ(service->hubsMade(), 1);

  const QString bob = hubUrl("bob");
  runTask(service->connect(bob));
  ASSERT_TRUE(service->isConnected());
  ASSERT_TRUE(spinUntil([&] { return stats()["users"] == Json::array({"bob"}); }));

  // Three connects started before any has finished: one hub, the last one's.
  const QString carol = hubUrl("carol");
  auto t1 = service->connect(alice);
  auto t2 = service->connect(bob);
  auto t3 = service->connect(carol);
  runTask(std::move(t3));
  runTask(std::move(t1));
  runTask(std::move(t2));
  EXPECT_TRUE(service->isConnected());
  EXPECT_EQ(service->currentUrl(), carol);
  spinFor(300);
  EXPECT_EQ(stats()["users"], Json::array({"carol"}));
  EXPECT_EQ(linesWith("[SignalR] connect error"), 0) << console->lines.join('\n').toStdString();

  // No line carries a token: hub URLs are logged without their query.
  EXPECT_EQ(linesWith("access_token"), 0);
  EXPECT_GE(linesWith(QStringLiteral("[SignalR] connected to https://localhost:%1/__scope/%2/signalr").arg(server.port).arg(server.scope)), 3);
}

TEST_F(SignalRServiceDevserver, TextAndObjectPayloadsReachTheDispatcherAlike) {
  runTask(service->connect(hubUrl("alice")));
  ASSERT_TRUE(service->isConnected());
  const Json payload = Json::parse(R"({"type":"pel-message","user":"alice","Date":"2026-01-15T10:59:59.250Z",
      "payload":{"RefNo":"c1","Text":"a secret text","Meta":[{"Name":"msg-id","Value":"m1"}]}})");
  push("alice", payload, false);
  push("alice", payload, true);
  ASSERT_TRUE(spinUntil([&] { return dispatcher.pushes.size() == 2; }));
  for (const auto& p : dispatcher.pushes) {
    EXPECT_EQ(p.declaredType, "pel-message");
    EXPECT_EQ(p.source, "signalr");
    EXPECT_EQ(p.callerTag, "signalr");
    EXPECT_FALSE(p.background || p.calleeBusy || p.openedFromNotificationTap);
  }
  EXPECT_EQ(dispatcher.pushes[0].payload, dispatcher.pushes[1].payload);
  EXPECT_EQ(app::PushIngest::fromDataMap(dispatcher.pushes[0].payload), app::PushIngest::fromDataMap(dispatcher.pushes[1].payload));
  EXPECT_EQ(dispatcher.pushes[0].payload["RefNo"], "c1");
  EXPECT_EQ(dispatcher.pushes[0].payload["user"], "alice");
  // The fake clock stands at 11:00 local; the latency is logged, the text never.
  EXPECT_EQ(linesWith("[SignalR] received type=pel-message (parse=0ms, server→client="), 2);
  EXPECT_EQ(linesWith("[SignalR] type=pel-message processed in 0ms"), 2);
  EXPECT_EQ(linesWith("a secret text"), 0);
}

TEST_F(SignalRServiceDevserver, BadPayloadsAreDroppedWithTheirKeysOnly) {
  runTask(service->connect(hubUrl("alice")));
  ASSERT_TRUE(service->isConnected());
  struct Case {
    Json payload;
    bool asText;
    const char* line;
  };
  const Case cases[] = {
      {Json::parse(R"({"Text":"hidden words","RefNo":"c"})"), false, "[SignalR] missing type after unify: keys=[RefNo, Text]"},
      {Json::parse(R"({"type":"pel-read","Date":12345})"), false, "[SignalR] _onNotify error: \"Date\" is a num, not a text"},
      {Json::array({"hidden words"}), true, "[SignalR] _onNotify error: the payload text holds a List, not an object"},
      {Json::array({"hidden words"}), false, "[SignalR] unexpected payload List: List ("},
      {Json::parse(R"({"type":"pel-read","Date":"not a date"})"), false, "[SignalR] received type=pel-read (parse=0ms)"},
  };
  for (const auto& c : cases) {
    console->lines.clear();
    push("alice", c.payload, c.asText);
    ASSERT_TRUE(spinUntil([&] { return linesWith(c.line) == 1; })) << c.line << "\n" << console->lines.join('\n').toStdString();
    EXPECT_EQ(linesWith("hidden words"), 0);
  }
  // Only the last one, whose bad date merely shortens the line, was dispatched.
  EXPECT_EQ(dispatcher.pushes.size(), 1u);
}

}  // namespace
