// Acting on messages in the chat screen over the real controller: taps and
// long presses through the pointer on the bubbles, the selection set, the
// record of a message's actions, and the actions that change the composer or
// call the controller (reply, edit, quote, copy, pin, star, delete, retry).
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QClipboard>
#include <QTest>

#include "app_core_kit/fire_and_forget.h"
#include "chat_screen_harness.h"
#include "ui/chat/mention_editing_controller.h"
#include "ui/chat_detail_screen/actions/bubble_pointer_input.h"
#include "ui/chat_detail_screen/actions/chat_acting.h"
#include "ui/chat_detail_screen/actions/chat_message_actions_part.h"
#include "ui/chat_detail_screen/actions/chat_reaction_toolbar.h"
#include "ui/chat_detail_screen/actions/message_views.h"
#include "ui/chat_detail_screen/chat_list_area.h"
#include "ui/chat_detail_screen/actions/message_action_services.h"
#include "ui/chat_detail_screen/actions/selection_bar_rules.h"
#include "ui/chat_detail_screen/parts/chat_composer_parts.h"
#include "ui/chat_detail_screen/parts/chat_selection.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"
#include "ui/message_actions/multi_select_hotkeys.h"
#include "app_ui_kit/step_wizard.h"
#include <QKeyEvent>
#include <QLineEdit>
#include "ui/shell/texts.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;

constexpr char kDocument[] = R"({
  "isLoggedIn": true, "accountId": "acc-1", "accountQrId": "me", "accountName": "Me",
  "pelorinContacts": [{"id": "u1", "name": "Uma"}], "phoneContacts": [],
  "chats": [
    {"id": "g", "title": "Team", "type": "PrivateGroup", "participantIds": ["me", "u1", "u2"], "creator": "u9", "lastMessageAt": "2026-01-15T11:05:00.000Z"},
    {"id": "p", "title": "Uma", "type": "P2P", "participantIds": ["me", "u1"], "lastMessageAt": "2026-01-15T10:00:00.000Z"},
    {"id": "ro", "title": "News", "type": "PublicChannel", "participantIds": ["me"], "readonly": true, "lastMessageAt": "2026-01-15T10:00:00.000Z"}
  ],
  "messages": [
    {"id": "o1", "chatId": "g", "userId": "me", "isMe": true, "text": "First own", "sentAt": "2026-01-15T11:00:00.000Z", "state": "Read"},
    {"id": "x1", "chatId": "g", "userId": "u1", "senderName": "Uma", "text": "From Uma", "sentAt": "2026-01-15T11:01:00.000Z", "state": "Read"},
    {"id": "o2", "chatId": "g", "userId": "me", "isMe": true, "text": "Second own", "sentAt": "2026-01-15T11:02:00.000Z", "state": "Read"},
    {"id": "o3", "chatId": "g", "userId": "me", "isMe": true, "text": "Third own", "sentAt": "2026-01-15T11:03:00.000Z", "state": "Read"},
    {"id": "d1", "chatId": "g", "userId": "u1", "text": "gone", "statusCode": "Deleted", "status": "Deleted", "sentAt": "2026-01-15T11:04:00.000Z"},
    {"id": "p1", "chatId": "p", "userId": "u1", "text": "Hi", "sentAt": "2026-01-15T10:00:00.000Z", "state": "Read"},
    {"id": "n1", "chatId": "ro", "userId": "x", "text": "Release", "sentAt": "2026-01-15T10:00:00.000Z", "state": "Read"}
  ]
})";

void launch(QCoro::Task<> task) { fireAndForget(std::move(task), QStringLiteral("test")); }

QCoro::Task<> deleteInto(ChatMessageActionsPart* part, QSet<QString> ids, std::optional<bool>* result) {
  auto deleting = part->_confirmDeleteMessages(ids);
  *result = co_await deleting;
}

class ChatActingTest : public ChatScreenTest {
 protected:
  ChatActingTest() {
    startFromJson(kDocument);
    logApiCalls();
    api.DeleteChatMessage.answer = [this](const QString& chatId, const QString& id) {
      calls << "api.DeleteChatMessage " + chatId + " " + id;
      return vcapp::DeleteChatMessageResponse{};
    };
    api.DeleteChatMessages.answer = [this](const QString& chatId, const QStringList& ids) {
      QStringList sorted = ids;
      sorted.sort();
      calls << "api.DeleteChatMessages " + chatId + " " + sorted.join(',');
      return vcapp::DeleteChatMessagesResponse{};
    };
    api.PinChatMessage.answer = [this](const QString& id, bool forAll) {
      calls << QStringLiteral("api.PinChatMessage %1 %2").arg(id, forAll ? "forAll" : "forMe");
      return vcapp::PinChatMessageResponse{};
    };
    api.UnpinChatMessage.answer = [this](const QString& id) {
      calls << "api.UnpinChatMessage " + id;
      return vcapp::UnpinChatMessageResponse{};
    };
    api.StarChatMessage.answer = [this](const QString& id) {
      calls << "api.StarChatMessage " + id;
      return vcapp::StarChatMessageResponse{};
    };
  }

  ChatDetailScreen* openChat(const char* chatId) {
    ChatDetailScreen* screen = open(chatId);
    window->resize(900, 800);
    pumpFrame();
    pumpFrame();
    screen->acting().actions().hooks.openMenu = [this](const ChatMessageActions& a) {
      menus.append(a);
      calls << "menu " + a.message->id;
    };
    calls.clear();
    return screen;
  }
  static ChatMessage messageOf(ChatDetailScreen* s, const QString& id) {
    for (const ChatMessage& m : s->shownMessages())
      if (m->id == id) return m;
    ADD_FAILURE() << "no message " << id.toStdString();
    return s->shownMessages().first();
  }
  // The centre of a message's bubble in viewport coordinates.
  static QPoint bubbleCentre(ChatDetailScreen* s, const QString& id) {
    TimelineViewport* v = s->viewport();
    v->ensureLayout();
    const QString key = "msg-" + id;
    const std::optional<QRectF> row = v->rowRect(key);
    EXPECT_TRUE(row.has_value()) << id.toStdString();
    if (!row) return {};
    const auto [r, layout] = v->builtRow(key);
    const QRectF bubble = bubbleGeometry(*layout).bubble.translated(row->topLeft());
    return bubble.center().toPoint();
  }
  void tap(ChatDetailScreen* s, const QString& id, Qt::MouseButton button = Qt::LeftButton) {
    const QPoint at = bubbleCentre(s, id);
    QTest::mousePress(s->viewport(), button, {}, at);
    QTest::mouseRelease(s->viewport(), button, {}, at);
    settle();
  }
  void longPress(ChatDetailScreen* s, const QString& id) {
    const QPoint at = bubbleCentre(s, id);
    QTest::mousePress(s->viewport(), Qt::LeftButton, {}, at);
    advance(BubblePointerInput::kLongPress);
    QTest::mouseRelease(s->viewport(), Qt::LeftButton, {}, at);
    pumpFrame();
  }
  static QSet<QString> selected(ChatDetailScreen* s) { return s->fields()._selectedIds; }
  static std::optional<QString> toolbarTarget(ChatDetailScreen* s) { return s->selection()._reactionToolbarMessageId; }
  // Answers the sheet on top of the navigator.
  void answerTop(const QVariant& value) {
    ASSERT_GT(navigator->routes().size(), 2);
    navigator->pop(value);
    settle();
  }
  // The filled slots of a record by their menu ids, in the record's order.
  static QStringList slotIds(const ChatMessageActions& a) {
    const std::pair<const char*, bool> slots_[] = {
        {"reply", bool(a.onReply)},           {"forward", bool(a.onForward)},
        {"copy", bool(a.onCopy)},             {"copy_selected", bool(a.onCopySelected)},
        {"quote_selected", bool(a.onQuoteSelected)}, {"edit", bool(a.onEdit)},
        {"delete", bool(a.onDelete)},         {"share", bool(a.onShare)},
        {"react", bool(a.onReact)},           {"toggle_star", bool(a.onToggleStar)},
        {"toggle_pin", bool(a.onTogglePin)},  {"views", bool(a.onViews)},
        {"select_message", bool(a.onSelect)}, {"go_to_message", bool(a.onGoToMessage)},
        {"print", bool(a.onPrint)}};
    QStringList ids;
    for (const auto& [id, filled] : slots_)
      if (filled) ids << id;
    return ids;
  }
  QList<ChatMessageActions> menus;
};

TEST_F(ChatActingTest, LongPressesAndTapsBuildAndEndTheSelection) {
  ChatDetailScreen* s = openChat("g");
  longPress(s, "o1");
  EXPECT_EQ(selected(s), (QSet<QString>{"o1"}));
  EXPECT_EQ(toolbarTarget(s), QString("o1"));
  EXPECT_EQ(s->mode(), ChatScreenMode::selection);

  longPress(s, "o2");  // a second long press adds and hides the toolbar
  EXPECT_EQ(selected(s), (QSet<QString>{"o1", "o2"}));
  EXPECT_FALSE(toolbarTarget(s).has_value());

  tap(s, "d1");  // deleted: not toggled
  tap(s, "o2");
  EXPECT_EQ(selected(s), (QSet<QString>{"o1"}));
  tap(s, "o1");  // the only selected message: selection ends
  EXPECT_TRUE(selected(s).isEmpty());
  EXPECT_EQ(s->mode(), ChatScreenMode::normal);
  EXPECT_TRUE(menus.isEmpty());  // taps in selection mode never open the menu

  tap(s, "x1");
  tap(s, "o3", Qt::RightButton);
  tap(s, "d1");
  EXPECT_EQ(calls, (QStringList{"menu x1", "menu o3"}));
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
  EXPECT_EQ(result, true);
  EXPECT_TRUE(calls.contains("api.DeleteChatMessages g o1,o2"));
  EXPECT_EQ(selected(s), (QSet<QString>{"o3"}));
  EXPECT_FALSE(s->fields()._editingMessageId.has_value());  // the message under edit went

  result.reset();
  launch(deleteInto(&a, {"o3"}, &result));
  answerTop(false);
  EXPECT_EQ(result, false);
  EXPECT_EQ(selected(s), (QSet<QString>{"o3"}));
  launch(deleteInto(&a, {"o3"}, &result));
  answerTop(true);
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
  settle();
  EXPECT_TRUE(calls.contains("api.StarChatMessage x1"));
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
  settle();
  pumpFrame();
  EXPECT_TRUE(calls.contains("api.SetChatMessageReaction x1 " + ReactionPickerStrip::defaultEmojis().first()));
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

// The views sheet over scripted recipient states and member look-ups.
class ChatViewsTest : public ChatActingTest {
 protected:
  ChatViewsTest() {
    MessageActionServices s;
    s.getChatMessageRecipientStates = [this](QString messageId) -> QCoro::Task<vcapp::GetChatMessageRecipientStatesResponse> {
      calls << "api.GetChatMessageRecipientStates " + messageId;
      vcapp::GetChatMessageRecipientStatesResponse reply = answer;
      co_return reply;
    };
    s.errorTextForCode = [](int code) -> QCoro::Task<QString> { co_return QStringLiteral("Server says no (%1)").arg(code); };
    s.resolvedMember = [this](const QString& id) -> std::optional<ResolvedMember> {
      if (!members.contains(id)) return std::nullopt;
      return members.value(id);
    };
    s.resolveMemberIntoCache = [this](QString id) -> QCoro::Task<bool> {
      calls << "member " + id;
      if (id == "u7") members.insert(id, ResolvedMember{"Cached Seven", ""});
      co_return true;
    };
    installMessageActionServices(s);
  }
  ~ChatViewsTest() override { installMessageActionServices({}); }
  static RecipientState at(const char* user, ChatMessageState state, qint64 secs) {
    return RecipientState{QString(user), state, ApiDateTime::utc(secs * 1'000'000)};
  }
  MessageViewsBody* openViews(ChatDetailScreen* s, const char* id) {
    calls.clear();
    launch(s->acting().views()._showMessageViewsSheet(messageOf(s, id)));
    settle();
    return navigator->current()->view()->findChild<MessageViewsBody*>();
  }
  vcapp::GetChatMessageRecipientStatesResponse answer;
  QHash<QString, ResolvedMember> members;
};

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
  settle();
  EXPECT_EQ(calls.filter("api."), (QStringList{"api.StarChatMessage o2"}));
  calls.clear();
  launch(s->acting()._toggleStarForMessages({messageOf(s, "o1"), messageOf(s, "o2")}));  // all starred: unstar all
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
