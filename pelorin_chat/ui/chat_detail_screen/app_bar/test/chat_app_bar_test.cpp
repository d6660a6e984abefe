// The app bar in a shown chat screen over the real controller: the pinned
// bar's walk and its close icon, the chat menu behind the main-menu guard,
// the destructive confirmations, the call menu and the start of a call with
// a user look-up, the title's second line and the invitation offer; the bar
// mirrored right to left.
#include <gtest/gtest.h>

#include "pelorin_chat/generated/app_localizations_en.h"

#include <QKeyEvent>
#include <QTest>
#include <vector>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/effects.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/sheets.h"
#include "app_ui_kit/text_scaler.h"
#include "chat_screen_harness.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/realtime/realtime_chat_handlers.h"
#include "ui/chat/mention_editing_controller.h"
#include "ui/chat_detail_screen/app_bar/app_bar_widgets.h"
#include "ui/chat_detail_screen/app_bar/chat_app_bar_part.h"
#include "ui/chat_detail_screen/chat_app_bar.h"
#include "ui/chat_detail_screen/chat_list_area.h"
#include "ui/chat_detail_screen/parts/chat_paging.h"
#include "ui/settings/prompt_sheets.h"
#include "ui/settings/text_scale_sheet.h"
#include "ui/shell/shell_slots.h"
#include "ui/wallpaper/chat_wallpaper.h"

namespace app::test {
namespace {

// A full chat screen runs here over stubbed API calls and ports; many stubs write a line into the
// shared list "calls", and tests read that list, the bar's widgets and the number of open routes.
// Tasks that wait for a confirmation are started without waiting, then settle() lets the sheet
// open and answerTop() closes it with an answer; waiting for the task first would leave nobody to
// answer. The main-menu guard and the selected wallpaper outlive a single screen, so tests put
// them back.
inline void launch(QCoro::Task<> task) { fireAndForget(std::move(task), QStringLiteral("test")); }

// Four chats for four kinds of bar: "p" with a contact, "s" with u9 who is no contact, "own"
// created by the user, and "g" created by u2. The first two differ in the contact button, the last
// two in the menu's final item.
constexpr char kDocument[] = R"({
  "isLoggedIn": true, "accountId": "acc-1", "accountQrId": "me", "accountName": "Me",
  "pelorinContacts": [{"id": "u1", "name": "Uma"}], "phoneContacts": [],
  "chats": [
    {"id": "p", "title": "Uma", "type": "P2P", "participantIds": ["me", "u1"], "lastMessageAt": "2026-01-15T10:00:00.000Z"},
    {"id": "s", "title": "Stranger", "type": "P2P", "participantIds": ["me", "u9"], "lastMessageAt": "2026-01-15T10:00:00.000Z"},
    {"id": "own", "title": "Mine", "type": "PrivateGroup", "participantIds": ["me", "u1"], "creator": "me", "lastMessageAt": "2026-01-15T10:00:00.000Z"},
    {"id": "g", "title": "Team", "type": "PrivateGroup", "participantIds": ["me", "u1", "u2"], "creator": "u2", "lastMessageAt": "2026-01-15T10:00:00.000Z"}
  ],
  "messages": [
    {"id": "m1", "chatId": "p", "userId": "u1", "text": "one", "sentAt": "2026-01-15T09:00:00.000Z", "state": "Read"},
    {"id": "m2", "chatId": "p", "userId": "u1", "text": "two", "sentAt": "2026-01-15T09:10:00.000Z", "state": "Read"},
    {"id": "m3", "chatId": "p", "userId": "u1", "text": "three", "sentAt": "2026-01-15T09:20:00.000Z", "state": "Read"}
  ]
})";

vcapp::ChatMessage apiMessage(const QString& id, const QString& text, int minute) {
  vcapp::ChatMessage a;
  a.id = id;
  a.text = text;
  a.userId = QStringLiteral("u1");
  // Minutes 0, 10 and 20 give the pins m1 to m3 the same times as those messages have in the
  // document.
  a.created = ApiDateTime::utc((QDateTime(QDate(2026, 1, 15), QTime(9, minute), Qt::UTC).toMSecsSinceEpoch()) * 1000);
  a.updated = a.created;
  return a;
}

class ChatAppBarTest : public ChatScreenTest {
 protected:
  ChatAppBarTest() {
    startFromJson(kDocument);
    logApiCalls();
    // The guard is static, so a value left true by another test would make the menu requests here
    // do nothing.
    ShellSlots::mainMenuOpen = false;
    appBarPorts.cachedLastActivity = [this](const QString& id) -> std::optional<std::optional<QDateTime>> {
      if (!lastSeenCache.contains(id)) return std::nullopt;
      // A stored entry without a date comes out as a filled outer optional with an empty inner
      // one, so it counts as cached. A missing key was already answered above as not cached.
      return lastSeenCache.value(id);
    };
    appBarPorts.fetchLastActivity = [this](QString id) -> QCoro::Task<std::optional<QDateTime>> {
      calls << "api.GetLastActivityDate " + id;
      return fetched(this);
    };
    appBarPorts.callsAllowed = &callsAllowed;
    // The call is recorded instead of shown. Tests compare the line as a whole, so its format and
    // the 1 or 0 for audioOnly are part of what they expect.
    appBarPorts.presentOutgoingCall = [this](QWidget*, QString avatar, QString title, QStringList ids, bool audioOnly) {
      calls << QStringLiteral("call.present avatar=%1 title=%2 members=%3 audioOnly=%4")
                   .arg(avatar, title, ids.join(','), audioOnly ? "1" : "0");
      return nothingToDo();
    };
    appBarPorts.showGroupCallPicker = [this](QWidget*, bool audioOnly, QString chatId) {
      calls << QStringLiteral("call.groupPicker %1 audioOnly=%2").arg(chatId, audioOnly ? "1" : "0");
      return nothingToDo();
    };
  }
  ~ChatAppBarTest() override {
    ShellSlots::mainMenuOpen = false;
    // The last-seen requests held open end now, while the screen still exists, and none waits from now on.
    lastSeenGate.open = true;
    // The list is emptied before the first waiter is resumed, so a resumed task cannot change the
    // list while it is being walked. The gate is already open, so one that asks again passes
    // straight through.
    for (std::coroutine_handle<> waiter : std::exchange(lastSeenGate.waiting, {})) waiter.resume();
    settle();
  }

  // A static coroutine with the fixture as its parameter keeps that pointer in its own frame. If
  // the lambda in the constructor were the coroutine, its captures would live in the lambda
  // object, which a waiting task does not keep alive.
  static QCoro::Task<std::optional<QDateTime>> fetched(ChatAppBarTest* self) {
    Gate::Awaiter opening{&self->lastSeenGate};
    co_await opening;
    // Read after the wait, so an answer set while the gate is closed is still the one returned.
    co_return self->lastSeenAnswer;
  }

  ChatDetailScreen* openChat(const char* id) {
    ChatDetailScreen* screen = open(id);
    // The resize comes after opening, so frames are needed for the layout to reach the new size
    // before tests read positions.
    window->resize(900, 800);
    pumpFrame();
    pumpFrame();
    return screen;
  }
  ChatAppBar* bar(ChatDetailScreen* s) { return s->appBar(); }
  kit::AppBottomSheetMenu* topMenu() {
    // Looks in the topmost route alone and gives null when that is no menu, which is why callers
    // assert on it.
    return navigator->current()->view()->findChild<kit::AppBottomSheetMenu*>();
  }
  static QStringList labels(const QList<kit::MenuEntry>& entries) {
    QStringList out;
    // One string carries the label, "!" for a dangerous entry and "(off)" for a disabled one, so a
    // single list comparison also checks the order and both flags, for example "Audio call(off)".
    for (const kit::MenuEntry& e : entries) out << e.label + (e.danger ? "!" : "") + (e.enabled ? "" : "(off)");
    return out;
  }
  void answerTop(const QVariant& value) {
    // The two lowest routes are the base and the chat screen. Without a sheet above them, the pop
    // would close the chat itself.
    ASSERT_GT(navigator->routes().size(), 2);
    navigator->pop(value);
    settle();
  }
  void pins(QList<vcapp::ChatMessage> list) {
    // Replaces the whole answer, whichever chat asks. The list is captured by value because the
    // stub runs long after this function has returned. Call it before openChat() when the bar is
    // to have pins from the start.
    api.GetPinnedChatMessages.answer = [this, list](const QString& chatId) {
      calls << "api.GetPinnedChatMessages " + chatId;
      return vcapp::GetPinnedChatMessagesResponse{.list = list};
    };
  }

  QHash<QString, std::optional<QDateTime>> lastSeenCache;
  std::optional<QDateTime> lastSeenAnswer;
  Observable<bool> callsAllowed{true};
  // Holds the last-seen answer back while closed. Its awaiter points at it: a
  // task may keep a copy of what it awaits, and a copied list of waiters is
  // never resumed.
  struct Gate {
    // Open by default, so that a test which does not care about the loading state gets its answer
    // at once.
    bool open = true;
    std::vector<std::coroutine_handle<>> waiting;
    struct Awaiter {
      Gate* gate;
      bool await_ready() const { return gate->open; }
      // The handle is parked here and is resumed by the fixture's destructor; opening the gate
      // does not by itself wake anyone.
      void await_suspend(std::coroutine_handle<> h) { gate->waiting.push_back(h); }
      void await_resume() {}
    };
  } lastSeenGate;
};

TEST_F(ChatAppBarTest, PinnedBarWalksNewestToOldestAndWraps) {
  pins({apiMessage("m1", "one", 0), apiMessage("m2", "two", 10), apiMessage("m3", "three", 20)});
  ChatDetailScreen* s = openChat("p");
  PinnedMessageBar* pinned = bar(s)->strip()->pinnedBar();
  ASSERT_TRUE(pinned->isVisibleTo(bar(s)));
  EXPECT_EQ(bar(s)->barHeight(), 56 + 52);
  QStringList seen;
  for (int tap = 0; tap < 4; ++tap) {
    // Title and summary are noted before the tap, so the first entry is the state on opening and
    // the fourth shows the wrap.
    seen << pinned->title() + ": " + pinned->summary();
    EXPECT_TRUE(pinned->listButton());
    // The point lies in the banner, left of the trailing button, so the tap walks on instead of
    // opening the list.
    QTest::mouseClick(pinned->banner(), Qt::LeftButton, {}, QPoint(100, 20));
    pumpFrame();
  }
  EXPECT_EQ(seen, (QStringList{"Pinned message 3 of 3: three", "Pinned message 2 of 3: two",
                               "Pinned message 1 of 3: one", "Pinned message 3 of 3: three"}));
}

// The bar is the message summary banner, its line with the name resolvers bound.
TEST_F(ChatAppBarTest, ThePinnedBarsSummaryResolvesMentionsAndDropsMarkdown) {
  pins({apiMessage("m1", "**Ask** @ZedZedZedZedZedZedZe03 today", 0)});
  ChatDetailScreen* s = openChat("p");
  PinnedMessageBar* pinned = bar(s)->strip()->pinnedBar();
  ASSERT_TRUE(pinned->isVisibleTo(bar(s)));
  // The stars of the bold text go, and the unknown id is cut to its last six characters, "edZe03",
  // behind the @.
  EXPECT_EQ(pinned->summary(), "Ask @edZe03 today") << "an unknown user reads as the id's tail";
  EXPECT_EQ(pinned->banner()->spec().icon, kit::Icon::pin);
  EXPECT_EQ(pinned->banner()->spec().title, "Pinned message");
}

TEST_F(ChatAppBarTest, RightToLeftTheTitleStandsAtTheRightAndTheButtonsAtTheLeft) {
  pins({apiMessage("m1", "one", 0), apiMessage("m2", "two", 10)});
  // Set on the window before the screen opens, so the bar is laid out right to left from the
  // beginning.
  window->setLayoutDirection(Qt::RightToLeft);
  ChatDetailScreen* s = openChat("p");
  ChatAppBar* b = bar(s);
  // The widgets need not share a parent, so their centres are mapped into the bar before they are
  // compared.
  const auto xIn = [b](QWidget* w) { return w->mapTo(b, w->rect().center()).x(); };
  const int middle = b->width() / 2;
  ASSERT_TRUE(b->callButton()->isVisibleTo(b));
  ASSERT_TRUE(b->lockButton()->isVisibleTo(b));
  EXPECT_GT(xIn(b->avatar()), middle);
  EXPECT_GT(xIn(b->findChild<QWidget*>(QStringLiteral("ChatTitle"))), middle);
  // Title first from the right, then (leftwards) lock, call and menu.
  EXPECT_GT(xIn(b->avatar()), xIn(b->lockButton()));
  EXPECT_GT(xIn(b->lockButton()), xIn(b->callButton()));
  EXPECT_GT(xIn(b->callButton()), xIn(b->moreButton()));
  EXPECT_LT(xIn(b->moreButton()), 60);
  // The pinned bar: its list button at the left, its pin and accent bar at the right.
  PinnedMessageBar* pinned = b->strip()->pinnedBar();
  ASSERT_TRUE(pinned->isVisibleTo(b));
  EXPECT_LT(pinned->trailingButton()->geometry().right(), pinned->width() / 2);
  const QImage shot = pinned->grab().toImage();
  const int y = pinned->height() / 2;
  // Column 44 below is the exact mirror of this one: in a bar 900 px wide the accent stands at
  // 855, and 899 - 855 = 44. Checking both shows that the stripe moved to the other side rather
  // than being drawn twice.
  EXPECT_EQ(shot.pixelColor(pinned->width() - 45, y), QColor::fromRgba(0xFF326AFB));
  EXPECT_NE(shot.pixelColor(44, y), QColor::fromRgba(0xFF326AFB));
}

TEST_F(ChatAppBarTest, ASinglePinIsUnpinnedByItsCloseIcon) {
  pins({apiMessage("m2", "two", 10)});
  api.UnpinChatMessage.answer = [this](const QString& id) {
    calls << "api.UnpinChatMessage " + id;
    // From here on the server reports no pins, so asking for them again after the unpin cannot
    // bring the bar back.
    pins({});
    return vcapp::UnpinChatMessageResponse{};
  };
  ChatDetailScreen* s = openChat("p");
  PinnedMessageBar* pinned = bar(s)->strip()->pinnedBar();
  ASSERT_TRUE(pinned->isVisibleTo(bar(s)));
  EXPECT_EQ(pinned->title(), "Pinned message");
  EXPECT_FALSE(pinned->listButton());
  // Drops what opening the chat recorded, so the entry found below comes from the click.
  calls.clear();
  QTest::mouseClick(pinned->trailingButton(), Qt::LeftButton);
  settle();
  pumpFrame();
  EXPECT_TRUE(calls.contains("api.UnpinChatMessage m2")) << calls.join('\n').toStdString();
  EXPECT_FALSE(pinned->isVisibleTo(bar(s)));
  EXPECT_EQ(bar(s)->barHeight(), 56);
}

TEST_F(ChatAppBarTest, AddToContactsShowsForAStrangerInP2P) {
  ChatDetailScreen* s = openChat("s");
  EXPECT_EQ(bar(s)->strip()->rows().size(), 1);
  EXPECT_TRUE(bar(s)->strip()->addToContactsButton()->isVisibleTo(bar(s)));
  EXPECT_EQ(bar(s)->barHeight(), 56 + 56);
  // The list begins where the bar ends: 56 for the row plus 56 for the button. It would lie under
  // the strip if it did not follow the bar's height.
  EXPECT_EQ(s->listAreaWidget()->geometry().top(), 112);
  closeTop();
  ChatDetailScreen* p = openChat("p");
  EXPECT_EQ(bar(p)->barHeight(), 56);
}

TEST_F(ChatAppBarTest, MenuItemsFollowOwnership) {
  const AppLocalizationsEn t;
  ChatDetailScreen* p = openChat("p");
  // The order matters beyond this test: others pick entry 1 for the text size and entry 5 for the
  // wallpaper by position.
  EXPECT_EQ(labels(p->appBarPart().chatMenuEntries()),
            (QStringList{t.searchInChat(), t.textSize(), t.emojiSuggestMode(), t.markdownHelpTitle(),
                         t.starredMessages(), t.chatWallpaper(), t.settings(), t.clearChat(), t.deleteChat() + "!"}));
  // The search item names its shortcut, the emoji item the mode in force, the wallpaper item the wallpaper's name.
  const QList<kit::MenuEntry> entries = p->appBarPart().chatMenuEntries();
  EXPECT_EQ(entries[0].trailing, "Ctrl+F");
  EXPECT_EQ(entries[2].trailing, t.emojiSuggestModeAfterColon());
  EXPECT_EQ(entries[5].trailing, t.chatWallpaperDefault());  // "set01", the wallpaper of a fresh installation
  QList<kit::Icon> icons;
  for (const kit::MenuEntry& e : entries) icons << e.icon;
  using I = kit::Icon;
  EXPECT_EQ(icons, (QList<I>{I::search, I::textFields, I::emoji, I::textFormat, I::star, I::wallpaper, I::settings,
                             I::cleaning, I::deleteIcon}));
  runTask(controller->setEmojiSuggestMode("never"));
  // The entries are asked for again because the list taken earlier was built with the former mode.
  EXPECT_EQ(p->appBarPart().chatMenuEntries()[2].trailing, t.emojiSuggestModeNever());
  closeTop();
  EXPECT_EQ(labels(openChat("own")->appBarPart().chatMenuEntries()).last(), t.deleteGroup() + "!");
  closeTop();
  // The creator here is u2, so the user can leave the group but is not offered its deletion.
  const QList<kit::MenuEntry> leave = openChat("g")->appBarPart().chatMenuEntries();
  EXPECT_EQ(labels(leave).last(), t.leaveGroup() + "!");
  EXPECT_EQ(leave.last().icon, kit::Icon::logout);
}

TEST_F(ChatAppBarTest, TheTextSizeItemOpensTheSheetWithTheChatSwitch) {
  ChatDetailScreen* s = openChat("p");
  const qsizetype base = navigator->routes().size();
  QTest::mouseClick(bar(s)->moreButton(), Qt::LeftButton);
  settle();
  ASSERT_NE(topMenu(), nullptr);
  // The item's tap closes the menu, then opens the sheet.
  s->appBarPart().chatMenuEntries()[1].onTap(topMenu()->rows()[1]);
  settle();
  // One route above the chat, not two: the menu has gone by the time the sheet is there.
  ASSERT_EQ(navigator->routes().size(), base + 1);
  auto* sheet = navigator->current()->view()->findChild<TextScaleSheet*>();
  ASSERT_NE(sheet, nullptr);
  ASSERT_NE(sheet->chatSwitch(), nullptr);
  // The sheet edits the controller's state: the switch gives the chats their own size.
  sheet->chatSwitch()->click();
  // The click reaches the controller's data with a delay, so the test waits for the change instead
  // of reading it immediately.
  ASSERT_TRUE(QTest::qWaitFor([this] { return controller->data().useCustomChatTextScale; }));
  EXPECT_EQ(sheet->titleText(), AppLocalizationsEn().chatTextSize());
  closeTop();
}

TEST_F(ChatAppBarTest, TheSettingsItemOpensTheChatSection) {
  QList<SettingsSection> opened;
  SettingsEntryPoints::openSection = [&opened](QWidget*, SettingsSection section) { opened << section; };
  ChatDetailScreen* s = openChat("p");
  QTest::mouseClick(bar(s)->moreButton(), Qt::LeftButton);
  settle();
  ASSERT_NE(topMenu(), nullptr);
  const QList<kit::MenuEntry> entries = s->appBarPart().chatMenuEntries();
  const auto settings = std::find_if(entries.begin(), entries.end(),
                                     [](const kit::MenuEntry& e) { return e.label == AppLocalizationsEn().settings(); });
  ASSERT_NE(settings, entries.end());
  // The entry is found by its label, and its position then selects the matching row of the open
  // menu.
  settings->onTap(topMenu()->rows()[int(settings - entries.begin())]);
  settle();
  // The stored function refers to the local list, so it must be removed before that list goes out
  // of scope.
  SettingsEntryPoints::openSection = nullptr;
  EXPECT_EQ(opened, QList<SettingsSection>{SettingsSection::chat});
}

TEST_F(ChatAppBarTest, TheWallpaperItemFollowsTheWallpaperWhileTheMenuIsOpen) {
  ChatDetailScreen* s = openChat("p");
  Observable<QString>& selected = ChatWallpaperStore::instance().selectedId;
  const QString before = selected.value();
  // Counted before the menu opens, as the number to which closing has to bring it back.
  const int listeners = selected.listenerCount();
  QTest::mouseClick(bar(s)->moreButton(), Qt::LeftButton);
  settle();
  ASSERT_NE(topMenu(), nullptr);
  QList<kit::MenuRow*> rows;
  for (QWidget* w : topMenu()->rows())
    if (auto* row = qobject_cast<kit::MenuRow*>(w)) rows << row;
  // Equal to the number of menu entries, so the cast above has left none out and row 5 is the
  // wallpaper.
  ASSERT_EQ(rows.size(), 9);
  selected.set(QStringLiteral("xo"));
  EXPECT_EQ(rows[5]->trailing(), chatWallpaperLabel(s, QStringLiteral("xo")));
  // Guards the check before it: if both wallpapers had the same label, a row that never changed
  // would pass too.
  EXPECT_NE(rows[5]->trailing(), chatWallpaperLabel(s, before));
  answerTop(QVariant());
  // Closed, the menu no longer listens.
  EXPECT_EQ(selected.listenerCount(), listeners);
  // The store is one shared instance, so the former wallpaper is put back for the tests that
  // follow.
  selected.set(before);
}

TEST_F(ChatAppBarTest, MenuRequestsAreIgnoredWhileAnyMainMenuIsOpen) {
  ChatDetailScreen* s = openChat("p");
  const qsizetype base = navigator->routes().size();
  auto ctrlPeriod = [&] {
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Period, Qt::ControlModifier, ".");
    QCoreApplication::sendEvent(s, &e);
    settle();
  };
  // The home's main menu (or the contacts menu) is open.
  ShellSlots::mainMenuOpen = true;
  // The request is a counter: what matters is that its value changes, not which number it holds.
  appMenuRequest.set(appMenuRequest.value() + 1);
  ctrlPeriod();
  QTest::mouseClick(bar(s)->moreButton(), Qt::LeftButton);
  settle();
  // The counter, the key and the button have each been tried by now, and none has added a route.
  EXPECT_EQ(navigator->routes().size(), base);
  ShellSlots::mainMenuOpen = false;
  // Ctrl+. opens the chat menu, which sets the guard itself.
  ctrlPeriod();
  ASSERT_EQ(navigator->routes().size(), base + 1);
  ASSERT_NE(topMenu(), nullptr);
  EXPECT_TRUE(ShellSlots::mainMenuOpen);
  appMenuRequest.set(appMenuRequest.value() + 1);
  QTest::mouseClick(bar(s)->moreButton(), Qt::LeftButton);
  settle();
  // The chat menu blocks further requests in the same way as a foreign menu does; otherwise a
  // second copy would lie on top of the first.
  EXPECT_EQ(navigator->routes().size(), base + 1);
  answerTop(QVariant());
  // Closing must release the guard. If it stayed set, the request in the next lines would open
  // nothing.
  EXPECT_FALSE(ShellSlots::mainMenuOpen);
  appMenuRequest.set(appMenuRequest.value() + 1);
  settle();
  EXPECT_EQ(navigator->routes().size(), base + 1);
  answerTop(QVariant());
}

TEST_F(ChatAppBarTest, ClearDeleteAndLeaveCallTheServerAndShowErrors) {
  api.ClearChat.answer = [this](const QString& id) {
    calls << "api.ClearChat " + id;
    // The call itself succeeds but carries the result 5, which the bar has to treat as an error;
    // the "sheet " entry looked for below shows that it was reported.
    return vcapp::ClearChatResponse{.result = 5};
  };
  api.LeaveGroupChat.answer = [this](const QString& id) {
    calls << "api.LeaveGroupChat " + id;
    return vcapp::LeaveGroupChatResponse{};
  };
  ChatDetailScreen* g = openChat("g");
  bool closed = false;
  QObject::connect(g, &ChatDetailScreen::closeRequested, [&] { closed = true; });
  calls.clear();
  // The task stays suspended until its confirmation is answered, so it is launched and not waited
  // for.
  launch(g->appBarPart()._confirmClearChat());
  settle();
  answerTop(false);  // "No": nothing
  EXPECT_FALSE(calls.join(' ').contains("api.ClearChat"));
  launch(g->appBarPart()._confirmClearChat());
  settle();
  answerTop(true);
  settle();
  EXPECT_TRUE(calls.contains("api.ClearChat g"));
  EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const QString& c) { return c.startsWith("sheet "); }))
      << calls.join('\n').toStdString();
  launch(g->appBarPart()._confirmLeaveGroup());
  settle();
  answerTop(true);
  settle();
  pumpFrame();
  pumpFrame();
  EXPECT_TRUE(calls.contains("api.LeaveGroupChat g"));
  // A successful leave asks for the screen to be closed; the refused clearing before it did not
  // take the chat away.
  EXPECT_TRUE(closed);
}

// A chat that leaves the store while a sheet is open over its screen: the
// screen closes with the sheet, no screen stays for the removed chat.
TEST_F(ChatAppBarTest, AChatThatGoesClosesItsScreenWithTheSheetOverIt) {
  api.LeaveGroupChat.answer = [](const QString&) { return vcapp::LeaveGroupChatResponse{}; };
  ChatDetailScreen* g = openChat("g");
  const qsizetype base = navigator->routes().size();
  // An empty sheet is enough here, since what counts is that some route lies over the chat when
  // the chat disappears.
  kit::openAppBottomSheet(g, [](QWidget*) { return new QWidget; });
  settle();
  ASSERT_EQ(navigator->routes().size(), base + 1);
  // Leaves through the controller, past the menu and its confirmation, so the closing has to
  // follow from the store's change. The empty result means no error.
  EXPECT_EQ(testing_support::runTask(controller->leaveGroupChat("g")), std::nullopt);
  settle();
  pumpFrame();
  pumpFrame();
  // The base count includes the chat screen. With the sheet it was one more, so one less means
  // that both have gone.
  EXPECT_EQ(navigator->routes().size(), base - 1);
}

TEST_F(ChatAppBarTest, CallItemsAreDisabledDuringACall) {
  ChatDetailScreen* s = openChat("p");
  callsAllowed.set(false);
  // Availability is read when the entries are built, hence a new list after every change of the
  // flag.
  EXPECT_EQ(labels(s->appBarPart().callMenuEntries()), (QStringList{"Audio call(off)", "Video call(off)"}));
  callsAllowed.set(true);
  EXPECT_EQ(labels(s->appBarPart().callMenuEntries()), (QStringList{"Audio call", "Video call"}));
  EXPECT_EQ(s->appBarPart().callMenuEntries()[0].icon, kit::Icon::phone);
  EXPECT_EQ(s->appBarPart().callMenuEntries()[1].icon, kit::Icon::videocam);
  closeTop();
  ChatDetailScreen* g = openChat("g");
  calls.clear();
  QList<kit::MenuEntry> entries = g->appBarPart().callMenuEntries();
  entries[1].onTap(g);
  settle();
  // In a group, the video entry leads to the member picker with the chat's id instead of starting
  // a call directly.
  EXPECT_TRUE(calls.contains("call.groupPicker g audioOnly=0")) << calls.join('\n').toStdString();
}

TEST_F(ChatAppBarTest, OpenCallMenuFollowsTheCallAvailability) {
  ChatDetailScreen* s = openChat("p");
  bar(s)->callButton()->click();
  settle();
  kit::AppBottomSheetMenu* menu = topMenu();
  ASSERT_NE(menu, nullptr);
  auto enabled = [menu] {
    QList<bool> out;
    for (QWidget* row : menu->rows()) out << row->isEnabled();
    return out;
  };
  EXPECT_EQ(enabled(), (QList<bool>{true, true}));
  // Taken while the menu is open, so it includes the menu's own listener; after closing, the count
  // must be lower by exactly that one.
  const int listeners = callsAllowed.listenerCount();
  callsAllowed.set(false);  // a call started while the menu is open
  // These are the rows of the menu already on screen: they follow the flag without being built
  // again.
  EXPECT_EQ(enabled(), (QList<bool>{false, false}));
  callsAllowed.set(true);
  EXPECT_EQ(enabled(), (QList<bool>{true, true}));
  closeTop();  // the menu goes: it stops listening
  EXPECT_EQ(callsAllowed.listenerCount(), listeners - 1);
}

TEST_F(ChatAppBarTest, PullSpinnerFollowsThePullAndTheLoadWithTheSettingOn) {
  for (bool setting : {true, false}) {
    SCOPED_TRACE(setting ? "setting on" : "setting off");
    runTask(controller->setAppBarLoadingIndicator(setting));
    using Kind = kit::TitlePullLook::Kind;
    // Holding the answer keeps the first load unfinished, so the busy look can be observed until
    // release().
    api.GetLastChatMessages.hold();  // the first load runs: busy
    ChatDetailScreen* s = openChat("p");
    auto* spinner = s->appBarPart().pullSpinner();
    EXPECT_EQ(spinner->look().kind, setting ? Kind::busy : Kind::nothing);
    api.GetLastChatMessages.release();
    settle();
    // Lets the opening's timers run out, so that what the spinner shows next comes from the pull
    // alone.
    advance(std::chrono::seconds(2));
    pumpFrame();
    EXPECT_EQ(spinner->look().kind, Kind::nothing);  // loaded, not pulled
    EXPECT_EQ(spinner->width(), 0);
    s->paging().onOverscrolled(-30);  // pulling past the newest end
    EXPECT_EQ(spinner->look().kind, setting ? Kind::ring : Kind::nothing);
    if (setting) {
      // 30 px of the 60 that fire a load make a half-filled ring.
      EXPECT_DOUBLE_EQ(spinner->look().fill, 0.5);
      EXPECT_EQ(spinner->width(), 10 + 16);  // the gap, then the ring
      EXPECT_LT(spinner->geometry().right(), bar(s)->callButton()->geometry().left());
      // The spinner has its place between the lock and the call button, with more than 12 px to
      // the lock.
      EXPECT_GT(spinner->geometry().left(), bar(s)->lockButton()->geometry().right() + 12);
    }
    // A 60 px pull fires the newer load: busy until it ends.
    api.GetChatMessagesAfterDate.hold();
    // Adds to the pull before it: 30 + 30 reaches 60 and starts the load. With the setting off the
    // pull still goes the same way, but the spinner stays empty.
    s->paging().onOverscrolled(-30);
    EXPECT_EQ(spinner->look().kind, setting ? Kind::busy : Kind::nothing);
    api.GetChatMessagesAfterDate.release();
    settle();
    advance(std::chrono::seconds(1));
    EXPECT_EQ(spinner->look().kind, Kind::nothing);
    EXPECT_EQ(spinner->width(), 0);
    s->paging().onScrollEnded();
    closeTop();
  }
}

TEST_F(ChatAppBarTest, ACallWithoutAContactLooksTheUserUp) {
  struct Row {
    std::optional<FoundUser> found;
    bool throws;
    QString present;
  };
  // A found name is used without its blanks, " Ursula " becoming "Ursula". A blank name or a
  // failed look-up falls back to the chat's title, and the call starts all the same.
  for (const Row& r : {Row{FoundUser{" Ursula ", "https://x/a.png"}, false,
                           "call.present avatar=https://x/a.png title=Ursula members=u9 audioOnly=1"},
                       Row{FoundUser{"  ", ""}, false, "call.present avatar= title=Stranger members=u9 audioOnly=1"},
                       Row{std::nullopt, true, "call.present avatar= title=Stranger members=u9 audioOnly=1"}}) {
    appBarPorts.findUser = [this, r](QString id) -> QCoro::Task<std::optional<FoundUser>> {
      calls << "api.FindUser " + id;
      // Thrown by the call itself, before there is a task to await, so the caller has to catch
      // around the call as well as around the waiting.
      if (r.throws) throw std::runtime_error("offline");
      // The inner lambda captures nothing and takes the user as a parameter, so the value lives in
      // the coroutine's frame after this function has returned.
      return [](std::optional<FoundUser> f) -> QCoro::Task<std::optional<FoundUser>> { co_return f; }(r.found);
    };
    ChatDetailScreen* s = openChat("s");
    calls.clear();
    const qsizetype logs = controller->data().callLogs.size();
    launch(s->appBarPart()._startCallFromChat(true, QString(), "Stranger", "u9"));
    settle();
    EXPECT_EQ(calls, (QStringList{"api.FindUser u9", r.present}));
    // One log entry is added per call, also when the look-up failed.
    EXPECT_EQ(controller->data().callLogs.size(), logs + 1);
    closeTop();
  }
  // A contact: no look-up, the contact's name.
  ChatDetailScreen* p = openChat("p");
  calls.clear();
  // The look-up stub of the last row is still in place and would record itself and throw, so the
  // single entry expected below proves that it was not asked.
  launch(p->appBarPart()._startCallFromChat(false, "u1", "Uma", "u1"));
  settle();
  EXPECT_EQ(calls, (QStringList{"call.present avatar= title=Uma members=u1 audioOnly=0"}));
}

TEST_F(ChatAppBarTest, LastSeenLineLoadsThenShowsTheDateAndFollowsTyping) {
  // Closed before the chat opens, because the request goes out during opening. It stays closed for
  // the rest of the test.
  lastSeenGate.open = false;
  ChatDetailScreen* s = openChat("p");
  auto* line = static_cast<ChatTitleSecondLine*>(bar(s)->secondLine());
  EXPECT_EQ(line->mode(), ChatTitleSecondLine::Mode::lastActivity);
  EXPECT_EQ(line->text(), "…");
  EXPECT_TRUE(calls.contains("api.GetLastActivityDate u1"));
  // The cache learns a date meanwhile: it wins over the loading state.
  lastSeenCache.insert("u1", std::nullopt);
  s->rebuild();
  EXPECT_EQ(line->text(), "--:--");
  // Typing in the chat: the line changes, the screen does not build.
  const int builds = s->builds();
  line->onTypingState(controller->state().copyWith({.typingByChat = TypingByChat{{"p", {"u1"}}}}));
  EXPECT_EQ(line->text(), "typing…");
  EXPECT_TRUE(line->green() && line->italic());
  // This state has typers in another chat and none in "p", so the line returns to what it showed
  // before.
  line->onTypingState(controller->state().copyWith({.typingByChat = TypingByChat{{"other", {"u1"}}}}));
  EXPECT_EQ(line->text(), "--:--");
  EXPECT_EQ(s->builds(), builds);
}

TEST_F(ChatAppBarTest, GroupLineCountsOnlineMembersAndNamesTypers) {
  ChatDetailScreen* g = openChat("g");
  auto* line = static_cast<ChatTitleSecondLine*>(bar(g)->secondLine());
  EXPECT_EQ(line->mode(), ChatTitleSecondLine::Mode::groupCount);
  // Three members, me, u1 and u2, with u2 not counted again as the creator. The user counts as
  // online, nobody else is, hence 1 of 3.
  EXPECT_EQ(line->text(), AppLocalizationsEn().groupOnlineCount(1, 3));
  // A typer by public id (here a contact's) is not looked up: its tail.
  line->onTypingState(controller->state().copyWith({.typingByChat = TypingByChat{{"g", {"u1"}}}}));
  EXPECT_EQ(line->text(), "#u1 is typing…");
  EXPECT_TRUE(line->green());
}

// The realtime channel names typers by internal id: the tail while the user
// is looked up, then the name, drawn again when the look-up ends.
TEST_F(ChatAppBarTest, GroupLineNamesATyperByInternalIdOnceLookedUp) {
  QString known;
  std::function<void()> arrived;
  // The stub answers with an empty name while the user is unknown and keeps the callback, which
  // stands for a look-up still under way.
  appBarPorts.typerNameByInternalId = [&](qint64 id, std::function<void()> done) {
    if (id != 1002) return QString();
    arrived = std::move(done);
    return known;
  };
  ChatDetailScreen* g = openChat("g");
  auto* line = static_cast<ChatTitleSecondLine*>(bar(g)->secondLine());
  line->onTypingState(controller->state().copyWith({.typingByChat = TypingByChat{{"g", {"1002"}}}}));
  EXPECT_EQ(line->text(), "#1002 is typing…");
  ASSERT_TRUE(arrived);
  known = "Bob Brewer";
  // The name has to be set first: the callback makes the line ask the port again, and it would get
  // the empty name otherwise.
  arrived();
  EXPECT_EQ(line->text(), "Bob Brewer is typing…");
}

TEST_F(ChatAppBarTest, TheInvitationGoesIntoTheComposerAfterALineFeed) {
  ChatDetailScreen* s = openChat("s");
  // The caret is put at the start on purpose, so that finding it at the end afterwards shows that
  // the insertion moved it.
  s->fields()._inputController->setValue(" draft ", 0, 0);
  launch(s->appBarPart()._offerAppInstallInvite());
  settle();
  answerTop(true);
  const QString invite = AppLocalizationsEn().appInvitePartnerText();
  EXPECT_EQ(s->fields()._inputController->text(), " draft \n" + invite);
  EXPECT_EQ(s->fields()._inputController->selectionStart(), s->fields()._inputController->text().size());
  // Text of blanks alone counts as empty and is replaced, with no line feed in front of the
  // invitation.
  s->fields()._inputController->setValue("   ", 0, 0);
  s->appBarPart()._insertInviteIntoComposer(invite);
  EXPECT_EQ(s->fields()._inputController->text(), invite);
}

TEST_F(ChatAppBarTest, TypingAndPresenceFromTheRealtimeIntakeChangeTheTitleWithoutABuild) {
  ChatDetailScreen* s = openChat("p");
  // The opening's own timers (load holds, read marks) run out first.
  advance(std::chrono::seconds(10));
  pumpFrame();
  auto* line = static_cast<ChatTitleSecondLine*>(bar(s)->secondLine());
  RealtimeChatHandlers realtime({.controller = controller.get(), .clock = clock.get()});
  // Counted after the opening has calmed down; a build caused by a leftover timer would otherwise
  // be blamed on presence or typing.
  const int builds = s->builds();
  runTask(realtime.updatePeerOnlineInChats("u1", true));
  settle();
  EXPECT_EQ(line->text(), "online");
  EXPECT_TRUE(bar(s)->avatar()->online());
  EXPECT_EQ(s->builds(), builds) << "after on line";
  realtime.onTyping({"p", "u1"});
  settle();
  EXPECT_EQ(line->text(), "typing…");
  EXPECT_EQ(s->builds(), builds) << "after typing";
  // No message ends the typing: it expires by the harness clock, and 100 ms more than its duration
  // puts the test past that point.
  advance(std::chrono::milliseconds(RealtimeChatHandlers::kTypingMs + 100));
  EXPECT_EQ(s->builds(), builds) << "after typing ends";
  // Presence was kept underneath while typing was shown, so the line returns to "online" without a
  // new presence message.
  EXPECT_EQ(line->text(), "online");
  runTask(realtime.updatePeerOnlineInChats("u1", false));
  settle();
  EXPECT_NE(line->text(), "online");
  EXPECT_FALSE(bar(s)->avatar()->online());
  EXPECT_EQ(s->builds(), builds);
}

// The title's expand icon sits after the wider of its two lines as the second
// line changes: past the typing label while it shows, whatever lays the bar
// out meanwhile (a build here), and back where it was once the label clears.
TEST_F(ChatAppBarTest, TheTitleIsWhereItWasBeforeTypingOnceTheLabelClears) {
  ChatDetailScreen* s = openChat("p");
  advance(std::chrono::seconds(10));
  pumpFrame();
  ChatTitleSecondLine* line = bar(s)->secondLine();
  const QWidget* title = bar(s)->titleButton()->findChild<QWidget*>("ChatTitle");
  ASSERT_TRUE(title);
  RealtimeChatHandlers realtime({.controller = controller.get(), .clock = clock.get()});
  runTask(realtime.updatePeerOnlineInChats("u1", true));
  settle();
  ASSERT_EQ(line->text(), "online");
  // All positions go into one string, so a single comparison covers them, and a failure prints
  // what moved.
  const auto geometry = [&] {
    return QString("title %1,%2 %3x%4; line %5,%6 %7x%8; icon at %9")
        .arg(title->x()).arg(title->y()).arg(title->width()).arg(title->height())
        .arg(line->x()).arg(line->y()).arg(line->width()).arg(line->height())
        .arg(bar(s)->titleExpandLeft())
        .toStdString();
  };
  const std::string before = geometry();
  const int onlineWidth = line->textWidth();

  realtime.onTyping({"p", "u1"});
  settle();
  ASSERT_EQ(line->text(), "typing…");
  // A condition for the test to mean anything: were the title wider than the label, the icon would
  // have no need to move.
  ASSERT_GT(line->textWidth(), std::max(onlineWidth, title->width())) << "the label is the wider line";
  EXPECT_GE(bar(s)->titleExpandLeft(), line->x() + line->textWidth() + 12) << "the icon clears the label";
  // A build in the middle of typing lays the bar out with the wide label, and that width must not
  // remain once the label has gone.
  s->rebuild();
  settle();
  advance(std::chrono::milliseconds(RealtimeChatHandlers::kTypingMs + 100));
  settle();
  ASSERT_EQ(line->text(), "online");
  EXPECT_EQ(geometry(), before);
}

// At a larger text scale the bar's row grows to hold the title and its second
// line whole, and the list starts under it; back at the normal scale it is 56 px.
TEST_F(ChatAppBarTest, TheRowGrowsWithTheTextScaleToHoldBothLines) {
  ChatDetailScreen* s = openChat("p");
  advance(std::chrono::seconds(10));
  pumpFrame();
  ChatAppBar* b = bar(s);
  const QWidget* title = b->titleButton()->findChild<QWidget*>("ChatTitle");
  ASSERT_TRUE(title && b->secondLine());
  EXPECT_EQ(b->rowHeight(), 56);
  kit::installTextScaler(s->window(), std::make_shared<kit::LinearTextScaler>(1.5));
  settle();
  EXPECT_GT(b->rowHeight(), 56);
  // Title and line are mapped into the bar, so they can be measured against the height of its row.
  const QRect titleBox(title->mapTo(b, QPoint(0, 0)), title->size());
  const QRect lineBox(b->secondLine()->mapTo(b, QPoint(0, 0)), b->secondLine()->size());
  EXPECT_GE(titleBox.top(), 0);
  EXPECT_LE(lineBox.bottom(), b->rowHeight());
  // Fitting into the row is not enough: the line must also have the full height it asks for, or
  // its text would be cut.
  EXPECT_GE(lineBox.height(), b->secondLine()->sizeHint().height());
  EXPECT_GE(s->findChild<ChatListArea*>()->y(), b->barHeight());
  // Removing the scaler returns the window to the normal scale, and the row has to shrink again,
  // not just grow.
  kit::installTextScaler(s->window(), nullptr);
  settle();
  EXPECT_EQ(b->rowHeight(), 56);
}

}  // namespace
}  // namespace app::test
