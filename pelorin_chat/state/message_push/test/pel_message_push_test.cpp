// The banner chain over the chat store of the controller tests: the root
// view that comes late, banner clicks, prefetch throttling, the push meta,
// the socket's banners and banner actions.
#include <gtest/gtest.h>

#include "app_controller_fixture.h"
#include "recording_notifications.h"
#include "state/message_push/pel_message_push_impl.h"

namespace app::test {
namespace {

using std::chrono::milliseconds;

// A user id as mentions carry them (22 characters).
const QString kAnn = QStringLiteral("abcdefghijklmnopqrstuv");

// Runs the real push chain over the controller fixture's store, with recorded notifications and a
// fake chat opener. The lambdas given to the chain capture this and read the flags below when
// called, so a test can flip rootBuilt, signalR or outcome halfway through without rebuilding
// anything.
class MessagePushTest : public AppControllerTest {
 protected:
  void SetUp() override {
    start(signedIn());
    MessageBanners::Deps bd;
    bd.notifications = &notifications;
    bd.chatDeepLink = [](const QString& id) { return "pelorin://chat/" + id; };
    bd.lifecycleState = [this] { return lifecycle; };
    bd.rootCanPop = [this] { return canPop; };
    bd.homeChatsTabActive = [this] { return chatsTab; };
    banners = std::make_unique<MessageBanners>(bd);
    NotificationActions::Deps ad;
    ad.api = &api;
    // The same clock goes to the actions and the chain, so one advance moves their timing
    // together.
    ad.clock = clock.get();
    ad.signedIn = [] { return true; };
    actions = std::make_unique<NotificationActions>(ad);
    PelMessagePushImpl::Deps d;
    d.banners = banners.get();
    d.clock = clock.get();
    // The controller exists from start() on; rootBuilt only hides it. A late root is therefore one
    // flag, and the chain sees it at its next retry.
    d.controller = [this]() -> AppController* { return rootBuilt ? controller.get() : nullptr; };
    d.openChatDetail = [this](QString chatId) { return open(chatId); };
    d.directActions = actions.get();
    d.signalRConnected = [this] { return signalR; };
    // Drops the fifth argument and joins the other four with spaces, giving entries such as "c1 a4
    // signalr-connected socket-banner".
    d.recordFilter = [this](const QString& chat, const QString& msg, const QString& reason, const QString& kind, const QString&) {
      filtered << QStringList{chat, msg, reason, kind}.join(' ');
    };
    d.pushShowAll = [] { return false; };
    d.lifecycleState = [this] { return lifecycle; };
    chain = std::make_unique<PelMessagePushImpl>(d);
    api.GetChatUnreadReactions.answer = [](const QString&) { return vcapp::GetChatUnreadReactionsResponse{}; };
    api.GetLastChatMessages.answer = [](const QString&) { return vcapp::GetLastChatMessagesResponse{}; };
    api.GetChatMessagesAfterDate.answer = [](const QString&, const ApiDateTime&) { return vcapp::GetChatMessagesAfterDateResponse{}; };
    // Answers for whatever id is asked, so even an unlisted chat such as "nope" exists on the
    // server side. The link test thus depends on the chat list alone.
    api.GetChatItem.answer = [](const QString& id) { return vcapp::GetChatItemResponse{.info = chatInfo(id, ChatType::p2P, {"me", "u1"})}; };
    api.GetChatMessage.answer = [](const QString&, const QString& id) {
      return vcapp::GetChatMessageResponse{.message = apiMessage(id, "fetched", "u1", kT0)};
    };
    // c1 ties kAnn to the name Ann. The socket banner test expects that name for the mention in g1
    // too, where kAnn is not a member.
    loadChats({chatInfo("c1", ChatType::p2P, {"me", kAnn}, 0, std::nullopt, "Ann"),
               chatInfo("g1", ChatType::privateGroup, {"me", "u1", "u2"}, 0, std::nullopt, "Team")});
  }
  void TearDown() override {
    // The chain goes first because it holds raw pointers to the banners, the actions and the
    // clock; settle() then lets queued work finish while those still exist.
    chain.reset();
    settle();
  }
  QCoro::Task<std::optional<ChatOpenOutcome>> open(QString chatId) {
    opened << chatId;
    co_return outcome;
  }
  // Runs the retries and the work they start.
  void pass(milliseconds time) {
    // The step equals kRootRetryDelay, and each step settles so that a retry can schedule the next
    // one before time moves on. A single large advance could pass over retries not yet scheduled.
    // Times round up to whole steps: 250 ms would run three.
    for (milliseconds at{0}; at < time; at += milliseconds(100)) {
      clock->advance(milliseconds(100));
      settle();
    }
  }
  // Counts from the start of the fixture, so tests note the value beforehand and compare the
  // difference.
  int chatListLoads() const { return int(api.GetChatList.calls.size()); }
  // Fetches of a chat's newest messages (its tail, or what came after the newest cached one).
  size_t newestFetches() const { return api.GetLastChatMessages.calls.size() + api.GetChatMessagesAfterDate.calls.size(); }

  // Members are destroyed in reverse order, so the banners, which point at this recorder, must
  // stay declared after it, and the chain after both the banners and the actions.
  RecordingNotifications notifications;
  std::unique_ptr<MessageBanners> banners;
  std::unique_ptr<NotificationActions> actions;
  std::unique_ptr<PelMessagePushImpl> chain;
  bool rootBuilt = true;
  bool signalR = false;
  bool chatsTab = true;
  std::optional<bool> canPop = false;
  std::optional<QString> lifecycle = QStringLiteral("resumed");
  std::optional<ChatOpenOutcome> outcome = ChatOpenOutcome::pane;
  QStringList opened;
  QStringList filtered;
};

TEST_F(MessagePushTest, AClickBeforeTheRootExistsOpensTheChatOnceTheRootAppears) {
  rootBuilt = false;
  chain->openChatById("c1");
  // Ten of the 50 retries are used up here, which leaves enough for the root to appear in time.
  pass(milliseconds(1000));
  EXPECT_TRUE(opened.isEmpty());
  const int loads = chatListLoads();
  rootBuilt = true;
  pass(milliseconds(300));
  EXPECT_EQ(opened, QStringList{"c1"});
  // The navigation reloads the list, and every click asks for a refresh too.
  EXPECT_EQ(chatListLoads(), loads + 2);

  // A root that never comes: the 50th retry gives up.
  rootBuilt = false;
  chain->openChatById("g1");
  // 50 retries at 100 ms take 5000 ms; the extra 500 ms makes sure the last one has run before the
  // root appears.
  pass(milliseconds(5500));
  rootBuilt = true;
  pass(milliseconds(500));
  EXPECT_EQ(opened, QStringList{"c1"});
}

TEST_F(MessagePushTest, LinksOpenListedChatsOnlyAndTheOpenChatIsRefreshed) {
  // With knownChatOnly set, as for a click that came as a link, an id missing from the loaded list
  // (c1 and g1) opens nothing. The same id without the flag does open.
  runTask(chain->openChatById("nope", true));
  EXPECT_TRUE(opened.isEmpty());
  runTask(chain->openChatById("nope", false));
  EXPECT_EQ(opened, QStringList{"nope"});

  // samePane reports that the chat was already on screen. The fake opener only records the id, so
  // the extra fetch expected below has to come from the chain.
  outcome = ChatOpenOutcome::samePane;
  const size_t fetches = newestFetches();
  runTask(chain->openChatById("c1", true));
  settle();
  EXPECT_EQ(newestFetches(), fetches + 1) << "the open chat fetches its newest messages";

  // A reaction click sets the jump before the chat opens.
  outcome = ChatOpenOutcome::pane;
  // The empty reaction id is expected back as none, so a jump never carries an empty string as a
  // reaction.
  runTask(chain->openChatWithReactionNow("g1", "m1", QString()));
  EXPECT_EQ(chain->pendingChatJumpNotifier.value(), (PendingChatJump{"g1", "m1", std::nullopt}));
  EXPECT_EQ(opened.last(), "g1");
}

TEST_F(MessagePushTest, PrefetchesOnePerKeyIn3SecondsChatAndMessageApart) {
  const size_t fetches = newestFetches();
  // A chat and one of its messages have separate throttle keys, so both of these start. The second
  // pair comes at the same clock time and is held back; " c1 " counts as c1 because the id is
  // trimmed.
  chain->prefetchChatMessages("c1");
  chain->prefetchChatMessage("c1", "m1");
  settle();
  chain->prefetchChatMessages(" c1 ");
  chain->prefetchChatMessage("c1", "m1");
  settle();
  EXPECT_EQ(newestFetches(), fetches + 1);
  EXPECT_EQ(api.GetChatMessage.calls.size(), 1u);
  // Exactly 3000 ms is already enough: the window excludes its end.
  clock->advance(milliseconds(3000));
  chain->prefetchChatMessages("c1");
  settle();
  EXPECT_EQ(newestFetches(), fetches + 2);
}

TEST_F(MessagePushTest, AChatListRefreshAskedBeforeTheRootRunsOnResume) {
  rootBuilt = false;
  const int loads = chatListLoads();
  chain->requestChatListRefresh();
  pass(milliseconds(5500));  // the retries run out
  // The request outlives its retries as a flag, which the next resume picks up.
  EXPECT_TRUE(chain->chatListRefreshPending());
  rootBuilt = true;
  // Nothing in this test has shown a banner yet, so the notifications are readied by hand before
  // the resume that should clear them.
  runTask(banners->init());
  chain->onAppLifecycleResumed();
  settle();
  // However many retries failed, the resume makes up for them with a single reload.
  EXPECT_EQ(chatListLoads(), loads + 1);
  EXPECT_FALSE(chain->chatListRefreshPending());
  EXPECT_EQ(notifications.cancelledAll, 1) << "resuming clears the banners";
}

TEST_F(MessagePushTest, PushMetaSetsAParsedStateAndIgnoresOthers) {
  seed("c1", {apiMessage("m1", "hi", "u1", kT0, ChatMessageState::delivered)});
  const ChatMessage before = *cached("c1", "m1");
  runTask(PelMessagePushImpl::applyPelMessagePushMeta(*controller, "c1", "m1", QStringLiteral("bogus"), std::nullopt));
  EXPECT_TRUE(*cached("c1", "m1") == before) << "an unknown state changes nothing";
  // Names parse regardless of case, so "READ" moves the seeded message from delivered to read. m1
  // is the only seeded message, hence also the one in the chat's preview.
  runTask(PelMessagePushImpl::applyPelMessagePushMeta(*controller, "c1", "m1", QStringLiteral("READ"), std::nullopt));
  EXPECT_EQ((*cached("c1", "m1"))->state, ChatMessageState::read);
  EXPECT_EQ((*controller->findChatByIdLocal("c1"))->lastMessageState, ChatMessageState::read) << "the preview follows";
}

TEST_F(MessagePushTest, SocketBanners) {
  const auto message = [](const QString& id, const QString& chat, const QString& user, bool me = false) {
    return ChatMessage(ChatMessageFields{.id = id, .chatId = chat, .userId = user, .senderName = "Ann Lee",
                                         .text = "**hi** @abcdefghijklmnopqrstuv", .isMe = me});
  };
  // One row is one socket message with the window and connection state it meets. An empty filter
  // means that no report is expected, which also holds for the user's own message.
  struct Case {
    const char* what;
    ChatMessage message;
    bool focused, signalRUp;
    std::optional<QString> title;  // none: no banner
    const char* filter;
  };
  // Each row has its own message id, so an id marked as notified by one row cannot hold back the
  // banner of another.
  const std::vector<Case> cases = {
      {"one-to-one: the chat's title", message("a1", "c1", "u1"), false, false, "Ann", ""},
      {"group: sender and chat", message("a2", "g1", "u1"), false, false, "Ann Lee · Team", ""},
      {"own message", message("a3", "c1", "me", true), false, false, std::nullopt, ""},
      {"SignalR carries it", message("a4", "c1", "u1"), false, true, std::nullopt, "c1 a4 signalr-connected socket-banner"},
      {"focused on the chat list", message("a5", "c1", "u1"), true, false, std::nullopt, "c1 a5 foreground-ui socket-banner"},
  };
  for (const Case& c : cases) {
    notifications.shown.clear();
    filtered.clear();
    banners->setWindowFocused(c.focused);
    signalR = c.signalRUp;
    chain->maybeShowSocketChatNotification(c.message->chatId, c.message);
    settle();
    // Asserts instead of expecting, because the lines below read shown[0] and an empty list would
    // be read out of range.
    ASSERT_EQ(notifications.shown.size(), c.title ? 1u : 0u) << c.what;
    // Joined without a separator, so a second report for the same message would also fail the
    // comparison.
    EXPECT_EQ(filtered.join(""), c.filter) << c.what;
    if (!c.title) continue;
    EXPECT_EQ(notifications.shown[0].title, *c.title) << c.what;
    EXPECT_EQ(notifications.shown[0].id, MessageBanners::messageBannerId(c.message->id)) << c.what;
    EXPECT_EQ(notifications.shown[0].body, "**hi** @Ann") << "mentions show names (this fixture strips no markdown)";
  }
  EXPECT_TRUE(banners->wasNotified("a5")) << "a banner held back for the focused window counts as notified";
}

TEST_F(MessagePushTest, BannerActions) {
  api.SendChatMessage.answer = [](const QString&, const QString&, const QString&) {
    return vcapp::SendChatMessageResponse{.message = apiMessage("s1", "ok", "me", kT0 + kSecond)};
  };
  seed("c1", {apiMessage("m1", "hi", "u1", kT0, ChatMessageState::delivered)});
  // Forgets state calls made while seeding, so that stateCalls() shows only what the actions
  // cause.
  api.SetChatMessagesState.calls.clear();

  // A blank reply sends nothing and marks nothing.
  runTask(chain->handleNotificationActionInMain(NotificationAction{"reply", "c1", "m1", QStringLiteral("  ")}.toMap()));
  // A map without a message id is no action.
  runTask(chain->handleNotificationActionInMain(QVariantMap{{"actionId", "mark_read"}, {"chatId", "c1"}}));
  settle();
  EXPECT_TRUE(api.SendChatMessage.calls.empty());
  EXPECT_TRUE(stateCalls().isEmpty());

  // The reply text is trimmed before sending: " ok " goes out as "ok", while the two blanks above
  // become empty and stop the action.
  runTask(chain->handleNotificationActionInMain(NotificationAction{"reply", "c1", "m1", QStringLiteral(" ok ")}.toMap()));
  settle();
  ASSERT_EQ(api.SendChatMessage.calls.size(), 1u);
  EXPECT_EQ(std::get<1>(api.SendChatMessage.calls[0]), "ok");
  // A reply also marks the answered message read. That call may come later than the send, so the
  // test waits for it.
  EXPECT_TRUE(settleUntil([&] { return stateCalls().contains("Read:m1"); })) << stateCalls().join(" ").toStdString();

  // Without the chat store the action goes straight to the service.
  rootBuilt = false;
  api.SetChatMessagesState.calls.clear();
  // c2 is not among the loaded chats, which the direct path does not need. Delivered goes out
  // before Read, and both are done when the task ends, without a settle().
  runTask(chain->handleNotificationActionInMain(NotificationAction{"mark_read", "c2", "m9", std::nullopt}.toMap()));
  EXPECT_EQ(stateCalls(), (QStringList{"Delivered:m9", "Read:m9"}));

  // The failed reply's banner: its own id, the product's title, no buttons.
  runTask(chain->notifyReplyFailed("c1", "m1"));
  // The suffixed id keeps this banner from replacing the one of message m1 itself. SetUp gives no
  // replyFailedText, so the body expected here is the built-in text.
  ASSERT_EQ(notifications.shown.size(), 1u);
  EXPECT_EQ(notifications.shown[0].id, MessageBanners::messageBannerId("m1-reply-failed"));
  EXPECT_EQ(notifications.shown[0].title, "Pelorin");
  EXPECT_EQ(notifications.shown[0].body, "Reply was not sent. Open the chat and try again.");
  EXPECT_TRUE(notifications.shown[0].actions.isEmpty());
}

TEST_F(MessagePushTest, TheBannerThatLaunchedTheProgramOpensItsChat) {
  notifications.launch = LocalNotificationPayload{"pel-message", "g1", QStringLiteral("m1"), std::nullopt}.toJson();
  chain->consumePendingLaunch();
  settle();
  EXPECT_EQ(opened, QStringList{"g1"});
  // The launch payload is still set in the recorder, so it is the chain or the layer below it that
  // must remember having used it.
  chain->consumePendingLaunch();
  settle();
  EXPECT_EQ(opened, QStringList{"g1"}) << "taken once";

  // A click routes the payload; another program's text opens nothing.
  chain->onNotificationResponse("pelorin://chat/c1", "", LocalNotificationPayload{"pel-message", "c1", {}, {}}.toJson());
  chain->onNotificationResponse("", "", "not json");
  settle();
  EXPECT_EQ(opened, (QStringList{"g1", "c1"}));
}

}  // namespace
}  // namespace app::test
