// ConnectivityService over a fake system reporter, and the push
// subscription's meta, reply readers and document updates.
#include <gtest/gtest.h>

#include "domain/realtime/connectivity_service.h"
#include "domain/realtime/push_subscription_service.h"
#include "fake_vc_app_api.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"

namespace {

using namespace app;
using testing_support::runTask;

// Stands in for the platform reporter: check() answers from kinds, and onChanged() keeps the
// service's callback so that a test can send a report by calling listener itself.
class FakeSystem : public SystemConnectivity {
 public:
  QStringList kinds{"wifi"};
  // Empty until the service registers. Calling an empty std::function throws, so tests use it
  // after SetUp has run init().
  std::function<void(QStringList)> listener;
  QCoro::Task<QStringList> check() override { co_return kinds; }
  void onChanged(std::function<void(QStringList)> l) override { listener = std::move(l); }
};

// The clock and the system are declared before the service because it is built from them, and
// members are destroyed in reverse order.
struct ConnectivityFixture : ::testing::Test {
  testing_support::FakeClock clock;
  std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
  ConnectivityService service{clock, system};
  QList<bool> changes;
  void SetUp() override {
    runTask(service.init());
    // Attached after init(), so changes holds the transitions a test causes. The value at start
    // adds no entry.
    service.online().listen([this](const bool& v) { changes << v; });
  }
};

TEST_F(ConnectivityFixture, TwoFailuresMakeOfflineAndOneSuccessOnline) {
  // One failure is tolerated: the state stays online and there are no diagnostics yet. It still
  // counts, so the next markFailure() reaches failureCount 2 and turns the state offline.
  service.onNetworkError();
  EXPECT_TRUE(service.online().value());
  EXPECT_FALSE(service.offlineDiagnostics());
  service.markFailure("Socket.IO connect_error: timeout");
  EXPECT_FALSE(service.online().value());
  auto d = service.offlineDiagnostics();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->trigger, OfflineTrigger::symptoms);
  EXPECT_EQ(d->failureCount, 2);
  EXPECT_EQ(d->lastError, "Socket.IO connect_error: timeout");
  service.markFailure("");  // an empty reason keeps the last error
  EXPECT_EQ(service.offlineDiagnostics()->lastError, "Socket.IO connect_error: timeout");
  service.markSuccess();
  EXPECT_TRUE(service.online().value());
  // The third failure came while already offline and signalled nothing, so two entries remain: one
  // for going down, one for coming back.
  EXPECT_EQ(changes, QList<bool>({false, true}));
}

TEST_F(ConnectivityFixture, SystemReportsAndTheirInterplayWithFailures) {
  // A single "none" report is enough to go offline, with no failures needed, and the trigger tells
  // the two causes apart.
  system->listener({"none"});
  EXPECT_FALSE(service.online().value());
  EXPECT_EQ(service.offlineDiagnostics()->trigger, OfflineTrigger::system);
  EXPECT_EQ(service.offlineDiagnostics()->systemResults, QStringList({"none"}));
  service.markSuccess();  // a success wins over the report until the next one
  EXPECT_TRUE(service.online().value());

  // Up already: a report with a connection does not reset two failures.
  service.markFailure("a");
  service.markFailure("b");
  system->listener({"ethernet"});
  EXPECT_FALSE(service.online().value());
  // After "none", the same report resets them.
  system->listener({"none"});
  system->listener({"ethernet"});
  EXPECT_TRUE(service.online().value());
  // The count stops at the cap instead of growing. The loop can show this as long as kMaxFailures
  // is no more than 1100.
  for (int i = 0; i < 1100; ++i) service.markFailure("x");
  EXPECT_EQ(service.offlineDiagnostics()->failureCount, ConnectivityService::kMaxFailures);
}

// Reads the real machine's network, so it checks the form of the answer and not its content: the
// list is not empty, and "none" stands alone.
TEST(QtSystemConnectivity, ListsKindsOrNone) {
  const QStringList kinds = QtSystemConnectivity::activeKinds();
  ASSERT_FALSE(kinds.isEmpty());
  if (kinds.contains("none")) {
    EXPECT_EQ(kinds.size(), 1);
  }
}

// ---- push subscription -------------------------------------------------------------

class PushApi : public vcapp::test::UnscriptedVcAppApi {
 public:
  // Runs at each subscribe call and must be set before one. An exception thrown here leaves
  // through the returned task, which is how a test plays a server failure.
  std::function<vcapp::SubscribeWithMetaResponse()> reply;
  std::vector<std::tuple<QString, qint64, vcapp::NameAndValueList>> calls;
  QStringList unsubscribes;
  QCoro::Task<vcapp::SubscribeWithMetaResponse> subscribeWithMeta(QString id, qint64 lcid, vcapp::NameAndValueList meta) override {
    // Recorded before reply() runs, so a call that fails is counted as well.
    calls.emplace_back(id, lcid, meta);
    co_return reply();
  }
  QCoro::Task<vcapp::UnsubscribeResponse> unsubscribe(QString id) override {
    unsubscribes << id;
    co_return vcapp::UnsubscribeResponse{};
  }
};

// Keeps the order of the items and any repeated names, since the readers' results depend on which
// item comes first.
vcapp::SubscribeWithMetaResponse settingsReply(QList<std::pair<QString, QString>> items) {
  vcapp::SubscribeWithMetaResponse r;
  vcapp::NameAndValueList list;
  for (const auto& [n, v] : items) list << vcapp::NameAndValue{n, v, 0};
  r.settings = list;
  return r;
}

// Plays the application's stored document: reader() hands out a copy of doc, while writer()
// replaces it whole and counts the save.
struct PushFixture : ::testing::Test {
  PushApi api;
  InstallationInfoModel info{"dev-1", "Microsoft", "Workstation", "10.0.19045", "1.2.3", "45", "RELEASE", "com.pelorin.chat", "+00:00"};
  bool signalR = true;
  AppData doc;
  int saves = 0;
  std::unique_ptr<PushSubscriptionService> service;
  void SetUp() override {
    testing_support::ensureCoreApp();
    PushSubscriptionService::Deps deps;
    deps.api = &api;
    // The lambdas read the fixture's members when called, so a test may change info or signalR
    // after SetUp and the service sees it.
    deps.installation = [this]() -> QCoro::Task<InstallationInfoModel> { return ready(info); };
    deps.lcid = [] { return qint64(1049); };
    deps.signalREnabled = [this] { return signalR; };
    service = std::make_unique<PushSubscriptionService>(deps);
    // Each old value differs from those in the test replies, so a field that was wrongly kept or
    // wrongly overwritten shows up.
    doc.socketIoHost = "old.example";
    doc.socketIoPort = 9000;
    doc.socketIoPath = "/old";
    doc.socketIoNamespace = "/oldns";
    doc.socketIoSubscriptionToken = "old-token";
    doc.signalRUrl = "https://old/hub";
    doc.pushSubscribed = true;
  }
  // A static coroutine with a by-value parameter: the model lives in the coroutine's frame and
  // does not depend on the captures of the lambda that called it.
  static QCoro::Task<InstallationInfoModel> ready(InstallationInfoModel m) { co_return m; }
  PushSubscription::Reader reader() { return [this] { return doc; }; }
  PushSubscription::Writer writer() {
    return [this](AppData next) -> QCoro::Task<> { return store(this, std::move(next)); };
  }
  static QCoro::Task<> store(PushFixture* f, AppData next) {
    f->doc = std::move(next);
    f->saves += 1;
    co_return;
  }
};

TEST_F(PushFixture, MetaListHasTenItemsWithSignalRLast) {
  auto meta = PushSubscriptionService::buildMeta(info, true);
  ASSERT_EQ(meta.size(), 10);
  EXPECT_EQ(meta[0].name, "vendor");
  EXPECT_EQ(meta[1].value, "Workstation");
  EXPECT_EQ(meta[9].name, "signal-r");
  // Without SignalR its item is left out, not sent empty, so the list shrinks from 10 to 9.
  EXPECT_EQ(PushSubscriptionService::buildMeta(info, false).size(), 9);
  // An empty model falls back to "Windows" at the same index, so the positions of the items do not
  // shift.
  info.model.clear();
  EXPECT_EQ(PushSubscriptionService::buildMeta(info, false)[1].value, "Windows");
}

TEST_F(PushFixture, ReplyReaders) {
  using P = PushSubscriptionService;
  EXPECT_EQ(P::portFrom(nlohmann::json("8443")), 8443);
  // Zero means no usable port. 70000 is above 65535, the highest TCP port, and "80a" is refused
  // whole, not read as 80.
  EXPECT_EQ(P::portFrom(nlohmann::json(70000)), 0);
  EXPECT_EQ(P::portFrom(nlohmann::json("80a")), 0);
  // A fraction is cut, not rounded: 443.9 gives 443.
  EXPECT_EQ(P::portFrom(nlohmann::json(443.9)), 443);
  EXPECT_EQ(P::portFrom(nlohmann::json(-1)), 0);
  // Mixes key spellings on purpose. With both "Host" and "host" present the capitalised one wins,
  // the port may be text, and the token loses its outer spaces.
  auto s = P::socketIoFrom(settingsReply({{"socket-io", R"({"Host":"A.example","host":"b","Port":"8443","path":"/p","Namespace":"/n","Token":" t "})"}}).settings);
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, (SocketIoEndpoint{"A.example", "/p", "/n", "t", 8443}));
  // The first item with a value decides, even when it is no JSON.
  EXPECT_FALSE(P::signalRUrlFrom(settingsReply({{"signal-r", ""}, {"signal-r", "{bad"}, {"signal-r", R"({"Url":"https://x"})"}}).settings));
  EXPECT_EQ(P::signalRUrlFrom(settingsReply({{"signal-r", R"({"Url":"https://h/hub"})"}}).settings), "https://h/hub");
  EXPECT_FALSE(P::signalRUrlFrom(settingsReply({{"signal-r", R"({"Url":5})"}}).settings));
}

TEST_F(PushFixture, SubscriptionSavesTheEndpointsAsOneUnit) {
  api.reply = [] {
    return settingsReply({{"signal-r", R"({"Url":"https://new/hub"})"},
                          {"socket-io", R"({"Host":"new.example","Port":8443,"Path":"/socket.io","Namespace":"/chat","Token":"new-token"})"}});
  };
  auto result = runTask(service->ensureSubscribedWithFeedback(reader(), writer()));
  EXPECT_EQ(result, PushEnsureResult::success);
  ASSERT_EQ(api.calls.size(), 1u);
  EXPECT_EQ(std::get<0>(api.calls[0]), "dev-1");
  EXPECT_EQ(std::get<1>(api.calls[0]), 1049);
  EXPECT_EQ(doc.socketIoHost, "new.example");
  EXPECT_EQ(doc.socketIoPort, 8443);
  EXPECT_EQ(doc.socketIoSubscriptionToken, "new-token");
  EXPECT_EQ(doc.signalRUrl, "https://new/hub");
  EXPECT_FALSE(doc.pushSubscribed);

  // Without a usable socket-io item the stored endpoint stays whole (port too).
  for (const auto& items : QList<QList<std::pair<QString, QString>>>{
           {}, {{"socket-io", "[1]"}}, {{"socket-io", R"({"Host":"h","Token":""})"}}, {{"socket-io", R"({"Token":"t"})"}}}) {
    // Captures items by value, because api.reply outlives this round of the loop.
    api.reply = [items] { return settingsReply(items); };
    // Success describes the call to the server, not the content of its reply. The four replies
    // have no item, an array, an empty token and no host.
    EXPECT_EQ(runTask(service->ensureSubscribedWithFeedback(reader(), writer())), PushEnsureResult::success);
    EXPECT_EQ(doc.socketIoHost, "new.example");
    EXPECT_EQ(doc.socketIoPort, 8443);
    EXPECT_EQ(doc.socketIoSubscriptionToken, "new-token");
    // The SignalR address is kept too when the reply has no item for it.
    EXPECT_EQ(doc.signalRUrl, "https://new/hub");
  }
}

TEST_F(PushFixture, FailuresAndMissingDeviceReportTheirOutcome) {
  // The return type is spelled out because a lambda that just throws would be deduced as void and
  // not fit reply.
  api.reply = []() -> vcapp::SubscribeWithMetaResponse { throw std::runtime_error("server said no"); };
  EXPECT_EQ(runTask(service->ensureSubscribedWithFeedback(reader(), writer())), PushEnsureResult::failure);
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(doc.socketIoHost, "old.example");
  // The id is trimmed before the comparison, so this counts as no device. The call is skipped
  // before it reaches the API, and the one recorded call is the failed one above.
  info.deviceId = " unknown ";
  EXPECT_EQ(runTask(service->ensureSubscribedWithFeedback(reader(), writer())), PushEnsureResult::skipped);
  EXPECT_EQ(api.calls.size(), 1u);
}

TEST_F(PushFixture, UnsubscribeOnTheDesktopEndsAtTheMissingProvider) {
  runTask(service->unsubscribe(reader(), writer(), false));
  runTask(service->unsubscribe(reader(), writer(), true));
  EXPECT_TRUE(api.unsubscribes.isEmpty());
  EXPECT_EQ(saves, 0);
  EXPECT_TRUE(isTagAllowedForNotificationCenter("pel-ar-new", "x"));
  EXPECT_TRUE(isTagAllowedForNotificationCenter("", "pel-ar-accept"));
  // The second argument counts just when the first is empty: "other" decides here, although
  // "pel-ar-new" alone would be allowed.
  EXPECT_FALSE(isTagAllowedForNotificationCenter("other", "pel-ar-new"));
  EXPECT_FALSE(isTagAllowedForNotificationCenter("", ""));
}

}  // namespace

// ---- push filter report -------------------------------------------------------------

#include "domain/realtime/push_filter_report.h"
#include "testing/in_memory_preference_store.h"

namespace {

TEST(PushFilterReportTest, CountsOnlyWhileShowAllIsOn) {
  testing_support::InMemoryPreferenceStore prefs;
  testing_support::FakeClock clock;
  bool showAll = false;
  // The switch is captured by reference and asked at record time, so turning showAll on below
  // affects the same report object.
  app::PushFilterReport report(prefs, clock, [&showAll] { return showAll; });
  runTask(report.record("c1", QString("m1"), "foreground-ui", "socket-banner", "socket-io"));
  EXPECT_EQ(report.pending().count, 0);
  showAll = true;
  runTask(report.record("c1", QString("m1"), "foreground-ui", "socket-banner", "socket-io"));
  runTask(report.record("c2", std::nullopt, "signalr-connected", "socket-banner", "socket-io"));
  const auto p = report.pending();
  EXPECT_EQ(p.count, 2);
  ASSERT_TRUE(p.last);
  // The text is put together from the record's arguments in another order: fourth, third, fifth,
  // then the chat id. The comparison stops at "@", so what follows is left unchecked.
  EXPECT_TRUE(p.last->startsWith("socket-banner: signalr-connected (src=socket-io) chatId=c2 @")) << p.last->toStdString();
  runTask(report.clear());
  EXPECT_EQ(report.pending().count, 0);
  EXPECT_FALSE(report.pending().last);
}

}  // namespace
