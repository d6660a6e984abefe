// The push dispatcher over a recording banner service.
#include <gtest/gtest.h>

#include <QSet>

#include "domain/push/notification_service_impl.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"

namespace {

using namespace app;
using Json = nlohmann::json;
using testing_support::runTask;

class RecordingBanners : public PushFollowUps {
 public:
  QStringList calls;
  QSet<QString> notified, visible, suppressed, foreground;
  void applyMetaFromPush(const QString& c, const std::optional<QString>& m, const std::optional<QString>& state,
                         const std::optional<QString>&) override {
    calls << QStringLiteral("meta:%1:%2:%3").arg(c, m.value_or("-"), state.value_or("-"));
  }
  void markIncomingDelivered(const QString& c, const QString& m) override { calls << "delivered:" + c + ":" + m; }
  void refreshIfChatVisible(const QString& c) override { calls << "refreshVisible:" + c; }
  bool isForegroundChat(const QString& c) const override { return foreground.contains(c); }
  bool isChatVisibleToUser(const QString& c) const override { return visible.contains(c); }
  bool shouldSuppressForegroundBanner(const QString& c) const override { return suppressed.contains(c); }
  void prefetchChatMessages(const QString& c) override { calls << "prefetch:" + c; }
  void prefetchChatMessage(const QString& c, const QString& m) override { calls << "prefetch:" + c + ":" + m; }
  bool wasNotified(const QString& m) const override { return notified.contains(m); }
  void rememberNotified(const QString& m) override { notified.insert(m); }
  QCoro::Task<> showForPayload(QString c, std::optional<QString> m, PushMap) override {
    calls << "show:" + c + ":" + m.value_or("-");
    if (m) notified.insert(*m);
    co_return;
  }
  QCoro::Task<> showForReactionPayload(QString c, std::optional<QString> m, PushMap, std::optional<QString> r) override {
    calls << "showReaction:" + c + ":" + m.value_or("-") + ":" + r.value_or("-");
    co_return;
  }
  void openChatById(const QString& c) override { calls << "open:" + c; }
  void openChatWithReaction(const QString& c, const std::optional<QString>&, const std::optional<QString>&) override {
    calls << "openReaction:" + c;
  }
  void requestChatListRefresh() override { calls << "listRefresh"; }
  void requestUnreadReactionsRefresh(const QString& c) override { calls << "reactionsRefresh:" + c; }
  QCoro::Task<> clearMessageNotifications(QString c, QStringList ids) override {
    calls << "clear:" + c + ":" + ids.join(',');
    co_return;
  }
  void applyReadElsewhere(const QString& c, const QStringList& ids) override { calls << "readElsewhere:" + c + ":" + ids.join(','); }
  void requestSocketResync() override { calls << "resync"; }
};

class RecordingCalls : public CallPushHandler {
 public:
  QStringList calls;
  QCoro::Task<> handleCallPush(QString type, PushMap data, PushNotification) override {
    calls << type + ":" + QString::fromStdString(data.value("RefNo", std::string()));
    co_return;
  }
};

class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ensureCoreApp();
    NotificationServiceImpl::Deps d;
    d.clock = &clock;
    d.accountId = [this] { return account; };
    d.isMe = [this](const QString& id) { return account && id.trimmed().toLower() == account->toLower(); };
    d.socket = [this] { return socket; };
    d.banners = &banners;
    d.calls = &calls;
    d.recordFilter = [this](const QString& c, const QString& m, const QString& reason, const QString& type, const QString&) {
      filtered << QStringList{c, m, reason, type}.join(':');
    };
    d.pushShowAll = [this] { return showAll; };
    service = std::make_unique<NotificationServiceImpl>(d);
  }
  void dispatch(const char* wrapper, const QString& declared = {}, bool tap = false) {
    PushNotification p;
    p.declaredType = declared;
    p.payload = Json::parse(wrapper);
    p.source = QStringLiteral("signalr");
    p.callerTag = QStringLiteral("signalr");
    p.openedFromNotificationTap = tap;
    runTask(service->processNotification(p));
  }

  testing_support::FakeClock clock;
  std::optional<QString> account = QStringLiteral("alice");
  std::optional<NotificationServiceImpl::SocketState> socket;
  bool showAll = false;
  RecordingBanners banners;
  RecordingCalls calls;
  QStringList filtered;
  std::unique_ptr<NotificationServiceImpl> service;
};

const char* kMessage = R"({"type":"pel-message","payload":{"RefNo":"c1","user":"%USER%",
    "Meta":[{"Name":"msg-id","Value":"m1"},{"Name":"msg-state","Value":"Created"}]}})";

std::string message(const char* user) {
  std::string s = kMessage;
  s.replace(s.find("%USER%"), 6, user);
  return s;
}

TEST_F(Dispatcher, AccountAndAddresseeChecks) {
  struct Case {
    const char* what;
    std::optional<QString> account;
    std::string wrapper;
    bool handled;
  };
  const Case cases[] = {
      {"a blank user is handled", "alice", message("  "), true},
      {"the user in another case is handled", "alice", message(" ALICE "), true},
      {"another user is dropped", "alice", message("bob"), false},
      {"\"User\" is checked", "alice", R"({"type":"pel-message","payload":{"RefNo":"c1","User":"bob"}})", false},
      {"\"FxidTo\" is checked", "alice", R"({"type":"pel-message","payload":{"RefNo":"c1","FxidTo":"bob"}})", false},
      {"\"FxidTo\" of the user is handled", "alice", R"({"type":"pel-message","payload":{"RefNo":"c1","FxidTo":"alice"}})", true},
      {"before sign-in everything is dropped", std::nullopt, message("alice"), false},
      {"an empty account id counts as none", QString(), message(""), false},
  };
  for (const auto& c : cases) {
    account = c.account;
    banners.calls.clear();
    banners.notified.clear();
    dispatch(c.wrapper.c_str());
    EXPECT_EQ(banners.calls.contains("listRefresh"), c.handled) << c.what;
  }
}

TEST_F(Dispatcher, MessagePushes) {
  dispatch(message("alice").c_str());
  EXPECT_EQ(banners.calls, (QStringList{"meta:c1:m1:Created", "delivered:c1:m1", "refreshVisible:c1", "prefetch:c1",
                                        "show:c1:m1", "listRefresh"}));
  // The same message again: no banner, counted as already notified.
  banners.calls.clear();
  dispatch(message("alice").c_str());
  EXPECT_FALSE(banners.calls.contains("show:c1:m1"));
  EXPECT_EQ(filtered, QStringList{"c1:m1:alreadyNotified:pel-message"});
  // With the show-all switch it shows anyway, and the report still counts it.
  showAll = true;
  banners.calls.clear();
  dispatch(message("alice").c_str());
  EXPECT_TRUE(banners.calls.contains("show:c1:m1"));
  EXPECT_EQ(filtered.size(), 2);
  showAll = false;

  // A state other than "created" gets no delivered mark; a declared type fills a missing one.
  banners.calls.clear();
  dispatch(R"({"payload":{"RefNo":"c2","Meta":[{"Name":"msg-id","Value":"m2"},{"Name":"msg-state","Value":"read"}]}})", "pel-message");
  EXPECT_FALSE(banners.calls.filter("delivered").size());
  EXPECT_TRUE(banners.calls.contains("show:c2:m2"));

  // Without a chat id nothing happens.
  banners.calls.clear();
  dispatch(R"({"type":"pel-message","payload":{"Meta":[{"Name":"msg-id","Value":"m3"}]}})");
  EXPECT_TRUE(banners.calls.isEmpty());

  // The chat on screen in the focused window: no banner, remembered, reported.
  banners.suppressed.insert("c4");
  banners.foreground.insert("c4");
  banners.calls.clear();
  filtered.clear();
  dispatch(R"({"type":"pel-message","payload":{"refNo":"c4","Meta":[{"Name":"msg-id","Value":"m4"}]}})");
  EXPECT_EQ(banners.calls, (QStringList{"meta:c4:m4:-", "delivered:c4:m4", "refreshVisible:c4", "listRefresh"}));
  EXPECT_TRUE(banners.notified.contains("m4"));
  EXPECT_EQ(filtered, QStringList{"c4:m4:foreground-ui:pel-message"});

  // Opened from a tap: the chat opens, no delivered mark, no banner, no report.
  banners.calls.clear();
  filtered.clear();
  dispatch(R"({"type":"pel-message","payload":{"RefNo":"c5","Meta":[{"Name":"msg-id","Value":"m5"}]}})", {}, true);
  EXPECT_EQ(banners.calls, (QStringList{"meta:c5:m5:-", "refreshVisible:c5", "open:c5", "listRefresh"}));
  EXPECT_TRUE(filtered.isEmpty());
}

TEST_F(Dispatcher, ReactionReadCallAndUnknownPushes) {
  dispatch(R"({"type":"pel-reaction","payload":{"RefNo":"c1","Meta":[{"Name":"msg-id","Value":"m1"},{"Name":"reaction-id","Value":"r1"}]}})");
  EXPECT_EQ(banners.calls, (QStringList{"listRefresh", "reactionsRefresh:c1", "prefetch:c1:m1", "showReaction:c1:m1:r1"}));
  banners.visible.insert("c1");
  banners.calls.clear();
  dispatch(R"({"type":"pel-reaction","payload":{"RefNo":"c1","Meta":[{"Name":"msg-id","Value":"m1"}]}})");
  EXPECT_TRUE(banners.calls.filter("showReaction").isEmpty()) << "reactions of the visible chat show no banner";
  EXPECT_EQ(filtered, QStringList{"c1:m1:foreground-chat:pel-reaction"});

  struct ReadCase {
    const char* ids;
    QStringList calls;
  };
  const ReadCase reads[] = {
      {R"([\"m1\", \" m2 \", \"\", 5, \"m1\"])", {"clear:c9:m1,m2", "readElsewhere:c9:m1,m2"}},
      {R"({\"m1\":1})", {}},
      {"not json", {}},
      {"", {}},
  };
  for (const auto& r : reads) {
    banners.calls.clear();
    const std::string wrapper = std::string(R"({"type":"pel-read","payload":{"Meta":[{"Name":"chat-id","Value":"c9"},{"Name":"msg-ids","Value":")") + r.ids + R"("}]}})";
    dispatch(wrapper.c_str());
    EXPECT_EQ(banners.calls, r.calls) << r.ids;
  }

  banners.calls.clear();
  dispatch(R"({"type":"pel_vcr","payload":{"RefNo":"42"}})");
  dispatch(R"({"type":"pel-unknown","payload":{"RefNo":"42"}})");
  dispatch(R"({"payload":{"RefNo":"42"}})", "  ");
  EXPECT_EQ(calls.calls, QStringList{"pel_vcr:42"});
  EXPECT_TRUE(banners.calls.isEmpty());
}

TEST_F(Dispatcher, ASocketSilentForOver60SecondsIsResynced) {
  struct Case {
    bool connected;
    int silentSeconds;  // -1: no event yet
    bool tap;
    bool resync;
  };
  const Case cases[] = {{true, 60, false, false}, {true, 61, false, true}, {false, 300, false, false},
                        {true, -1, false, false}, {true, 61, true, false}};
  for (const auto& c : cases) {
    socket = NotificationServiceImpl::SocketState{c.connected, std::nullopt};
    if (c.silentSeconds >= 0) socket->lastRealtimeEventAt = clock.now().addSecs(-c.silentSeconds);
    banners.calls.clear();
    banners.notified.clear();
    dispatch(message("alice").c_str(), {}, c.tap);
    EXPECT_EQ(banners.calls.contains("resync"), c.resync) << c.silentSeconds << " s, connected " << c.connected;
  }
  socket.reset();
  banners.calls.clear();
  dispatch(message("alice").c_str());
  EXPECT_FALSE(banners.calls.contains("resync")) << "no socket service";
}

}  // namespace
