// The realtime intake over the controller of the chat store tests: socket
// payloads as the devserver sends them, applied to the state.
#include <gtest/gtest.h>

#include "app_controller_fixture.h"
#include "state/realtime/last_activity.h"
#include "state/realtime/realtime_chat_handlers.h"

namespace app::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

class RealtimeHandlersTest : public AppControllerTest {
 protected:
  void SetUp() override {
    AppData d = signedIn();
    d.accountInternalId = 1001;
    d.signalRUrl = QStringLiteral("https://hub.test/push");
    start(d);
    wireHandlers();
    api.GetChatItem.answer = [](const QString& id) {
      return vcapp::GetChatItemResponse{.info = chatInfo(id, ChatType::p2P, {"me", "u1"}, 0)};
    };
    loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"}), chatInfo("g1", ChatType::privateGroup, {"me", "u1", "u2"})});
  }
  // The socket and the handlers over the current controller.
  void wireHandlers() {
    handlers.reset();
    socket.reset();
    SocketIoService::Deps sd;
    sd.clock = clock.get();
    socket = std::make_unique<SocketIoService>(sd);
    RealtimeChatHandlers::Deps hd;
    hd.controller = controller.get();
    hd.socket = socket.get();
    hd.clock = clock.get();
    hd.callInProgress = [this] { return inCall; };
    hd.resolvePublicId = [this](qint64 id) { return resolve(id); };
    hd.deltaSyncEnabled = [this] { return deltaSync; };
    hd.signalREnabled = [this] { return signalR; };
    hd.connectSignalRHub = [this](const QString& url) { hubConnects << url; };
    handlers = std::make_unique<RealtimeChatHandlers>(hd);
    handlers->wire();
  }
  void TearDown() override {
    handlers.reset();
    socket.reset();
  }
  static json created(const QString& id, const QString& user, const QString& text, qint64 micros, const QString& uid = {}) {
    json p{{"action", "created"},
           {"chat_id", "c1"},
           {"_id", id.toStdString()},
           {"user_id", user.toStdString()},
           {"text", text.toStdString()},
           {"sent_at", DateTime::utc(micros).toIso8601().toStdString()}};
    if (!uid.isEmpty()) p["uid"] = uid.toStdString();
    return p;
  }
  void put(const QString& chatId, const QList<vcapp::ChatMessage>& messages) {
    QList<ChatMessage> mapped;
    for (const auto& m : messages) mapped.append(controller->messageFromApi(m, chatId));
    runTask(controller->mergeChatMessages(chatId, mapped));
  }
  // The user id resolver: internal 42 is u1, nothing else is known.
  QCoro::Task<std::optional<QString>> resolve(qint64 id) {
    resolved << id;
    co_return id == 42 ? std::optional<QString>(QStringLiteral("u1")) : std::nullopt;
  }
  bool onlineIn(const QString& chatId, const QString& userId) const {
    const auto chat = controller->findChatByIdLocal(chatId);
    return chat && (*chat)->onlineParticipantIds.contains(userId);
  }
  std::unique_ptr<SocketIoService> socket;
  std::unique_ptr<RealtimeChatHandlers> handlers;
  bool inCall = false;
  bool deltaSync = true;
  bool signalR = true;
  QStringList hubConnects;
  QList<qint64> resolved;
};

TEST_F(RealtimeHandlersTest, IncomingMessageIsStoredAtOnceAndMarkedDelivered) {
  handlers->onChatMessageAction(created("m1", "u1", "hello", kT0));
  ASSERT_TRUE(settleUntil([&] { return cached("c1", "m1").has_value(); }));
  EXPECT_EQ((*cached("c1", "m1"))->text, "hello");
  EXPECT_FALSE((*cached("c1", "m1"))->isMe);
  EXPECT_TRUE(settleUntil([&] { return stateCalls().contains("Delivered:m1"); })) << stateCalls().join(" ").toStdString();
}

TEST_F(RealtimeHandlersTest, AStoredIncomingMessageIsOfferedForASocketBanner) {
  QStringList offered;
  handlers->setSocketBanner([&offered](const QString& chatId, const ChatMessage& m) { offered << chatId + "/" + m->id; });
  handlers->onChatMessageAction(created("m1", "u1", "hello", kT0));
  ASSERT_TRUE(settleUntil([&] { return !offered.isEmpty(); }));
  EXPECT_EQ(offered, QStringList{"c1/m1"});
  // The echo of an own message that is still sending is not stored again, so not offered.
  api.SendChatMessage.hold();
  runTask(controller->sendMessage("c1", "mine"));
  const ChatMessage local = data().messages.chat("c1").last();
  handlers->onChatMessageAction(created("s9", "me", "mine", local->sentAt.microsecondsSinceEpoch(), local->id));
  settle();
  EXPECT_EQ(offered, QStringList{"c1/m1"});
  api.SendChatMessage.answer = [](const QString&, const QString&, const QString&) { return vcapp::SendChatMessageResponse{}; };
  api.SendChatMessage.release();
  settle();
}

// A burst of events in one turn: the state is current after each, observers
// are told once, of the newest state, when the event loop comes back.
TEST_F(RealtimeHandlersTest, ABurstInOneTurnIsPublishedOnceAsTheNewestState) {
  int published = 0;
  QList<int> listedSizes;
  QObject::connect(controller.get(), &AppController::stateChanged, [&] { ++published; });
  const int observer = controller->slices().observeChatMessages("c1", [&](const MessageList& l) { listedSizes << int(l.size()); });
  handlers->onTyping({"c1", "u1"});
  for (int i = 1; i <= 3; ++i) handlers->onChatMessageAction(created(QStringLiteral("b%1").arg(i), "u1", "x", kT0 + i));
  EXPECT_EQ(published, 0);
  EXPECT_EQ(data().messages.chat("c1").size(), 3);
  EXPECT_FALSE(controller->state().isAnyoneTypingIn("c1"));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(published, 1);
  EXPECT_EQ(listedSizes, QList<int>({3}));
  controller->slices().unobserve(observer);
  settle();
}

TEST_F(RealtimeHandlersTest, OwnEchoBeforeOrAfterTheReplyGivesOneBubble) {
  for (bool echoFirst : {true, false}) {
    api.SendChatMessage.hold();
    runTask(controller->sendMessage("c1", "hi"));
    const ChatMessage local = data().messages.chat("c1").last();
    ASSERT_TRUE(local.isLocal());
    const QString serverId = echoFirst ? "s1" : "s2";
    const qint64 sent = local->sentAt.microsecondsSinceEpoch() + 1000;
    api.SendChatMessage.answer = [serverId, sent](const QString&, const QString&, const QString&) {
      return vcapp::SendChatMessageResponse{.message = apiMessage(serverId, "hi", "me", sent)};
    };
    const json echo = created(serverId, "me", "hi", sent, local->id);
    if (echoFirst) {
      handlers->onChatMessageAction(echo);
      settle();
      api.SendChatMessage.release();
    } else {
      api.SendChatMessage.release();
      ASSERT_TRUE(settleUntil([&] { return cached("c1", serverId).has_value(); }));
      handlers->onChatMessageAction(echo);
    }
    settle();
    QStringList ids = messageIds("c1");
    EXPECT_EQ(ids.count(serverId), 1) << ids.join(",").toStdString();
    for (const QString& id : ids) EXPECT_FALSE(id.startsWith("local-")) << id.toStdString();
  }
  EXPECT_EQ(messageIds("c1"), QStringList({"s1", "s2"}));
}

TEST_F(RealtimeHandlersTest, TheEchoOfARetriedMessageReloadedAfterARestartTakesItsPlace) {
  api.SendChatMessage.answer = [](const QString&, const QString&, const QString&) {
    return vcapp::SendChatMessageResponse{.result = 1};
  };
  runTask(controller->sendMessage("c1", "hi"));
  settle();
  const ChatMessage local = data().messages.chat("c1").last();
  ASSERT_EQ(local->localSendStatus, LocalSendStatus::failed);
  handlers.reset();
  start();
  wireHandlers();
  ASSERT_FALSE(cached("c1", local->id).value()->clientToken.has_value());
  api.SendChatMessage.hold();
  QCoro::Task<bool> retry = controller->retrySendMessage("c1", local->id);
  const qint64 sent = local->sentAt.microsecondsSinceEpoch() + 1000;
  handlers->onChatMessageAction(created("s1", "me", "hi", sent, local->id));
  settle();
  EXPECT_EQ(messageIds("c1"), QStringList{"s1"});  // one row while the retry's reply is still out
  api.SendChatMessage.answer = [sent](const QString&, const QString&, const QString&) {
    return vcapp::SendChatMessageResponse{.message = apiMessage("s1", "hi", "me", sent)};
  };
  api.SendChatMessage.release();
  EXPECT_TRUE(runTask(std::move(retry)));
  settle();
  EXPECT_EQ(messageIds("c1"), QStringList{"s1"});
}

TEST_F(RealtimeHandlersTest, OwnEchoWithoutTokenWithinThirtySecondsIsSkipped) {
  api.SendChatMessage.hold();
  runTask(controller->sendMessage("c1", "same"));
  const ChatMessage local = data().messages.chat("c1").last();
  const qint64 at = local->sentAt.toUtc().microsecondsSinceEpoch();
  handlers->onChatMessageAction(created("e20", "me", "same", at + 20 * kSecond));
  handlers->onChatMessageAction(created("e40", "me", "same", at + 40 * kSecond));
  settle();
  EXPECT_FALSE(cached("c1", "e20"));
  EXPECT_TRUE(cached("c1", "e40"));
  api.SendChatMessage.answer = [](const QString&, const QString&, const QString&) { return vcapp::SendChatMessageResponse{}; };
  api.SendChatMessage.release();
  settle();
}

// A message deleted elsewhere goes as one deleted here: its text, its pin and
// the guard of its read mark go with it.
TEST_F(RealtimeHandlersTest, DeletedMessageIsSoftDeleted) {
  put("c1", {apiMessage("m1", "secret", "u1", kT0), apiMessage("m2", "kept", "u1", kT0 + kSecond)});
  api.GetPinnedChatMessages.answer = [](const QString&) {
    return vcapp::GetPinnedChatMessagesResponse{
        .list = QList<vcapp::ChatMessage>{apiMessage("m1", "secret", "u1", kT0), apiMessage("m2", "kept", "u1", kT0 + kSecond)}};
  };
  runTask(controller->loadPinnedMessages("c1"));
  runTask(controller->markMessageRead("c1", "m1"));
  const QString readGuard = QStringLiteral("c1::m1::%1").arg(kT0 / 1000);
  ASSERT_TRUE(controller->readDispatcher().hasReadGuard(readGuard));
  ASSERT_EQ(controller->findChatByIdLocal("c1").value()->pinnedMessages.size(), 2);

  handlers->onMessageDeleted(json{{"chat_id", "c1"}, {"message_id", "m1"}});
  const auto pins = [this] {
    QStringList ids;
    for (const ChatMessage& m : controller->findChatByIdLocal("c1").value()->pinnedMessages) ids << m->id;
    return ids;
  };
  EXPECT_TRUE(settleUntil([&] { return pins() == QStringList{"m2"}; })) << pins().join(",").toStdString();
  EXPECT_EQ((*cached("c1", "m1"))->status, ChatMessageStatus::deleted);
  EXPECT_EQ((*cached("c1", "m1"))->text, "");
  EXPECT_EQ((*cached("c1", "m1"))->statusCode, "Deleted");
  EXPECT_FALSE(controller->readDispatcher().hasReadGuard(readGuard));
  // A payload without the message id changes nothing.
  handlers->onMessageDeleted(json{{"chat_id", "c1"}});
  settle();
}

TEST_F(RealtimeHandlersTest, TypingTimersAndClearingByAMessage) {
  handlers->onTyping({"c1", "u1"});
  EXPECT_TRUE(controller->state().isAnyoneTypingIn("c1"));
  clock->advance(milliseconds(3000));
  handlers->onTyping({"c1", "u1"});
  clock->advance(milliseconds(4000));
  EXPECT_TRUE(controller->state().isAnyoneTypingIn("c1"));  // 5 s after the second
  clock->advance(milliseconds(1100));
  EXPECT_FALSE(controller->state().isAnyoneTypingIn("c1"));

  handlers->onTyping({"c1", "u1"});
  handlers->onLongTyping({"c1", "u1", true});
  handlers->onTyping({"c1", "u2"});
  handlers->onChatMessageAction(created("m5", "u1", "done", kT0));  // names u1: clears u1 only
  EXPECT_EQ(controller->state().typingUserIdsIn("c1"), QSet<QString>({"u2"}));
  EXPECT_TRUE(controller->state().longTypingByChat().isEmpty());
  json anonymous{{"action", "created"}, {"chat_id", "c1"}, {"_id", "m6"}, {"text", "x"}, {"sent_at", "bad"}};
  api.GetLastChatMessages.answer = [](const QString&) { return vcapp::GetLastChatMessagesResponse{}; };
  api.GetChatMessagesAfterDate.answer = [](const QString&, const ApiDateTime&) { return vcapp::GetChatMessagesAfterDateResponse{}; };
  handlers->onChatMessageAction(anonymous);  // names nobody: clears the chat
  EXPECT_FALSE(controller->state().isAnyoneTypingIn("c1"));
  settle();
  // Long typing without a stop ends after 300 s; a stop of someone who never started changes nothing.
  handlers->onLongTyping({"g1", "u2", true});
  handlers->onLongTyping({"g1", "u9", false});
  clock->advance(milliseconds(299000));
  EXPECT_TRUE(controller->state().isAnyoneTypingIn("g1"));
  clock->advance(milliseconds(2000));
  EXPECT_FALSE(controller->state().isAnyoneTypingIn("g1"));
}

// Typers may come by internal id and a message's sender by public id, or the
// other way round: the message clears its sender's typing in either kind,
// once the resolver knows the internal id (asked for when the typing starts).
TEST_F(RealtimeHandlersTest, AMessageClearsItsSendersTypingWhicheverKindOfIdTheTypingCameBy) {
  QHash<qint64, QString> known;
  QList<qint64> asked;
  RealtimeChatHandlers::Deps hd;
  hd.controller = controller.get();
  hd.socket = socket.get();
  hd.clock = clock.get();
  hd.cachedPublicId = [&known](qint64 id) -> std::optional<QString> {
    return known.contains(id) ? std::optional<QString>(known.value(id)) : std::nullopt;
  };
  hd.resolvePublicId = [&asked](qint64 id) -> QCoro::Task<std::optional<QString>> {
    asked << id;
    co_return std::nullopt;
  };
  RealtimeChatHandlers mapped(hd);

  mapped.onTyping({"g1", "42"});
  mapped.onTyping({"g1", "42"});  // still typing: not asked again
  mapped.onTyping({"g1", "u2"});  // a public id: nothing to ask
  EXPECT_EQ(asked, QList<qint64>({42}));
  mapped.clearTypingFor("g1", std::nullopt);
  mapped.onTyping({"g1", "42"});
  EXPECT_EQ(asked, QList<qint64>({42, 42}));  // typing anew while the resolver knows nothing
  mapped.clearTypingFor("g1", std::nullopt);
  known.insert(42, "u1");
  mapped.onTyping({"g1", "42"});
  EXPECT_EQ(asked.size(), 2);  // known now
  mapped.clearTypingFor("g1", std::nullopt);

  struct Case {
    QStringList typers, longTypers;
    QString sender;
    QSet<QString> left;
  };
  const QList<Case> cases{
      {{"42"}, {}, "u1", {}},                  // typing by internal id, message by public id
      {{"u1"}, {}, "42", {}},                  // the other way round
      {{"u1"}, {}, "u1", {}},                  // one kind
      {{"42", "u2"}, {"42"}, "u1", {"u2"}},    // short and long typing of the sender go, others stay
      {{"43"}, {}, "u1", {"43"}},              // an internal id the resolver does not know stays
      {{"42"}, {}, "u2", {"42"}},              // another user's message
      {{" 42 "}, {}, "u1", {}},                // blanks around the number
  };
  for (const Case& c : cases) {
    for (const QString& t : c.typers) mapped.onTyping({"g1", t});
    for (const QString& t : c.longTypers) mapped.onLongTyping({"g1", t, true});
    mapped.clearTypingFor("g1", c.sender);
    EXPECT_EQ(controller->state().typingUserIdsIn("g1"), c.left) << c.typers.join(",").toStdString() << " / " << c.sender.toStdString();
    mapped.clearTypingFor("g1", std::nullopt);
  }
  settle();
}

TEST_F(RealtimeHandlersTest, PresenceUpdatesEveryChatOfThePeerOnce) {
  runTask(handlers->updatePeerOnlineInChats("u1", true));
  for (const Chat& c : data().chats) EXPECT_TRUE(c->onlineParticipantIds.contains("u1")) << c->id.toStdString();
  EXPECT_TRUE(savedDocument().chats[0]->onlineParticipantIds.contains("u1"));
  const auto before = data().chats;
  runTask(handlers->updatePeerOnlineInChats("me", true));  // the account itself: nothing
  runTask(handlers->updatePeerOnlineInChats("u1", true));  // no change: nothing
  EXPECT_EQ(data().chats, before);
  handlers->onUserPresence({"u1", false});
  ASSERT_TRUE(settleUntil([&] { return !data().chats[0]->onlineParticipantIds.contains("u1"); }));
}

TEST_F(RealtimeHandlersTest, ResyncsWithinThreeSecondsShareOneCatchUp) {
  api.GetChatList.hold();
  const int lists = int(api.GetChatList.calls.size());
  QFuture<void> a = handlers->resyncAfterWakeOrNetwork("lifecycle-resumed");
  QFuture<void> b = handlers->resyncAfterWakeOrNetwork("home-resume");
  QFuture<void> c = handlers->resyncAfterWakeOrNetwork("connectivity-online");
  EXPECT_EQ(handlers->resyncEpoch().value(), 1);
  EXPECT_EQ(int(api.GetChatList.calls.size()), lists + 1);
  EXPECT_FALSE(b.isFinished());
  api.GetChatList.release();
  ASSERT_TRUE(settleUntil([&] { return a.isFinished() && b.isFinished() && c.isFinished(); }));
  // Paused: skipped unless the reason is the resume itself.
  clock->advance(milliseconds(4000));
  handlers->notifyAppLifecycleState(AppLifecycleState::paused, false);
  handlers->resyncAfterWakeOrNetwork("connectivity-online");
  EXPECT_EQ(handlers->resyncEpoch().value(), 1);
  handlers->notifyAppLifecycleState(AppLifecycleState::resumed, false);
  EXPECT_EQ(handlers->resyncEpoch().value(), 2);
  settle();
}

TEST_F(RealtimeHandlersTest, AResyncReconnectsTheSignalRHubUnlessItsChannelIsOff) {
  handlers->resyncAfterWakeOrNetwork("home-resume");
  EXPECT_EQ(hubConnects, QStringList{"https://hub.test/push"});
  clock->advance(milliseconds(4000));
  signalR = false;
  handlers->resyncAfterWakeOrNetwork("home-resume");
  EXPECT_EQ(handlers->resyncEpoch().value(), 2);
  EXPECT_EQ(hubConnects.size(), 1);
  settle();
}

TEST_F(RealtimeHandlersTest, SystemNotificationsAndStateChanges) {
  put("c1", {apiMessage("m1", "x", "u1", kT0), apiMessage("m2", "mine", "me", kT0 + kSecond)});
  handlers->onChatMessageAction(json{{"action", "read"}, {"chat_id", "c1"}, {"message_id", "m2"}, {"action_user_id", 5}});
  ASSERT_TRUE(settleUntil([&] { return (*cached("c1", "m2"))->state == ChatMessageState::read; }));
  // Chat deleted on the server: gone from the list.
  handlers->onSystemNotification(json{{"command", "chat-deleted"}, {"chat_id", "g1"}});
  ASSERT_TRUE(settleUntil([&] { return !chatIds().contains("g1"); }));
  // Presence commands of system notifications without an integer id are skipped.
  handlers->onSystemNotification(json{{"command", "user-went-online"}, {"user_id", "x"}});
  settle();
}

// A presence command whose internal id is not cached yet is applied once the
// resolution gives the public id; an unknown id changes nothing.
TEST_F(RealtimeHandlersTest, PresenceOfAnInternalIdIsAppliedAfterItsResolution) {
  handlers->onSystemNotification(json{{"command", "user-went-online"}, {"user_id", " 42 "}});
  ASSERT_TRUE(settleUntil([&] { return onlineIn("c1", "u1") && onlineIn("g1", "u1"); }));
  handlers->onSystemNotification(json{{"command", "userwentoffline"}, {"userid", 43}});
  settle();
  EXPECT_EQ(resolved, QList<qint64>({42, 43}));
  EXPECT_TRUE(onlineIn("c1", "u1"));
}

// A peer's message in a one-to-one chat moves the peer's last-seen time
// forward, never back; a group message leaves it alone.
TEST_F(RealtimeHandlersTest, AnIncomingMessageBumpsThePeersLastActivity) {
  lastActivityCache().clear();
  handlers->onChatMessageAction(created("m1", "u1", "a", kT0));
  ASSERT_TRUE(settleUntil([&] { return lastActivityCache().contains("u1"); }));
  EXPECT_EQ(lastActivityCache().value("u1")->microsecondsSinceEpoch(), kT0);
  handlers->onChatMessageAction(created("m0", "u1", "older", kT0 - 10 * kSecond));
  json group = created("g-m1", "u2", "hi all", kT0 + kSecond);
  group["chat_id"] = "g1";
  handlers->onChatMessageAction(group);
  ASSERT_TRUE(settleUntil([&] { return cached("c1", "m0") && cached("g1", "g-m1"); }));
  EXPECT_EQ(lastActivityCache().value("u1")->microsecondsSinceEpoch(), kT0);
  EXPECT_FALSE(lastActivityCache().contains("u2"));
}

// Presence from the server's last activity: the peer of a one-to-one chat,
// every member of a group but the account, nothing for a group asked as a peer.
TEST_F(RealtimeHandlersTest, PresenceRefreshesAskTheServerForThePeers) {
  api.GetLastActivityDate.answer = [](const QString& id) {
    return vcapp::GetLastActivityDateResponse{.date = ApiDateTime::utc(kT0), .isOnline = id == "u2"};
  };
  runTask(handlers->refreshGroupMembersPresence("c1"));
  EXPECT_TRUE(api.GetLastActivityDate.calls.empty());
  runTask(handlers->refreshGroupMembersPresence("g1"));
  ASSERT_EQ(api.GetLastActivityDate.calls.size(), 2u);
  EXPECT_TRUE(onlineIn("g1", "u2"));
  EXPECT_FALSE(onlineIn("g1", "u1"));
  EXPECT_EQ(lastActivityCache().value("u2")->microsecondsSinceEpoch(), kT0);
  runTask(handlers->refreshPeerPresenceFor("c1"));
  ASSERT_EQ(api.GetLastActivityDate.calls.size(), 3u);
  EXPECT_EQ(std::get<0>(api.GetLastActivityDate.calls.back()), "u1");
  runTask(handlers->refreshPeerPresenceFor("g1"));
  EXPECT_EQ(api.GetLastActivityDate.calls.size(), 3u);
}

// The catch-up of a resync: the change feed when delta sync is on and a
// cursor is stored; the full chat list when the switch is off.
TEST_F(RealtimeHandlersTest, TheResyncCatchUpUsesTheChangeFeedUnlessSwitchedOff) {
  runTask(prefs->setValue(QStringLiteral("chat_updates_since_v1"), AppController::formatChatUpdatesCursor(clock->nowMicros() - kSecond)));
  api.GetChatUpdatesAfterDate.answer = [this](const ApiDateTime&) {
    return vcapp::GetChatUpdatesAfterDateResponse{
        .response = vcapp::UpdatedChats{.limit = 100, .since = ApiDateTime::utc(clock->nowMicros()), .chats = {}, .hasMore = false}};
  };
  const size_t lists = api.GetChatList.calls.size();
  QFuture<void> first = handlers->resyncAfterWakeOrNetwork("lifecycle-resumed");
  ASSERT_TRUE(settleUntil([&] { return first.isFinished(); }));
  EXPECT_EQ(api.GetChatUpdatesAfterDate.calls.size(), 1u);
  EXPECT_EQ(api.GetChatList.calls.size(), lists);

  deltaSync = false;
  clock->advance(milliseconds(3100));
  QFuture<void> second = handlers->resyncAfterWakeOrNetwork("lifecycle-resumed");
  ASSERT_TRUE(settleUntil([&] { return second.isFinished(); }));
  EXPECT_EQ(api.GetChatUpdatesAfterDate.calls.size(), 1u);
  EXPECT_EQ(api.GetChatList.calls.size(), lists + 1);
}

// Pins changed loads the pinned messages; an edit refreshes that message's info.
TEST_F(RealtimeHandlersTest, PinAndEditEventsUseTheirOwnRefreshes) {
  put("c1", {apiMessage("m1", "before", "u1", kT0)});
  api.GetPinnedChatMessages.answer = [](const QString&) { return vcapp::GetPinnedChatMessagesResponse{}; };
  runTask(handlers->applyServerEvent(ChatPinsChanged{"c1"}));
  EXPECT_EQ(api.GetPinnedChatMessages.calls.size(), 1u);
  const size_t infos = api.GetChatMessagesInfo.calls.size();
  runTask(handlers->applyServerEvent(MessageEdited{"c1", "m1"}));
  ASSERT_EQ(api.GetChatMessagesInfo.calls.size(), infos + 1);
  EXPECT_EQ(std::get<1>(api.GetChatMessagesInfo.calls.back()), QStringList{"m1"});
}

}  // namespace
}  // namespace app::test
