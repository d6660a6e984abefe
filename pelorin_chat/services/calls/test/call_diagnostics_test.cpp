// Call reports on the fake clock with fake connections and a recording
// client: nothing at all while switched off; one "info" per connection at its
// first connected state; errors for failed and disconnected states; samples
// every 30 s with bit rates from the second one; connections whose statistics
// fail left out; the closing "call_end"; the body's keys in order.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "fake_stats_connection.h"
#include "services/calls/call_diagnostics.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using app::CallDiagnostics;
using calls_test::FakeStatsConnection;
using app::webrtc::IceConnectionState;
using app::webrtc::PeerConnectionState;
using app::webrtc::StatsReport;

// Drives a CallDiagnostics session through fake connections and a fake clock, then inspects the
// posts its client recorded. The fixture hands over its dependencies as callbacks that read its
// own fields, so a test can change the user, the installation or the failure switch and affect
// what follows. Sending and sampling are asynchronous, so tests drain the event loop before they
// count posts. The last tests call summarizeStats directly, where the counters passed in carry
// byte totals from one sample to the next.
struct Post {
  app::HttpHeaders headers;
  QString url;
  Json body;
};

// Owns its headers but refers to the fixture's list and failure switch, so posts outlive the
// client and a test can make sending fail at any time.
class RecordingClient : public app::CallReportClient {
 public:
  RecordingClient(app::HttpHeaders headers, std::vector<Post>& posts, bool& fail)
      : _headers(std::move(headers)), _posts(posts), _fail(fail) {}
  QCoro::Task<> post(QString url, QByteArray body) override {
    // Recorded before the failure is thrown, so a failed send still counts as an attempt. The
    // exception travels in the task and reaches whoever awaits it.
    _posts.push_back(Post{_headers, url, Json::parse(body.toStdString())});
    if (_fail) throw std::runtime_error("connection refused");
    co_return;
  }

 private:
  app::HttpHeaders _headers;
  std::vector<Post>& _posts;
  bool& _fail;
};

// Lets sends and statistics requests that are waiting in the event loop move on; five passes allow
// for continuations that queue further ones.
void drain() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

StatsReport report(const char* id, const char* type, double timestamp, Json values) {
  return StatsReport{QString::fromLatin1(id), QString::fromLatin1(type), timestamp, std::move(values)};
}

class CallDiagnosticsTest : public ::testing::Test {
 protected:
  CallDiagnosticsTest() {
    testing_support::ensureCoreApp();
    diagnostics.enabled.set(true);
  }

  // Runs while the fixture is still being constructed, from the initializer of diagnostics. The
  // callbacks hold this and read the fields only when called.
  CallDiagnostics::Deps deps() {
    CallDiagnostics::Deps d;
    d.clock = &clock;
    d.store = [this]() -> app::PreferenceStore& { return store; };
    d.userId = [this] { return userId; };
    d.installation = [this]() -> QCoro::Task<std::optional<app::CallReportInstallation>> {
      co_return installation;
    };
    d.makeClient = [this](app::HttpHeaders headers) {
      ++clientsMade;
      return std::make_unique<RecordingClient>(std::move(headers), posts, failPosts);
    };
    d.baseAddress = QStringLiteral("https://site.test");
    return d;
  }
  // Returns whole bodies, not just their "message" part, in the order of sending; callers step
  // into "message" themselves.
  std::vector<Json> messagesOf(const char* event) const {
    std::vector<Json> out;
    for (const Post& post : posts) {
      if (post.body["event"] == event) out.push_back(post.body);
    }
    return out;
  }

  testing_support::FakeClock clock;
  testing_support::InMemoryPreferenceStore store;
  QString userId = QStringLiteral("u-17");
  std::optional<app::CallReportInstallation> installation =
      app::CallReportInstallation{"dev-1", "1.2.94", "613", "Windows 11 Pro", "10.0.22631"};
  std::vector<Post> posts;
  bool failPosts = false;
  int clientsMade = 0;
  // Must stay below the clock, store, posts and other fields that deps() refers to: members are
  // built in this order and destroyed in reverse, so those fields exist for as long as diagnostics
  // does.
  CallDiagnostics diagnostics{deps()};
  std::shared_ptr<FakeStatsConnection> publisher = std::make_shared<FakeStatsConnection>();
  std::shared_ptr<FakeStatsConnection> subscriber = std::make_shared<FakeStatsConnection>();
};

TEST_F(CallDiagnosticsTest, SwitchedOffNothingIsRequestedAndNoStatisticsAreAsked) {
  // The fixture's constructor switched reports on, so this has to come before the session starts.
  diagnostics.enabled.set(false);
  auto session = diagnostics.startSession(4711);
  session->watchPeerConnection(publisher, "publisher");
  publisher->setIce(IceConnectionState::Connected);
  publisher->setPc(PeerConnectionState::Failed);
  session->reportError("joinRoom", "unknown");
  // 95 s would cover three 30 s samples, so a timer that ran despite the switch would show up in
  // statsRequests.
  clock.advance(95s);
  testing_support::runTask(session->dispose("hangup"));
  drain();
  EXPECT_TRUE(posts.empty());
  // Not even a client is built while switched off.
  EXPECT_EQ(clientsMade, 0);
  EXPECT_EQ(publisher->statsRequests, 0);
}

TEST_F(CallDiagnosticsTest, TheFirstConnectedOfEitherKindIsTheOnlyInfoAndLaterDropsAreErrors) {
  auto session = diagnostics.startSession(4711);
  session->watchPeerConnection(publisher, "publisher");
  publisher->setIce(IceConnectionState::Checking);
  clock.advance(1234ms);
  publisher->setIce(IceConnectionState::Connected);
  clock.advance(10ms);
  // Of these three changes only the drop is reported. The ICE state already gave this connection
  // its one info, so neither Connected sends another, which leaves two posts.
  publisher->setPc(PeerConnectionState::Connected);
  publisher->setPc(PeerConnectionState::Disconnected);
  publisher->setPc(PeerConnectionState::Connected);
  drain();
  ASSERT_EQ(posts.size(), 2u);
  const Json& info = posts[0].body;
  EXPECT_EQ(info["level"], "info");
  EXPECT_EQ(info["event"], "iceconnectionstatechange");
  // The session started at 0 and ICE connected at 1234 ms, hence both times. "prev" is the
  // previous state of the same kind, here ICE's "checking".
  EXPECT_EQ(info["message"].dump(),
            Json({{"role", "publisher"}, {"kind", "ice"}, {"state", "connected"}, {"prev", "checking"},
                  {"msSinceStart", 1234}, {"msToConnected", 1234},
                  {"client", {{"platform", "windows"}, {"appVer", "1.2.94"}, {"appBuild", "613"},
                              {"model", "Windows 11 Pro"}, {"osVer", "10.0.22631"}}}})
                .dump());
  const Json& error = posts[1].body;
  EXPECT_EQ(error["level"], "error");
  EXPECT_EQ(error["event"], "connectionstatechange");
  EXPECT_EQ(error["message"]["state"], "disconnected");
  EXPECT_EQ(error["message"]["prev"], "connected");
  EXPECT_FALSE(error["message"].contains("msToConnected"));
}

TEST_F(CallDiagnosticsTest, TheBodyKeepsItsKeyOrderAndItsHeadersAndLeavesAnEmptyUserOut) {
  auto session = diagnostics.startSession(90210);
  clock.advance(250ms);
  session->reportError("janus_plugin", "room gone", Json{{"errorCode", 426}});
  // There is no drain between the two reports, yet the first must still carry "u-17". The id is
  // therefore read during the reportError call itself, not when the post goes out.
  userId.clear();
  session->reportError("connect", "unknown");
  drain();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].url, "https://site.test/api/peerconnectionstats");
  EXPECT_EQ(posts[0].headers, (app::HttpHeaders{{"User-Agent", "PelOrinApp/0.1"}, {"X-pelorin-deviceid", "dev-1"}}));
  // The clock has stood still since the first report, so clock.now() is still its timestamp. The
  // client part is copied from the post itself and so is not checked here.
  EXPECT_EQ(posts[0].body.dump(),
            Json({{"userid", "u-17"}, {"roomid", "90210"}, {"level", "error"}, {"event", "janus_plugin"},
                  {"timestamp", clock.now().toUTC().toString(Qt::ISODateWithMs).toStdString()},
                  {"message", {{"error", "room gone"}, {"msSinceStart", 250}, {"errorCode", 426},
                               {"client", posts[0].body["message"]["client"]}}}})
                .dump());
  EXPECT_TRUE(QString::fromStdString(posts[0].body["timestamp"].get<std::string>()).endsWith(".250Z"));
  EXPECT_FALSE(posts[1].body.contains("userid"));
  EXPECT_EQ(posts[1].body.begin().key(), "roomid");
  // Both reports went through one client, which is built once and kept.
  EXPECT_EQ(clientsMade, 1);
}

TEST_F(CallDiagnosticsTest, WithoutInstallationFactsTheClientIsOnlyThePlatformAndNoDeviceHeaderIsSent) {
  // Cleared before the first report, as the headers and the client part are both made from these
  // facts.
  installation.reset();
  auto session = diagnostics.startSession(1);
  session->reportError("createOffer", "empty SDP/type");
  drain();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body["message"]["client"].dump(), R"({"platform":"windows"})");
  EXPECT_EQ(posts[0].headers, (app::HttpHeaders{{"User-Agent", "PelOrinApp/0.1"}}));
}

TEST_F(CallDiagnosticsTest, SamplesEvery30SecondsWithBitRatesFromTheSecondAndWithoutConnectionsThatFail) {
  auto session = diagnostics.startSession(7);
  session->watchPeerConnection(publisher, "publisher");
  session->watchPeerConnection(subscriber, "subscriber:42");
  // The report timestamps are in milliseconds and the rate is worked out from them: 1000 to 31000
  // is 30 s. Each sample takes the next queued set.
  publisher->queued.push_back({report("out-v", "outbound-rtp", 1000, {{"kind", "video"}, {"bytesSent", 100000}})});
  publisher->queued.push_back({report("out-v", "outbound-rtp", 31000, {{"kind", "video"}, {"bytesSent", 475000}})});
  subscriber->failStats = true;
  // One millisecond short of the interval: nothing may be asked yet, and the next step lands
  // exactly on 30000.
  clock.advance(29999ms);
  drain();
  EXPECT_EQ(publisher->statsRequests, 0);
  clock.advance(1ms);
  // Lets the first sample finish before time moves on, so that its byte counts are in place for
  // the second one's rate.
  drain();
  clock.advance(30s);
  drain();
  const std::vector<Json> samples = messagesOf("getStats");
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0]["level"], "stat");
  // The failing subscriber is dropped from the list without spoiling the publisher's entry.
  ASSERT_EQ(samples[0]["message"]["pcs"].size(), 1u);
  EXPECT_EQ(samples[0]["message"]["msSinceStart"], 30000);
  EXPECT_EQ(samples[0]["message"]["pcs"][0]["role"], "publisher");
  // The first sample has no earlier byte count to compare with, so the rate is null and not 0.
  EXPECT_TRUE(samples[0]["message"]["pcs"][0]["outbound"][0]["kbps"].is_null());
  // 375,000 bytes in 30 s: 100 kbit/s.
  EXPECT_EQ(samples[1]["message"]["pcs"][0]["outbound"][0]["kbps"], 100);
  // Failing once does not exclude a connection; it is asked again at each sample.
  EXPECT_EQ(subscriber->statsRequests, 2);

  // Now both connections fail. The publisher is still asked a third time, but a sample with no
  // connections in it is not sent.
  publisher->failStats = true;
  clock.advance(30s);
  drain();
  EXPECT_EQ(messagesOf("getStats").size(), 2u);
  EXPECT_EQ(publisher->statsRequests, 3);
}

TEST_F(CallDiagnosticsTest, DisposeSendsCallEndWithTheLastStatesThenNothingMore) {
  auto session = diagnostics.startSession(7);
  session->watchPeerConnection(publisher, "publisher");
  session->watchPeerConnection(subscriber, "subscriber:42");
  publisher->setIce(IceConnectionState::Connected);
  publisher->setPc(PeerConnectionState::Connected);
  clock.advance(5s);
  testing_support::runTask(session->dispose("everyoneLeft"));
  // Counted without a drain, so a report still on its way when dispose finished would break the
  // comparison at the end.
  const size_t before = posts.size();
  ASSERT_EQ(messagesOf("call_end").size(), 1u);
  const Json end = messagesOf("call_end")[0];
  EXPECT_EQ(end["level"], "info");
  EXPECT_EQ(end["message"]["reason"], "everyoneLeft");
  EXPECT_EQ(end["message"]["durationMs"], 5000);
  // A connection that never changed state is still listed, with null for both states.
  EXPECT_EQ(end["message"]["pcs"].dump(),
            R"([{"role":"publisher","ice":"connected","pc":"connected"},{"role":"subscriber:42","ice":null,"pc":null}])");
  // A state change, an error, a second dispose and two sampling intervals all come after the end,
  // and none may add a post or ask for statistics.
  publisher->setPc(PeerConnectionState::Failed);
  session->reportError("subscriber", "late");
  testing_support::runTask(session->dispose("hangup"));
  clock.advance(60s);
  drain();
  EXPECT_EQ(posts.size(), before);
  EXPECT_EQ(publisher->statsRequests, 0);
}

TEST_F(CallDiagnosticsTest, AFailedSendIsOnlyLoggedAndTheNextOneIsStillMade) {
  failPosts = true;
  auto session = diagnostics.startSession(7);
  session->reportError("connect", "unknown");
  session->reportError("joinRoom", "unknown");
  drain();
  // The client throws on each post, so reaching two shows that the first failure neither escaped
  // nor stopped the session.
  EXPECT_EQ(posts.size(), 2u);
}

TEST_F(CallDiagnosticsTest, TheSwitchIsStoredOnlyWhenItChangesAndLoadsFalseWhenAbsent) {
  // Setting the value directly reaches memory only: the load that follows finds nothing stored and
  // turns it to false. setEnabled is the call that also writes the preference.
  diagnostics.enabled.set(true);
  testing_support::runTask(diagnostics.load());
  EXPECT_FALSE(diagnostics.enabled.value());
  testing_support::runTask(diagnostics.setEnabled(true));
  EXPECT_EQ(store.getBool("call_diagnostics_enabled"), true);
  diagnostics.enabled.set(false);
  testing_support::runTask(diagnostics.load());
  EXPECT_TRUE(diagnostics.enabled.value());
}

// ---- the summary of one connection's reports ----

TEST(SummarizeStats, AFixtureReportSetGivesThePairItsCandidatesAndEveryStream) {
  // pair-a succeeded first, but pair-b is nominated and replaces it, even with "true" given as
  // text; pair-c, merely succeeded, does not take over. The other reports cover a remote candidate
  // id that leads nowhere, numbers given as text, "mediaType" in place of "kind", and a codec
  // report that must be ignored.
  const QList<StatsReport> reports = {
      report("pair-a", "candidate-pair", 5000,
             {{"state", "succeeded"}, {"nominated", false}, {"localCandidateId", "l-host"}}),
      report("pair-b", "candidate-pair", 5000,
             {{"state", "succeeded"}, {"nominated", "true"}, {"currentRoundTripTime", 0.0234},
              {"availableOutgoingBitrate", 1499600}, {"availableIncomingBitrate", "800400"},
              {"localCandidateId", "l-relay"}, {"remoteCandidateId", "r-missing"}}),
      report("pair-c", "candidate-pair", 5000, {{"state", "succeeded"}}),
      report("l-relay", "local-candidate", 5000,
             {{"candidateType", "relay"}, {"protocol", "udp"}, {"networkType", "ethernet"}, {"relayProtocol", "udp"}}),
      report("in-v", "inbound-rtp", 5000,
             {{"mediaType", "video"}, {"bytesReceived", 1000}, {"packetsReceived", "420"}, {"packetsLost", 3},
              {"jitter", 0.0125}, {"framesPerSecond", 29.5}, {"frameWidth", 1280}, {"frameHeight", 720},
              {"framesDecoded", 640}, {"framesDropped", "n/a"}}),
      report("out-a", "outbound-rtp", 5000,
             {{"kind", "audio"}, {"bytesSent", 2000}, {"packetsSent", 250}, {"qualityLimitationReason", "none"}}),
      report("ri-a", "remote-inbound-rtp", 5000,
             {{"kind", "audio"}, {"roundTripTime", 0.05}, {"packetsLost", 1}, {"jitter", 0.002}, {"fractionLost", 0.25}}),
      report("codec", "codec", 5000, {{"mimeType", "video/VP8"}}),
  };
  app::StatsCounters counters;
  const Json summary = app::summarizeStats(reports, counters, "publisher", QStringLiteral("connected"), std::nullopt);
  // Values are converted and rounded: 0.0234 s gives 23 ms, 0.0125 s gives 13 ms, 1499600 bit/s
  // gives 1500 kbit/s. A field that is absent or unreadable, like "n/a", keeps its key with null,
  // so the shape of an entry does not vary.
  EXPECT_EQ(summary.dump(), Json({
      {"role", "publisher"}, {"ice", "connected"}, {"pc", nullptr},
      {"pair", {{"state", "succeeded"}, {"nominated", "true"}, {"rttMs", 23}, {"availableOutKbps", 1500},
                {"availableInKbps", 800},
                {"local", {{"type", "relay"}, {"protocol", "udp"}, {"network", "ethernet"}, {"relayProtocol", "udp"}}},
                {"remote", nullptr}}},
      {"inbound", Json::array({{{"kind", "video"}, {"kbps", nullptr}, {"packetsReceived", 420}, {"packetsLost", 3},
                                {"jitterMs", 13}, {"fps", 29.5}, {"width", 1280}, {"height", 720},
                                {"framesDecoded", 640}, {"framesDropped", nullptr}}})},
      {"outbound", Json::array({{{"kind", "audio"}, {"kbps", nullptr}, {"packetsSent", 250}, {"fps", nullptr},
                                 {"width", nullptr}, {"height", nullptr}, {"qualityLimitation", "none"}}})},
      {"remoteInbound", Json::array({{{"kind", "audio"}, {"rttMs", 50}, {"packetsLost", 1}, {"jitterMs", 2},
                                      {"fractionLost", 0.25}}})}}).dump());
  // One entry per stream with a byte count, in-v and out-a; the remote-inbound report has none.
  EXPECT_EQ(counters.bytes.size(), 2u);
  EXPECT_EQ(counters.sampleTime, 5000);
}

TEST(SummarizeStats, ASucceededPairIsTakenOnlyWhileNoneIsChosenAndASampleNotLaterGivesNoRate) {
  app::StatsCounters counters;
  const Json first = app::summarizeStats(
      {report("p1", "candidate-pair", 1000, {{"state", "in-progress"}}),
       report("p2", "candidate-pair", 1000, {{"state", "succeeded"}, {"currentRoundTripTime", 0.001}}),
       report("p3", "candidate-pair", 1000, {{"state", "succeeded"}, {"currentRoundTripTime", 0.009}}),
       report("in", "inbound-rtp", 1000, {{"kind", "audio"}, {"bytesReceived", 5000}})},
      counters, "subscriber:1", std::nullopt, std::nullopt);
  // p1 has not succeeded, p2 is the first that has, and p3 may not replace it: 1 ms, not 9.
  EXPECT_EQ(first["pair"]["rttMs"], 1);
  // The same timestamp again: no interval, so no rate.
  const Json same = app::summarizeStats({report("in", "inbound-rtp", 1000, {{"kind", "audio"}, {"bytesReceived", 9000}})},
                                        counters, "subscriber:1", std::nullopt, std::nullopt);
  EXPECT_TRUE(same["inbound"][0]["kbps"].is_null());
  // The pair comes from the current reports alone; the counters do not remember the earlier one.
  EXPECT_TRUE(same["pair"].is_null());
  // 2 s later, 4000 bytes more: 16 kbit/s.
  const Json later = app::summarizeStats({report("in", "inbound-rtp", 3000, {{"kind", "audio"}, {"bytesReceived", 13000}})},
                                         counters, "subscriber:1", std::nullopt, std::nullopt);
  // The sample without a rate still stored its 9000 bytes. Measured from the first sample's 5000
  // it would be 8000 bytes and 32 kbit/s.
  EXPECT_EQ(later["inbound"][0]["kbps"], 16);
}

}  // namespace
