// Forwarding through the recipient picker against the devserver: alice
// forwards a message of her group, picks two other chats in the picker's
// several-recipients mode, confirms, sends from the composer's forward
// banner, and the devserver holds a forward of that message in both chats.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "alice_on_devserver.h"
#include "app_core_kit/fire_and_forget.h"
#include "ui/chat_detail_screen/actions/chat_acting.h"
#include "ui/chat_detail_screen/actions/chat_message_actions_part.h"
#include "ui/chat_detail_screen/composer/chat_composer.h"
#include "ui/people/people_context.h"
#include "ui/people/people_list_view.h"
#include "ui/people/recipient_picker.h"

namespace app::test {
namespace {

using devrt::spinFor;
using devrt::spinUntil;

// The fixture adds two things to the base: a teardown that clears the process-wide people context
// and composer factory the test fills, and a check that asks the server itself rather than
// trusting the client's own state.
class ForwardDevserver : public AliceOnDevserver {
 protected:
  void TearDown() override {
    // The window goes first, then the event loop runs for 200 ms, so screens and unfinished tasks
    // can wind down while the context they use is still filled in. The context holds a raw
    // controller pointer, so it is emptied before the base tears down.
    window.reset();
    spinFor(200);
    people::peopleContext() = people::PeopleContext{};
    installComposerFactory({});
    AliceOnDevserver::TearDown();
  }
  // The chat ids on the server holding a forward of the message.
  QStringList chatsWithForwardOf(const QStringList& chatIds, const QString& messageId) {
    QStringList out;
    for (const QString& id : chatIds) {
      const vcapp::GetLastChatMessagesResponse page = devtest::await(api.getLastChatMessages(id));
      for (const vcapp::ChatMessage& m : page.list.value_or(QList<vcapp::ChatMessage>())) {
        if (m.forwardedMessage && m.forwardedMessage->id == messageId) {
          out << id;
          // One hit is enough. Each chat is listed once, so a size of 2 means both chats hold the
          // forward, not that one chat holds it twice.
          break;
        }
      }
    }
    return out;
  }
};

// Does not wait for the task: the test body has to go on and operate the picker while the
// forwarding is still pending.
void launch(QCoro::Task<> task) { fireAndForget(std::move(task), QStringLiteral("test")); }

TEST_F(ForwardDevserver, AMessageForwardedToTwoPickedChatsArrivesInBoth) {
  ASSERT_NO_FATAL_FAILURE(alice.start(api, *clock, server));
  ASSERT_TRUE(spinUntil([&] {
    return !chatIdNamed("Lighthouse crew").isEmpty() && !chatIdNamed("Formatting").isEmpty() && !chatIdNamed("Files").isEmpty();
  }));
  const QString group = chatIdNamed("Lighthouse crew");
  const QStringList targets = {chatIdNamed("Formatting"), chatIdNamed("Files")};
  // The controller and the composer factory are set before the screen opens; the cast to
  // ChatComposer further down depends on it.
  people::peopleContext().controller = controller.get();
  composer::installChatComposer({.clock = clock.get()});
  ChatDetailScreen* s = openScreen(group);
  ASSERT_TRUE(spinUntil([&] { return s->shownMessages().size() >= 10 && s->fields()._initialLoadDone; }, 10000));
  std::optional<ChatMessage> original;
  // Goes from the end of the list to the front and stops at the first message that is neither
  // deleted nor local and has text.
  for (qsizetype i = s->shownMessages().size() - 1; i >= 0 && !original; --i) {
    const ChatMessage& m = s->shownMessages().at(i);
    if (m->status != ChatMessageStatus::deleted && !m.isLocal() && !m->text.isEmpty()) original = m;
  }
  ASSERT_TRUE(original);
  // The baseline: with no forward there beforehand, a later hit must come from this run.
  ASSERT_TRUE(chatsWithForwardOf(targets, (*original)->id).isEmpty());

  launch(s->acting().actions()._forwardMessages({*original}));
  people::RecipientPickerScreen* picker = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    for (auto* p : window->findChildren<people::RecipientPickerScreen*>()) {
      if (p->isVisible()) picker = p;
    }
    return picker != nullptr;
  }));
  // The chat of the message is never offered.
  EXPECT_FALSE(picker->list()->personIds().contains(group));
  picker->applyMode(true);
  for (const QString& id : targets) {
    const int row = int(picker->list()->personIds().indexOf(id));
    ASSERT_GE(row, 0) << id.toStdString();
    // personIds skips the headers: find the row among all rows.
    int at = -1;
    for (int i = 0; i < picker->list()->rows().size(); ++i) {
      if (picker->list()->rows()[i].id == id) at = i;
    }
    picker->list()->ensureRowVisible(at);
    spinFor(50);
    // rowTop counts from the top of the whole list, the click from the top of the viewport. With a
    // row top of 900 and a scroll value of 600, the click lands at y = 320, 20 px into the row.
    QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {},
                      QPoint(60, picker->list()->rowTop(at) - picker->list()->verticalScrollBar()->value() + 20));
    spinFor(100);
  }
  // Compares order too: the picks must stand in the order they were clicked.
  ASSERT_EQ(picker->picked(), targets);
  ASSERT_NE(picker->confirmPill(), nullptr);
  QTest::mouseClick(static_cast<QAbstractButton*>(picker->confirmPill()), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return s->fields()._forwardSource.has_value(); }));
  EXPECT_EQ(s->fields()._forwardSource->recipientChatIds, std::optional<QStringList>(targets));

  auto* composerView = qobject_cast<composer::ChatComposer*>(s->composer());
  ASSERT_TRUE(composerView);
  composer::ComposerInput* input = composerView->view()->input();
  input->setFocus();
  QTest::keyClick(input, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return chatsWithForwardOf(targets, (*original)->id).size() == 2; }, 15000))
      << "the devserver holds the forward in both picked chats";
  // The picked chats lead the recent forward targets now.
  ASSERT_TRUE(spinUntil([&] { return controller->data().recentForwardChatIds.mid(0, 2).size() == 2; }));
  // Compared as sets, so either of the two chats may come first.
  EXPECT_EQ(QSet<QString>(controller->data().recentForwardChatIds.begin(), controller->data().recentForwardChatIds.begin() + 2),
            QSet<QString>(targets.begin(), targets.end()));
}

}  // namespace
}  // namespace app::test
