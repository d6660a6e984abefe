// The saved-messages screen over the real controller: one date chip per day,
// delete only for own selections, Back clearing the selection first, a
// multi-unmark whose second call fails, "Go to message" handing the message
// to the chat, the chat's own jump paging back to a starred message it had not
// cached, and copies of armoured texts as their plaintext in secret mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>

#include "app_core_kit/fire_and_forget.h"
#include "chat_screen_harness.h"
#include "ui/chat_detail_screen/app_bar/chat_app_bar_part.h"
#include "ui/chat_detail_screen/parts/chat_jumps.h"
#include "ui/chat_detail_screen/parts/chat_timeline.h"
#include "ui/chat_detail_screen/saved/saved_messages_screen.h"

namespace app::test {
namespace {

// Starts a coroutine without waiting for it, so a test must settle or poll before it checks what
// the task did.
inline void launch(QCoro::Task<> task) { fireAndForget(std::move(task), QStringLiteral("test")); }

// The cached state holds one chat, "p", and its single message "m0". The starred and pinned
// messages are not in it: the screen gets them only through the faked API answers.
constexpr char kDocument[] = R"({
  "isLoggedIn": true, "accountId": "acc-1", "accountQrId": "me", "accountName": "Me",
  "pelorinContacts": [{"id": "u1", "name": "Uma", "hvAddress": "hv-u1"}], "phoneContacts": [],
  "accountHvAddress": "hv-me",
  "chats": [
    {"id": "p", "title": "Uma", "type": "P2P", "participantIds": ["me", "u1"], "lastMessageAt": "2026-01-15T10:00:00.000Z"}
  ],
  "messages": [
    {"id": "m0", "chatId": "p", "userId": "u1", "text": "hello", "sentAt": "2026-01-15T09:00:00.000Z", "state": "Read"}
  ]
})";

// An armoured text is a marker line followed by a body. It has no outer whitespace, so the trimmed
// form used as a decryption key below equals it.
const QString kArmored = QStringLiteral("-----BEGIN SECRET MESSAGE V1-----\nabc");

// Builds a message as the server would send it. ApiDateTime counts microseconds, hence the
// milliseconds times 1000. An own message is one whose user is "me", the accountQrId of kDocument.
vcapp::ChatMessage apiMessage(const QString& id, const QString& text, const QDateTime& at, bool own) {
  vcapp::ChatMessage a;
  a.id = id;
  a.text = text;
  a.userId = own ? QStringLiteral("me") : QStringLiteral("u1");
  a.created = ApiDateTime::utc(at.toMSecsSinceEpoch() * 1000);
  a.updated = a.created;
  return a;
}

class SavedMessagesTest : public ChatScreenTest {
 protected:
  SavedMessagesTest() {
    startFromJson(kDocument);
    logApiCalls();
    // Times are local so that the days hold in whatever zone the machine runs: "s1" at 10:00 and
    // "s2" at 10:10 share one day, "s3" at 10:00 falls on the next.
    const QDateTime day1(QDate(2026, 1, 14), QTime(10, 0), Qt::LocalTime);
    saved = {apiMessage("s1", "own one", day1, true), apiMessage("s2", "own two", day1.addSecs(600), true),
             apiMessage("s3", "theirs", day1.addDays(1), false)};
    // Both answers read `saved` when they are called, so a test changes what the screen loads by
    // editing the list before openSaved().
    api.GetStarredChatMessages.answer = [this](const QString& chatId) {
      calls << "api.GetStarredChatMessages " + chatId;
      return vcapp::GetStarredChatMessagesResponse{.list = saved};
    };
    api.GetPinnedChatMessages.answer = [this](const QString& chatId) {
      calls << "api.GetPinnedChatMessages " + chatId;
      return vcapp::GetPinnedChatMessagesResponse{.list = saved};
    };
  }
  // Pushes the screen as a route and returns once its list has left "loading". The route's builder
  // fills the local `screen` by reference, so it has to run before this function returns. The
  // route owns the widget: the pointer is good only until that route closes.
  SavedMessagesScreen* openSaved(SavedMessagesKind kind) {
    SavedMessagesScreen* screen = nullptr;
    SavedMessagesArgs args{kind, "p", "Uma", "", false, [this](QList<ChatMessage> m) { forwarded = m; }};
    navigator->push(new kit::PageRoute([&](QWidget* parent) {
      screen = new SavedMessagesScreen(args, *controller, *clock, &hv, parent);
      // API errors land in the same `calls` log as the requests, prefixed with "sheet ", so one
      // list shows both.
      screen->showApiError = [this](const QString& message) { calls << "sheet " + message; };
      screen->openMenu = [this](const ChatMessageActions& a) { menus << a; };
      return screen;
    }));
    window->resize(900, 800);
    pumpFrame();
    pumpFrame();
    // The list arrives from the server and its cache (a loaded machine needs more than two frames).
    EXPECT_TRUE(settleUntil([&] { return screen->bodyState() != "loading"; }));
    return screen;
  }
  // The starred messages as the chat's app bar opens them.
  SavedMessagesScreen* openStarredFrom(ChatDetailScreen* chat) {
    // Goes through the app bar's own hook, so the route comes from the chat itself. If something
    // else ends up on top the cast gives null, which callers assert against.
    chat->appBarPart().hooks.openStarredMessages();
    pumpFrame();
    pumpFrame();
    auto* screen = qobject_cast<SavedMessagesScreen*>(navigator->current()->view());
    if (screen) {
      EXPECT_TRUE(settleUntil([&] { return screen->bodyState() != "loading"; }));
    }
    return screen;
  }
  // Looks the message up in the screen's own list. An unknown id records a test failure and still
  // returns the first message, so the list must not be empty.
  static ChatMessage byId(SavedMessagesScreen* s, const QString& id) {
    for (const ChatMessage& m : s->_messages)
      if (m->id == id) return m;
    ADD_FAILURE() << id.toStdString();
    return s->_messages.first();
  }
  QList<vcapp::ChatMessage> saved;
  QList<ChatMessage> forwarded;
  QList<ChatMessageActions> menus;
};

TEST_F(SavedMessagesTest, OneDateChipPerDayOldestFirst) {
  SavedMessagesScreen* s = openSaved(SavedMessagesKind::starred);
  ASSERT_EQ(s->bodyState(), "list");
  EXPECT_EQ(s->barTitle(), "Starred messages");
  QStringList kinds;
  // Keys are reduced to their kind, which keeps the expectation free of dates: "s1" and "s2" stand
  // under one chip, "s3" under its own.
  for (const QString& key : s->rowKeys()) kinds << (key.startsWith("day-") ? "day" : "msg");
  EXPECT_EQ(kinds, (QStringList{"day", "msg", "msg", "day", "msg"}));
  // An empty answer shows the empty state.
  saved.clear();
  closeTop();
  EXPECT_EQ(openSaved(SavedMessagesKind::pinned)->bodyState(), "empty");
}

TEST_F(SavedMessagesTest, DeleteOnlyWhenAllSelectedAreOwnAndBackClearsTheSelectionFirst) {
  SavedMessagesScreen* s = openSaved(SavedMessagesKind::starred);
  s->_enterOrToggleSelection(byId(s, "s1"));
  s->_toggleSelection(byId(s, "s2"));
  EXPECT_TRUE(s->deleteButton()->isVisibleTo(s));
  // One message of the other user is enough to hide the button, though two of the three selected
  // are own.
  s->_toggleSelection(byId(s, "s3"));
  EXPECT_FALSE(s->deleteButton()->isVisibleTo(s));
  EXPECT_EQ(s->barTitle(), "Selected: 3");
  s->_toggleSelection(byId(s, "s3"));
  EXPECT_TRUE(s->deleteButton()->isVisibleTo(s));
  // Counted with the screen on top: the first Back must leave this number unchanged, the second
  // must lower it by one.
  const qsizetype routes = navigator->routes().size();
  navigator->maybePop();
  settle();
  EXPECT_EQ(navigator->routes().size(), routes);
  EXPECT_FALSE(s->_selecting);
  EXPECT_TRUE(s->_selectedIds.isEmpty());
  // Deselecting the last one leaves multi-select too.
  s->_enterOrToggleSelection(byId(s, "s1"));
  s->_toggleSelection(byId(s, "s1"));
  EXPECT_FALSE(s->_selecting);
  navigator->maybePop();
  settle();
  EXPECT_EQ(navigator->routes().size(), routes - 1);
}

TEST_F(SavedMessagesTest, UnmarkingThreeWithTheSecondFailingKeepsOnlyTheSecondAndShowsItsErrorOnce) {
  int n = 0;
  api.UnpinChatMessage.answer = [this, &n](const QString& id) {
    calls << "api.UnpinChatMessage " + id;
    // The counter is raised before the comparison, so the calls answer 0, 7, 0, and a result other
    // than 0 stands for a failure.
    return vcapp::UnpinChatMessageResponse{.result = ++n == 2 ? 7 : 0};
  };
  SavedMessagesScreen* s = openSaved(SavedMessagesKind::pinned);
  // Selected as s3, s1, s2, unlike the timeline's s1, s2, s3. The failing second call therefore
  // hits "s1"; in timeline order it would hit "s2".
  s->_enterOrToggleSelection(byId(s, "s3"));
  s->_toggleSelection(byId(s, "s1"));
  s->_toggleSelection(byId(s, "s2"));
  // Drops what opening the screen logged, so only the calls of the unmarking are counted.
  calls.clear();
  launch(s->_unmarkSelected());
  // The unpins run one after the other, each with its save: a loaded machine needs more than one settle.
  const auto callsStartingWith = [this](const QString& prefix) {
    return std::count_if(calls.begin(), calls.end(), [&prefix](const QString& c) { return c.startsWith(prefix); });
  };
  // Waits for the three unpins and the error together, as the task was launched without being
  // awaited. A wait that runs out shows up in the expectations below.
  settleUntil([&] { return callsStartingWith("api.UnpinChatMessage") == 3 && callsStartingWith("sheet ") == 1; });
  EXPECT_FALSE(s->_selecting);
  QStringList unpins, sheets;
  for (const QString& c : calls) {
    if (c.startsWith("api.UnpinChatMessage")) unpins << c;
    if (c.startsWith("sheet ")) sheets << c;
  }
  // In selection order, one after the other.
  EXPECT_EQ(unpins, (QStringList{"api.UnpinChatMessage s3", "api.UnpinChatMessage s1", "api.UnpinChatMessage s2"}));
  EXPECT_EQ(sheets.size(), 1);
  ASSERT_EQ(s->_messages.size(), 1);
  EXPECT_EQ(s->_messages.first()->id, "s1");
}

TEST_F(SavedMessagesTest, ForwardHandsTheSelectionInTimelineOrder) {
  SavedMessagesScreen* s = openSaved(SavedMessagesKind::starred);
  // Picked newest first, yet handed over as s1, s3: forwarding follows the timeline, whereas
  // unmarking follows the order of selection.
  s->_enterOrToggleSelection(byId(s, "s3"));
  s->_toggleSelection(byId(s, "s1"));
  s->_forwardSelected();
  ASSERT_EQ(forwarded.size(), 2);
  EXPECT_EQ(forwarded[0]->id, "s1");
  EXPECT_EQ(forwarded[1]->id, "s3");
  EXPECT_FALSE(s->_selecting);
}

TEST_F(SavedMessagesTest, TheMenuOffersGoToCopyAndUnmarkAndCopiesArmouredTextsAsPlaintext) {
  // Added before the screen opens, because the list is loaded then. "sx" carries the armoured
  // text, "se" nothing but blanks.
  saved << apiMessage("sx", kArmored, QDateTime(QDate(2026, 1, 15), QTime(8, 0)), false)
        << apiMessage("se", "  ", QDateTime(QDate(2026, 1, 15), QTime(8, 5)), false);
  hv.isLinked = true;
  launch(controller->setChatHvEncryption("p", true));
  settle();
  hv.decrypted.insert(kArmored.trimmed(), HvDecryptResult{"the plaintext", "hv-u1", {}, {}});
  SavedMessagesScreen* s = openSaved(SavedMessagesKind::starred);
  const ChatMessageActions secret = s->_menuActionsFor(byId(s, "sx"));
  // An unset callback means the menu does not offer that action, so testing the callbacks tests
  // the menu's content.
  EXPECT_TRUE(secret.onGoToMessage && secret.onCopy && secret.onToggleStar && secret.isStarred);
  EXPECT_FALSE(secret.onReply || secret.onForward || secret.onDelete || secret.onTogglePin || secret.onEdit);
  // The copy may finish later than the call, so the clipboard is read only after settling.
  secret.onCopy();
  settle();
  EXPECT_EQ(QApplication::clipboard()->text(), "the plaintext");
  // A blank text leaves nothing to copy, so the action is absent.
  EXPECT_FALSE(s->_menuActionsFor(byId(s, "se")).onCopy);
}

TEST_F(SavedMessagesTest, GoToMessageClosesTheScreenAndTheChatJumps) {
  ChatDetailScreen* chat = open("p");
  window->resize(900, 800);
  pumpFrame();
  QStringList jumps;
  // Replaces the real jump with a recorder: this test covers only the handing over, the next one
  // the jump itself.
  chat->appBarPart().hooks.jumpToMessage = [&jumps](QString id, DateTime) -> QCoro::Task<> {
    jumps << id;
    return nothingToDo();
  };
  // Taken with the chat on top, before the starred screen opens, so the same count afterwards
  // shows that the starred screen closed.
  const qsizetype routes = navigator->routes().size();
  SavedMessagesScreen* s = openStarredFrom(chat);
  ASSERT_TRUE(s && s->bodyState() == "list");
  s->_menuActionsFor(byId(s, "s2")).onGoToMessage();
  settle();
  EXPECT_EQ(navigator->routes().size(), routes);
  EXPECT_EQ(jumps, (QStringList{"s2"}));
}

TEST_F(SavedMessagesTest, GoToAMessageTheChatHasNotCachedPagesBackToItAndFlashesIt) {
  // The server holds 200 older one-line messages, a minute apart; the chat caches only "m0".
  const QDateTime first(QDate(2026, 1, 14), QTime(5, 0), Qt::UTC);
  QList<vcapp::ChatMessage> history;
  for (int i = 0; i < 200; ++i)
    history << apiMessage(QStringLiteral("h%1").arg(i), QStringLiteral("Message %1").arg(i), first.addSecs(60 * i), false);
  // Message "h40" is from 05:40 UTC and the newest, "h199", from 08:19. A page of the newest 30
  // starts at "h170", so opening the chat does not bring the target in.
  const vcapp::ChatMessage target = history[40];
  saved = {target};
  QList<qint64> pageRequests;  // the `before` of each page asked for
  api.GetChatMessagesBeforeDate.answer = [&](const QString&, const ApiDateTime& before) {
    pageRequests << before.microsecondsSinceEpoch();
    QList<vcapp::ChatMessage> page;
    // Walks from the newest message back and prepends, giving at most 30 messages in ascending
    // order, each strictly older than `before`.
    for (qsizetype i = history.size() - 1; i >= 0 && page.size() < 30; --i) {
      if (history[i].created.microsecondsSinceEpoch() < before.microsecondsSinceEpoch()) page.prepend(history[i]);
    }
    return vcapp::GetChatMessagesBeforeDateResponse{.list = page};
  };
  ChatDetailScreen* chat = openAndSettle("p");
  // The precondition of the whole test: with the target already in the timeline, the jump would
  // have no need to page.
  ASSERT_FALSE(chat->timeline().bubbleKeyOf(*target.id));
  const qsizetype routes = navigator->routes().size();
  // Forgets the pages asked for while opening, leaving those that follow the tap.
  pageRequests.clear();
  SavedMessagesScreen* s = openStarredFrom(chat);
  ASSERT_TRUE(s && s->bodyState() == "list");
  s->_menuActionsFor(byId(s, *target.id)).onGoToMessage();
  runFrames(20);
  EXPECT_EQ(navigator->routes().size(), routes);
  // The page ending just after the message's time was asked for and brought it in.
  EXPECT_TRUE(pageRequests.contains(target.created.microsecondsSinceEpoch() + 1000)) << pageRequests.size();
  // The jump ended at the target, which is flashing and lies fully in view. The page that brought
  // it was asked for 1 ms (1000 microseconds) past its time, since `before` is exclusive: that
  // page is "h11" to "h40", while the exact time would have left "h40" out.
  EXPECT_EQ(chat->fields()._lastJumpTargetId, *target.id);
  EXPECT_EQ(chat->fields()._flashMessageId, *target.id);
  EXPECT_EQ(chat->jumps().visibilityOf(*target.id), BubbleVisibility::full);
}

}  // namespace
}  // namespace app::test
