// The chat search: the filter over titles and subtitles with its kept texts,
// and the screen in the wide home's left pane (arrows wrap, Enter, typing
// resets the active row, rows kept in view) and as a page in the narrow one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "ui/home/appbar_search_field.h"
#include "ui/home/chat_list_view.h"
#include "ui/home/chat_pane.h"
#include "ui/home/chat_search_screen.h"
#include "ui/home/chats_page.h"
#include "ui/home/home_screen.h"
#include "ui/home/left_pane.h"
#include "ui/shell/shell_slots.h"

using namespace app;
using namespace app::home;

namespace {

// The larger minutesAgo is, the older the chat; callers pass rising values to list chats newest
// first. The last message's id depends on the chat's id alone, so two versions of one chat share
// it.
Chat chat(const QString& id, const QString& title, const QString& last, int minutesAgo = 1) {
  ChatFields f;
  f.id = id;
  f.title = title;
  f.lastMessage = last;
  f.lastMessageId = QStringLiteral("m") + id;
  f.type = ChatType::p2P;
  f.lastMessageAt = DateTime::fromQDateTime(QDateTime::currentDateTime().addSecs(-60 * minutesAgo));
  return Chat(f);
}

// Keeps the list's order, so comparing the result checks the order of the chats as well as which
// ones are there.
QStringList idsOf(const QList<Chat>& chats) {
  QStringList out;
  for (const Chat& c : chats) out << c->id;
  return out;
}

// Runs a real home over a plain AppState value. The services read that value back through the
// fixture, and a chat that would open is only noted in opened.
class ChatSearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv for its whole life, so they are static rather
    // than locals of this function.
    static int argc = 1;
    static char name[] = "chat_search_screen_test";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
    kit::Motion::setReduced(true);
  }

  ChatSearchTest() {
    // The list width is static and outlives each test, so a width loaded by an earlier one is put
    // back here.
    HomeSlots::listWidth.set(kDefaultListWidth);
    setChats({chat("a", "harbour crew", "see you at noon"), chat("b", "Dana", "the Harbour photos", 2),
              chat("c", "Weekend trip", "tickets booked", 3)});
    // Reads the member at each call, so a state assigned later is what the next read returns.
    services.state = [this] { return state; };
    // Nothing is told about state changes by default. A test that needs the callback replaces this
    // before show(), which hands the services to the home.
    services.onStateChanged = [](QObject*, std::function<void()>) {};
    services.setHomeActiveTab = [](HomeTabId) {};
    services.isOwnGroupChat = [](QString) { return false; };
    services.openChatDetail = [this](QWidget*, QString id) { opened << id; };
    navigator = new kit::Navigator(&window);
  }

  // Replaces the state without notifying anyone, so call it before show() builds the home.
  void setChats(QList<Chat> chats) {
    AppData d = state.data();
    d.isLoggedIn = true;
    d.chats = std::move(chats);
    state = state.copyWith({.data = d});
  }

  // The builder writes to the local variable home by reference and the resize below uses it, so
  // the page must be built by then. The tests pass widths on both sides of the 600 px layout
  // limit: 500 is narrow, 1000 and 1280 are wide.
  HomeScreen* show(QSize size) {
    window.resize(size);
    navigator->resize(size);
    HomeScreen* home = nullptr;
    navigator->push(new kit::PageRoute([&](QWidget* c) { return home = new HomeScreen(services, c); }));
    window.show();
    QApplication::processEvents();
    home->resize(size);
    QApplication::processEvents();
    return home;
  }

  // Looks through the whole window, so it finds the search in the left pane as well as on a page
  // of its own. Gives null when none is open, which callers check first.
  ChatSearchScreen* openSearch(HomeScreen* home) {
    home->openChatSearch();
    QApplication::processEvents();
    return window.findChild<ChatSearchScreen*>();
  }

  // processEvents() alone does not run deletions requested with deleteLater() here, as no event
  // loop is running. They are sent explicitly, so that a QPointer or findChild() afterwards shows
  // whether the screen is really gone.
  static void settle() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }

  // Members are destroyed in reverse order: the window and its child widgets go first, while the
  // state, services and opened list their callbacks use still exist.
  AppState state = AppState::initial();
  HomeServices services;
  QStringList opened;
  QWidget window;
  kit::Navigator* navigator = nullptr;
};

}  // namespace

TEST(ChatSearchFilter, TitlesThenSubtitlesCaseIgnored) {
  const QList<Chat> chats = {chat("a", "harbour crew", "see you at noon"), chat("b", "Dana", "the Harbour photos"),
                             chat("c", "Weekend trip", "tickets booked")};
  // One object is passed to all the calls below, so texts kept by one query can serve the next.
  ChatSearchTexts texts;
  int subtitles = 0;
  const auto subtitleOf = [&subtitles](const Chat& c) {
    ++subtitles;
    return c->lastMessage;
  };
  // A blank query keeps every chat. "HARBOUR" finds a by its title and b by its subtitle, and "
  // trip " matches only once its outer spaces are dropped.
  struct Case {
    const char* query;
    QStringList ids;
  } cases[] = {
      {"   ", {"a", "b", "c"}}, {"HARBOUR", {"a", "b"}}, {"  trip ", {"c"}}, {"booked", {"c"}}, {"zebra", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(idsOf(filterChatsForSearch(chats, QString::fromUtf8(c.query), texts, subtitleOf)), c.ids) << c.query;
  }
  EXPECT_EQ(subtitles, 3);  // once per chat, not per keystroke
  QList<Chat> changed = chats;
  // The chat id and the last message's id stay the same while the text changes, so neither is
  // enough to tell that a kept text is out of date. Only b is read again, taking the count from 3
  // to 4.
  changed[1] = chat("b", "Dana", "new words");
  EXPECT_EQ(idsOf(filterChatsForSearch(changed, "words", texts, subtitleOf)), QStringList{"b"});
  EXPECT_EQ(subtitles, 4);
}

TEST_F(ChatSearchTest, InTheLeftPaneArrowsWrapAndEnterOpensTheActiveChat) {
  HomeScreen* home = show(QSize(1280, 720));
  ChatSearchScreen* search = openSearch(home);
  ASSERT_TRUE(search);
  EXPECT_EQ(LeftPane::depth.value(), 1);
  EXPECT_TRUE(home->listPane()->isAncestorOf(search));  // over the list column only
  EXPECT_EQ(search->width(), home->listPane()->width());
  EXPECT_EQ(search->shown().size(), 3);
  EXPECT_FALSE(home->fab()->isVisible());  // the list column's button stays under the search

  // Starts at row 0 of three: Up wraps to 2, Down wraps back to 0, then 1, 2 and 0 again, and the
  // last Up leaves row 2 active for the highlight check.
  struct Step {
    int key;
    int active;
  } steps[] = {{Qt::Key_Up, 2}, {Qt::Key_Down, 0}, {Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 0}, {Qt::Key_Up, 2}};
  for (const Step& s : steps) {
    QTest::keyClick(search->field(), Qt::Key(s.key));
    EXPECT_EQ(search->activeIndex(), s.active);
  }
  EXPECT_TRUE(search->list()->chatModel()->rowAt(2).highlighted);
  // Typing makes the first result active again.
  QTest::keyClicks(search->field(), "h");
  EXPECT_EQ(search->activeIndex(), 0);
  // Turns null when the screen is deleted, so it can be tested after the raw pointer is no longer
  // valid.
  const QPointer<ChatSearchScreen> closed(search);
  // From the reset row 0 this moves to row 1 of the two results, which is b.
  QTest::keyClick(search->field(), Qt::Key_Down);
  QTest::keyClick(search->field(), Qt::Key_Return);
  settle();
  EXPECT_EQ(opened, QStringList{"b"});  // "h" matches a and b, not c
  EXPECT_FALSE(closed);
  EXPECT_EQ(LeftPane::depth.value(), 0);
  EXPECT_TRUE(home->fab()->isVisible());
}

TEST_F(ChatSearchTest, AnotherTabClosesTheSearch) {
  std::function<void()> changed;
  services.onStateChanged = [&](QObject*, std::function<void()> c) {
    // Later registrations are dropped, so calling changed() reaches the first receiver alone.
    if (!changed) changed = std::move(c);  // the home's own
  };
  HomeScreen* home = show(QSize(1000, 700));
  ASSERT_TRUE(openSearch(home));
  EXPECT_EQ(LeftPane::depth.value(), 1);
  AppData d = state.data();
  d.homeActiveTab = HomeTabId::settings;
  // The callback takes no arguments and the home reads the state through the services, so the new
  // state must be in place before changed() runs.
  state = state.copyWith({.data = d});
  ASSERT_TRUE(changed);
  changed();
  settle();
  EXPECT_EQ(home->shownTab(), HomeTabId::settings);
  EXPECT_EQ(LeftPane::depth.value(), 0);
  EXPECT_FALSE(window.findChild<ChatSearchScreen*>());
}

TEST_F(ChatSearchTest, NothingFoundEnterDoesNothingBackClosesWithoutAChat) {
  HomeScreen* home = show(QSize(1280, 720));
  ChatSearchScreen* search = openSearch(home);
  ASSERT_TRUE(search);
  QTest::keyClicks(search->field(), "zebra");
  EXPECT_TRUE(search->nothingFoundLabel()->isVisible());
  EXPECT_FALSE(search->list()->isVisible());
  // With no results there is no active chat to open, so the search must stay open and opened must
  // stay empty.
  QTest::keyClick(search->field(), Qt::Key_Enter);
  QApplication::processEvents();
  EXPECT_TRUE(window.findChild<ChatSearchScreen*>());
  EXPECT_TRUE(opened.isEmpty());
  const QPointer<ChatSearchScreen> closed(search);
  search->backButton()->click();
  settle();
  EXPECT_FALSE(closed);
  EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ChatSearchTest, TheActiveRowIsKeptInView) {
  QList<Chat> many;
  // Each chat is a minute older than the one before, so row i is chat i.
  for (int i = 0; i < 30; ++i) many << chat(QString::number(i), QStringLiteral("Chat %1").arg(i), "hello", i);
  setChats(many);
  HomeScreen* home = show(QSize(1000, 400));
  ChatSearchScreen* search = openSearch(home);
  ASSERT_TRUE(search);
  QScrollBar* bar = search->list()->verticalScrollBar();
  const int viewHeight = search->list()->viewport()->height();
  // Hides the fixture's settle(): here the scroll animation has to run out in real time, with 80
  // ms to spare.
  auto settle = [] { QTest::qWait(ChatSearchScreen::kScrollMs + 80); };
  EXPECT_EQ(search->rowExtent(), 73);
  for (int i = 0; i < 10; ++i) QTest::keyClick(search->field(), Qt::Key_Down);
  settle();
  // Row 10's bottom at the bottom edge.
  EXPECT_EQ(bar->value(), 11 * search->rowExtent() - viewHeight);
  QTest::keyClick(search->field(), Qt::Key_Up);
  settle();
  EXPECT_EQ(bar->value(), 11 * search->rowExtent() - viewHeight);  // row 9 already in view
  // Nine presses go from row 9 to row 0 and the tenth wraps to the last row, 29.
  for (int i = 0; i < 10; ++i) QTest::keyClick(search->field(), Qt::Key_Up);
  settle();
  EXPECT_EQ(search->activeIndex(), 29);  // wrapped from row 0
  EXPECT_EQ(bar->value(), bar->maximum());
  QTest::keyClick(search->field(), Qt::Key_Down);
  settle();
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(ChatSearchTest, SheetHostsAndChatContentWidths) {
  // Set before show(), because the home loads the width while it is being set up.
  services.loadListWidth = [] { return std::optional<double>(100); };
  HomeScreen* home = show(QSize(1000, 700));
  EXPECT_EQ(HomeSlots::listWidth.value(), 260);  // a stored 100 loads as 260
  HomeSlots::listWidth.set(kDefaultListWidth);
  ASSERT_TRUE(LeftPane::isActive());
  QWidget* row = home->chatsPage()->findChild<ChatListView*>();
  ASSERT_TRUE(row);
  QWidget* inPane = nullptr;
  // openChat() returns true when the pane takes the chat.
  ASSERT_TRUE(ChatPane::openChat("a", false, [&](QWidget* c) { return inPane = new QWidget(c); }));
  QApplication::processEvents();
  EXPECT_EQ(sheetHostContext(row), LeftPane::navigator.data());  // covers the list column only
  EXPECT_EQ(sheetHostContext(home), LeftPane::navigator.data());  // the home page itself (the rail)
  EXPECT_EQ(sheetHostContext(inPane), inPane);                   // the pane handles its own
  // 1000 px less 65 for the rail and its divider, 320 for the list and 1 for the divider after it
  // leaves 614.
  EXPECT_EQ(chatContentWidth(inPane), 614);
  // A widget outside the chat pane gets the width of the whole window.
  EXPECT_EQ(chatContentWidth(row), 1000);
  // Over the home, a page's widgets open their own sheets.
  QWidget* page = nullptr;
  navigator->push(new kit::PageRoute([&](QWidget* c) { return page = new QWidget(c); }));
  QApplication::processEvents();
  EXPECT_EQ(sheetHostContext(page), page);
}

TEST_F(ChatSearchTest, SheetsCoverTheListColumnOrThePaneAndEscClosesThePanesPage) {
  HomeScreen* home = show(QSize(1000, 700));
  installPaneSheetPolicy();
  QWidget* row = home->chatsPage()->findChild<ChatListView*>();
  QWidget* inPane = nullptr;
  ASSERT_TRUE(ChatPane::openChat("a", false, [&](QWidget* c) { return inPane = new QWidget(c); }));
  QApplication::processEvents();

  // From a list row: over the list column, which then takes the pointer.
  kit::Route* fromRow = kit::openYesNoSheet(row, "Yes", "No", "Sure?");
  ASSERT_TRUE(fromRow);
  EXPECT_EQ(fromRow->navigator(), LeftPane::navigator.data());
  EXPECT_EQ(LeftPane::depth.value(), 1);
  EXPECT_FALSE(LeftPane::navigator->testAttribute(Qt::WA_TransparentForMouseEvents));
  // The root navigator still holds just the home, so the sheet did not go over the whole window.
  EXPECT_EQ(navigator->routes().size(), 1);
  // Esc at the root closes it, then the pane's chat.
  ASSERT_TRUE(ShellSlots::leftPaneMaybePop);
  EXPECT_TRUE(ShellSlots::leftPaneMaybePop());
  QApplication::processEvents();
  EXPECT_EQ(LeftPane::depth.value(), 0);
  // False means there was nothing left to close, so a caller can tell an unused Esc from a used
  // one.
  EXPECT_FALSE(ShellSlots::leftPaneMaybePop());

  // From the pane's chat: over the pane.
  kit::Route* fromPane = kit::openYesNoSheet(inPane, "Yes", "No", "Sure?");
  ASSERT_TRUE(fromPane);
  EXPECT_EQ(fromPane->navigator(), ChatPane::navigator.data());
  EXPECT_EQ(ChatPane::currentChatId.value(), "a");
  // The first call closes the sheet and the second the chat beneath it, so one Esc never closes
  // both.
  EXPECT_TRUE(ShellSlots::chatPaneMaybePop());
  EXPECT_TRUE(ShellSlots::chatPaneMaybePop());
  QApplication::processEvents();
  EXPECT_TRUE(ChatPane::currentChatId.value().isEmpty());
  EXPECT_FALSE(ShellSlots::chatPaneMaybePop());

  // An in-pane screen is the pane's detail.
  QWidget* detail = nullptr;
  // Nothing is returned for an in-pane screen even though it opens, so the test takes the widget
  // from the builder instead.
  EXPECT_FALSE(kit::openAppScreen(row, [&](QWidget*) { return detail = new QWidget; }, kit::ScreenPresentation::inPane));
  ASSERT_TRUE(detail);
  EXPECT_EQ(ChatPane::navigator->current()->name, kPaneDetailRoute);
  EXPECT_EQ(ChatPane::navigator->current()->view(), detail);
  kit::DesktopLayout::reset();
}

TEST_F(ChatSearchTest, TheNarrowLayoutShowsTheSearchAsAPage) {
  HomeScreen* home = show(QSize(500, 700));
  EXPECT_FALSE(LeftPane::isActive());
  EXPECT_EQ(sheetHostContext(home), home);
  ChatSearchScreen* search = openSearch(home);
  ASSERT_TRUE(search);
  // The home and the search are separate routes here, while in the wide layout the search goes
  // into the left pane.
  EXPECT_EQ(navigator->routes().size(), 2);
  EXPECT_FALSE(home->isAncestorOf(search));
  // Nothing was typed, so all chats are listed and Enter opens row 0, which is a.
  QTest::keyClick(search->field(), Qt::Key_Return);
  settle();
  EXPECT_EQ(opened, QStringList{"a"});
  EXPECT_EQ(navigator->routes().size(), 1);
}
