// End to end on the devserver: alice's SignalR hub, the dispatcher and the
// message banners on a private session bus; bob sends through the SOAP
// operations. Alice's unfocused window gets exactly one banner for bob's
// message and none for her own.
#include <gtest/gtest.h>

#include "devserver_realtime.h"
#include "domain/push/linux/freedesktop_notifications.h"
#include "domain/push/message_banners.h"
#include "domain/push/notification_action.h"
#include "domain/push/notification_service_impl.h"
#include "domain/push/signalr_service.h"
#include "linux/test/private_notification_bus.h"
#include "vc_app_devserver_fixture.h"

namespace app::test {
namespace {

using devrt::spinFor;
using devrt::spinUntil;
using vcapp::test::kAlice;
using vcapp::test::kBob;

// The banner half of the push follow-ups over MessageBanners; the chat-store
// follow-ups are counted only.
class BannerPush : public PushFollowUps {
 public:
  explicit BannerPush(MessageBanners& b) : banners(b) {}
  MessageBanners& banners;
  int followUps = 0;
  void applyMetaFromPush(const QString&, const std::optional<QString>&, const std::optional<QString>&,
                         const std::optional<QString>&) override { ++followUps; }
  void markIncomingDelivered(const QString&, const QString&) override { ++followUps; }
  void refreshIfChatVisible(const QString&) override {}
  bool isForegroundChat(const QString& c) const override { return banners.isForegroundChat(c); }
  bool isChatVisibleToUser(const QString& c) const override { return banners.isChatVisibleToUser(c); }
  bool shouldSuppressForegroundBanner(const QString& c) const override { return banners.shouldSuppressForegroundBanner(c); }
  void prefetchChatMessages(const QString&) override {}
  void prefetchChatMessage(const QString&, const QString&) override {}
  bool wasNotified(const QString& m) const override { return banners.wasNotified(m); }
  void rememberNotified(const QString& m) override { banners.rememberNotified(m); }
  QCoro::Task<> showForPayload(QString c, std::optional<QString> m, PushMap d) override { return banners.showForPayload(c, m, d); }
  QCoro::Task<> showForReactionPayload(QString c, std::optional<QString> m, PushMap d, std::optional<QString> r) override {
    return banners.showForReactionPayload(c, m, d, r);
  }
  void openChatById(const QString&) override {}
  void openChatWithReaction(const QString&, const std::optional<QString>&, const std::optional<QString>&) override {}
  void requestChatListRefresh() override {}
  void requestUnreadReactionsRefresh(const QString&) override {}
  QCoro::Task<> clearMessageNotifications(QString c, QStringList ids) override { return banners.clearMessageNotifications(c, ids); }
  void applyReadElsewhere(const QString&, const QStringList&) override { ++readElsewhere; }
  void requestSocketResync() override {}
  int readElsewhere = 0;  // read pushes handled to their end
};

class PushEndToEnd : public vcapp::test::DevserverTest {
 protected:
  void SetUp() override {
    testing_support::ensureCoreApp();
    DevserverTest::SetUp();
    if (HasFatalFailure()) return;
    bus.SetUp();
    if (HasFatalFailure()) return;
    server = devrt::Server::fromEnvironment();
  }
  void TearDown() override {
    if (signalR) devtest::await(signalR->disconnect());
    signalR.reset();
    bus.TearDown();
    DevserverTest::TearDown();
  }
  struct Bus : testing_support::PrivateBus {
    void TestBody() override {}
    using PrivateBus::SetUp;
    using PrivateBus::TearDown;
    using PrivateBus::clientBus;
    using PrivateBus::server;
    using PrivateBus::serverSignal;
  } bus;
  devrt::Server server;
  std::unique_ptr<SignalRService> signalR;
};

TEST_F(PushEndToEnd, BobsMessageGivesOneBannerOnAlicesUnfocusedWindowAndHerOwnNone) {
  // Alice subscribes: the reply's hub URL carries her token.
  as(kAlice);
  const auto settings = devtest::await(api.subscribeWithMeta("push-alice", 1033, {}));
  const auto& items = vcapp::test::required(settings.settings);
  ASSERT_EQ(items[0].name, "signal-r");
  const QString hubUrl = QString::fromStdString(
      nlohmann::json::parse(vcapp::test::required(items[0].value).toStdString())["Url"].get<std::string>());

  FreedesktopNotifications notifier(*bus.clientBus);
  MessageBanners::Deps bd;
  bd.notifications = &notifier;
  bd.chatDeepLink = [](const QString& id) { return "pelorin://chat/" + id; };
  bd.lifecycleState = [] { return std::optional<QString>("resumed"); };
  bd.rootCanPop = [] { return std::optional<bool>(false); };
  bd.withActions = true;
  struct Response {
    QString launch, key, payload;
  };
  std::vector<Response> responses;
  bd.onResponse = [&responses](const QString& l, const QString& k, const QString& p) { responses.push_back({l, k, p}); };
  MessageBanners banners(bd);
  banners.setHomeChatsTabActive(true);
  banners.setWindowFocused(false);  // the window lost the focus before any banner was asked for
  BannerPush pelPush(banners);
  NotificationServiceImpl::Deps nd;
  nd.clock = clock.get();
  nd.accountId = [] { return std::optional<QString>("alice"); };
  nd.isMe = [](const QString& id) { return id.trimmed().toLower() == "alice"; };
  nd.banners = &pelPush;
  NotificationServiceImpl dispatcher(nd);
  SignalRService::Deps sd;
  sd.clock = clock.get();
  sd.ssl = server.ssl;
  sd.notificationService = [&dispatcher] { return &dispatcher; };
  signalR = std::make_unique<SignalRService>(sd);
  devtest::await(signalR->connect(hubUrl));
  ASSERT_TRUE(signalR->isConnected());

  const QString p2p = "chat-4";  // alice and bob
  as(kBob);
  const auto sent = devtest::await(api.sendChatMessage(p2p, "hello <alice> & co", "bob-uid-1"));
  as(kAlice);
  const QString id = vcapp::test::required(sent.message).id.value_or(QString());
  ASSERT_TRUE(spinUntil([&] { return bus.server.notified.size() == 1; }));
  const auto& banner = bus.server.notified[0];
  EXPECT_EQ(banner.summary, "Bob Brewer");
  EXPECT_EQ(banner.body, "hello &lt;alice&gt; &amp; co");
  EXPECT_TRUE(spinUntil([&] { return banners.wasNotified(id); }));
  EXPECT_EQ(pelPush.followUps, 2);  // the meta hand-off and the delivered mark

  devtest::await(api.sendChatMessage(p2p, "my own words", "alice-uid-1"));
  spinFor(800);
  EXPECT_EQ(bus.server.notified.size(), 1u) << "no banner for alice's own message";

  // Activating the banner hands back the chat's link; its "mark_read" button
  // marks the message read on the server (which pushes "pel-read" only when
  // the state changed to read), and that push closes the banner.
  EXPECT_EQ(banner.actions, (QStringList{"default", "Open", "mark_read", "Mark as read"}));
  bus.serverSignal("ActionInvoked", {100u, QString("default")});
  bus.serverSignal("ActionInvoked", {100u, QString("mark_read")});
  ASSERT_TRUE(spinUntil([&] { return responses.size() == 2; }));
  EXPECT_EQ(responses[0].launch, "pelorin://chat/chat-4");
  EXPECT_EQ(responses[0].key, "");
  const auto action = NotificationAction::fromResponse(responses[1].key, responses[1].payload, std::nullopt);
  ASSERT_TRUE(action);
  EXPECT_EQ(*action, (NotificationAction{"mark_read", p2p, id, std::nullopt}));
  NotificationActions actions({&api, clock.get(), [] { return true; }, {}});
  devtest::await(actions.performNotificationActionDirect(*action));
  ASSERT_TRUE(spinUntil([&] { return !bus.server.closed.isEmpty(); }));
  EXPECT_EQ(bus.server.closed, QList<uint>{100u});
  // The read push is handled to its end (the close's reply back) before the
  // dispatcher and banners go.
  ASSERT_TRUE(spinUntil([&] { return pelPush.readElsewhere == 1; }));
}

}  // namespace
}  // namespace app::test
