// Our hub connection against the devserver's SignalR hub, its timers on the
// fake clock: the network runs for real, time moves only when the test says.
#include <gtest/gtest.h>

#include "devserver_realtime.h"
#include "hub_connection.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"

namespace {

using devrt::spinFor;
using devrt::spinUntil;
using namespace std::chrono_literals;
using signalr::Json;

// Runs a real HubConnection against the devserver while its timers wait on the fake clock. What
// the connection reports lands in log and messages; what the server saw comes from stats(), and
// act() scripts its behaviour. Network events need spinFor or spinUntil to be handled, timers need
// clock.advance, so most steps below use the two in turn.
class HubDevserver : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ensureCoreApp();
    server = devrt::Server::fromEnvironment();
    // Skipping in SetUp also keeps the test body from running, so without a devserver these tests
    // count as skipped and not as failed.
    if (server.port == 0) GTEST_SKIP() << "no devserver fixture";
  }
  QUrl hubUrl(const QString& user = QStringLiteral("alice")) const {
    return QUrl(server.baseUrl() + QStringLiteral("/__scope/%1/signalr?access_token=%2")
                                       .arg(server.scope, QString::fromLatin1(QUrl::toPercentEncoding(server.tokenFor(user)))));
  }
  std::unique_ptr<signalr::HubConnection> makeHub(const QUrl& url) {
    signalr::Options options;
    options.ssl = server.ssl;
    auto hub = std::make_unique<signalr::HubConnection>(url, options, clock);
    auto& h = hub->handlers();
    // The handlers write into the fixture through this, so a hub must not outlive it; the tests
    // hold theirs in local variables. Each entry joins event and error text, which lets one list
    // comparison check order and reason together.
    h.closed = [this](const QString& e) { log << "closed:" + e; };
    h.reconnecting = [this](const QString& e) { log << "reconnecting:" + e; };
    h.reconnected = [this](const QString&) { log << "reconnected"; };
    hub->on(QStringLiteral("Message"), [this](const Json& args) { messages.push_back(args); });
    return hub;
  }
  // Starts and waits for the outcome; the error text, empty on success.
  QString start(signalr::HubConnection& hub) {
    std::optional<QString> outcome;
    hub.start([&outcome](const QString& e) { outcome = e; });
    EXPECT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    // The substitute text keeps a wait that ran out apart from a success, which is the empty text.
    return outcome.value_or(QStringLiteral("no outcome"));
  }
  Json stats() const { return server.control(QStringLiteral("signalr")); }
  void act(const Json& body) const { server.control(QStringLiteral("signalr"), {}, &body); }

  devrt::Server server;
  // The connection keeps a reference to this clock, so the clock has to live longer than each hub
  // made with it.
  testing_support::FakeClock clock;
  QStringList log;
  std::vector<Json> messages;
};

TEST_F(HubDevserver, ConnectsReceivesMessagesAndSendsKeepAlivePings) {
  auto hub = makeHub(hubUrl());
  ASSERT_EQ(start(*hub), QString());
  EXPECT_EQ(hub->state(), signalr::State::connected);
  EXPECT_FALSE(hub->connectionId().isEmpty());
  EXPECT_EQ(stats()["live"], 1);

  const Json payload = Json::parse(R"({"type":"pel-message","payload":{"RefNo":"c1"}})");
  act({{"action", "push"}, {"user", "alice"}, {"payload", payload}});
  act({{"action", "push"}, {"user", "alice"}, {"payload", payload}, {"asText", true}});
  // The push for bob must not reach alice's connection, so three pushes lead to two messages.
  act({{"action", "push"}, {"user", "bob"}, {"payload", payload}});
  ASSERT_TRUE(spinUntil([&] { return messages.size() == 2; }));
  EXPECT_EQ(messages[0], Json::array({payload}));
  // With asText the payload arrives as a string holding the JSON, not as an object.
  EXPECT_EQ(messages[1], Json::array({payload.dump()}));

  // A ping after each 15 s without a sent message, none before.
  clock.advance(14999ms);
  // Gives a ping sent too early the real time to reach the server and be counted; moving the clock
  // alone would not show it.
  spinFor(100);
  EXPECT_EQ(stats()["pingsReceived"], 0);
  // 14999 + 1 = 15000 ms, the default keep-alive interval.
  clock.advance(1ms);
  ASSERT_TRUE(spinUntil([&] { return stats()["pingsReceived"] == 1; }));
  // What the server sends restarts the 30 s server time-out.
  act({{"action", "push"}, {"user", "alice"}, {"payload", payload}});
  // The message has to be handled before the clock moves on. The next step brings the time to
  // 14999 + 1 + 15000 = 30000 ms since the start, when a server time-out that was not restarted
  // would be due.
  ASSERT_TRUE(spinUntil([&] { return messages.size() == 3; }));
  clock.advance(15000ms);
  ASSERT_TRUE(spinUntil([&] { return stats()["pingsReceived"] == 2; }));

  hub->stop();
  // A stop on request is reported with the empty text and without a reconnecting entry before it.
  EXPECT_EQ(log, QStringList{"closed:"});
  ASSERT_TRUE(spinUntil([&] { return stats()["live"] == 0; }));
}

TEST_F(HubDevserver, ReconnectsAfter2_5_10_20SecondsThenClosesForGood) {
  auto hub = makeHub(hubUrl());
  ASSERT_EQ(start(*hub), QString());
  // Set before the connection is dropped, so that the first retry already meets a refusal. Four
  // refusals match the four default delays.
  act({{"action", "refuse"}, {"count", 4}});
  act({{"action", "drop"}, {"user", "alice"}});
  ASSERT_TRUE(spinUntil([&] { return hub->state() == signalr::State::reconnecting; }));
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith("reconnecting:"));

  // The successful start has been counted too, so the loop compares with this value and not with
  // zero.
  int negotiations = stats()["negotiations"];
  for (const int delayMs : {2000, 5000, 10000, 20000}) {
    // Stopping 1 ms short and then adding it pins each delay exactly. Each one counts from the
    // failure before it, not from the drop, so the attempts come 2000, 7000, 17000 and 37000 ms
    // after it.
    clock.advance(std::chrono::milliseconds(delayMs - 1));
    spinFor(100);
    EXPECT_EQ(stats()["negotiations"], negotiations) << "no attempt before " << delayMs << " ms";
    clock.advance(1ms);
    ASSERT_TRUE(spinUntil([&] { return stats()["negotiations"] == negotiations + 1; })) << delayMs;
    negotiations += 1;
    // After the 20000 ms attempt no further retry is armed, so there is no timer to look for.
    if (delayMs != 20000) {
      // The refusal must be handled before time moves on: until then the
      // pending timer is the negotiation's own time-out, not the next retry.
      spinFor(500);
      ASSERT_GT(clock.pendingTimers(), 0u);
    }
  }
  ASSERT_TRUE(spinUntil([&] { return hub->state() == signalr::State::disconnected; }));
  // The whole series gives one reconnecting entry and one closed entry; failed attempts in between
  // are not reported. The closing text is the error of the last attempt.
  EXPECT_EQ(log.size(), 2);
  EXPECT_EQ(log.last(), "closed:negotiation failed with HTTP status 503");
  clock.advance(60000ms);
  spinFor(200);
  EXPECT_EQ(stats()["negotiations"], negotiations) << "no attempt after the fourth failure";
}

TEST_F(HubDevserver, ReconnectsAfterAServerTimeoutAndACloseThatAllowsIt) {
  auto hub = makeHub(hubUrl());
  ASSERT_EQ(start(*hub), QString());
  // The server's pings keep the connection: each received message restarts the 30 s.
  act({{"action", "silence"}, {"on", true}});
  // The connection's own ping falls due on the way, at 15000 ms, yet the time-out still comes at
  // 30000 ms: only what arrives restarts it.
  clock.advance(29999ms);
  spinFor(100);
  EXPECT_EQ(hub->state(), signalr::State::connected);
  clock.advance(1ms);
  // Needs no spinning, because the time-out is handled within clock.advance.
  EXPECT_EQ(log, QStringList{"reconnecting:Server timeout elapsed without receiving a message from the server."});
  clock.advance(2000ms);
  ASSERT_TRUE(spinUntil([&] { return hub->state() == signalr::State::connected; }));
  EXPECT_EQ(log.last(), "reconnected");
  ASSERT_TRUE(spinUntil([&] { return stats()["live"] == 1; }));

  log.clear();
  act({{"action", "close"}, {"user", "alice"}, {"error", "maintenance"}, {"allowReconnect", true}});
  ASSERT_TRUE(spinUntil([&] { return !log.isEmpty(); }));
  EXPECT_EQ(log, QStringList{"reconnecting:Server returned an error on close: maintenance"});
  // 2000 ms is enough again: the successful reconnect put the delay list back to its start,
  // otherwise 5000 ms would be needed.
  clock.advance(2000ms);
  ASSERT_TRUE(spinUntil([&] { return hub->state() == signalr::State::connected; }));

  log.clear();
  // Without allowReconnect the close is final, so the log goes straight to closed.
  act({{"action", "close"}, {"user", "alice"}, {"error", "banned"}});
  ASSERT_TRUE(spinUntil([&] { return !log.isEmpty(); }));
  EXPECT_EQ(log, QStringList{"closed:Server returned an error on close: banned"});
  EXPECT_EQ(hub->state(), signalr::State::disconnected);
}

TEST_F(HubDevserver, AFailedStartIsNotRetried) {
  struct Case {
    const char* what;
    Json script;  // what the hub does to the next negotiation
    // Fake time that must pass before the error is due; 0 when the server's answer alone brings
    // it.
    std::chrono::milliseconds wait;
    const char* error;
  };
  const Case cases[] = {
      {"refused", {{"action", "refuse"}}, 0ms, "negotiation failed with HTTP status 503"},
      {"stalled past the 2 s time-out", {{"action", "stall"}}, 2000ms, "negotiation timed out after 2000 ms"},
  };
  for (const auto& c : cases) {
    auto hub = makeHub(hubUrl());
    act(c.script);
    const int before = stats()["negotiations"];
    std::optional<QString> outcome;
    hub->start([&outcome](const QString& e) { outcome = e; });
    // The request must have reached the server before time moves, so that the wait below runs
    // against a negotiation in progress.
    ASSERT_TRUE(spinUntil([&] { return stats()["negotiations"] == before + 1; })) << c.what;
    // Stops 1 ms short where there is a wait (1999 of 2000 ms) and does not go negative where
    // there is none.
    clock.advance(c.wait - 1ms > 0ms ? c.wait - 1ms : 0ms);
    spinFor(50);
    if (c.wait > 0ms) {
      EXPECT_FALSE(outcome) << c.what;
      clock.advance(1ms);
    }
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); })) << c.what;
    EXPECT_EQ(*outcome, QString::fromUtf8(c.error)) << c.what;
    EXPECT_EQ(hub->state(), signalr::State::disconnected);
    // Longer than all the reconnect delays together (37000 ms), so a retry would show up in the
    // count.
    clock.advance(60000ms);
    spinFor(100);
    EXPECT_EQ(stats()["negotiations"], before + 1) << c.what;
  }
  // A token of nobody is refused at negotiation.
  auto hub = makeHub(QUrl(server.baseUrl() + QStringLiteral("/__scope/%1/signalr?access_token=a.b.c").arg(server.scope)));
  EXPECT_EQ(start(*hub), QStringLiteral("negotiation failed with HTTP status 401"));
  // A failed start is told to its callback alone. The log is not emptied in between, so this
  // covers the two cases above as well.
  EXPECT_TRUE(log.isEmpty());
}

TEST_F(HubDevserver, StartHubCompletesWhenTheHubIsStoppedOrDestroyedMeanwhile) {
  // One stall for each startHub below. As the clock never moves either, the negotiation time-out
  // cannot fire, and only stop() or the destruction can end the wait.
  act({{"action", "stall"}, {"count", 2}});
  auto hub = makeHub(hubUrl());
  auto task = signalr::startHub(*hub);
  spinFor(50);
  hub->stop();
  EXPECT_EQ(testing_support::runTask(std::move(task)), QStringLiteral("the connection was stopped during its start"));
  auto task2 = signalr::startHub(*hub);
  spinFor(50);
  // Destroys the hub while the task still waits on it; the task must complete without touching it
  // again.
  hub.reset();
  EXPECT_EQ(testing_support::runTask(std::move(task2)), QStringLiteral("the connection was disposed"));
}

}  // namespace
