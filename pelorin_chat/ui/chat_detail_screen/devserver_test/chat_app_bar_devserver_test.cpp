// The chat screen's app bar against the devserver: the demo chat with Dana
// shows its three seeded pins in the pinned bar (newest first, the bar then
// walking back) and in the pinned messages screen; an audio call to Dana, who is no contact of alice, looks
// her up (FindUser) and presents the call; clearing a chat empties the
// screen, leaving the group and deleting the chat close it.
#include <gtest/gtest.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/navigator.h"
#include "alice_on_devserver.h"
#include "ui/chat_detail_screen/app_bar/app_bar_widgets.h"
#include "ui/chat_detail_screen/app_bar/chat_app_bar_part.h"
#include "ui/chat_detail_screen/chat_app_bar.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/saved/saved_messages_screen.h"

namespace app::test {
namespace {

using devrt::spinFor;
using devrt::spinUntil;

const QString kDana = QStringLiteral("Dana Dunn");
const QString kGroup = QStringLiteral("Lighthouse crew");

inline void launch(QCoro::Task<> task) { fireAndForget(std::move(task), QStringLiteral("test")); }

class ChatAppBarDevserver : public AliceOnDevserver {
 protected:
  void TearDown() override {
    window.reset();
    spinFor(200);
    AliceOnDevserver::TearDown();
  }
  ChatDetailScreen* openBarScreen(const QString& chatId) {
    return openScreen(chatId, [this](ChatScreenPorts& ports) {
      ports.appBar.findUser = [this](QString userId) -> QCoro::Task<std::optional<FoundUser>> {
        return findUser(&api, userId);
      };
      ports.appBar.presentOutgoingCall = [this](QWidget*, QString avatar, QString title, QStringList ids,
                                                bool audioOnly) {
        presented << QStringLiteral("%1 members=%2 audioOnly=%3 avatar=%4")
                         .arg(title, ids.join(','), audioOnly ? "1" : "0", avatar.isEmpty() ? "none" : "set");
        return nothingToDo();
      };
    });
  }
  static QCoro::Task<std::optional<FoundUser>> findUser(vcapp::VcAppApi* api, QString userId) {
    auto finding = api->findUser(userId);
    const vcapp::FindUserResponse reply = co_await finding;
    const std::optional<vcapp::UserInfo> info = reply.userAskedFor();
    if (!info) co_return std::nullopt;
    co_return FoundUser{info->name.value_or(QString()), info->avatar.value_or(QString())};
  }
  // Answers the yes/no sheet on top with yes.
  void confirmTop() {
    ASSERT_TRUE(spinUntil([&] { return navigator->routes().size() == 3; }));
    navigator->pop(true);
  }
  QStringList presented;
};

TEST_F(ChatAppBarDevserver, TheDanaChatShowsItsSeededPinsAndACallLooksDanaUp) {
  ASSERT_NO_FATAL_FAILURE(alice.start(api, *clock, server));
  ASSERT_TRUE(spinUntil([&] { return !chatIdNamed(kDana).isEmpty(); }));
  const QString chatId = chatIdNamed(kDana);
  ChatDetailScreen* s = openBarScreen(chatId);
  PinnedMessageBar* bar = s->appBar()->strip()->pinnedBar();
  ASSERT_TRUE(spinUntil([&] { return bar->isVisibleTo(s->appBar()); }, 10000));
  const std::optional<Chat> chat = s->shownChat();
  ASSERT_TRUE(chat.has_value());
  const QList<ChatMessage> pins = (*chat)->pinnedMessages;
  ASSERT_EQ(pins.size(), 3);
  EXPECT_EQ(bar->title(), "Pinned message 3 of 3");
  EXPECT_TRUE(bar->summary().contains(pins.last()->text.left(20))) << bar->summary().toStdString();
  EXPECT_TRUE(bar->listButton());
  // Dana is no contact: "Add to contacts" sits above the pinned bar.
  EXPECT_EQ(s->appBar()->barHeight(), 56 + 56 + 52);
  // The tap's jump is the jumps' own (tested there); here it is only recorded.
  QStringList jumps;
  s->appBarPart().hooks.jumpToMessage = [&jumps](QString id, DateTime) -> QCoro::Task<> {
    jumps << id;
    return nothingToDo();
  };
  emit bar->tapped();
  spinFor(50);
  EXPECT_EQ(jumps, QStringList{pins.last()->id});
  EXPECT_EQ(bar->title(), "Pinned message 2 of 3");
  // The list icon: the pinned messages screen lists the three, oldest first.
  emit bar->trailingTapped();
  SavedMessagesScreen* saved = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    saved = qobject_cast<SavedMessagesScreen*>(navigator->current()->view());
    return saved && saved->bodyState() == "list";
  }, 10000));
  ASSERT_EQ(saved->_messages.size(), 3);
  EXPECT_EQ(saved->_messages.last()->id, pins.last()->id);
  EXPECT_EQ(saved->barTitle(), "Pinned messages");
  navigator->pop();
  spinFor(200);

  const int finds = callsOf("FindUser");
  launch(s->appBarPart()._startCallFromChat(true, QString(), kDana, QStringLiteral("dana")));
  ASSERT_TRUE(spinUntil([&] { return !presented.isEmpty(); }, 10000));
  EXPECT_EQ(callsOf("FindUser"), finds + 1);
  // The name from the look-up (the devserver gives Dana no picture).
  EXPECT_TRUE(presented.first().startsWith("Dana Dunn members=dana audioOnly=1 avatar=")) << presented.first().toStdString();
  EXPECT_FALSE(controller->data().callLogs.isEmpty());
}

TEST_F(ChatAppBarDevserver, ClearingEmptiesTheScreenLeavingAndDeletingCloseIt) {
  ASSERT_NO_FATAL_FAILURE(alice.start(api, *clock, server));
  ASSERT_TRUE(spinUntil([&] { return !chatIdNamed(kGroup).isEmpty() && !chatIdNamed(kDana).isEmpty(); }));
  ChatDetailScreen* s = openBarScreen(chatIdNamed(kDana));
  ASSERT_TRUE(spinUntil([&] { return s->shownMessages().size() >= 30 && s->fields()._initialLoadDone; }, 10000));
  launch(s->appBarPart()._confirmClearChat());
  confirmTop();
  ASSERT_TRUE(spinUntil([&] { return s->shownMessages().isEmpty(); }, 10000));
  EXPECT_EQ(callsOf("ClearChat"), 1);
  bool closed = false;
  QObject::connect(s, &ChatDetailScreen::closeRequested, [&] { closed = true; });
  launch(s->appBarPart()._confirmDeleteChat());
  confirmTop();
  ASSERT_TRUE(spinUntil([&] { return closed; }, 10000));
  EXPECT_TRUE(chatIdNamed(kDana).isEmpty());

  ChatDetailScreen* g = openBarScreen(chatIdNamed(kGroup));
  ASSERT_TRUE(spinUntil([&] { return g->fields()._initialLoadDone; }, 10000));
  bool left = false;
  QObject::connect(g, &ChatDetailScreen::closeRequested, [&] { left = true; });
  launch(g->appBarPart()._confirmLeaveGroup());
  confirmTop();
  ASSERT_TRUE(spinUntil([&] { return left; }, 10000));
  EXPECT_EQ(callsOf("LeaveGroupChat"), 1);
}

}  // namespace
}  // namespace app::test
