/*
 * Drives the chat screen with synthetic mouse events and records what comes out. Scripted API
 * answers, the menu hook and the look-ups of states and members append to the inherited `calls`
 * list, so a test can compare their order in one place. A test calls openChat first, which hooks
 * the menu of the new screen and empties that list, and then hands the screen to the other
 * helpers. Click points are worked out from the current row layout at each click. The views
 * fixture adds process-wide message services on top and takes them away again when it ends.
 */
#pragma once
// The fixture of the chat screen's acting tests: a group the user does not
// own with own, others' and a deleted message, a P2P chat and a read-only
// channel over the real controller; the menu recorded instead of shown; taps
// and long presses through the pointer on the bubbles; scripted recipient
// states and member look-ups for the views sheet.

#include <gtest/gtest.h>

#include <QTest>

#include "app_core_kit/fire_and_forget.h"
#include "chat_screen_harness.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/chat_detail_screen/actions/bubble_pointer_input.h"
#include "ui/chat_detail_screen/actions/chat_acting.h"
#include "ui/chat_detail_screen/actions/chat_message_actions_part.h"
#include "ui/chat_detail_screen/actions/message_action_services.h"
#include "ui/chat_detail_screen/actions/message_views.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/parts/chat_selection.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app::test {

// Starts a coroutine from a plain test body, which cannot co_await it. The caller goes on at once
// and has to let the task run, as openViews does with settle().
inline void launch(QCoro::Task<> task) { fireAndForget(std::move(task), QStringLiteral("test")); }

// Lets a test watch a delete that waits for an answer: `result` stays as the caller set it until
// the confirmation finishes. The ids are taken by value so that they live in the coroutine across
// the wait; `part` and `result` are plain pointers and must outlive it.
inline QCoro::Task<> deleteInto(ChatMessageActionsPart* part, QSet<QString> ids, std::optional<bool>* result) {
  auto deleting = part->_confirmDeleteMessages(ids);
  *result = co_await deleting;
}

// In the group, u1 is a contact while u2 is only a participant, and the creator u9 is neither. The
// send times are a minute apart, which fixes the timeline as o1, x1, o2, o3, d1.
inline constexpr char kActingDocument[] = R"({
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

class ChatActingTest : public ChatScreenTest {
 protected:
  ChatActingTest() {
    startFromJson(kActingDocument);
    logApiCalls();
    api.DeleteChatMessage.answer = [this](const QString& chatId, const QString& id) {
      calls << "api.DeleteChatMessage " + chatId + " " + id;
      return vcapp::DeleteChatMessageResponse{};
    };
    api.DeleteChatMessages.answer = [this](const QString& chatId, const QStringList& ids) {
      // Sorted so that the logged line does not depend on the order in which the ids were passed:
      // o3, o1 is logged as "o1,o3".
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
    // The hook belongs to this screen's actions, so each newly opened screen needs it set again.
    screen->acting().actions().hooks.openMenu = [this](const ChatMessageActions& a) {
      menus.append(a);
      calls << "menu " + a.message->id;
    };
    // Drops whatever opening the chat logged, so tests can compare the whole list with their own
    // steps. `menus` is not emptied here.
    calls.clear();
    return screen;
  }
  static ChatMessage messageOf(ChatDetailScreen* s, const QString& id) {
    for (const ChatMessage& m : s->shownMessages())
      if (m->id == id) return m;
    // ADD_FAILURE marks the test failed but does not leave it, so a message still has to be
    // returned; first() needs at least one shown message.
    ADD_FAILURE() << "no message " << id.toStdString();
    return s->shownMessages().first();
  }
  // The centre of a message's bubble in viewport coordinates.
  static QPoint bubbleCentre(ChatDetailScreen* s, const QString& id) {
    TimelineViewport* v = s->viewport();
    // The row's rectangle and its built layout are read below, so the layout has to be up to date
    // first.
    v->ensureLayout();
    const QString key = "msg-" + id;
    const std::optional<QRectF> row = v->rowRect(key);
    // A fatal ASSERT cannot be used in a function that returns a value, hence EXPECT with an
    // explicit early return of the point (0, 0).
    EXPECT_TRUE(row.has_value()) << id.toStdString();
    if (!row) return {};
    const auto [r, layout] = v->builtRow(key);
    // The bubble's geometry is relative to its row, so the row's origin is added to get viewport
    // coordinates.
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
    // The button is still down while the time passes, so the long-press delay runs out before the
    // release.
    advance(BubblePointerInput::kLongPress);
    QTest::mouseRelease(s->viewport(), Qt::LeftButton, {}, at);
    pumpFrame();
  }
  static QSet<QString> selected(ChatDetailScreen* s) { return s->fields()._selectedIds; }
  static std::optional<QString> toolbarTarget(ChatDetailScreen* s) { return s->selection()._reactionToolbarMessageId; }
  // Answers the sheet on top of the navigator.
  void answerTop(const QVariant& value) {
    // At least three routes must be on the navigator, so that the pop takes a sheet and not a
    // screen below it. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_GT(navigator->routes().size(), 2);
    navigator->pop(value);
    settle();
  }
  // The filled slots of a record by their menu ids, in the record's order.
  static QStringList slotIds(const ChatMessageActions& a) {
    // Each callback is turned into a bool, so a slot counts as filled when a handler is set,
    // whatever that handler would do.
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

// The views sheet over scripted recipient states and member look-ups.
class ChatViewsTest : public ChatActingTest {
 protected:
  ChatViewsTest() {
    MessageActionServices s;
    s.getChatMessageRecipientStates = [this](QString messageId) -> QCoro::Task<vcapp::GetChatMessageRecipientStatesResponse> {
      calls << "api.GetChatMessageRecipientStates " + messageId;
      // The reply is copied when the call is made, so a test can fill `answer` after the fixture
      // is built, and the same answer serves repeated calls.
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
      // Only u7 becomes known through this look-up. Other ids also report true but add nothing, so
      // resolvedMember still finds no entry for them unless the test inserted one.
      if (id == "u7") members.insert(id, ResolvedMember{"Cached Seven", ""});
      co_return true;
    };
    installMessageActionServices(s);
  }
  // The installed services capture this fixture, so they must not stay in place after it is gone.
  ~ChatViewsTest() override { installMessageActionServices({}); }
  static RecipientState at(const char* user, ChatMessageState state, qint64 secs) {
    // The time is given in microseconds: 2 seconds become 2'000'000.
    return RecipientState{QString(user), state, ApiDateTime::utc(secs * 1'000'000)};
  }
  // The log is emptied first, so afterwards it holds what opening the sheet caused. The result is
  // null when the current route has no such body, so callers check it before use.
  MessageViewsBody* openViews(ChatDetailScreen* s, const char* id) {
    calls.clear();
    launch(s->acting().views()._showMessageViewsSheet(messageOf(s, id)));
    settle();
    return navigator->current()->view()->findChild<MessageViewsBody*>();
  }
  vcapp::GetChatMessageRecipientStatesResponse answer;
  QHash<QString, ResolvedMember> members;
};

}  // namespace app::test
