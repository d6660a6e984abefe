// Set-up and tear-down of the chat screen in their orders, over the real
// controller: the port calls as they happen (after-frame callback A before
// B), every listener gone after the tear-down, the Esc slot of a newer
// screen kept, a pending notification jump taking the place of the
// unread-reactions load, and the route checks over nested navigators.
#include <gtest/gtest.h>

#include "chat_screen_fixture.h"
#include "chat_screen_harness.h"
#include "ui/chat_detail_screen/global_key_handlers.h"
#include "ui/chat_detail_screen/parts/chat_floating_buttons.h"
#include "ui/chat_detail_screen/parts/chat_jumps.h"
#include "ui/chat_detail_screen/parts/chat_search.h"
#include "ui/message_actions/multi_select_hotkeys.h"
#include "ui/shell/shell_slots.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;

class ChatScreenLifecycle : public ChatScreenTest {
 protected:
  ChatScreenLifecycle() {
    startFromJson(kChatsDocument);
    // The start-up loads the newest messages of the chats with messages; on a loaded machine
    // they can outlast the start's settle and would show among the screen's calls.
    EXPECT_TRUE(settleUntil([&] {
      return calls.contains("api.GetLastChatMessages c1") && calls.contains("api.GetLastChatMessages ro");
    }));
    settle();
    logApiCalls();
    calls.clear();
  }
};

TEST_F(ChatScreenLifecycle, SetUpInOrderThenCallbackAThenB) {
  ChatDetailScreen* screen = open("c1");
  ASSERT_TRUE(screen);
  EXPECT_EQ(calls, (QStringList{"push.registerForegroundChat c1", "push.clearChatNotifications c1", "socket.joinChat c1",
                                "api.GetPinnedChatMessages c1", "clipboard.hasImage"}));
  EXPECT_EQ(screen->fields()._initialUnreadCount, 2);
  EXPECT_EQ(screen->fields()._suppressAutoReadUntil, clock->now().addMSecs(1100));
  calls.clear();
  pumpFrame();
  // A: secret-mode checks and the companion; B: read, reactions, first load, presence.
  EXPECT_EQ(calls, (QStringList{"hv.revalidate", "hv.probePresence", "app.fetchAccountHvAddress",
                                "api.GetChatUnreadReactions c1", "api.GetLastChatMessages c1",
                                "app.refreshPeerPresenceFor c1"}));
  EXPECT_EQ(controller->findChatByIdLocal("c1").value()->unreadCount, 0);  // markChatRead
  // The first load's merge can outlast one frame on a loaded machine.
  EXPECT_TRUE(settleUntil([&] { return screen->fields()._initialLoadDone; }));
  EXPECT_EQ(portListeners(), 6);
  EXPECT_EQ(lifecycle.observerCount(), 1);
  EXPECT_EQ(GlobalKeyHandlers::count(), 1);
  EXPECT_EQ(MultiSelectHotkeys::attachedCount(), 1);
  EXPECT_TRUE(ShellSlots::activeChatEscHandler);
  calls.clear();
  pumpFrame();
  EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();  // each callback runs once
}

TEST_F(ChatScreenLifecycle, TearDownLeavesNoListenerAndClearsTheReactionsNextTurn) {
  api.GetChatUnreadReactions.answer = [](const QString&) {
    vcapp::ChatMessageReaction r;
    r.id = "r1";
    r.messageId = "m2";
    r.symbol = "👍";
    r.userId = "u1";
    return vcapp::GetChatUnreadReactionsResponse{.list = QList<vcapp::ChatMessageReaction>{r}};
  };
  ChatDetailScreen* screen = open("c1");
  pumpFrame();
  ASSERT_TRUE(controller->data().unreadReactionsByChat.contains("c1"));
  EXPECT_EQ(screen->floatingButtons().autoViewSchedules(), 1);  // exactly one unread reaction
  calls.clear();

  navigator->pop();  // the route's view goes at once, the screen tears down
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(calls, (QStringList{"push.unregisterForegroundChat c1"}));
  EXPECT_EQ(push.foreground, "");
  EXPECT_EQ(portListeners(), 0);
  EXPECT_EQ(lifecycle.observerCount(), 0);
  EXPECT_EQ(GlobalKeyHandlers::count(), 0);
  EXPECT_EQ(MultiSelectHotkeys::attachedCount(), 0);
  EXPECT_FALSE(MultiSelectHotkeys::filterInstalled());
  EXPECT_FALSE(ShellSlots::activeChatEscHandler);
  settle();
  EXPECT_FALSE(controller->data().unreadReactionsByChat.contains("c1"));
}

TEST_F(ChatScreenLifecycle, SecretModeAtTearDownFollowsTheKeepPreference) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    keepHvMode = keep;
    runTask(controller->setChatHvEncryption("c1", true));
    open("c1");
    pumpFrame();
    closeTop();
    EXPECT_EQ(controller->data().hvEncryptedChatIds.contains("c1"), keep);
  }
  // A chat that is not in secret mode is left alone either way.
  runTask(controller->setChatHvEncryption("c2", true));
  open("c1");
  closeTop();
  EXPECT_TRUE(controller->data().hvEncryptedChatIds.contains("c2"));
}

TEST_F(ChatScreenLifecycle, AnOlderScreenEndingKeepsTheNewerScreensEscHandler) {
  ChatDetailScreen* older = open("c1");
  kit::Route* olderRoute = kit::Route::of(older);
  ChatDetailScreen* newer = open("c2");
  EXPECT_EQ(ChatDetailScreen::escSlotOwner(), newer);
  navigator->removeRoute(olderRoute);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  settle();
  EXPECT_EQ(ChatDetailScreen::escSlotOwner(), newer);
  ASSERT_TRUE(ShellSlots::activeChatEscHandler);
  // The newer screen's Esc leaves its search.
  newer->search().enter();
  EXPECT_TRUE(ShellSlots::activeChatEscHandler());
  EXPECT_FALSE(newer->fields()._searchMode);
  closeTop();
  EXPECT_FALSE(ShellSlots::activeChatEscHandler);
}

TEST_F(ChatScreenLifecycle, APendingJumpForThisChatIsTakenAndReloadsTheUnreadReactionsAfterItsJump) {
  struct Row {
    QString jumpChat;
  };
  for (const Row& r : {Row{"c1"}, Row{"c2"}}) {
    SCOPED_TRACE(r.jumpChat.toStdString());
    push.pendingChatJumpNotifier.set(PendingChatJump{r.jumpChat, QString("m3"), std::nullopt});
    ChatDetailScreen* screen = open("c1");
    // The jump is taken in callback A, yet B still sees that one waited for this chat.
    calls.clear();
    for (int i = 0; i < 6; ++i) pumpFrame();
    // Once either way: by the opening, or (instead) after the notification's jump.
    EXPECT_EQ(calls.count("api.GetChatUnreadReactions c1"), 1);
    const bool taken = r.jumpChat == "c1";
    EXPECT_EQ(screen->jumps().takenJump().has_value(), taken);
    EXPECT_EQ(push.pendingChatJumpNotifier.value().has_value(), !taken);
    push.pendingChatJumpNotifier.set(std::nullopt);
    closeTop();
  }
}

TEST_F(ChatScreenLifecycle, TheRouteIsTopmostOnlyWhenTopmostInEveryNavigator) {
  // The screen inside a pane navigator that is itself inside a page of the window's navigator.
  kit::Navigator* pane = nullptr;
  ChatDetailScreen* screen = nullptr;
  navigator->push(new kit::PageRoute([&](QWidget* parent) {
    pane = new kit::Navigator(parent);
    pane->push(new kit::PageRoute([&](QWidget* p) {
      screen = new ChatDetailScreen({"c1", {}, {}}, *controller, ports(), p);
      return screen;
    }));
    return pane;
  }));
  QCoreApplication::processEvents();
  ASSERT_TRUE(screen);
  EXPECT_TRUE(screen->_chatRouteIsTopmost());
  kit::Route* overPane = pane->push(new kit::PageRoute([](QWidget* p) { return new QWidget(p); }));
  EXPECT_FALSE(screen->_chatRouteIsTopmost());
  pane->removeRoute(overPane);
  EXPECT_TRUE(screen->_chatRouteIsTopmost());
  navigator->push(new kit::PageRoute([](QWidget* p) { return new QWidget(p); }));
  EXPECT_FALSE(screen->_chatRouteIsTopmost());
  // Esc goes to the sheet above, not to the chat.
  screen->search().enter();
  EXPECT_FALSE(screen->_handleGlobalEsc());
  EXPECT_TRUE(screen->fields()._searchMode);
}

}  // namespace
}  // namespace app::test
