// The chat store across a change of account: what one sign-in started and
// the server answers late is dropped, and the next sign-in starts without the
// earlier account's chats and messages.

#include "app_controller_fixture.h"
#include "config/debug_flags.h"

using namespace app;
using namespace app::test;
using testing_support::runTask;

namespace {

template <typename T>
QCoro::Task<> ignoringResult(QCoro::Task<T> task) {
  QCoro::Task<T> running = std::move(task);
  co_await std::move(running);
}

QCoro::Task<> nothingToAwait() { co_return; }

QList<vcapp::ContactInfo> alicesContacts() {
  vcapp::ContactInfo friendOfAlice;
  friendOfAlice.id = QStringLiteral("u1");
  friendOfAlice.name = QStringLiteral("Alice's friend");
  friendOfAlice.isFavorite = true;
  return {friendOfAlice};
}

const QString kCursor = QStringLiteral("chat_updates_since_v1");

class SignInFenceTest : public AppControllerTest {
 protected:
  void SetUp() override {
    api.GetChatItem.answer = [](const QString& id) {
      return vcapp::GetChatItemResponse{.info = chatInfo(id, ChatType::p2P, {"me", "u1"}, 0, {}, "Alice's " + id)};
    };
    signInAliceWithAChat();
  }
  void signInAliceWithAChat() {
    auth.answer = FakeAuth::Answer::present;
    start(signedIn());
    loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"}, 1)});
    // m1 stays created: its delivered mark is refused at the load.
    api.SetChatMessagesState.answer = [](const QStringList&, const ChatMessageState&) {
      return vcapp::SetChatMessagesStateResponse{.result = 1};
    };
    seed("c1", {apiMessage("m1", "hi", "u1", kT0, ChatMessageState::created)});
    api.SetChatMessagesState.answer = [](const QStringList&, const ChatMessageState&) {
      return vcapp::SetChatMessagesStateResponse{};
    };
    api.SetChatMessagesState.calls.clear();
  }
  void TearDown() override { DebugFlags::resetForTests(); }

  void signOutAndInAsBob() {
    runTask(controller->logout());
    push.host = QStringLiteral("io.bob");
    // Bob's own chat list is empty (a held list call answers alice's first, see below).
    if (api.GetChatList.waiting() == 0) api.GetChatList.answer = [] { return vcapp::GetChatListResponse{}; };
    auth.answer = FakeAuth::Answer::present;  // bob's activation
    runTask(controller->loginWithAuth({.authId = "acc-bob", .publicUserId = "bob", .name = "Bob"}));
    bobSaw.clear();
    controller->slices().observeChatList([this](const QList<Chat>& chats) {
      for (const Chat& c : chats) bobSaw << c->id;
    });
    settle();
  }
  QStringList bobSaw;  // every chat bob's list showed
  // Nothing of alice's chat in the state, the saved files or the read marks.
  void expectNothingOfAlice() {
    EXPECT_TRUE(bobSaw.isEmpty()) << bobSaw.join(',').toStdString();
    EXPECT_TRUE(chatIds().isEmpty()) << chatIds().join(',').toStdString();
    EXPECT_TRUE(data().messages.isEmpty());
    EXPECT_TRUE(data().unreadReactionsByChat.isEmpty());
    EXPECT_TRUE(data().pelorinContacts.isEmpty());
    EXPECT_TRUE(data().favoriteContactOrder.isEmpty());
    const AppData saved = savedDocument();
    EXPECT_TRUE(saved.chats.isEmpty());
    EXPECT_TRUE(saved.messages.isEmpty());
    EXPECT_TRUE(saved.pelorinContacts.isEmpty());
    EXPECT_FALSE(controller->readDispatcher().hasDeliveredGuard(QStringLiteral("c1::m1")));
  }
};

TEST_F(SignInFenceTest, ARoadsLateReplyDoesNotReachTheNextAccount) {
  struct Road {
    const char* name;
    std::function<void()> hold;  // holds the road's call and scripts its answer
    std::function<QCoro::Task<>()> start;
    std::function<void()> release;
    std::function<void()> expectBobsOwn = [] {};  // what bob's state keeps of his own (the account roads)
  };
  const Road roads[] = {
      {"chat list",
       [&] {
         // Alice's call waits first; a call of bob's sign-in waits behind it and gets his empty list.
         api.GetChatList.answer = [n = std::make_shared<int>(0)] {
           if ((*n)++ > 0) return vcapp::GetChatListResponse{};
           return vcapp::GetChatListResponse{.list = QList<vcapp::ChatInfo>{chatInfo("a1", ChatType::p2P, {"me", "u1"})}};
         };
         api.GetChatList.hold();
       },
       [&] { return ignoringResult(controller->loadChatList()); }, [&] { api.GetChatList.release(); }},
      {"chat item", [&] { api.GetChatItem.hold(); }, [&] { return ignoringResult(controller->refreshChatItem("c1")); },
       [&] { api.GetChatItem.release(); }},
      {"chat items",
       [&] {
         api.GetLastChatMessages.answer = [](const QString&) {
           return vcapp::GetLastChatMessagesResponse{.list = QList<vcapp::ChatMessage>{apiMessage("m2", "yo", "u1", kT0)}};
         };
         api.GetLastChatMessages.hold();
       },
       [&] { return ignoringResult(controller->loadChatTail("c1")); }, [&] { api.GetLastChatMessages.release(); }},
      {"send",
       [&] {
         api.SendChatMessage.answer = [](const QString&, const QString& text, const QString&) {
           return vcapp::SendChatMessageResponse{.message = apiMessage("s1", text, "me", kT0)};
         };
         api.SendChatMessage.hold();
       },
       [&] { return ignoringResult(controller->sendMessage("c1", "sent by alice")); },
       [&] { api.SendChatMessage.release(); }},
      {"edit",
       [&] {
         api.UpdateChatMessage.answer = [](const QString&, const QString& id, const QString& text) {
           return vcapp::UpdateChatMessageResponse{.message = apiMessage(id, text, "me", kT0)};
         };
         api.UpdateChatMessage.hold();
       },
       [&] { return ignoringResult(controller->updateMessage("c1", "m0", "edited by alice")); },
       [&] { api.UpdateChatMessage.release(); }},
      {"reactions",
       [&] {
         api.GetChatUnreadReactions.answer = [](const QString&) {
           vcapp::ChatMessageReaction r;
           r.messageId = QStringLiteral("m1");
           r.userId = QStringLiteral("u1");
           r.symbol = QStringLiteral("+");
           return vcapp::GetChatUnreadReactionsResponse{.list = QList<vcapp::ChatMessageReaction>{r}};
         };
         api.GetChatUnreadReactions.hold();
       },
       [&] { return ignoringResult(controller->loadChatUnreadReactions("c1")); },
       [&] { api.GetChatUnreadReactions.release(); }},
      {"read marks", [&] { api.SetChatMessagesState.hold(); },
       [&] { return controller->markMessageRead("c1", "m1"); }, [&] { api.SetChatMessagesState.release(); }},
      {"delta sync",
       [&] {
         runTask(prefs->setValue(kCursor, AppController::formatChatUpdatesCursor(clock->nowMicros() - kSecond)));
         api.GetChatUpdatesAfterDate.answer = [this](const ApiDateTime&) {
           vcapp::UpdatedChat u;
           u.id = QStringLiteral("a1");
           return vcapp::GetChatUpdatesAfterDateResponse{
               .response = vcapp::UpdatedChats{.limit = 100, .since = ApiDateTime::utc(clock->nowMicros()),
                                               .chats = QList<vcapp::UpdatedChat>{u}}};
         };
         api.GetChatUpdatesAfterDate.hold();
       },
       [&] { return ignoringResult(controller->syncChatUpdates("wake")); },
       [&] { api.GetChatUpdatesAfterDate.release(); }},
      {"account info",
       [&] {
         api.GetAccountInfo.answer = [] {
           return vcapp::GetAccountInfoResponse{
               .info = vcapp::UserInfo{.id = QStringLiteral("alice"), .name = QStringLiteral("Alice")}};
         };
         api.GetAccountInfo.hold();
       },
       [&] {
         controller->fetchAccountQrId();
         return controller->accountInfoSynced();
       },
       [&] { api.GetAccountInfo.release(); },
       [&] {
         EXPECT_EQ(data().accountQrId, "bob");
         EXPECT_EQ(data().accountName, "Bob");
         EXPECT_EQ(savedDocument().accountQrId, "bob");
       }},
      {"push subscription",
       [&] {
         push.host = QStringLiteral("io.alice");
         push.held = true;
       },
       [&] {
         controller->ensurePushSubscribed();
         return nothingToAwait();
       },
       [&] { push.release(); },
       [&] {
         // Bob's sign-in subscribes on its own while alice's reply is still on its way.
         EXPECT_EQ(data().socketIoHost, "io.bob");
         EXPECT_EQ(savedDocument().socketIoHost, "io.bob");
       }},
      {"contact list",
       [&] {
         api.getContactListOp.answer = [] { return vcapp::GetContactListResponse{.list = alicesContacts()}; };
         api.getContactListOp.hold();
       },
       [&] { return ignoringResult(controller->loadPelorinContacts()); }, [&] { api.getContactListOp.release(); }},
      {"contact change",
       [&] {
         api.getContactListOp.answer = [] { return vcapp::GetContactListResponse{.list = alicesContacts()}; };
         api.StarContact.answer = [](const QString&) { return vcapp::StarContactResponse{}; };
         api.StarContact.hold();
       },
       [&] { return ignoringResult(controller->starPelorinContact("u1")); }, [&] { api.StarContact.release(); }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    signInAliceWithAChat();
    road.hold();
    QCoro::Task<> work = road.start();
    settle();
    signOutAndInAsBob();
    road.release();
    runTask(std::move(work));
    settle();
    expectNothingOfAlice();
    road.expectBobsOwn();
    // Alice's read mark is not sent on under bob's session.
    EXPECT_LE(api.SetChatMessagesState.calls.size(), 1u);
  }
}

TEST_F(SignInFenceTest, ASaveScheduledWhileTheSignOutClearsDoesNotWriteTheOldDocumentBack) {
  // A commit made after the empty document was saved (here when the sign-out switches the wallets off);
  // the sign-out's next step lets the loop turn (as a key store answering later does), so the save starts
  // before the signed-out state is published.
  runTask(DebugFlags::setWalletsAvailable(true));
  std::optional<QCoro::Task<>> late;
  const int listener = DebugFlags::walletsAvailable.listen([&](const bool& on) {
    if (on || late) return;
    late = controller->setBalanceHidden(true);
    QCoreApplication::processEvents();
  });
  runTask(controller->logout());
  DebugFlags::walletsAvailable.unlisten(listener);
  ASSERT_TRUE(late.has_value());
  runTask(std::move(*late));
  settle();
  const AppData saved = savedDocument();
  EXPECT_FALSE(saved.isLoggedIn);
  EXPECT_TRUE(saved.chats.isEmpty());
  EXPECT_TRUE(saved.messages.isEmpty());
}

TEST_F(SignInFenceTest, TheNextSignInStartsWithoutTheEarlierAccountsChats) {
  // A document that still holds chats when a sign-in commits (an older build's leak).
  AppData leaked = AppData::empty();
  leaked.chats = data().chats;
  leaked.messages = data().messages;
  start(leaked);
  runTask(controller->loginWithAuth({.authId = "acc-bob", .publicUserId = "bob"}));
  settle();
  EXPECT_TRUE(data().isLoggedIn);
  expectNothingOfAlice();
}

}  // namespace
