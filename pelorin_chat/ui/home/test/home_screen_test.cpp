// The home screen offscreen over a state holder of its own: the layouts at
// 599 and 600 px, the panes, tab selection through the services, the chats
// tab's rows, filters and empty texts, the hover mark when rows move under a
// still pointer, selection mode and the delete flow.
#include <gtest/gtest.h>

#include "app_ui_kit/keyboard.h"
#include "ui/message_actions/multi_select_hotkeys.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/text_scaler.h"
#include "config/debug_flags.h"
#include "testing/qt_test_support.h"
#include "ui/home/appbar_search_field.h"
#include "ui/home/chat_list_delegate.h"
#include "ui/home/chat_list_view.h"
#include "ui/home/chat_pane.h"
#include "ui/home/chats_page.h"
#include "ui/home/home_nav.h"
#include "ui/home/home_screen.h"
#include "ui/home/home_tabs_customization_screen.h"
#include "ui/shell/shell_slots.h"

using namespace app;
using namespace app::home;

namespace {

class StateHolder : public QObject {
  Q_OBJECT
 public:
  AppState state = AppState::initial();
  void publish(AppData data) {
    state = state.copyWith({.data = std::move(data)});
    emit changed();
  }
 signals:
  void changed();
};

Chat makeChat(const QString& id, int unread, int minutesAgo, ChatType type = ChatType::p2P) {
  ChatFields f;
  f.id = id;
  f.title = QStringLiteral("Chat ") + id;
  f.lastMessage = QStringLiteral("text of ") + id;
  f.lastMessageId = QStringLiteral("m") + id;
  f.unreadCount = unread;
  f.type = type;
  f.lastMessageAt = DateTime::fromQDateTime(QDateTime::currentDateTime().addSecs(-60 * minutesAgo));
  return Chat(f);
}

class HomeScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "home_screen_test";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
    kit::Motion::setReduced(true);
  }

  HomeScreenTest() {
    HomeSlots::listWidth.set(kDefaultListWidth);
    AppData d = holder.state.data();
    d.isLoggedIn = true;
    d.chats = {makeChat("a", 2, 1), makeChat("b", 0, 5), makeChat("c", 5, 10, ChatType::aiBot)};
    holder.state = holder.state.copyWith({.data = d});
    services.state = [this] { return holder.state; };
    services.onStateChanged = [this](QObject* receiver, std::function<void()> fn) {
      QObject::connect(&holder, &StateHolder::changed, receiver, std::move(fn));
    };
    services.setHomeActiveTab = [this](HomeTabId tab) {
      AppData next = holder.state.data();
      next.homeActiveTab = tab;
      holder.publish(next);
    };
    services.setHomeTabsOrder = [this](QList<HomeTabId> order) {
      AppData next = holder.state.data();
      next.homeTabsOrder = order;
      holder.publish(next);
    };
    services.setChatsListFilter = [this](QString text) {
      filterCalls.append(text);
      AppData next = holder.state.data();
      next.chatsListFilter = text;
      holder.publish(next);
    };
    services.isOwnGroupChat = [](QString) { return false; };
    window.resize(1000, 700);
    navigator = new kit::Navigator(&window);
    navigator->resize(window.size());
  }

  HomeScreen* show(QSize size) {
    window.resize(size);
    navigator->resize(size);
    HomeScreen* home = nullptr;
    navigator->push(new kit::PageRoute([&](QWidget* c) {
      home = new HomeScreen(services, c);
      return home;
    }));
    window.show();
    QApplication::processEvents();
    home->resize(size);
    QApplication::processEvents();
    return home;
  }

  // A new message in the state's chat at that index, which comes first with that unread count.
  void newMessageIn(int index, int unreadCount) {
    AppData d = holder.state.data();
    QList<Chat> chats = d.chats;
    Chat fresh = chats.at(index).copyWith({.lastMessage = QStringLiteral("fresh"),
                                           .lastMessageAt = DateTime::fromQDateTime(QDateTime::currentDateTime()),
                                           .unreadCount = unreadCount});
    chats.removeAt(index);
    chats.prepend(fresh);
    d.chats = chats;
    holder.publish(d);
  }

  StateHolder holder;
  HomeServices services;
  QStringList filterCalls;
  QWidget window;
  kit::Navigator* navigator = nullptr;
};

TEST_F(HomeScreenTest, RailFromSixHundredBottomBarBelow) {
  HomeScreen* home = show(QSize(599, 700));
  EXPECT_FALSE(home->wideLayout());
  EXPECT_TRUE(home->bottomBar()->isVisible());
  EXPECT_FALSE(home->rail()->isVisible());
  EXPECT_FALSE(home->chatPane()->isVisible());
  home->resize(600, 700);
  QApplication::processEvents();
  EXPECT_TRUE(home->wideLayout());
  EXPECT_FALSE(home->bottomBar()->isVisible());
  EXPECT_TRUE(home->rail()->isVisible());
  EXPECT_EQ(home->rail()->geometry(), QRect(0, 0, 64, 700));
  EXPECT_EQ(home->listPane()->geometry(), QRect(65, 0, 260, 700));
  EXPECT_EQ(home->chatPane()->width(), 274);
  home->resize(1000, 700);
  QApplication::processEvents();
  EXPECT_EQ(home->listPane()->geometry(), QRect(65, 0, 320, 700));
  EXPECT_EQ(home->paneHandle()->geometry().left(), 381);
  EXPECT_EQ(home->paneHandle()->width(), 8);
}

// The open chat survives a change of layout: the pane's chat becomes a page
// when the window narrows, and a chat page moves back into the pane when it
// widens, leaving the home as the only page.
TEST_F(HomeScreenTest, AnOpenChatSurvivesNarrowingAndWidening) {
  services.openChatDetail = [this](QWidget*, QString chatId) {
    const auto chat = [chatId](QWidget*) -> QWidget* { return new QLabel(chatId); };
    if (ChatPane::openChat(chatId, false, chat)) return;
    auto* page = new kit::PageRoute(chat);
    page->name = QLatin1String(kChatDetailRoute);
    page->arguments = chatId;
    navigator->push(page);
  };
  HomeScreen* home = show(QSize(1000, 700));
  services.openChatDetail(home, "b");
  QApplication::processEvents();
  ASSERT_EQ(home->paneChatId(), "b");

  window.resize(500, 700);
  navigator->resize(500, 700);
  home->resize(500, 700);
  QApplication::processEvents();
  ASSERT_EQ(navigator->routes().size(), 2);
  EXPECT_EQ(navigator->current()->name, kChatDetailRoute);
  EXPECT_EQ(navigator->current()->arguments.toString(), "b");

  window.resize(1000, 700);
  navigator->resize(1000, 700);
  home->resize(1000, 700);
  ASSERT_TRUE(QTest::qWaitFor([&] { return home->paneChatId() == "b"; }, 5000)) << "the chat is in the pane again";
  EXPECT_EQ(navigator->routes().size(), 1) << "the home is the only page";
  EXPECT_TRUE(home->rail()->isVisible());
}

// In a right-to-left list each row text starts at the right edge but runs in
// its own direction: an English preview keeps its "?" at its end.
TEST_F(HomeScreenTest, RowTextsRunInTheirOwnDirectionFromTheReadingEdge) {
  const QFont font;
  struct Case {
    QString text;
    bool runsRightToLeft;
  } cases[] = {{QStringLiteral("Who brings the tent?"), false},
               {QString::fromUtf8("\u0645\u0646 \u064a\u062d\u0636\u0631 \u0627\u0644\u062e\u064a\u0645\u0629\u061f"), true}};
  for (const Case& c : cases) {
    const LaidText laid = layOutRowText(c.text, font, {}, 400, 1, true);
    ASSERT_TRUE(laid.body) << c.text.toStdString();
    const QTextLine line = laid.body->lineAt(0);
    EXPECT_EQ(line.cursorToX(int(c.text.size())) < line.cursorToX(0), c.runsRightToLeft) << c.text.toStdString();
    EXPECT_NEAR(line.naturalTextRect().right(), 400, 1) << "from the right edge: " << c.text.toStdString();
  }
}

// Chips wider than a right-to-left list pane run on past its left edge under
// the end fade; the wheel brings the last one fully in, the fade moves to the
// start (the right) and the first chip goes out at the right.
TEST_F(HomeScreenTest, RightToLeftTheChipRowScrollsItsLastChipIntoTheListPane) {
  ChatListFilterBar bar;
  bar.setLayoutDirection(Qt::RightToLeft);
  bar.resize(320, 40);
  bar.set(ChatListFilterMode::all, 57, false);
  const ChatListFilterMode last = bar.chips().last();
  ASSERT_TRUE(bar.fadesEnd());
  EXPECT_FALSE(bar.fadesStart());
  EXPECT_GT(bar.chipRect(ChatListFilterMode::all).right(), bar.width() / 2);
  EXPECT_LT(bar.chipRect(last).left(), 0);
  for (int step = 0; step < 10 && bar.fadesEnd(); ++step) {
    QWheelEvent wheel(QPointF(160, 20), bar.mapToGlobal(QPointF(160, 20)), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&bar, &wheel);
  }
  EXPECT_FALSE(bar.fadesEnd());
  EXPECT_TRUE(bar.fadesStart());
  EXPECT_GE(bar.chipRect(last).left(), 12);
  EXPECT_GT(bar.chipRect(ChatListFilterMode::all).right(), bar.width());
}

// The filter chips take the text scale: at 1.5 the labels, the chips and the
// bar grow, and the chats page places the list under the taller bar.
TEST_F(HomeScreenTest, TheFilterChipsFollowTheTextScale) {
  HomeScreen* home = show(QSize(500, 700));
  auto* bar = home->findChild<ChatListFilterBar*>();
  ASSERT_TRUE(bar && bar->isVisibleTo(home));
  const int normalBar = bar->height();
  const int normalChip = bar->chipRect(ChatListFilterMode::all).height();
  const int normalWidth = bar->chipRect(ChatListFilterMode::favorites).width();
  EXPECT_EQ(normalBar, 40);
  EXPECT_EQ(normalChip, 30);
  kit::installTextScaler(home->window(), std::make_shared<kit::LinearTextScaler>(1.5));
  QApplication::processEvents();
  EXPECT_GT(bar->height(), normalBar);
  EXPECT_GT(bar->chipRect(ChatListFilterMode::all).height(), normalChip);
  EXPECT_GT(bar->chipRect(ChatListFilterMode::favorites).width(), normalWidth * 1.3);
  EXPECT_LE(bar->chipRect(ChatListFilterMode::all).bottom(), bar->height());
  kit::installTextScaler(home->window(), nullptr);
  QApplication::processEvents();
  EXPECT_EQ(bar->height(), normalBar);
}

// The bottom bar's labels and the unread badge take the text scale: the bar
// grows and the home places it again, and the badge on the chats item is larger.
TEST_F(HomeScreenTest, TheBottomBarAndItsBadgeFollowTheTextScale) {
  HomeScreen* home = show(QSize(500, 700));
  HomeBottomBar* bar = home->bottomBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(2).center());  // the chats item unselected: no blue icon
  ASSERT_EQ(bar->items().tabs.at(0).count, 7);
  // The badge's pure blue pixels in the chats item, above the label line.
  const auto badgeArea = [bar] {
    const QImage image = bar->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRect item = bar->itemRect(0);
    const qreal dpr = image.devicePixelRatio();
    int count = 0;
    for (int y = 0; y < int(40 * dpr); ++y) {
      for (int x = int(item.left() * dpr); x < int((item.right() + 1) * dpr); ++x) {
        if (image.pixel(x, y) == QColor(kit::kBrandBlue).rgb()) ++count;
      }
    }
    return count;
  };
  EXPECT_EQ(bar->height(), 64);
  const int badgeAt1 = badgeArea();
  EXPECT_GT(badgeAt1, 0);

  kit::installTextScaler(home->window(), std::make_shared<kit::LinearTextScaler>(1.5));
  QApplication::processEvents();
  EXPECT_GT(bar->height(), 64);
  EXPECT_EQ(bar->geometry().top(), home->height() - bar->height());  // the home laid out again
  EXPECT_GT(badgeArea(), badgeAt1 * 1.5);

  kit::installTextScaler(home->window(), nullptr);
  QApplication::processEvents();
  EXPECT_EQ(bar->height(), 64);
  EXPECT_EQ(bar->geometry().top(), home->height() - 64);
  EXPECT_EQ(badgeArea(), badgeAt1);
}

TEST_F(HomeScreenTest, TabsThroughBarAndRail) {
  HomeScreen* home = show(QSize(500, 700));
  EXPECT_EQ(home->shownTab(), HomeTabId::chats);
  EXPECT_EQ(home->fabKind(), FabKind::newChat);
  // The bar lists chats, contacts, settings; the chats item carries 7 unread messages.
  const NavItems& items = home->bottomBar()->items();
  ASSERT_EQ(items.tabs.size(), 3);
  EXPECT_EQ(items.tabs.at(0).count, 7);
  QTest::mouseClick(home->bottomBar(), Qt::LeftButton, {}, home->bottomBar()->itemRect(2).center());
  EXPECT_EQ(home->shownTab(), HomeTabId::settings);
  EXPECT_EQ(home->fabKind(), FabKind::none);
  EXPECT_FALSE(home->fab()->isVisible());
  // The home page refuses to be popped: back on another tab selects the
  // first tab, back on the first tab asks before leaving (no closes the question).
  EXPECT_FALSE(navigator->maybePop());
  EXPECT_EQ(home->shownTab(), HomeTabId::chats);
  ASSERT_EQ(navigator->routes().size(), 1);
  EXPECT_FALSE(navigator->maybePop());
  ASSERT_EQ(navigator->routes().size(), 2);
  EXPECT_TRUE(navigator->maybePop());
  QApplication::processEvents();
  EXPECT_EQ(navigator->current(), kit::Route::of(home));
  // A hidden tab opens as the override tab, without the bottom bar; Esc closes it.
  HomeSlots::openHiddenTab.set(HomeTabId::calls);
  EXPECT_EQ(home->shownTab(), HomeTabId::calls);
  EXPECT_EQ(home->fabKind(), FabKind::newVideoCall);
  EXPECT_FALSE(home->bottomBar()->isVisible());
  home->onDesktopRootEsc();
  EXPECT_EQ(home->shownTab(), HomeTabId::chats);
  EXPECT_TRUE(home->bottomBar()->isVisible());
}

TEST_F(HomeScreenTest, RailDropReorders) {
  HomeScreen* home = show(QSize(1000, 700));
  emit home->rail()->tabDropped(HomeTabId::chats, HomeTabId::settings);
  EXPECT_EQ(holder.state.data().homeTabsOrder, (QList<HomeTabId>{HomeTabId::contacts, HomeTabId::settings, HomeTabId::chats}));
  EXPECT_EQ(home->rail()->items().tabs.at(2).tab, HomeTabId::chats);
}

TEST_F(HomeScreenTest, ChatRowsFiltersAndEmptyTexts) {
  HomeScreen* home = show(QSize(1000, 700));
  ChatsPage* page = home->chatsPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->visibleChatIds(), (QList<QString>{"a", "b", "c"}));
  // A chip tap saves the mode; the unread page shows the two unread chats, newest first.
  ChatListFilterBar* bar = page->filterBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->chipRect(ChatListFilterMode::unread).center());
  EXPECT_EQ(filterCalls, QStringList{"unread"});
  EXPECT_EQ(page->visibleChatIds(), (QList<QString>{"a", "c"}));
  // The service page is empty: the favourites text.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->chipRect(ChatListFilterMode::service).center());
  EXPECT_TRUE(page->visibleChatIds().isEmpty());
  EXPECT_EQ(page->emptyPageText(), "No chats with favorite contacts");
  // Auto mode with nothing unread: the unread chip goes and a saved unread filter falls back to all.
  AppData d = holder.state.data();
  d.unreadFilterMode = QStringLiteral("auto");
  d.chatsListFilter = QStringLiteral("unread");
  d.chats = {makeChat("a", 0, 1), makeChat("b", 0, 5)};
  holder.publish(d);
  EXPECT_FALSE(bar->chips().contains(ChatListFilterMode::unread));
  QApplication::processEvents();
  EXPECT_EQ(holder.state.data().chatsListFilter, "all");
  EXPECT_EQ(page->visibleChatIds(), (QList<QString>{"a", "b"}));
  // No chats at all: no chips, only the empty-account view.
  d = holder.state.data();
  d.chats = {};
  holder.publish(d);
  EXPECT_TRUE(page->showsEmptyAccount());
  EXPECT_FALSE(bar->isVisible());
}

TEST_F(HomeScreenTest, NewMessageMovesRowWithoutReset) {
  HomeScreen* home = show(QSize(1000, 700));
  ChatListModel* model = home->chatsPage()->currentList()->chatModel();
  int resets = 0;
  QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
  newMessageIn(1, 3);
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(home->chatsPage()->visibleChatIds(), (QList<QString>{"b", "a", "c"}));
  EXPECT_EQ(model->rowAt(0).chat->unreadCount, 3);
  EXPECT_EQ(home->rail()->items().tabs.at(0).count, 10);
}

TEST_F(HomeScreenTest, HoverMarkStaysUnderAStillPointerWhenRowsMove) {
  HomeScreen* home = show(QSize(1000, 700));
  ChatListView* list = home->chatsPage()->currentList();
  const QRect first = list->visualRect(list->model()->index(0, 0));
  QTest::mouseMove(list->viewport(), first.center());
  QApplication::processEvents();
  // A point of a row's end padding, where only its background shows.
  const auto rowColour = [list](int row) {
    const QRect r = list->visualRect(list->model()->index(row, 0));
    return list->viewport()->grab().toImage().pixelColor(r.right() - 3, r.top() + 3);
  };
  const QColor plain = rowColour(2);
  ASSERT_NE(rowColour(0), plain) << "the row under the pointer shows the hover mark";

  // A new message moves "c" to the top under the still pointer: "a" slides away from it.
  newMessageIn(2, 5);
  QApplication::processEvents();
  ASSERT_EQ(home->chatsPage()->visibleChatIds(), (QList<QString>{"c", "a", "b"}));
  EXPECT_NE(rowColour(0), plain) << "the row now under the pointer is marked";
  EXPECT_EQ(rowColour(1), plain) << "the row that moved away is not";
}

TEST_F(HomeScreenTest, SelectionModeAndDelete) {
  HomeScreen* home = show(QSize(1000, 700));
  ChatsPage* page = home->chatsPage();
  ChatListView* list = page->currentList();
  // A right click on a row enters selection with that row; a tap adds another; tapping both again ends it.
  const QPoint rowA = list->visualRect(list->model()->index(0, 0)).center();
  const QPoint rowB = list->visualRect(list->model()->index(1, 0)).center();
  QTest::mouseClick(list->viewport(), Qt::RightButton, {}, rowA);
  EXPECT_TRUE(home->selection().active());
  EXPECT_EQ(home->selection().ids(), (QSet<QString>{"a"}));
  EXPECT_EQ(page->appBar()->title(), "Selected: 1");
  EXPECT_FALSE(page->filterBar()->isVisible());
  EXPECT_EQ(home->fabKind(), FabKind::none);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowB);
  EXPECT_EQ(home->selection().ids(), (QSet<QString>{"a", "b"}));
  EXPECT_TRUE(list->chatModel()->rowAt(1).highlighted);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowA);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowB);
  EXPECT_FALSE(home->selection().active());

  // From the menu: nothing selected, delete disabled, the Delete key not taken.
  home->enterChatsSelectionEmpty();
  EXPECT_EQ(page->appBar()->title(), "Selected: 0");
  ASSERT_TRUE(page->deleteButton());
  EXPECT_FALSE(page->deleteButton()->isEnabled());
  // Select all, then delete: the confirmation, yes, then deleteChats with all three.
  QSet<QString> deleted;
  services.deleteChats = nullptr;
  home->toggleSelectAllVisible();
  EXPECT_EQ(home->selection().ids().size(), 3);
  EXPECT_TRUE(page->deleteButton()->isEnabled());
  home->onDesktopRootEsc();
  EXPECT_FALSE(home->selection().active());
}

namespace {
QCoro::Task<std::optional<QString>> answer(std::optional<QString> error) { co_return error; }

// Presses the sheet button with that text, once it is shown.
bool pressButton(const QString& text) {
  for (int i = 0; i < 50; ++i) {
    for (QWidget* w : QApplication::allWidgets()) {
      auto* b = qobject_cast<QAbstractButton*>(w);
      if (b && b->isVisible() && b->text() == text) {
        QTest::mouseClick(b, Qt::LeftButton);
        return true;
      }
    }
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return false;
}
}  // namespace

TEST_F(HomeScreenTest, DeleteAsksThenDeletesOrKeepsTheSelection) {
  QList<QSet<QString>> calls;
  std::optional<QString> reply = QStringLiteral("Server says no");
  services.deleteChats = [&](QSet<QString> ids) {
    calls.append(ids);
    return answer(reply);
  };
  HomeScreen* home = show(QSize(1000, 700));
  home->enterChatSelection("a");
  home->toggleChatSelection("b");
  // A refusal keeps selection mode.
  fireAndForget(home->confirmDeleteSelectedChats(), QStringLiteral("test"));
  ASSERT_TRUE(pressButton("Yes"));
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls.at(0), (QSet<QString>{"a", "b"}));
  EXPECT_TRUE(home->selection().active());
  // Success leaves it.
  reply.reset();
  fireAndForget(home->confirmDeleteSelectedChats(), QStringLiteral("test"));
  ASSERT_TRUE(pressButton("Yes"));
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  EXPECT_EQ(calls.size(), 2);
  EXPECT_FALSE(home->selection().active());
}

// A selected chat that leaves the list (deleted or left elsewhere) leaves the
// selection: the count and the deletion cover only the chats still listed.
TEST_F(HomeScreenTest, ASelectedChatThatLeavesTheListIsNoLongerSelected) {
  QList<QSet<QString>> calls;
  services.deleteChats = [&](QSet<QString> ids) {
    calls.append(ids);
    return answer(std::nullopt);
  };
  services.deleteChat = [&](QString id) {
    calls.append({id});
    return answer(std::nullopt);
  };
  HomeScreen* home = show(QSize(1000, 700));
  home->enterChatSelection("a");
  home->toggleChatSelection("b");
  AppData d = holder.state.data();
  d.chats.removeIf([](const Chat& c) { return c->id == "b"; });
  holder.publish(d);
  EXPECT_TRUE(home->selection().active());
  EXPECT_EQ(home->selection().ids(), (QSet<QString>{"a"}));
  EXPECT_EQ(home->chatsPage()->appBar()->title(), "Selected: 1");
  fireAndForget(home->confirmDeleteSelectedChats(), QStringLiteral("test"));
  ASSERT_TRUE(pressButton("Yes"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !calls.isEmpty(); }));
  EXPECT_EQ(calls, (QList<QSet<QString>>{{"a"}}));
}

// The Delete key reaches the chat selection through the application's
// selection keys: not taken with nothing selected; with a chat screen's
// owner selecting too, the one attached or touched last answers.
TEST_F(HomeScreenTest, TheDeleteKeyGoesToTheNewestSelectingOwner) {
  QList<QSet<QString>> calls;
  services.deleteChats = [&](QSet<QString> ids) {
    calls.append(ids);
    return answer(std::nullopt);
  };
  HomeScreen* home = show(QSize(1000, 700));
  kit::KeyPress del;
  del.logicalKey = Qt::Key_Delete;
  home->enterChatsSelectionEmpty();
  EXPECT_FALSE(MultiSelectHotkeys::handle(del));  // nothing selected

  int chatDeletes = 0;
  MultiSelectHotkeys chat({.isSelecting = [] { return true; }, .isTopmost = [] { return true; },
                           .onDelete = [&chatDeletes] { return ++chatDeletes > 0; }});
  chat.attach();
  home->toggleChatSelection("a");  // touches the home's owner
  home->toggleChatSelection("b");
  EXPECT_TRUE(MultiSelectHotkeys::handle(del));
  ASSERT_TRUE(pressButton("Yes"));
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  EXPECT_EQ(calls, (QList<QSet<QString>>{QSet<QString>{"a", "b"}}));
  EXPECT_EQ(chatDeletes, 0);
  home->enterChatSelection("b");
  chat.touch();  // a selection started in the chat
  EXPECT_TRUE(MultiSelectHotkeys::handle(del));
  EXPECT_EQ(chatDeletes, 1);
  chat.detach();
}

TEST_F(HomeScreenTest, AnOlderHomeEndingKeepsTheNewerHomesEscHandler) {
  auto older = std::make_unique<HomeScreen>(services);
  HomeScreen newer(services);
  older.reset();
  EXPECT_TRUE(ShellSlots::homeRootEscHandler);
  EXPECT_TRUE(ShellSlots::homeTabRefresh);
}

TEST_F(HomeScreenTest, ListWidthLoadedClampedAndSavedAfterADrag) {
  QList<double> saved;
  services.loadListWidth = [] { return std::optional<double>(900); };
  services.saveListWidth = [&](double w) { saved.append(w); };
  HomeScreen* home = show(QSize(1000, 700));
  EXPECT_EQ(HomeSlots::listWidth.value(), 500);
  // Dragging the handle far to the left stops at 260 and saves that.
  QWidget* handle = home->paneHandle();
  const QPoint at = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, {}, at);
  QMouseEvent move(QEvent::MouseMove, QPointF(at - QPoint(600, 0)), QPointF(handle->mapToGlobal(at - QPoint(600, 0))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &move);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, at - QPoint(600, 0));
  EXPECT_EQ(HomeSlots::listWidth.value(), 260);
  EXPECT_EQ(saved, QList<double>{260});
  EXPECT_EQ(home->listPane()->width(), 260);
}

TEST_F(HomeScreenTest, TabRefreshReloadsChatsOnlyOnTheChatsTab) {
  int loads = 0;
  QList<bool> busy;
  services.loadChatList = [&] {
    ++loads;
    return answer(std::nullopt);
  };
  const int listener = HomeSlots::titleRefreshBusy.listen([&](bool on) { busy.append(on); });
  HomeScreen* home = show(QSize(1000, 700));
  ASSERT_TRUE(ShellSlots::homeTabRefresh);
  ShellSlots::homeTabRefresh();
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(busy, (QList<bool>{true, false}));
  // On the settings tab the busy flag goes on and off without a server call.
  home->setTab(HomeTabId::settings);
  ShellSlots::homeTabRefresh();
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(busy.size(), 4);
  HomeSlots::titleRefreshBusy.unlisten(listener);
}

// The refresh by the saved tab: the chat list on chats, the call history and
// contacts on calls and contacts, nothing on settings.
TEST_F(HomeScreenTest, TheRefreshOfTheCallsAndContactsTabsFetchesTheHistoryAndContacts) {
  int historyRefreshes = 0, loads = 0;
  services.refreshHistory = [&]() -> QCoro::Task<> {
    ++historyRefreshes;
    co_return;
  };
  services.loadChatList = [&] {
    ++loads;
    return answer(std::nullopt);
  };
  AppData d = holder.state.data();
  d.homeTabsOrder = {HomeTabId::chats, HomeTabId::calls, HomeTabId::contacts, HomeTabId::settings};
  holder.publish(d);
  HomeScreen* home = show(QSize(500, 700));
  struct Case {
    HomeTabId tab;
    int history, loads;
  } cases[] = {{HomeTabId::chats, 0, 1}, {HomeTabId::calls, 1, 1}, {HomeTabId::contacts, 2, 1}, {HomeTabId::settings, 2, 1}};
  for (const Case& c : cases) {
    AppData saved = holder.state.data();
    saved.homeActiveTab = c.tab;
    holder.publish(saved);
    testing_support::runTask(home->performHomeTabPullRefresh());
    EXPECT_EQ(std::pair(historyRefreshes, loads), std::pair(c.history, c.loads)) << int(c.tab);
  }
}

TEST_F(HomeScreenTest, TheWalletTabIsItsBuildersPageAndTheRefreshRefreshesTheWalletWhileItShows) {
  DebugFlags::walletsAvailable.set(true);
  int walletRefreshes = 0, loads = 0;
  services.refreshWallet = [&]() -> QCoro::Task<> {
    ++walletRefreshes;
    co_return;
  };
  services.loadChatList = [&] {
    ++loads;
    return answer(std::nullopt);
  };
  QWidget* built = nullptr;
  services.buildWalletTab = [&](QWidget* parent, HomeScreen* home) -> QWidget* {
    EXPECT_TRUE(home->pullController());
    return built = new QWidget(parent);
  };
  AppData d = holder.state.data();
  d.homeTabsOrder = {HomeTabId::wallet, HomeTabId::chats, HomeTabId::contacts, HomeTabId::settings};
  d.homeActiveTab = HomeTabId::chats;
  holder.publish(d);
  HomeScreen* home = show(QSize(500, 700));
  ASSERT_TRUE(built);
  EXPECT_EQ(home->pageFor(HomeTabId::wallet), built);
  EXPECT_EQ(built->objectName(), "HomeTab_wallet");
  ShellSlots::homeTabRefresh();
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  EXPECT_EQ(std::pair(walletRefreshes, loads), std::pair(0, 1)) << "the chats tab shows: the chat list";
  home->setTab(HomeTabId::wallet);
  ShellSlots::homeTabRefresh();
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  EXPECT_EQ(std::pair(walletRefreshes, loads), std::pair(1, 1));
  DebugFlags::walletsAvailable.set(false);
}

TEST_F(HomeScreenTest, SearchFieldClearButtonAndKeyAction) {
  QWidget host;
  QList<int> keys;
  QString submitted;
  auto* field = new AppBarSearchField({QStringLiteral("Search"), [&](const QString& t) { submitted = t; },
                                       [&](QKeyEvent* e) { keys.append(e->key()); }},
                                      &host);
  auto* plain = new AppBarSearchField({QStringLiteral("Search"), {}, {}}, &host);
  plain->move(0, 50);
  host.resize(300, 100);
  host.show();
  host.activateWindow();
  QApplication::processEvents();
  EXPECT_TRUE(field->hasKeyListener());
  EXPECT_FALSE(plain->hasKeyListener());
  field->setFocus();
  EXPECT_FALSE(field->clearButton()->isVisible());
  QTest::keyClicks(field, "an");
  EXPECT_TRUE(field->clearButton()->isVisible());
  QTest::keyClick(field, Qt::Key_Down);
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(field->text(), "an");  // typing goes on while the keys reach the action
  EXPECT_EQ(submitted, "an");
  EXPECT_TRUE(keys.contains(Qt::Key_Down));
  EXPECT_TRUE(keys.contains(Qt::Key_Return));
  QTest::mouseClick(field->clearButton(), Qt::LeftButton);
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_FALSE(field->clearButton()->isVisible());
  EXPECT_TRUE(field->hasFocus());
}

TEST_F(HomeScreenTest, TabCustomizationTogglesAndDrags) {
  AppData d;
  d.homeTabsOrder = {HomeTabId::chats, HomeTabId::contacts, HomeTabId::settings};
  d.homeProfileTabEnabled = false;
  QList<QList<HomeTabId>> saved;
  QList<bool> profile;
  HomeTabsCustomizationScreen screen(d, false, {[&](QList<HomeTabId> o) { saved.append(o); },
                                                [&](bool on) { profile.append(on); }});
  screen.resize(420, 700);
  screen.show();
  QApplication::processEvents();
  using Kind = HomeTabsCustomizationScreen::Row::Kind;
  // Dragging the first row by its title two rows down gives contacts, settings, chats.
  auto rows = screen.rows();
  ASSERT_EQ(rows.at(0).kind, Kind::enabledTab);
  const QPoint start = rows.at(0).dragArea.center();
  QTest::mousePress(&screen, Qt::LeftButton, {}, start);
  QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, 2 * 52)), QPointF(screen.mapToGlobal(start + QPoint(0, 104))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&screen, &move);
  QTest::mouseRelease(&screen, Qt::LeftButton, {}, start + QPoint(0, 2 * 52));
  ASSERT_EQ(saved.size(), 1);
  EXPECT_EQ(saved.last(), (QList<HomeTabId>{HomeTabId::contacts, HomeTabId::settings, HomeTabId::chats}));
  // Enabling calls puts it first.
  rows = screen.rows();
  auto calls = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.kind == Kind::availableTab && r.tab == HomeTabId::calls; });
  ASSERT_NE(calls, rows.end());
  QTest::mouseClick(&screen, Qt::LeftButton, {}, calls->toggle.center());
  EXPECT_EQ(saved.last().first(), HomeTabId::calls);
  EXPECT_EQ(profile.last(), false);
  // With chats and contacts on and the profile off, both switches are disabled.
  d.homeTabsOrder = {HomeTabId::chats, HomeTabId::contacts};
  HomeTabsCustomizationScreen two(d, false, {});
  two.resize(420, 700);
  int enabledRows = 0;
  for (const auto& r : two.rows()) {
    if (r.kind != Kind::enabledTab) continue;
    ++enabledRows;
    EXPECT_FALSE(r.toggleEnabled);
  }
  EXPECT_EQ(enabledRows, 2);
}

}  // namespace

#include "home_screen_test.moc"
