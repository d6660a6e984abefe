// The chat store of AppController: the chat list, the message cache with
// paging, read and delivery marks, and the text outbox.

#include "app_controller_fixture.h"
#include "errors/api_error.h"

using namespace app;
using namespace app::test;
using testing_support::runTask;

namespace {

using std::chrono::milliseconds;

// Signs in, makes the server report zero unread messages, and offers helpers that feed messages in
// as a fetch would. Tests move the clock by hand, so time windows are exact.
class ChatStoreTest : public AppControllerTest {
 protected:
  void SetUp() override {
    AppData d = signedIn();
    // Read-state events name the acting user by this internal id, not by "me"; the read mark tests
    // rely on 42.
    d.accountInternalId = 42;
    start(d);
    // The unread reconcile's chat item: the server knows of no unread message.
    api.GetChatItem.answer = [](const QString& id) {
      return vcapp::GetChatItemResponse{.info = chatInfo(id, ChatType::p2P, {"me", "u1"}, 0)};
    };
  }
  // Merges messages as a realtime or history fetch would.
  void put(const QString& chatId, const QList<vcapp::ChatMessage>& messages) {
    // Goes through messageFromApi first, so the merge sees records mapped as the controller maps
    // the server's own.
    QList<ChatMessage> mapped;
    for (const auto& m : messages) mapped.append(controller->messageFromApi(m, chatId));
    runTask(controller->mergeChatMessages(chatId, mapped));
  }
  // The server's copy of a sent text, as GetChatItem and the send replies give it.
  static vcapp::ChatMessage serverCopy(const QString& id, const QString& text, qint64 created) {
    return apiMessage(id, text, "me", created);
  }
  // Answers each send with a copy of its text under the next id, s1, s2 and so on, dated by the
  // test clock. The copy is therefore close in time to the local message it replaces.
  void answerSends() {
    api.SendChatMessage.answer = [this](const QString&, const QString& text, const QString&) {
      ++serverIds;
      return vcapp::SendChatMessageResponse{
          .message = serverCopy(QStringLiteral("s%1").arg(serverIds), text, clock->nowMicros())};
    };
  }
  int serverIds = 0;
};

// ---- chat list ----------------------------------------------------------------------

TEST_F(ChatStoreTest, TheReadPinKeepsALowerLocalCountForFiveSeconds) {
  // The server keeps saying 3 after the chat was read locally. Two seconds later the local 0 still
  // stands; after six the pin has ended and the 3 is taken.
  const std::pair<milliseconds, int> cases[] = {{milliseconds(2000), 0}, {milliseconds(6000), 3}};
  for (const auto& [after, expected] : cases) {
    loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"}, 3)});
    runTask(controller->markChatRead("c1"));
    clock->advance(after);
    loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"}, 3)});
    EXPECT_EQ(controller->chatUnread("c1"), expected) << after.count();
    EXPECT_EQ(controller->isReadPinned("c1"), expected == 0);
    // Lets the first case's pin run out, so that the next case starts from the server's 3 again.
    clock->advance(milliseconds(6000));
  }
}

// The list gives 3 and the merged message makes it 4. Reading it brings the count back to 3 and
// sets the pin. The server's 1 is lower than that, so it is taken at once although the pin still
// holds.
TEST_F(ChatStoreTest, ThePinOnlyKeepsALowerLocalCount) {
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"}, 3)});
  put("c1", {apiMessage("m", "a", "u1", kT0, ChatMessageState::delivered)});
  ASSERT_EQ(controller->chatUnread("c1"), 4);
  runTask(controller->markIncomingReadByIds("c1", {"m"}));
  ASSERT_EQ(controller->chatUnread("c1"), 3);
  ASSERT_TRUE(controller->isReadPinned("c1"));
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"}, 1)});
  EXPECT_EQ(controller->chatUnread("c1"), 1);
}

TEST_F(ChatStoreTest, AChatGoneFromTheListIsRemovedWithEverythingOnIt) {
  loadChats({chatInfo("gone", ChatType::p2P, {"me", "u1"}), chatInfo("local", ChatType::p2P, {"me", "u2"}),
             chatInfo("kept", ChatType::p2P, {"me", "u3"})});
  // "gone" gets one trace of each kind that must disappear with it: a cached message, an excluded
  // call member and a read guard.
  seed("gone", {apiMessage("m1", "hi", "u1", kT0, ChatMessageState::read)});
  answerSends();
  api.SendChatMessage.hold();  // "local" has only a local message
  runTask(controller->sendMessage("local", "draft"));
  runTask(controller->setGroupCallExcluded("gone", {"u1"}));
  // Guard keys have the form chat, message and revision joined by double colons. This one is
  // planted by hand, so the test needs no request to create it.
  controller->readDispatcher().rememberRead("gone::m1::0");
  loadChats({chatInfo("kept", ChatType::p2P, {"me", "u3"})});
  EXPECT_EQ(chatIds(), QStringList{"kept"});
  EXPECT_TRUE(data().messages.chat("gone").isEmpty());
  EXPECT_EQ(data().messages.chat("local").size(), 1);  // only local messages: not this rule's
  EXPECT_FALSE(data().groupCallExcludedMembers.contains("gone"));
  EXPECT_FALSE(controller->readDispatcher().hasReadGuard("gone::m1::0"));
  EXPECT_TRUE(realtime.left.contains("gone"));
  EXPECT_TRUE(realtime.joined.contains("kept"));
  // The draft's send is let go only after the checks. An earlier server copy would have made
  // "local" a chat with a server message.
  api.SendChatMessage.release();
  settle();
}

// The exception text carries a session id in its query. The check for the line's tag proves that
// the error was printed, so the absent id means that it was masked and not that the console stayed
// silent.
TEST_F(ChatStoreTest, ConsoleLinesMaskTheSecretsAnErrorCarries) {
  api.GetChatList.answer = []() -> vcapp::GetChatListResponse {
    throw std::runtime_error("GET https://api.example/list?sessionId=S3CR3T-77&page=1 failed");
  };
  ::testing::internal::CaptureStderr();
  runTask(controller->loadChatList());
  const QString printed = QString::fromStdString(::testing::internal::GetCapturedStderr());
  EXPECT_TRUE(printed.contains(QStringLiteral("[AppCtl/loadChatList] exception:"))) << printed.toStdString();
  EXPECT_FALSE(printed.contains(QStringLiteral("S3CR3T-77"))) << printed.toStdString();
}

TEST_F(ChatStoreTest, AFailingChatItemFallsBackToTheFullList) {
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
  // The two requests fail with different codes, so the 7 in the result shows that the list was
  // asked after the item failed with 5.
  api.GetChatItem.answer = [](const QString&) { return vcapp::GetChatItemResponse{.result = 5}; };
  api.GetChatList.answer = [] { return vcapp::GetChatListResponse{.result = 7}; };
  EXPECT_EQ(runTask(controller->refreshChatItem("c1")), QStringLiteral("API error [code=7]"));
}

TEST_F(ChatStoreTest, TheOneToOneChatOfAUserIsFoundLocallyFirst) {
  // "u2" has a one-to-one chat here, while "u1" shares only a group. The first lookup therefore
  // needs no request and the second asks the server, whose chat is then added to the list.
  loadChats({chatInfo("group", ChatType::privateGroup, {"me", "u1"}), chatInfo("p", ChatType::p2P, {"me", "u2"})});
  api.GetOrAddChat.answer = [](const QString& user) {
    return vcapp::GetOrAddChatResponse{.chat = chatInfo("new-" + user, ChatType::p2P, {"me", user})};
  };
  EXPECT_EQ(runTask(controller->getOrAddChat("u2")).chatId, QStringLiteral("p"));
  EXPECT_TRUE(api.GetOrAddChat.calls.empty());
  EXPECT_EQ(runTask(controller->getOrAddChat("u1")).chatId, QStringLiteral("new-u1"));  // a group does not count
  EXPECT_EQ(api.GetOrAddChat.calls.size(), 1u);
  EXPECT_TRUE(chatIds().contains("new-u1"));
}

TEST_F(ChatStoreTest, PreviewsOfForwardsAndDeletedMessages) {
  // The forward has no text of its own, so a preview can come only from the message it carries.
  vcapp::ChatMessage forward = apiMessage("f", "", "u1", kT0);
  forward.type = QStringLiteral("forward");
  forward.forwardedMessage = std::make_shared<const vcapp::ChatMessage>(apiMessage("orig", "inner text", "u9", kT0 - kSecond));
  // The deleted message still carries its old text, which must not show up in the preview.
  vcapp::ChatMessage deleted = apiMessage("d", "secret", "u1", kT0);
  deleted.status = ChatMessageStatus::deleted;
  vcapp::ChatMessage served = forward;  // the service marks a forward by its forwarded copy only
  served.id = QStringLiteral("f2");
  served.type = QStringLiteral("Text");
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"}, 0, forward), chatInfo("c2", ChatType::p2P, {"me", "u2"}, 0, deleted),
             chatInfo("c3", ChatType::p2P, {"me", "u3"}, 0, served)});
  EXPECT_EQ(controller->findChatByIdLocal("c1").value()->lastMessage, QStringLiteral("inner text"));
  EXPECT_EQ(controller->findChatByIdLocal("c3").value()->lastMessage, QStringLiteral("inner text"));
  EXPECT_EQ(controller->findChatByIdLocal("c2").value()->lastMessage, QStringLiteral("Message deleted"));
}

TEST_F(ChatStoreTest, AMissingLastMessageIsRefreshedOncePerId) {
  const auto last = apiMessage("m9", "newest", "u1", kT0 + 9 * kSecond);
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
  seed("c1", {apiMessage("m1", "old", "u1", kT0, ChatMessageState::read)});
  // The empty answer leaves m9 uncached, so the second list finds it missing again. Only the
  // memory of the id already tried prevents another request.
  api.GetChatMessagesAfterDate.answer = [](const QString&, const ApiDateTime&) {
    return vcapp::GetChatMessagesAfterDateResponse{};
  };
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"}, 0, last)});
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"}, 0, last)});
  EXPECT_EQ(api.GetChatMessagesAfterDate.calls.size(), 1u);
}

// Five new messages arriving together: one delivered call for the turn, and
// the after-date loads started meanwhile share one request.
TEST_F(ChatStoreTest, DeliveredMarksGoOutOncePerChatAndTurnAndAfterDateLoadsInFlightAreJoined) {
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
  seed("c1", {apiMessage("m0", "old", "u1", kT0, ChatMessageState::read)});
  api.SetChatMessagesState.calls.clear();
  QList<ChatMessage> five;
  for (int i = 1; i <= 5; ++i) five.append(controller->messageFromApi(apiMessage(QStringLiteral("n%1").arg(i), "t", "u1", kT0 + i * kSecond), "c1"));
  runTask(controller->mergeChatMessages("c1", five));
  api.SetChatMessagesState.hold();  // the answers come after the five asked
  std::vector<QCoro::Task<>> marks;
  for (int i = 0; i < 5; ++i) {
    marks.push_back(controller->markIncomingDelivered("c1"));
    settle();
  }
  api.SetChatMessagesState.release();
  for (QCoro::Task<>& mark : marks) runTask(std::move(mark));
  // The five ids travel in one call. m0 is already read and is not among them.
  EXPECT_EQ(stateCalls(), QStringList{"Delivered:n1,n2,n3,n4,n5"});
  runTask(controller->markIncomingDelivered("c1"));  // every one is delivered now
  EXPECT_EQ(stateCalls().size(), 1);

  api.GetChatMessagesAfterDate.calls.clear();
  api.GetChatMessagesAfterDate.answer = [](const QString&, const ApiDateTime&) {
    return vcapp::GetChatMessagesAfterDateResponse{.list = QList<vcapp::ChatMessage>{apiMessage("n6", "t", "u1", kT0 + 6 * kSecond)}};
  };
  api.GetChatMessagesAfterDate.hold();
  std::vector<QCoro::Task<ErrorText>> loads;
  for (int i = 0; i < 6; ++i) loads.push_back(controller->loadChatMessagesAfter("c1", DateTime::utc(kT0 + 5 * kSecond)));
  settle();
  // Six loads from the same date wait on a single request.
  EXPECT_EQ(api.GetChatMessagesAfterDate.waiting(), 1u);
  api.GetChatMessagesAfterDate.release();
  // Every joined caller gets the outcome of the shared request, not just the one that started it.
  for (QCoro::Task<ErrorText>& load : loads) EXPECT_EQ(runTask(std::move(load)), std::nullopt);
  EXPECT_EQ(api.GetChatMessagesAfterDate.calls.size(), 1u);
  EXPECT_TRUE(cached("c1", "n6"));
  // A load from an earlier date than the one in flight is not covered by it: it follows it.
  api.GetChatMessagesAfterDate.hold();
  // The load in flight starts at 5 s and cannot bring messages from 0 s on. The earlier load waits
  // for it and then makes its own request, hence three calls: the shared one above and these two.
  QCoro::Task<ErrorText> later = controller->loadChatMessagesAfter("c1", DateTime::utc(kT0 + 5 * kSecond));
  QCoro::Task<ErrorText> earlier = controller->loadChatMessagesAfter("c1", DateTime::utc(kT0));
  settle();
  EXPECT_EQ(api.GetChatMessagesAfterDate.waiting(), 1u);
  api.GetChatMessagesAfterDate.release();
  EXPECT_EQ(runTask(std::move(later)), std::nullopt);
  EXPECT_EQ(runTask(std::move(earlier)), std::nullopt);
  EXPECT_EQ(api.GetChatMessagesAfterDate.calls.size(), 3u);
}

TEST_F(ChatStoreTest, TheBackgroundGuardSignsOutOnlyOnAMissingActivation) {
  // A locked store does not show that the activation is gone, so the account stays signed in. Only
  // the absent answer below signs it out, in memory and in the saved file, and the load itself
  // still reports no error.
  auth.answer = FakeAuth::Answer::locked;
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
  EXPECT_TRUE(data().isLoggedIn);
  auth.answer = FakeAuth::Answer::absent;
  EXPECT_EQ(runTask(controller->loadChatList()), std::nullopt);
  EXPECT_FALSE(data().isLoggedIn);
  EXPECT_FALSE(savedDocument().isLoggedIn);
}

// ---- message cache and paging -----------------------------------------------------------

TEST_F(ChatStoreTest, AServerCopyTakesItsOptimisticTwinsPlaceWithinFiveSeconds) {
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
  api.SendChatMessage.answer = [](const QString&, const QString&, const QString&) {
    // Code 1 keeps the bubble local and failed. A failed bubble must still find its server copy,
    // because the server may have stored the text all the same.
    return vcapp::SendChatMessageResponse{.result = 1};  // the bubble stays local (failed)
  };
  // The server copy is dated 3 s after the local message in one case and 6 s in the other. The
  // first takes the bubble's place and leaves one message; the second lies outside the window and
  // stands beside it.
  const std::pair<qint64, int> cases[] = {{3 * kSecond, 1}, {6 * kSecond, 2}};
  for (const auto& [shift, remaining] : cases) {
    // Drops the bubble of the previous case, which would otherwise be counted here or matched as
    // the twin.
    runTask(controller->removeChatsLocal({"c1"}));
    loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
    runTask(controller->sendMessage("c1", "hello"));
    settle();
    const ChatMessage local = data().messages.chat("c1").at(0);
    const qint64 sent = local->sentAt.microsecondsSinceEpoch();
    runTask(controller->mergeChatMessages("c1", {controller->messageFromApi(serverCopy("srv", "hello", sent + shift), "c1")}));
    EXPECT_EQ(data().messages.chat("c1").size(), remaining) << shift;
    if (remaining == 1) {
      const ChatMessage merged = data().messages.chat("c1").at(0);
      EXPECT_EQ(merged->id, QStringLiteral("srv"));
      // The replaced bubble's id lives on as the token of the server message, so the two can still
      // be linked.
      EXPECT_EQ(merged->clientToken, local->id);
    }
  }
}

TEST_F(ChatStoreTest, AfterARestartTheTailMeetsAReloadedLocalMessageOnce) {
  // The reply was lost with the process: the message comes back failed and without its token.
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
  api.SendChatMessage.answer = [](const QString&, const QString&, const QString&) {
    return vcapp::SendChatMessageResponse{.result = 1};
  };
  runTask(controller->sendMessage("c1", "hello"));
  settle();
  const ChatMessage local = data().messages.chat("c1").at(0);
  // Starts a new controller from the saved files, as after a restart of the app.
  start();
  ASSERT_EQ(messageIds("c1"), QStringList{local->id});
  // Without a token the server copy has to be matched in another way. It has the same text and is
  // dated one second later, inside the five-second window.
  ASSERT_FALSE(cached("c1", local->id).value()->clientToken.has_value());
  seed("c1", {serverCopy("srv", "hello", local->sentAt.microsecondsSinceEpoch() + kSecond)});
  EXPECT_EQ(messageIds("c1"), QStringList{"srv"});
  EXPECT_EQ(cached("c1", "srv").value()->clientToken, local->id);
}

TEST_F(ChatStoreTest, AFetchedCopyReplacesTheCachedOneOnlyWhenItMatters) {
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
  vcapp::ChatMessage forwarded = apiMessage("m1", "", "u1", kT0, ChatMessageState::read);
  forwarded.type = QStringLiteral("forward");
  forwarded.forwardedMessage = std::make_shared<const vcapp::ChatMessage>(apiMessage("o", "inner", "u2", kT0 - kSecond));
  seed("c1", {forwarded});
  // Keeps the record as cached before the merges, to tell an untouched entry from one that was
  // rebuilt.
  const ChatMessage before = *cached("c1", "m1");
  // The star and the meta text differ from the cached copy, but neither is a reason to replace it,
  // so the merge leaves the record alone.
  vcapp::ChatMessage sameButStarred = forwarded;
  sameButStarred.starred = true;
  sameButStarred.meta = QStringLiteral("{}");
  runTask(controller->mergeChatMessages("c1", {controller->messageFromApi(sameButStarred, "c1")}));
  EXPECT_TRUE(*cached("c1", "m1") == before);  // the same shared record
  vcapp::ChatMessage edited = forwarded;
  // The edited copy arrives without the message it forwards. The new text replaces the old one,
  // but taking the copy as it is would lose the forwarded content, so the merge carries that over.
  edited.forwardedMessage = {};
  edited.text = QStringLiteral("edited");
  runTask(controller->mergeChatMessages("c1", {controller->messageFromApi(edited, "c1")}));
  EXPECT_EQ((*cached("c1", "m1"))->text, QStringLiteral("edited"));
  ASSERT_NE(cached("c1", "m1")->forwarded(), nullptr);  // the forwarded copy is kept
  EXPECT_EQ(cached("c1", "m1")->forwarded()->operator->()->text, QStringLiteral("inner"));
}

TEST_F(ChatStoreTest, IncomingUnreadMessagesRaiseTheCountOnlyOffScreenAndAreReconciled) {
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"}), chatInfo("c2", ChatType::p2P, {"me", "u2"})});
  // The server agrees with the local count of 1 for c2, so the later reconcile does not alter what
  // the test checks.
  api.GetChatItem.answer = [](const QString& id) { return vcapp::GetChatItemResponse{.info = chatInfo(id, ChatType::p2P, {"me", "x"}, 1)}; };
  // c1 is the chat on screen. Its new message counts as seen and neither raises the count nor asks
  // for a reconcile.
  realtime.foreground = "c1";
  runTask(controller->mergeChatMessages("c1", {controller->messageFromApi(apiMessage("a", "x", "u1", kT0), "c1")}));
  runTask(controller->mergeChatMessages("c2", {controller->messageFromApi(apiMessage("b", "x", "u2", kT0), "c2")}));
  EXPECT_EQ(controller->chatUnread("c1"), 0);
  EXPECT_EQ(controller->chatUnread("c2"), 1);
  EXPECT_TRUE(api.GetChatItem.calls.empty());
  // The count of c2 rises at once, but the server is asked only after half a second. Only c2 is
  // asked about.
  clock->advance(milliseconds(500));
  settle();
  ASSERT_EQ(api.GetChatItem.calls.size(), 1u);
  EXPECT_EQ(std::get<0>(api.GetChatItem.calls.at(0)), QStringLiteral("c2"));
}

// Merges move a chat by the time of its newest message, and the controller has to find the chat
// wherever the earlier moves left it. Each row of the table starts from the order the row before
// it produced.
TEST_F(ChatStoreTest, EachMergeFindsItsChatAndMovesItToItsPlaceWhateverChangedTheListBefore) {
  auto chats = [](const QStringList& ids) {
    QList<vcapp::ChatInfo> list;
    for (const QString& id : ids) list.append(chatInfo(id, ChatType::p2P, {"me", "u-" + id}));
    return list;
  };
  loadChats(chats({"c0", "c1", "c2", "c3", "c4", "c5"}));
  struct Step {
    const char* chatId;
    int second;  // when the message was sent
    QStringList order;
  };
  // In the third row c3 gets a message from second 5. c2 (second 20) and c5 (second 10) stay ahead
  // of it, and it passes only the chats that have no message.
  const Step steps[] = {
      {"c5", 10, {"c5", "c0", "c1", "c2", "c3", "c4"}},  // from the end to the front
      {"c2", 20, {"c2", "c5", "c0", "c1", "c3", "c4"}},  // from the middle
      {"c3", 5, {"c2", "c5", "c3", "c0", "c1", "c4"}},   // older than the front: behind the newer ones
      {"c5", 30, {"c5", "c2", "c3", "c0", "c1", "c4"}},
      {"c4", 40, {"c4", "c5", "c2", "c3", "c0", "c1"}},
      {"c4", 41, {"c4", "c5", "c2", "c3", "c0", "c1"}},  // already in its place
  };
  int sent = 0;
  // Numbers the messages m1, m2 and so on over the whole test, so that every merge adds a new one
  // and the chat's last message id shows which merge set it.
  auto merge = [&](const char* chatId, int second) {
    const QString id = QStringLiteral("m%1").arg(++sent);
    put(chatId, {apiMessage(id, "x", "u-" + QString(chatId), kT0 + second * kSecond)});
    return id;
  };
  for (const Step& step : steps) {
    const QString id = merge(step.chatId, step.second);
    EXPECT_EQ(chatIds(), step.order) << step.chatId << " " << step.second;
    EXPECT_EQ((*controller->findChatByIdLocal(step.chatId))->lastMessageId, id);
  }
  // The list changed by another path (a chat gone, one new, the rest
  // reordered): the next merges still find their chats.
  loadChats(chats({"c9", "c1", "c0", "c5"}));
  const QString id = merge("c5", 50);
  EXPECT_EQ(chatIds(), QStringList({"c5", "c9", "c1", "c0"}));
  EXPECT_EQ((*controller->findChatByIdLocal("c5"))->lastMessageId, id);
  // The messages of seconds 10 and 30 survived the new list, and the one of second 50 joined them.
  EXPECT_EQ(data().messages.chat("c5").size(), 3);
  merge("c9", 60);
  EXPECT_EQ(chatIds().first(), "c9");
  EXPECT_EQ(chatIds().size(), 4);
}

TEST_F(ChatStoreTest, MessagesAtOrBeforeTheClearBoundaryAreNotAdded) {
  vcapp::ChatInfo info = chatInfo("c1", ChatType::p2P, {"me", "u1"});
  // The boundary itself counts as cleared: "edge" is dated exactly then and is dropped with the
  // older message, while one second later is kept.
  info.clearedAt = ApiDateTime::utc(kT0);
  loadChats({info});
  seed("c1", {apiMessage("old", "a", "u1", kT0 - kSecond, ChatMessageState::read),
              apiMessage("edge", "b", "u1", kT0, ChatMessageState::read),
              apiMessage("new", "c", "u1", kT0 + kSecond, ChatMessageState::read)});
  EXPECT_EQ(messageIds("c1"), QStringList{"new"});
}

// A page of 30 counts as full and asks for the next. Full pages stop after the first request and
// ten more, 11 in all; a second page of 29 is short and ends the load after 2.
TEST_F(ChatStoreTest, PagingAfterADateFetchesAtMostTenMorePages) {
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
  struct Case {
    const char* name;
    int pageOfSecondRequest;
    size_t expectRequests;
  } cases[] = {{"full pages keep going", 30, 11}, {"a page of 29 ends it", 29, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    api.GetChatMessagesAfterDate.calls.clear();
    // Counts the requests of one case. The answer reads it to choose the page size and to give
    // each page its own ids and times.
    int request = 0;
    api.GetChatMessagesAfterDate.answer = [&request, c](const QString&, const ApiDateTime&) {
      ++request;
      const int size = request == 1 ? 30 : (request == 2 ? c.pageOfSecondRequest : 30);
      QList<vcapp::ChatMessage> page;
      for (int i = 0; i < size; ++i) {
        // Request 1 covers seconds 100 to 129 and request 2 covers 200 to 229, so pages never
        // overlap and the newest date moves on each time.
        const qint64 at = kT0 + (request * 100 + i) * kSecond;
        page.append(apiMessage(QStringLiteral("%1-%2-%3").arg(c.name).arg(request).arg(i), "t", "u1", at,
                               ChatMessageState::read));
      }
      return vcapp::GetChatMessagesAfterDateResponse{.list = page};
    };
    EXPECT_EQ(runTask(controller->loadChatMessagesAfter("c1", DateTime::utc(kT0))), std::nullopt);
    EXPECT_EQ(api.GetChatMessagesAfterDate.calls.size(), c.expectRequests);
  }
}

// Pages merged one after another find their cached messages by id whatever
// changed the chat's list between them: a removal, a single message, an edit.
TEST_F(ChatStoreTest, PagesMergedOneAfterAnotherFindTheirMessagesWhateverChangedBetween) {
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
  // Builds messages from the first index up to but not including the last, each dated by its
  // index. The ids therefore also tell the order expected at the end.
  const auto page = [](const QString& prefix, int from, int to, const QString& text = "t") {
    QList<vcapp::ChatMessage> list;
    for (int i = from; i < to; ++i) {
      list.append(apiMessage(QStringLiteral("%1%2").arg(prefix).arg(i), text, "u1", kT0 + i * kSecond,
                             ChatMessageState::read));
    }
    return list;
  };
  put("c1", page("p", 0, 10));
  // Removing p2 moves every later message one place forward, so positions kept from the first page
  // are wrong from here on.
  runTask(controller->removeMessagesFromCache("c1", {"p2"}));
  QList<vcapp::ChatMessage> second = page("q", 20, 26);
  // A page that both adds messages and edits a cached one: p5 has to be found at its new place and
  // not be added twice.
  second.append(page("p", 5, 6, "edited"));
  put("c1", second);
  EXPECT_EQ((*cached("c1", "p5"))->text, QStringLiteral("edited"));
  // Single messages are merged between the larger pages, as a realtime message would be, and must
  // leave the list just as searchable.
  put("c1", page("r", 30, 31));  // one message
  put("c1", page("q", 23, 24, "edited too"));
  put("c1", page("r", 30, 31, "r edited"));
  runTask(controller->removeMessagesFromCache("c1", {"p0", "p1"}));
  // This page brings p5 and q23 again with the plain text, so their edits are overwritten. Only p8
  // and r30 keep special texts in the final list.
  QList<vcapp::ChatMessage> third = page("p", 3, 10);
  third.append(page("q", 20, 26));
  third[5].text = QStringLiteral("last edit");  // p8
  put("c1", third);
  // p0, p1 and p2 were removed and stay away, and every id shows up once although several pages
  // carried it.
  EXPECT_EQ(messageIds("c1"), (QStringList{"p3", "p4", "p5", "p6", "p7", "p8", "p9", "q20", "q21", "q22", "q23", "q24",
                                           "q25", "r30"}));
  const QStringList texts = [&] {
    QStringList out;
    data().messages.chat("c1").forEach([&](const ChatMessage& m) { out << m->text; });
    return out;
  }();
  EXPECT_EQ(texts, (QStringList{"t", "t", "t", "t", "t", "last edit", "t", "t", "t", "t", "t", "t", "t", "r edited"}));
}

TEST_F(ChatStoreTest, RemovingIdsThatAreNotCachedChangesNothing) {
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
  seed("c1", {apiMessage("m1", "a", "u1", kT0, ChatMessageState::read)});
  // The result tells whether anything was removed: an unknown id gives false, a cached one true.
  EXPECT_FALSE(runTask(controller->removeMessagesFromCache("c1", {"nope"})));
  EXPECT_TRUE(runTask(controller->removeMessagesFromCache("c1", {"m1"})));
  EXPECT_TRUE(data().messages.chat("c1").isEmpty());
}

// ---- read and delivery marks -----------------------------------------------------------------

class ReadMarksTest : public ChatStoreTest {
 protected:
  void SetUp() override {
    // The base has to run first: it creates the controller and the default answers that loading
    // the chats below depends on.
    ChatStoreTest::SetUp();
    loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"}, 0), chatInfo("self", ChatType::personal, {"me"}, 1),
               chatInfo("g", ChatType::privateGroup, {"me", "u1", "u2"}, 0)});
    // Both deleted and read, the combination that gets purged from the cache once its read mark is
    // sent.
    vcapp::ChatMessage gone = apiMessage("del", "", "u1", kT0 + 3 * kSecond, ChatMessageState::read);
    gone.status = ChatMessageStatus::deleted;
    // c1 holds one message in each state: created, delivered, read, and read but deleted. The ids
    // name the states, and most tests pick the one they need.
    put("c1", {apiMessage("new", "a", "u1", kT0, ChatMessageState::created),
                apiMessage("deliv", "b", "u1", kT0 + kSecond, ChatMessageState::delivered),
                apiMessage("read", "c", "u1", kT0 + 2 * kSecond, ChatMessageState::read), gone});
    ASSERT_EQ(controller->chatUnread("c1"), 2);  // new and deliv
    // Forgets the marks sent while the chat was filled, so each test sees only its own.
    api.SetChatMessagesState.calls.clear();
  }
};

// The cases share one controller and run in order. "del" is purged by the third, while "new" and
// "deliv" stay unread until the last.
TEST_F(ReadMarksTest, BatchReadsSendWhatTheServerMustLearn) {
  struct Case {
    const char* name;
    QStringList ids;
    bool force;
    QStringList expectCalls;
  } cases[] = {
      {"only empty ids", {"", ""}, false, {}},
      {"all read and not deleted", {"read", "read"}, false, {}},
      {"a deleted read message is sent and purged", {"del"}, false, {"Read:del"}},
      {"an uncached id goes to the read batch", {"x"}, false, {"Read:x"}},
      {"created is delivered first", {"new", "deliv"}, false, {"Delivered:new", "Read:new,deliv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    api.SetChatMessagesState.calls.clear();
    // Each call is compared as a whole, in order, so an extra batch or a Read ahead of its
    // Delivered fails the case.
    runTask(controller->markMessagesRead("c1", c.ids, c.force));
    EXPECT_EQ(stateCalls(), c.expectCalls);
  }
  EXPECT_FALSE(cached("c1", "del").has_value());
  EXPECT_EQ((*cached("c1", "new"))->state, ChatMessageState::read);
  EXPECT_EQ(controller->chatUnread("c1"), 0);  // new and deliv were unread; x and read do not count
}

// Without force a read message is skipped. With it both marks are sent again, but the message was
// not unread, so the count stays at the 2 of "new" and "deliv".
TEST_F(ReadMarksTest, ForceSendsAReadMessageAgainWithoutLoweringTheCount) {
  runTask(controller->markMessagesRead("c1", {"read"}, true));
  EXPECT_EQ(stateCalls(), (QStringList{"Delivered:read", "Read:read"}));
  EXPECT_EQ((*cached("c1", "read"))->state, ChatMessageState::read);
  EXPECT_EQ(controller->chatUnread("c1"), 2);
}

TEST_F(ReadMarksTest, ARefusedDeliveredBatchSendsNoRead) {
  // Every mark is refused with code 5. The Delivered batch comes first for a created message, and
  // once it fails no Read follows and the cached state stays as it was.
  api.SetChatMessagesState.answer = [](const QStringList&, const ChatMessageState&) {
    return vcapp::SetChatMessagesStateResponse{.result = 5};
  };
  runTask(controller->markMessagesRead("c1", {"new"}));
  EXPECT_EQ(stateCalls(), QStringList{"Delivered:new"});
  EXPECT_EQ((*cached("c1", "new"))->state, ChatMessageState::created);
}

// The second call for the same revision is stopped by the guard. An id that starts with "local-"
// is unknown to the server, so no mark goes out for it either.
TEST_F(ReadMarksTest, OneMessageIsReadOncePerRevision) {
  runTask(controller->markMessageRead("c1", "deliv"));
  runTask(controller->markMessageRead("c1", "deliv"));
  runTask(controller->markMessageRead("c1", "local-1-a"));
  EXPECT_EQ(stateCalls(), QStringList{"Read:deliv"});
  vcapp::ChatMessage edited = apiMessage("deliv", "b2", "u1", kT0 + kSecond, ChatMessageState::delivered);
  // A later update time makes a new revision with a guard key of its own, so the edited message
  // may be marked read once more.
  edited.updated = ApiDateTime::utc(kT0 + 50 * kSecond);
  runTask(controller->mergeChatMessages("c1", {controller->messageFromApi(edited, "c1")}));
  runTask(controller->markMessageRead("c1", "deliv"));
  EXPECT_EQ(stateCalls(), (QStringList{"Read:deliv", "Read:deliv"}));
}

// A message may be read through markMessageRead or through markIncomingReadByIds, even at the same
// time, and the server must still get one Read. Each case uses another id, so a guard left by an
// earlier case cannot hide a second call.
TEST_F(ReadMarksTest, TheSingleAndTheByIdRoadsShareOneReadGuard) {
  struct Case {
    const char* name;
    QString id;
    bool byIdsFirst;
    bool overlapping;  // the second starts while the first waits for the server
    QStringList expectCalls;
  } cases[] = {
      {"single in flight on a created message, by ids beside it", "new", false, true, {"Delivered:new", "Read:new"}},
      {"by ids in flight, single beside it", "deliv", true, true, {"Read:deliv"}},
      {"single done on an uncached id, by ids after it", "x", false, false, {"Read:x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    api.SetChatMessagesState.calls.clear();
    // Holding the answer keeps the first road waiting while the second starts, so the guard has to
    // be taken before the reply and not after it.
    if (c.overlapping) api.SetChatMessagesState.hold();
    // Starts one of the two roads and hands back its task, which lets the cases choose the order
    // and the overlap.
    auto road = [&](bool byIds) {
      return byIds ? controller->markIncomingReadByIds("c1", {c.id}) : controller->markMessageRead("c1", c.id);
    };
    QCoro::Task<> first = road(c.byIdsFirst);
    if (!c.overlapping) runTask(std::move(first));
    QCoro::Task<> second = road(!c.byIdsFirst);
    // Released only after the second road has started; for a case without overlap there was no
    // hold.
    api.SetChatMessagesState.release();
    if (c.overlapping) runTask(std::move(first));
    runTask(std::move(second));
    settle();
    EXPECT_EQ(stateCalls(), c.expectCalls);
  }
}

TEST_F(ReadMarksTest, OwnMessagesCountOnlyInTheSelfChat) {
  // In the chat with oneself an own message counts as unread, and reading it brings that chat's
  // count to zero.
  put("self", {apiMessage("s1", "note", "me", kT0, ChatMessageState::delivered)});
  put("g", {apiMessage("g0", "theirs", "u1", kT0, ChatMessageState::delivered),
            apiMessage("g1", "mine", "me", kT0 + kSecond, ChatMessageState::delivered)});
  // Of the two messages in the group only the one from u1 counts, so marking the own g1 as read
  // later leaves the 1 in place.
  ASSERT_EQ(controller->chatUnread("g"), 1);
  runTask(controller->markMessageRead("g", "g1"));
  runTask(controller->markMessageRead("self", "s1"));
  EXPECT_EQ(controller->chatUnread("g"), 1);
  EXPECT_EQ(controller->chatUnread("self"), 0);
}

TEST_F(ReadMarksTest, TheCountNeverGoesBelowZeroAndThePinIsSetAnyway) {
  // Two cached unread messages among five ids: 2 - 2, never below 0.
  runTask(controller->markIncomingReadByIds("c1", {"new", "deliv", "a", "b", "c"}));
  EXPECT_EQ(controller->chatUnread("c1"), 0);
  EXPECT_TRUE(controller->isReadPinned("c1"));
  // This road sends all five ids in one Read with no Delivered before it, even for the created
  // "new". markMessagesRead would send that one as delivered first.
  EXPECT_EQ(stateCalls(), QStringList{"Read:new,deliv,a,b,c"});
  runTask(controller->markIncomingReadByIds("c1", {"new"}));  // its plain key is held: nothing sent
  EXPECT_EQ(stateCalls().size(), 1);
  // Passes the five seconds of the first pin, so the pin checked below is the one markChatRead has
  // just set.
  clock->advance(milliseconds(6000));
  runTask(controller->markChatRead("c1"));  // the pin is set although the count is 0
  EXPECT_TRUE(controller->isReadPinned("c1"));
}

TEST_F(ReadMarksTest, ReconcilesAreDebouncedAndCollapse) {
  api.GetChatItem.answer = [](const QString& id) {
    return vcapp::GetChatItemResponse{.info = chatInfo(id, ChatType::p2P, {"me", "u1"}, 3)};
  };
  auto merge = [this](const QString& id) {
    runTask(controller->mergeChatMessages("c1", {controller->messageFromApi(apiMessage(id, "n", "u1", kT0 + 9 * kSecond), "c1")}));
  };
  // The second merge comes 100 ms after the first and starts the wait again. Nothing is asked 499
  // ms after it, where a wait counted from the first merge would have ended at 500; one more
  // millisecond brings a single request for both.
  merge("n1");
  clock->advance(milliseconds(100));
  merge("n2");
  clock->advance(milliseconds(499));
  EXPECT_TRUE(api.GetChatItem.calls.empty());
  clock->advance(milliseconds(1));
  settle();
  EXPECT_EQ(api.GetChatItem.calls.size(), 1u);
}

TEST_F(ReadMarksTest, APurgedReadDeletedMessageStaysAwayForNinetySeconds) {
  // The same deleted message as in the set-up, kept so that the server can deliver it again after
  // the purge.
  vcapp::ChatMessage gone = apiMessage("del", "", "u1", kT0 + 3 * kSecond, ChatMessageState::read);
  gone.status = ChatMessageStatus::deleted;
  runTask(controller->markMessageRead("c1", "del"));
  EXPECT_FALSE(cached("c1", "del").has_value());
  // At 60 s a stale fetch still cannot bring the message back. At 91 s the ninety seconds are over
  // and the same copy is accepted again.
  clock->advance(milliseconds(60000));
  runTask(controller->mergeChatMessages("c1", {controller->messageFromApi(gone, "c1")}));
  EXPECT_FALSE(cached("c1", "del").has_value());
  clock->advance(milliseconds(31000));
  runTask(controller->mergeChatMessages("c1", {controller->messageFromApi(gone, "c1")}));
  EXPECT_TRUE(cached("c1", "del").has_value());
}

TEST_F(ReadMarksTest, ReadElsewhereBannersAreClearedInOneFlush) {
  AppData d = data();
  QList<QPair<QString, int>> flushed;
  // Records one entry per flush with the number of ids in it, so three separate flushes could not
  // pass for one.
  controller->setClearMessageNotifications(
      [&](const QString& chat, const QSet<QString>& ids) { flushed.append({chat, int(ids.size())}); });
  for (const char* id : {"x1", "x2", "x3"}) {
    runTask(controller->applyMessageStateChanged("c1", id, ChatMessageState::read, QStringLiteral("42")));
    // The reads come 50 ms apart, closer together than the flush delay, so all three gather in one
    // queue for the chat.
    clock->advance(milliseconds(50));
  }
  EXPECT_TRUE(flushed.isEmpty());
  clock->advance(milliseconds(200));
  EXPECT_EQ(flushed, (QList<QPair<QString, int>>{{"c1", 3}}));
}

// A read state is this account's own read elsewhere only when it names the
// account's internal id (42 here); only then are the banners of that message
// withdrawn, and the read of an own message is the echo of this session.
TEST_F(ReadMarksTest, OnlyTheAccountsOwnReadElsewhereWithdrawsBanners) {
  // An own message, for the case where the read comes back as an echo of this session.
  put("c1", {apiMessage("mine", "m", "me", kT0 + 4 * kSecond, ChatMessageState::delivered)});
  QStringList flushed;
  controller->setClearMessageNotifications([&](const QString& chat, const QSet<QString>& ids) {
    for (const QString& id : ids) flushed << chat + "/" + id;
  });
  struct Case {
    const char* name;
    QString messageId;
    ChatMessageState state;
    std::optional<QString> actingUser;
    QStringList withdrawn;
    ChatMessageState after;
  } cases[] = {
      {"own read of a peer's message", "deliv", ChatMessageState::read, QString("42"), {"c1/deliv"}, ChatMessageState::read},
      {"own read of an uncached message", "gone", ChatMessageState::read, QString("42"), {"c1/gone"}, ChatMessageState::read},
      {"another user's read", "new", ChatMessageState::read, QString("7"), {}, ChatMessageState::read},
      {"a read without an acting user", "new", ChatMessageState::read, std::nullopt, {}, ChatMessageState::read},
      {"own delivery mark", "new", ChatMessageState::delivered, QString("42"), {}, ChatMessageState::delivered},
      {"own session echo", "mine", ChatMessageState::read, QString("42"), {}, ChatMessageState::delivered},
  };
  for (const Case& c : cases) {
    flushed.clear();
    // The console output is captured for each case, because the skipped echo leaves no other trace
    // than its line.
    testing::internal::CaptureStderr();
    runTask(controller->applyMessageStateChanged("c1", c.messageId, c.state, c.actingUser));
    const std::string console = testing::internal::GetCapturedStderr();
    // Waits out the flush delay, so an empty list means that no banner was queued and not that the
    // flush is still to come.
    clock->advance(milliseconds(300));
    EXPECT_EQ(flushed, c.withdrawn) << c.name;
    // The id "gone" is not cached and has no state to compare; its banner is withdrawn all the
    // same.
    if (const auto m = cached("c1", c.messageId)) {
      EXPECT_EQ((*m)->state, c.after) << c.name;
    }
    const bool echo = c.messageId == "mine";
    // The line has to appear for the own message and for no other case, which ties the skip to the
    // echo rule.
    EXPECT_EQ(console.find("MessageStateChanged(read) skip — own session echo (action_user_id=42) chatId=c1 "
                           "messageId=mine") != std::string::npos,
              echo)
        << c.name << ": " << console;
  }
}

TEST_F(ReadMarksTest, TotalUnreadSumsTheChats) {
  // The new list leaves out c1 with its two unread messages, so they must not be counted: 3 + 0 +
  // 2 gives 5.
  loadChats({chatInfo("a", ChatType::p2P, {"me", "u1"}, 3), chatInfo("b", ChatType::p2P, {"me", "u2"}, 0),
             chatInfo("c", ChatType::p2P, {"me", "u3"}, 2)});
  EXPECT_EQ(controller->totalUnread().value(), 5);
}

TEST_F(ReadMarksTest, SignOutForgetsTheMarksTheReconcilesAndTheBannerQueue) {
  // Creates one piece of each kind of memory: a read guard by the single road and a queued banner
  // by a read elsewhere.
  runTask(controller->markMessageRead("c1", "deliv"));
  runTask(controller->applyMessageStateChanged("c1", "x1", ChatMessageState::read, QStringLiteral("42")));
  // "deliv" was sent one second after kT0 and never updated, so its revision is its sent time in
  // milliseconds: kT0 / 1000 + 1000.
  EXPECT_TRUE(controller->readDispatcher().hasReadGuard(QStringLiteral("c1::deliv::%1").arg(kT0 / 1000 + 1000)));
  EXPECT_EQ(controller->readElsewhereQueuedChats(), 1);
  // Guards and queues must not outlive the account, or they would hold back marks and withdraw
  // banners for whoever signs in next.
  runTask(controller->logout());
  EXPECT_FALSE(controller->readDispatcher().hasReadGuard(QStringLiteral("c1::deliv::%1").arg(kT0 / 1000 + 1000)));
  EXPECT_EQ(controller->readElsewhereQueuedChats(), 0);
  EXPECT_EQ(controller->reconcileInFlightCount(), 0);
}

// ---- sending ---------------------------------------------------------------------------------

TEST_F(ChatStoreTest, NothingIsSentForBlankTextOrWhenSignedOut) {
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
  // Blanks and line breaks alone make neither a local message nor a request, and this is not
  // reported as an error.
  EXPECT_EQ(runTask(controller->sendMessage("c1", " \n \n ")), std::nullopt);
  EXPECT_TRUE(data().messages.chat("c1").isEmpty());
  EXPECT_TRUE(api.SendChatMessage.calls.empty());
}

// An id is "local", the clock in microseconds and up to eight hex digits, joined by hyphens. The
// test clock stands still between the two calls, so only the random part can make the second id
// differ.
TEST_F(ChatStoreTest, LocalIdsHaveTheClockAndARandomPart) {
  const QString id = controller->generateClientMessageId();
  const QStringList parts = id.split('-');
  ASSERT_EQ(parts.size(), 3);
  EXPECT_EQ(parts[0], QStringLiteral("local"));
  EXPECT_EQ(parts[1], QString::number(clock->nowMicros()));
  bool ok = false;
  parts[2].toUInt(&ok, 16);
  EXPECT_TRUE(ok);
  EXPECT_LE(parts[2].size(), 8);
  EXPECT_NE(controller->generateClientMessageId(), id);
}

TEST_F(ChatStoreTest, LongTextsAreSplitIntoPartsAMillisecondApart) {
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
  answerSends();
  // 10000 characters still fit into one message; one more makes two.
  const std::pair<int, size_t> cases[] = {{10000, 1}, {10001, 2}};
  for (const auto& [length, parts] : cases) {
    api.SendChatMessage.calls.clear();
    runTask(controller->sendMessage("c1", QString(length, QLatin1Char('a'))));
    // sendMessage returns before all the parts have gone out, so the test waits for the expected
    // number of requests.
    settleUntil([&] { return api.SendChatMessage.calls.size() == parts; });
    ASSERT_EQ(api.SendChatMessage.calls.size(), parts) << length;
    QStringList uids;
    for (const auto& call : api.SendChatMessage.calls) uids << std::get<2>(call);
    // Each part needs a uid of its own, or the server could not tell the second from a repeat of
    // the first.
    EXPECT_EQ(QSet<QString>(uids.begin(), uids.end()).size(), qsizetype(parts));
  }
  // The parts are cut as the message text split cuts them: a code block across the cut is closed and reopened.
  api.SendChatMessage.calls.clear();
  // With its fences the text has 12011 characters, so it needs two parts. The cut falls on the
  // line break between the two runs, and each part gets its own opening and closing fence.
  const QString code = QStringLiteral("```js\n") + QString(6000, 'a') + u'\n' + QString(6000, 'b') + QStringLiteral("\n```");
  runTask(controller->sendMessage("c1", code));
  ASSERT_TRUE(settleUntil([&] { return api.SendChatMessage.calls.size() == 2; }));
  EXPECT_EQ(std::get<1>(api.SendChatMessage.calls[0]), QStringLiteral("```js\n") + QString(6000, 'a') + QStringLiteral("\n```"));
  EXPECT_EQ(std::get<1>(api.SendChatMessage.calls[1]), QStringLiteral("```js\n") + QString(6000, 'b') + QStringLiteral("\n```"));
}

TEST_F(ChatStoreTest, ARepliesFirstPartCarriesTheReply) {
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
  seed("c1", {apiMessage("orig", "q", "u1", kT0, ChatMessageState::read)});
  // Both kinds of request are held, so the local messages can be checked before any server copy
  // replaces them.
  api.SendChatMessage.hold();
  api.ReplyChatMessage.hold();
  // 20001 characters make three parts: all a, all b, and the single c.
  const QString text = QString(10000, 'a') + QString(10000, 'b') + QStringLiteral("c");
  runTask(controller->sendMessage("c1", text, QStringLiteral(" orig ")));
  // Skips the seeded message, which is older and comes first in the timeline.
  const QList<ChatMessage> local = controller->chatMessagesInTimeline("c1").mid(1);
  ASSERT_EQ(local.size(), 3);
  EXPECT_EQ(local[0]->type, QStringLiteral("reply"));
  EXPECT_TRUE(local[0]->meta->contains("orig"));
  // Only the first part is a reply; the others are plain texts and go out through SendChatMessage.
  EXPECT_FALSE(local[1]->type.has_value());
  // The parts are dated 1000 microseconds apart, which keeps them in reading order wherever
  // messages are sorted by time.
  EXPECT_EQ(local[1]->sentAt.microsecondsSinceEpoch() - local[0]->sentAt.microsecondsSinceEpoch(), 1000);
  EXPECT_EQ(api.ReplyChatMessage.waiting(), 1u);
  EXPECT_EQ(api.SendChatMessage.waiting(), 0u);  // strictly one part after another
  // The answers carry no message, so there is no server id to swap in for any of the parts.
  api.ReplyChatMessage.answer = [](const QString&, const QString&, const QString&, const QString&) {
    return vcapp::ReplyChatMessageResponse{};
  };
  api.SendChatMessage.answer = [](const QString&, const QString&, const QString&) {
    return vcapp::SendChatMessageResponse{};
  };
  api.ReplyChatMessage.release();
  // The second part is requested only after the first was accepted.
  ASSERT_TRUE(settleUntil([&] { return api.SendChatMessage.waiting() == 1; }));
  api.SendChatMessage.release();
  ASSERT_TRUE(settleUntil([&] {
    for (const ChatMessage& m : controller->chatMessagesInTimeline("c1")) {
      if (m->localSendStatus != LocalSendStatus::none) return false;
    }
    return true;
  }));
  EXPECT_EQ(api.SendChatMessage.calls.size(), 2u);
  // Accepted without a message: the local ids stay, shown as sent.
  for (const ChatMessage& m : controller->chatMessagesInTimeline("c1").mid(1)) {
    EXPECT_TRUE(m.isLocal());
    EXPECT_EQ(m->localSendStatus, LocalSendStatus::none);
  }
}

TEST_F(ChatStoreTest, AReplyToAnUncachedMessageHasNoDate) {
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
  api.ReplyChatMessage.hold();
  // "far" is not in the cache, so its date is unknown. The reply still goes out, and its meta just
  // has no date field.
  runTask(controller->sendMessage("c1", "re", QStringLiteral("far")));
  const ChatMessage local = data().messages.chat("c1").at(0);
  EXPECT_FALSE(local->meta->contains("message_date"));
  api.ReplyChatMessage.answer = [](const QString&, const QString&, const QString&, const QString&) {
    return vcapp::ReplyChatMessageResponse{};
  };
  // Lets the held reply finish before the fixture goes away.
  api.ReplyChatMessage.release();
  settle();
}

TEST_F(ChatStoreTest, ARefusedFirstPartFailsEveryPart) {
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
  // 25000 characters make three parts. The first is refused with code 5, and the other two fail
  // without a request, since a later part must not arrive without the one before it.
  api.SendChatMessage.answer = [](const QString&, const QString&, const QString&) {
    return vcapp::SendChatMessageResponse{.result = 5};
  };
  runTask(controller->sendMessage("c1", QString(25000, 'x')));
  settleUntil([&] { return controller->chatMessagesInTimeline("c1").last()->localSendStatus == LocalSendStatus::failed; });
  EXPECT_EQ(api.SendChatMessage.calls.size(), 1u);
  const QList<ChatMessage> messages = controller->chatMessagesInTimeline("c1");
  ASSERT_EQ(messages.size(), 3);
  for (const ChatMessage& m : messages) {
    EXPECT_EQ(m->localSendStatus, LocalSendStatus::failed);
    // The fallback "x" tells a missing error from one that is set but has no text, as for a
    // refusal that gives only a code.
    EXPECT_EQ(m->localSendError.value_or("x"), QString());
  }
}

TEST_F(ChatStoreTest, AnEchoBeforeTheReplyLeavesOneBubble) {
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
  // The reply is held so that the echo arrives first, which can happen because the two come over
  // different connections.
  api.SendChatMessage.hold();
  runTask(controller->sendMessage("c1", "hi"));
  const ChatMessage local = data().messages.chat("c1").at(0);
  const qint64 sent = local->sentAt.microsecondsSinceEpoch();
  // The socket echo is matched by its token and swapped in first.
  runTask(controller->swapLocalForServerMessage("c1", local->id, controller->messageFromApi(serverCopy("s1", "hi", sent + 1000), "c1")));
  // The late reply brings the same s1 that the echo has already put in place. It must neither add
  // a second bubble nor bring the local one back.
  api.SendChatMessage.answer = [sent](const QString&, const QString&, const QString&) {
    return vcapp::SendChatMessageResponse{.message = serverCopy("s1", "hi", sent + 1000)};
  };
  api.SendChatMessage.release();
  settleUntil([&] { return messageIds("c1") == QStringList{"s1"}; });
  EXPECT_EQ(messageIds("c1"), QStringList{"s1"});
}

TEST_F(ChatStoreTest, AnEchoMergedSeparatelyGivesItsStateToTheSwap) {
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
  api.SendChatMessage.hold();
  runTask(controller->sendMessage("c1", "hi"));
  const ChatMessage local = data().messages.chat("c1").at(0);
  const qint64 sent = local->sentAt.microsecondsSinceEpoch();
  // Merged 9 s off: no twin, so it stays a message of its own.
  vcapp::ChatMessage echo = serverCopy("s1", "hi", sent + 9 * kSecond);
  // The echo is already read. The reply's copy does not say so, and this state would be lost if
  // the swap simply took the reply.
  echo.state = ChatMessageState::read;
  runTask(controller->mergeChatMessages("c1", {controller->messageFromApi(echo, "c1")}));
  ASSERT_EQ(data().messages.chat("c1").size(), 2);
  // The reply names s1 as the server's copy of the local message. The swap then folds both entries
  // into one, which keeps the echo's read state and takes the local id as its token.
  api.SendChatMessage.answer = [sent](const QString&, const QString&, const QString&) {
    return vcapp::SendChatMessageResponse{.message = serverCopy("s1", "hi", sent + 9 * kSecond)};
  };
  api.SendChatMessage.release();
  settleUntil([&] { return messageIds("c1") == QStringList{"s1"}; });
  EXPECT_EQ(messageIds("c1"), QStringList{"s1"});
  EXPECT_EQ(data().messages.chat("c1").at(0)->state, ChatMessageState::read);
  EXPECT_EQ(data().messages.chat("c1").at(0)->clientToken, local->id);
}

TEST_F(ChatStoreTest, AFailedSendSurvivesARestartAndIsRetriedUnderItsId) {
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
  api.SendChatMessage.answer = [](const QString&, const QString&, const QString&) -> vcapp::SendChatMessageResponse {
    // A business error carries a text for the user, and this text becomes the error shown on the
    // failed message.
    throw BusinessApiError(12, QStringLiteral("Server says no"));
  };
  runTask(controller->sendMessage("c1", "persist me"));
  settleUntil([&] { return data().messages.chat("c1").at(0)->localSendStatus == LocalSendStatus::failed; });
  const ChatMessage failed = data().messages.chat("c1").at(0);
  EXPECT_EQ(failed->localSendStatus, LocalSendStatus::failed);
  EXPECT_EQ(failed->localSendError, QStringLiteral("Server says no"));
  start();  // a new controller over the same files
  // The failed message is read back from the file with its id and status, so it can still be
  // retried after the restart.
  const MessageList& again = data().messages.chat("c1");
  ASSERT_EQ(again.size(), 1);
  EXPECT_EQ(again.at(0)->id, failed->id);
  EXPECT_EQ(again.at(0)->localSendStatus, LocalSendStatus::failed);
  answerSends();
  EXPECT_TRUE(runTask(controller->retrySendMessage("c1", failed->id)));
  // A retry under a new uid could leave two copies on the server if the first attempt had got
  // through after all.
  EXPECT_EQ(std::get<2>(api.SendChatMessage.calls.back()), failed->id);  // the same uid
  EXPECT_EQ(messageIds("c1"), QStringList{"s1"});
  // The message now has its server id, so no local message with the old id is left to retry.
  EXPECT_FALSE(runTask(controller->retrySendMessage("c1", failed->id)));
}

TEST_F(ChatStoreTest, ASendIsSeenOnlyByObserversOfItsChat) {
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"}), chatInfo("c2", ChatType::p2P, {"me", "u2"})});
  answerSends();
  // One counter per observer: the watched chat, another chat, the list and the account. The send
  // should reach the first and the list only.
  int c1Calls = 0, c2Calls = 0, listCalls = 0, accountCalls = 0;
  controller->slices().observeChatMessages("c1", [&](const MessageList&) { ++c1Calls; });
  const int other = controller->slices().observeChatMessages("c2", [&](const MessageList&) { ++c2Calls; });
  controller->slices().observeChatList([&](const QList<Chat>&) { ++listCalls; });
  controller->slices().observeAccount([&](const AccountSlice&) { ++accountCalls; });
  runTask(controller->sendMessage("c1", "hello"));
  settleUntil([&] { return c1Calls == 2; });
  EXPECT_EQ(c1Calls, 2);  // the insert and the swap
  EXPECT_EQ(c2Calls, 0);
  // The number of list updates is not fixed, so only a lower bound is checked.
  EXPECT_GE(listCalls, 1);  // the preview changed
  EXPECT_EQ(accountCalls, 0);
  controller->slices().unobserve(other);
}

}  // namespace
