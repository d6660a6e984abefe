// Acting on messages in the chat screen over the real controller: taps and
// long presses through the pointer on the bubbles, the selection set, the
// record of a message's actions, and the actions that change the composer or
// call the controller (reply, edit, quote, copy, pin, star, delete, retry).
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>

#include "app_ui_kit/step_wizard.h"
#include "chat_acting_fixture.h"
#include "ui/chat/mention_editing_controller.h"
#include "ui/chat_detail_screen/actions/chat_reaction_toolbar.h"
#include "ui/chat_detail_screen/actions/selection_bar_rules.h"
#include "ui/chat_detail_screen/chat_list_area.h"
#include "ui/chat_detail_screen/parts/chat_composer_parts.h"
#include "ui/message_actions/multi_select_hotkeys.h"


namespace app::test {
namespace {

using namespace std::chrono_literals;

TEST_F(ChatActingTest, LongPressesAndTapsBuildAndEndTheSelection) {
  ChatDetailScreen* s = openChat("g");
  const ChatMessage deleted = messageOf(s, "d1");  // its placeholder folds away once seen
  longPress(s, "o1");
  EXPECT_EQ(selected(s), (QSet<QString>{"o1"}));
  EXPECT_EQ(toolbarTarget(s), QString("o1"));
  EXPECT_EQ(s->mode(), ChatScreenMode::selection);

  longPress(s, "o2");  // a second long press adds and hides the toolbar
  EXPECT_EQ(selected(s), (QSet<QString>{"o1", "o2"}));
  EXPECT_FALSE(toolbarTarget(s).has_value());

  launch(s->acting().actions()._onMessageTap(deleted));  // deleted: not toggled (its row may have folded)
  settle();
  tap(s, "o2");
  EXPECT_EQ(selected(s), (QSet<QString>{"o1"}));
  tap(s, "o1");  // the only selected message: selection ends
  EXPECT_TRUE(selected(s).isEmpty());
  EXPECT_EQ(s->mode(), ChatScreenMode::normal);
  EXPECT_TRUE(menus.isEmpty());  // taps in selection mode never open the menu

  tap(s, "x1");
  tap(s, "o3", Qt::RightButton);
  launch(s->acting().actions()._onMessageTap(deleted));
  settle();
  // The controller's background history pass may fetch meanwhile: only the menus count.
  EXPECT_EQ(calls.filter("menu "), (QStringList{"menu x1", "menu o3"}));
}

// While a message's menu is open its bubble is marked, and only its bubble.
TEST_F(ChatActingTest, TheMessageOfAnOpenMenuIsMarkedUntilTheMenuCloses) {
  ChatDetailScreen* s = openChat("g");
  s->acting().actions().hooks.openMenu = nullptr;  // the real menu
  const auto marked = [s](const char* id) {
    s->viewport()->ensureLayout();
    const auto* row = dynamic_cast<const MessageBubbleRow*>(s->viewport()->builtRow(QStringLiteral("msg-") + id).first);
    EXPECT_TRUE(row) << id;
    return row && row->inputs().menuOpen;
  };
  const int before = int(navigator->routes().size());
  tap(s, "o1");
  ASSERT_EQ(int(navigator->routes().size()), before + 1) << "the menu opened";
  EXPECT_TRUE(marked("o1"));
  EXPECT_FALSE(marked("o2"));
  answerTop(QVariant());  // dismissed
  EXPECT_FALSE(marked("o1"));
}

TEST_F(ChatActingTest, ReadOnlyChatsOpenNoMenuAndIgnoreLongPresses) {
  ChatDetailScreen* s = openChat("ro");
  tap(s, "n1");
  longPress(s, "n1");
  EXPECT_TRUE(menus.isEmpty());
  EXPECT_TRUE(selected(s).isEmpty());
}

TEST_F(ChatActingTest, AFailedOwnMessageOpensTheRetrySheetInsteadOfTheMenu) {
  ChatDetailScreen* s = openChat("g");
  const ChatMessage failed(ChatMessageFields{.id = "local-9", .chatId = "g", .text = "oops", .isMe = true,
                                             .localSendStatus = LocalSendStatus::failed, .localSendError = "  no route  "});
  const int before = int(navigator->routes().size());
  launch(s->acting().actions()._onMessageTap(failed));
  ASSERT_EQ(int(navigator->routes().size()), before + 1);
  auto* detail = navigator->current()->view()->findChild<QWidget*>("RetryFailedDetail");
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->property("text").toString(), "no route");
  EXPECT_TRUE(menus.isEmpty());
  answerTop(QVariant());  // dismissed: nothing
}

TEST_F(ChatActingTest, TheRecordOffersWhatTheMessageAndChatAllow) {
  ChatDetailScreen* s = openChat("g");
  ChatMessageActionsPart& a = s->acting().actions();
  struct Row {
    const char* id;
    QStringList expected;
  };
  // A group the user does not own: no delete of others' messages; views only on own messages.
  const Row rows[] = {
      {"o1", {"reply", "forward", "copy", "edit", "delete", "react", "toggle_star", "toggle_pin", "views", "select_message"}},
      {"x1", {"reply", "forward", "copy", "react", "toggle_star", "toggle_pin", "select_message"}},
      {"d1", {"reply", "forward", "copy"}},
  };
  for (const Row& r : rows) EXPECT_EQ(slotIds(a._buildMessageActionsFor(messageOf(s, r.id))), r.expected) << r.id;

  // A one-to-one P2P chat: others' messages may be deleted, no views.
  ChatDetailScreen* p = openChat("p");
  EXPECT_EQ(slotIds(p->acting().actions()._buildMessageActionsFor(messageOf(p, "p1"))),
            (QStringList{"reply", "forward", "copy", "delete", "react", "toggle_star", "toggle_pin", "select_message"}));
}

TEST_F(ChatActingTest, SelectedTextCountsOnItsBubbleAndIsFrozenAtASecondaryPress) {
  ChatDetailScreen* s = openChat("g");
  ChatMessageActionsPart& a = s->acting().actions();
  const ChatMessage o1 = messageOf(s, "o1");
  const ChatMessage o2 = messageOf(s, "o2");
  a._onBubbleTextSelected("o1", "First");
  a._onBubbleTextSelected("o2", "");  // another bubble clearing its own selection
  EXPECT_TRUE(bool(a._buildMessageActionsFor(o1).onQuoteSelected));
  EXPECT_FALSE(bool(a._buildMessageActionsFor(o2).onCopySelected));

  // The right click clears the live selection, the frozen copy still counts.
  a._onBubblePointerDown(Qt::RightButton);
  a._onBubbleTextSelected("o1", "");
  const ChatMessageActions frozen = a._buildMessageActionsFor(o1);
  ASSERT_TRUE(bool(frozen.onCopySelected));
  frozen.onCopySelected();
  settle();
  EXPECT_EQ(QApplication::clipboard()->text(), "First");

  // Any other press drops it; the live (empty) selection counts again.
  a._onBubblePointerDown(Qt::LeftButton);
  EXPECT_FALSE(bool(a._buildMessageActionsFor(o1).onCopySelected));
}

TEST_F(ChatActingTest, ReplyEditAndQuoteSetTheComposerModes) {
  ChatDetailScreen* s = openChat("g");
  ChatMessageActionsPart& a = s->acting().actions();
  ChatScreenFields& f = s->fields();
  f._attachFile = "/tmp/a.png";
  a._startEditMessage(messageOf(s, "o1"));
  EXPECT_EQ(f._editingMessageId, QString("o1"));
  EXPECT_FALSE(f._attachFile.has_value());
  EXPECT_EQ(f._inputController->text(), "First own");
  EXPECT_EQ(f._composerUi->inputLength(), 9);
  // A sent mention token reads as "@" + the id's tail again and goes back to the server as the token.
  const QString token = QStringLiteral("@AAAAAAAAAAAAAAAAAAAAA1");
  a._startEditMessage(messageOf(s, "o1").copyWith({.text = "Ask " + token + " now"}));
  EXPECT_EQ(f._inputController->text(), "Ask @AAAAA1 now");
  EXPECT_EQ(f._inputController->entities().size(), 1);
  EXPECT_EQ(f._inputController->toApiText(), "Ask " + token + " now");
  EXPECT_EQ(f._composerUi->inputLength(), 15);

  f._shareSource = ShareSource{{}, {"g", "p"}, "shared"};
  a._replyToMessage(messageOf(s, "x1"));  // leaves edit mode and empties the input; the share stays
  EXPECT_EQ((*f._replyTo)->id, "x1");
  EXPECT_FALSE(f._editingMessageId.has_value());
  EXPECT_EQ(f._inputController->text(), "");
  EXPECT_EQ(f._composerUi->inputLength(), 0);
  EXPECT_TRUE(f._shareSource.has_value());

  f._inputController->setValue("word", 4, 4);
  a._insertQuoteIntoComposer("  one  \n two");
  EXPECT_EQ(f._inputController->text(), "word\n> one\n>  two\n\n");
  EXPECT_EQ(f._composerUi->inputLength(), int(f._inputController->text().size()));
  EXPECT_EQ((*f._replyTo)->id, "x1");  // quote touches only the text
}

TEST_F(ChatActingTest, OneIdDeletesThroughTheSingleCallSeveralThroughTheBatch) {
  ChatDetailScreen* s = openChat("g");
  ChatMessageActionsPart& a = s->acting().actions();
  a._startEditMessage(messageOf(s, "o2"));
  for (const char* id : {"o1", "o2", "o3"}) s->selection().toggle(id);

  std::optional<bool> result;
  launch(deleteInto(&a, {"o1", "o2"}, &result));
  answerTop(true);
  settleUntil([&] { return result.has_value(); });  // the delete call on a busy machine
  EXPECT_EQ(result, true);
  EXPECT_TRUE(calls.contains("api.DeleteChatMessages g o1,o2"));
  EXPECT_EQ(selected(s), (QSet<QString>{"o3"}));
  EXPECT_FALSE(s->fields()._editingMessageId.has_value());  // the message under edit went

  result.reset();
  launch(deleteInto(&a, {"o3"}, &result));
  answerTop(false);
  settleUntil([&] { return result.has_value(); });
  EXPECT_EQ(result, false);
  EXPECT_EQ(selected(s), (QSet<QString>{"o3"}));
  result.reset();
  launch(deleteInto(&a, {"o3"}, &result));
  answerTop(true);
  settleUntil([&] { return result.has_value(); });
  EXPECT_TRUE(calls.contains("api.DeleteChatMessage g o3"));
  EXPECT_TRUE(selected(s).isEmpty());
  EXPECT_EQ(s->mode(), ChatScreenMode::normal);
}

TEST_F(ChatActingTest, PinAsksInP2PWithTheSwitchOffAndPinsForAllInGroups) {
  ChatDetailScreen* g = openChat("g");
  launch(g->acting().actions()._togglePinMessage(messageOf(g, "x1")));
  settle();
  EXPECT_TRUE(calls.contains("api.PinChatMessage x1 forAll"));

  ChatDetailScreen* p = openChat("p");
  launch(p->acting().actions()._togglePinMessage(messageOf(p, "p1")));
  ASSERT_NE(navigator->current()->view()->findChild<QWidget*>("PinAlsoForSwitch"), nullptr);
  answerTop(true);
  EXPECT_TRUE(calls.contains("api.PinChatMessage p1 forMe"));

  calls.clear();
  launch(p->acting().actions()._togglePinMessage(messageOf(p, "p1")));
  auto* toggle = navigator->current()->view()->findChild<QAbstractButton*>("PinAlsoForSwitch");
  ASSERT_NE(toggle, nullptr);
  toggle->click();
  answerTop(true);
  EXPECT_TRUE(calls.contains("api.PinChatMessage p1 forAll"));
}

TEST_F(ChatActingTest, StarAndCopyCallTheControllerAndTheClipboard) {
  ChatDetailScreen* s = openChat("g");
  ChatMessageActionsPart& a = s->acting().actions();
  a._buildMessageActionsFor(messageOf(s, "x1")).onToggleStar();
  EXPECT_TRUE(settleUntil([&] { return calls.contains("api.StarChatMessage x1"); }));
  a._buildMessageActionsFor(messageOf(s, "o2")).onCopy();
  settle();
  EXPECT_EQ(QApplication::clipboard()->text(), "Second own");
  EXPECT_EQ(s->composerParts()._holdHint, QString("Copied to clipboard"));
  advance(2s);
  EXPECT_FALSE(s->composerParts()._holdHint.has_value());
}

TEST_F(ChatActingTest, TheReactionToolbarFloatsOverTheLongPressedBubbleAndHides) {
  api.SetChatMessageReaction.answer = [this](const QString&, const QString& id, const QString& symbol, const QString&) {
    calls << "api.SetChatMessageReaction " + id + " " + symbol;
    return vcapp::SetChatMessageReactionResponse{};
  };
  ChatDetailScreen* s = openChat("g");
  ChatReactionToolbar& toolbar = s->acting().reactionToolbar();
  longPress(s, "o2");
  ASSERT_NE(toolbar.pill(), nullptr);
  const QRectF bubble = *s->selection()._reactionToolbarRect;
  EXPECT_EQ(toolbar.pill()->geometry(),
            QRect(16, int(reactionToolbarTop(bubble, s->listAreaWidget()->height())), s->listAreaWidget()->width() - 32, 48));
  const QPoint inArea = s->viewport()->mapTo(s->listAreaWidget(), bubbleCentre(s, "o2"));
  EXPECT_TRUE(bubble.contains(inArea));

  // A tap on another bubble hides it and, passing through, selects that bubble.
  tap(s, "x1");
  pumpFrame();
  EXPECT_EQ(toolbar.pill(), nullptr);
  EXPECT_EQ(selected(s), (QSet<QString>{"o2", "x1"}));

  // A scroll hides it and keeps the selection; a pick reacts and ends selection mode.
  s->selection().clear();
  longPress(s, "x1");
  ASSERT_NE(toolbar.pill(), nullptr);
  emit s->viewport()->scrollUpdated(10, 10);
  pumpFrame();
  EXPECT_EQ(toolbar.pill(), nullptr);
  EXPECT_EQ(selected(s), (QSet<QString>{"x1"}));
  s->selection().clear();
  longPress(s, "x1");
  ASSERT_NE(toolbar.pill(), nullptr);
  toolbar.pill()->strip()->tapPill(0);
  const QString reacted = "api.SetChatMessageReaction x1 " + ReactionPickerStrip::defaultEmojis().first();
  settleUntil([&] { return calls.contains(reacted); });
  pumpFrame();
  EXPECT_TRUE(calls.contains(reacted));
  EXPECT_TRUE(selected(s).isEmpty());
  EXPECT_EQ(toolbar.pill(), nullptr);
  EXPECT_EQ(toolbar._myReactionSymbolFor("x1"), ReactionPickerStrip::defaultEmojis().first());
}

TEST_F(ChatActingTest, ABubbleThatIsNotBuiltLeavesTheToolbarUndrawnButStartsTheSelection) {
  ChatDetailScreen* s = openChat("g");
  s->acting().actions()._onMessageLongPress(ChatMessage(ChatMessageFields{.id = "far", .chatId = "g", .text = "x"}));
  pumpFrame();
  EXPECT_EQ(selected(s), (QSet<QString>{"far"}));
  EXPECT_EQ(toolbarTarget(s), QString("far"));
  EXPECT_EQ(s->acting().reactionToolbar().pill(), nullptr);
}

TEST_F(ChatViewsTest, ReadersFirstWithTheirTimesUnknownUsersLookedUpAndShownByName) {
  using S = ChatMessageState;
  const qint64 t = 1'768'470'000;  // 2026-01-15
  answer.list = QList<RecipientState>{at("me", S::read, t), at("u1", S::delivered, t + 60), at("u1", S::read, t + 120),
                                      at("u7", S::created, t), at("u8", S::delivered, t + 30)};
  ChatDetailScreen* s = openChat("g");
  // The record offers the views of an own message in a group only.
  ChatMessageActions record = s->acting().actions()._buildMessageActionsFor(messageOf(s, "o1"));
  ASSERT_TRUE(bool(record.onViews));
  MessageViewsBody* body = openViews(s, "o1");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->shown(), "rows");
  QStringList rows;
  for (const MessageViewRow& r : body->rows()) rows << r.title + " " + QString::number(int(r.state)) + (r.time.isEmpty() ? "" : " timed");
  EXPECT_EQ(rows, (QStringList{"Uma 3 timed", "u8 2 timed", "Cached Seven 1"}));
  EXPECT_EQ(calls.filter("member "), (QStringList{"member u7", "member u8"}));
  EXPECT_EQ(calls.first(), "api.GetChatMessageRecipientStates o1");
}

TEST_F(ChatViewsTest, AnEmptyReplyAndAnErrorShowTheirTexts) {
  ChatDetailScreen* s = openChat("g");
  MessageViewsBody* empty = openViews(s, "o2");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->shown(), "empty");
  EXPECT_EQ(empty->message(), "No recipient info yet");
  navigator->pop();
  settle();
  answer.result = 4;
  MessageViewsBody* failed = openViews(s, "o2");
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->shown(), "error");
  EXPECT_EQ(failed->message(), "Server says no (4)");
}

bool key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent e(QEvent::KeyPress, k, mods);
  return MultiSelectHotkeys::handleKey(e);
}

TEST_F(ChatActingTest, HotkeysActOnTheSelectionAndPassOnWhatTheyCannotDo) {
  ChatDetailScreen* s = openChat("g");
  s->selection().toggle("o1");
  s->selection().toggle("x1");  // another user's message in a group the user does not own
  EXPECT_FALSE(key(Qt::Key_Delete));
  EXPECT_FALSE(key(Qt::Key_P, Qt::ControlModifier));  // no printer in this build: nothing printable
  EXPECT_EQ(selected(s), (QSet<QString>{"o1", "x1"}));

  EXPECT_TRUE(key(Qt::Key_C, Qt::ControlModifier));
  settle();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), QString("Me, %1:\nFirst own\n\nUma, %2:\nFrom Uma")
                                                   .arg(formatMessageStamp(messageOf(s, "o1")->sentAt),
                                                        formatMessageStamp(messageOf(s, "x1")->sentAt)).toStdString());
  EXPECT_TRUE(selected(s).isEmpty());  // a copy of the selection ends it

  s->selection().toggle("o2");
  s->selection().toggle("o3");
  // While a text field has the focus the keys are not the selection's.
  auto* field = new QLineEdit(window.get());
  field->show();
  window->activateWindow();
  field->setFocus();
  QApplication::setActiveWindow(window.get());
  ASSERT_EQ(QApplication::focusWidget(), field);
  EXPECT_FALSE(key(Qt::Key_Backspace));
  EXPECT_EQ(int(navigator->routes().size()), 2);
  field->clearFocus();
  delete field;
  EXPECT_FALSE(key(Qt::Key_Delete, Qt::ShiftModifier));
  EXPECT_TRUE(key(Qt::Key_Backspace));
  answerTop(true);
  EXPECT_TRUE(calls.contains("api.DeleteChatMessages g o2,o3"));
}

TEST_F(ChatActingTest, StarringSeveralStarsTheUnstarredOnlyAndShowsTheFirstError) {
  ChatDetailScreen* s = openChat("g");
  api.UnstarChatMessage.answer = [this](const QString& id) {
    calls << "api.UnstarChatMessage " + id;
    return vcapp::UnstarChatMessageResponse{.result = 7};
  };
  runTask(controller->setMessageStarred("g", "o1", true));
  calls.clear();
  launch(s->acting()._toggleStarForMessages({messageOf(s, "o1"), messageOf(s, "o2"), messageOf(s, "d1")}));
  settleUntil([&] { return !calls.filter("api.").isEmpty(); });
  settle();
  EXPECT_EQ(calls.filter("api."), (QStringList{"api.StarChatMessage o2"}));
  calls.clear();
  launch(s->acting()._toggleStarForMessages({messageOf(s, "o1"), messageOf(s, "o2")}));  // all starred: unstar all
  settleUntil([&] { return calls.filter("api.").size() >= 2 && !calls.filter("sheet ").isEmpty(); });
  settle();
  EXPECT_EQ(calls.filter("api."), (QStringList{"api.UnstarChatMessage o1", "api.UnstarChatMessage o2"}));
  EXPECT_EQ(calls.filter("sheet ").size(), 1);
}

TEST_F(ChatActingTest, TheBottomBarFollowsTheSelection) {
  ChatDetailScreen* s = openChat("g");
  s->selection().toggle("o1");
  auto* bar = qobject_cast<kit::SelectionBottomBar*>(s->acting().selectionBottomBar());
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisibleTo(s));
  EXPECT_NE(bar->primaryButton(1), nullptr);  // Reply and Forward for one message
  s->selection().toggle("o2");
  bar = qobject_cast<kit::SelectionBottomBar*>(s->acting().selectionBottomBar());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->primaryButton(1), nullptr);  // Forward only
  s->selection().clear();
  EXPECT_FALSE(s->acting().selectionBottomBar()->isVisibleTo(s));
}

}  // namespace
}  // namespace app::test
