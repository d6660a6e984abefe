// Acting on messages in the chat screen against the devserver: in the
// seeded group alice selects three of her own messages and deletes them (one
// batch call reaches the server, the bubbles turn into deleted ones), pins
// one (the pin mark shows on its bubble) and opens the views of another,
// whose recipients the seed left read, delivered and not yet.
#include <gtest/gtest.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/navigator.h"
#include "alice_on_devserver.h"
#include "ui/chat_detail_screen/actions/chat_acting.h"
#include "ui/chat_detail_screen/actions/chat_message_actions_part.h"
#include "ui/chat_detail_screen/actions/message_action_services.h"
#include "ui/chat_detail_screen/actions/message_views.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/parts/chat_selection.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app::test {
namespace {

using devrt::spinFor;
using devrt::spinUntil;

const QString kGroup = QStringLiteral("Lighthouse crew");

class ChatActingDevserver : public AliceOnDevserver {
 protected:
  void SetUp() override {
    AliceOnDevserver::SetUp();
    if (HasFatalFailure()) return;
    MessageActionServices services;
    services.getChatMessageRecipientStates = [this](QString id) { return api.getChatMessageRecipientStates(id); };
    installMessageActionServices(services);
  }
  void TearDown() override {
    window.reset();
    spinFor(200);
    installMessageActionServices({});
    AliceOnDevserver::TearDown();
  }
  static std::optional<ChatMessage> shown(ChatDetailScreen* s, const QString& id) {
    for (const ChatMessage& m : s->shownMessages())
      if (m->id == id) return m;
    return std::nullopt;
  }
  static const MessageBubbleRow* bubbleOf(ChatDetailScreen* s, const QString& id) {
    s->viewport()->ensureLayout();
    return dynamic_cast<const MessageBubbleRow*>(s->viewport()->builtRow("msg-" + id).first);
  }

};

void launch(QCoro::Task<> task) { fireAndForget(std::move(task), QStringLiteral("test")); }

QCoro::Task<> deleteIds(ChatMessageActionsPart* part, QSet<QString> ids) {
  auto deleting = part->_confirmDeleteMessages(ids);
  co_await deleting;
}

TEST_F(ChatActingDevserver, InTheGroupThreeOwnMessagesGoInOneBatchOneIsPinnedAndTheViewsOfAnotherShow) {
  ASSERT_NO_FATAL_FAILURE(alice.start(api, *clock, server));
  ASSERT_TRUE(spinUntil([&] { return !chatIdNamed(kGroup).isEmpty(); }));
  const QString chatId = chatIdNamed(kGroup);
  ChatDetailScreen* s = openScreen(chatId);
  ASSERT_TRUE(spinUntil([&] { return s->shownMessages().size() >= 30 && s->fields()._initialLoadDone; }, 10000));
  spinFor(500);
  // The newest own message of the seed: its recipients were left read, delivered and not yet.
  QString viewed;
  for (qsizetype i = s->shownMessages().size() - 1; i >= 0 && viewed.isEmpty(); --i) {
    const ChatMessage& m = s->shownMessages().at(i);
    if (m->isMe && m->status != ChatMessageStatus::deleted && !m.isLocal()) viewed = m->id;
  }
  ASSERT_FALSE(viewed.isEmpty());
  // Three more of her own to delete.
  for (const char* text : {"to go 1", "to go 2", "to go 3"}) {
    ASSERT_EQ(devtest::await(controller->sendMessage(chatId, QString::fromLatin1(text))), std::nullopt);
  }
  QStringList own;
  ASSERT_TRUE(spinUntil([&] {
    own.clear();
    for (const ChatMessage& m : s->shownMessages())
      if (m->isMe && !m.isLocal() && m->text.startsWith(QLatin1String("to go "))) own << m->id;
    return own.size() == 3;
  }, 10000));
  ChatMessageActionsPart& actions = s->acting().actions();

  // The views of the newest own message.
  launch(s->acting().views()._showMessageViewsSheet(*shown(s, viewed)));
  MessageViewsBody* body = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    body = navigator->current()->view()->findChild<MessageViewsBody*>();
    return body && body->shown() == "rows";
  }, 10000));
  QList<int> states;
  for (const MessageViewRow& row : body->rows()) states << int(row.state);
  EXPECT_EQ(states, (QList<int>{3, 3, 2, 2, 1}));
  EXPECT_FALSE(body->rows().first().time.isEmpty());
  navigator->pop();
  spinFor(300);

  // Select three by a long press and two taps' worth of toggles, then delete them.
  actions._onMessageLongPress(*shown(s, own.at(0)));
  s->selection().toggle(own.at(1));
  s->selection().toggle(own.at(2));
  ASSERT_EQ(s->fields()._selectedIds.size(), 3);
  const int batchesBefore = callsOf("DeleteChatMessages");
  const int singlesBefore = callsOf("DeleteChatMessage");
  launch(deleteIds(&actions, s->fields()._selectedIds));
  ASSERT_TRUE(spinUntil([&] { return navigator->routes().size() == 3; }));
  navigator->pop(true);
  ASSERT_TRUE(spinUntil([&] {
    for (const QString& id : own) {
      const std::optional<ChatMessage> m = shown(s, id);
      if (m && (*m)->status != ChatMessageStatus::deleted) return false;
    }
    return true;
  }, 10000));
  // The realtime echo can mark them deleted before the call's reply ends the selection.
  EXPECT_TRUE(spinUntil([&] { return s->fields()._selectedIds.isEmpty(); }));
  EXPECT_EQ(callsOf("DeleteChatMessages"), batchesBefore + 1);
  EXPECT_EQ(callsOf("DeleteChatMessage"), singlesBefore);
  // Their bubbles take the deleted form (and fold away once seen).
  for (const QString& id : own) {
    const ChatMessage m = *shown(s, id);
    EXPECT_EQ(bubbleFormOf(m, deriveBubbleFacts(m, false)), BubbleForm::deleted) << id.toStdString();
  }

  // Pin the viewed one: for all in a group, no question; its bubble shows the pin mark.
  launch(actions._togglePinMessage(*shown(s, viewed)));
  ASSERT_TRUE(spinUntil([&] {
    const std::optional<Chat> chat = findChatById(controller->data(), chatId);
    return chat && chat->isMessagePinned(viewed);
  }, 10000));
  // The folded deleted bubbles may have moved the viewed one out of the built
  // rows: brought into view, its bubble shows the pin.
  ASSERT_TRUE(spinUntil([&] {
    if (const std::optional<qreal> at = s->viewport()->revealOffset("msg-" + viewed, 0.5)) s->viewport()->jumpTo(*at);
    const MessageBubbleRow* row = bubbleOf(s, viewed);
    return row && row->inputs().isPinned;
  }, 5000));
  EXPECT_EQ(navigator->routes().size(), 2);
}

}  // namespace
}  // namespace app::test
