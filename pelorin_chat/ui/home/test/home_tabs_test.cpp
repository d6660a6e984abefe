// The home's decisions without widgets: tab order and the shown tab, the
// floating button and the bottom bar, rail drops, back and Esc at the root,
// the main menu's hidden tabs, filters, pane geometry, the title spinner and
// the tab customization lists.
#include <gtest/gtest.h>

#include "ui/home/home_selection.h"
#include "ui/home/home_tabs.h"

using namespace app;
using namespace app::home;
using T = HomeTabId;

TEST(HomeTabs, EffectiveOrderAndShownTab) {
  // wallet alone with wallets unavailable: all tabs but wallet.
  EXPECT_EQ(effectiveTabOrder({T::wallet}, false), (QList<T>{T::calls, T::chats, T::contacts, T::settings}));
  // With wallets available, the saved list of wallet alone stands as it is; only an order left
  // with no tabs falls back to the full list, as the next line shows for an empty one.
  EXPECT_EQ(effectiveTabOrder({T::wallet}, true), (QList<T>{T::wallet}));
  EXPECT_EQ(effectiveTabOrder({}, true), (QList<T>{T::calls, T::chats, T::contacts, T::settings, T::wallet}));
  // An active tab outside the order shows the first tab.
  TabModel m = tabModel({T::chats, T::contacts}, T::settings, false, std::nullopt, false);
  // Settings is active but missing from the order of chats and contacts, so the page shown and the
  // highlighted tab both move to chats, the first entry.
  EXPECT_EQ(m.shown(), T::chats);
  EXPECT_EQ(m.visible, T::chats);
  // The override tab is appended and shown; it stops counting once the order holds it.
  m = tabModel({T::chats, T::settings}, T::settings, false, T::contacts, false);
  // The override goes after the ordered tabs, giving three pages from an order of two, and it wins
  // over settings although settings is the active tab and is in the order.
  EXPECT_EQ(m.pages, (QList<T>{T::chats, T::settings, T::contacts}));
  EXPECT_EQ(m.shown(), T::contacts);
  m = tabModel({T::chats, T::contacts}, T::chats, false, T::contacts, false);
  EXPECT_FALSE(m.overrideTab);
  // Rail mode: calls, contacts and wallet show their rail content tab.
  m = tabModel({T::calls, T::settings, T::chats}, T::calls, false, std::nullopt, true);
  // In rail mode the highlighted tab and the page part ways. Calls stays highlighted, while the
  // page is settings, the first tab in the order that is not calls, contacts or wallet.
  EXPECT_EQ(m.visible, T::calls);
  EXPECT_EQ(m.shown(), T::settings);
  // With only calls and contacts in the order there is no content tab to fall back on, so contacts
  // stands in for itself. Chats needs no replacement and comes back unchanged even though this
  // order lacks it.
  EXPECT_EQ(railContentTab(T::contacts, {T::calls, T::contacts}), T::contacts);
  EXPECT_EQ(railContentTab(T::chats, {T::calls}), T::chats);
}

TEST(HomeTabs, FabBottomBarBackAndEsc) {
  EXPECT_EQ(fabFor(T::settings, false, false), FabKind::none);
  EXPECT_EQ(fabFor(T::wallet, false, false), FabKind::none);
  EXPECT_EQ(fabFor(T::calls, false, false), FabKind::newVideoCall);
  // Either flag takes the button away: chats loses it through the second flag and contacts through
  // the first, while contacts with both off gets addContact.
  EXPECT_EQ(fabFor(T::chats, false, true), FabKind::none);
  EXPECT_EQ(fabFor(T::contacts, true, false), FabKind::none);
  EXPECT_EQ(fabFor(T::contacts, false, false), FabKind::addContact);
  // The baseline with every flag off shows the bar. The lines below hide it by turning on the
  // first, second, fifth and fourth flag in turn, the last of them on the contacts tab.
  EXPECT_TRUE(bottomBarShown(false, false, T::chats, false, false));
  EXPECT_FALSE(bottomBarShown(true, false, T::chats, false, false));
  EXPECT_FALSE(bottomBarShown(false, true, T::chats, false, false));
  EXPECT_FALSE(bottomBarShown(false, false, T::chats, false, true));
  EXPECT_FALSE(bottomBarShown(false, false, T::contacts, true, false));

  const QList<T> order{T::chats, T::contacts, T::settings};
  // Back undoes one layer at a time. An open override closes before the selection ends, then a tab
  // other than the first returns to the first, and only on chats, first in this order, does back
  // ask about exit.
  EXPECT_EQ(rootBackStep(true, T::chats, true, order), RootBackStep::closeOverride);
  EXPECT_EQ(rootBackStep(false, T::chats, true, order), RootBackStep::exitSelection);
  EXPECT_EQ(rootBackStep(false, T::settings, false, order), RootBackStep::selectFirstTab);
  EXPECT_EQ(rootBackStep(false, T::chats, false, order), RootBackStep::askExit);
  // Esc has the same first two layers as back but ends differently: chats opens its search and
  // contacts its own search, unless the last flag is on, in which case contacts does nothing.
  EXPECT_EQ(rootEscStep(true, T::chats, true, false), RootEscStep::closeOverride);
  EXPECT_EQ(rootEscStep(false, T::chats, false, false), RootEscStep::openChatSearch);
  EXPECT_EQ(rootEscStep(false, T::chats, true, false), RootEscStep::exitSelection);
  EXPECT_EQ(rootEscStep(false, T::contacts, false, true), RootEscStep::nothing);
  EXPECT_EQ(rootEscStep(false, T::contacts, false, false), RootEscStep::contactsSearch);
}

TEST(HomeTabs, RailDropAndMenuTabs) {
  const QList<T> order{T::chats, T::contacts, T::settings};
  // No value means there is nothing to change, either because the tab was dropped on itself or
  // because wallet is not in the order.
  EXPECT_FALSE(orderAfterRailDrop(order, T::chats, T::chats));
  EXPECT_FALSE(orderAfterRailDrop(order, T::wallet, T::chats));
  // The dragged tab takes the index its target had. Chats dropped on settings at index 2 ends
  // last, and settings dropped on chats at index 0 ends first, with the others closing up in their
  // old sequence.
  EXPECT_EQ(*orderAfterRailDrop(order, T::chats, T::settings), (QList<T>{T::contacts, T::settings, T::chats}));
  EXPECT_EQ(*orderAfterRailDrop(order, T::settings, T::chats), (QList<T>{T::settings, T::chats, T::contacts}));
  // The menu lists tabs that are neither in the order nor current. Calls and wallet are missing
  // from this order: wallet drops out here because wallets are unavailable, and calls drops out on
  // the next line because it is the current tab.
  EXPECT_EQ(hiddenTabsForMenu(T::chats, order, false), (QList<T>{T::calls}));
  EXPECT_EQ(hiddenTabsForMenu(T::calls, order, true), (QList<T>{T::wallet}));
  // An empty order stands for the full tab list, as in effectiveTabOrder, so no tab is left to
  // offer in the menu.
  EXPECT_TRUE(hiddenTabsForMenu(T::chats, {}, true).isEmpty());
}

TEST(HomeFilters, TextsChipsAndReset) {
  struct Case {
    const char* text;
    ChatListFilterMode mode;
  } cases[] = {{"all", ChatListFilterMode::all},         {"unread", ChatListFilterMode::unread},
               {"favorites", ChatListFilterMode::favorites}, {"ai_bot", ChatListFilterMode::aiBot},
               {"service", ChatListFilterMode::service}, {"", ChatListFilterMode::all},
               {"Unread", ChatListFilterMode::all}};
  for (const Case& c : cases) {
    // Matching is exact, so the capitalised "Unread" falls back to all in the same way as the
    // empty text does.
    EXPECT_EQ(filterModeFromText(QString::fromLatin1(c.text)), c.mode) << c.text;
  }
  // Text and mode must convert both ways without loss, so a new mode needs an entry in both
  // directions or this loop fails.
  for (ChatListFilterMode m : allFilterModes()) EXPECT_EQ(filterModeFromText(filterModeText(m)), m);
  // With the first argument on, the unread chip depends on the count: absent at 0 and present at
  // 3. With it off, the chip stays even at 0.
  EXPECT_FALSE(filterChips(true, 0).contains(ChatListFilterMode::unread));
  EXPECT_TRUE(filterChips(true, 3).contains(ChatListFilterMode::unread));
  EXPECT_TRUE(filterChips(false, 0).contains(ChatListFilterMode::unread));
  // The reset needs both "auto" and a count of 0; "always" keeps the filter at 0, and one unread
  // chat keeps it under "auto".
  EXPECT_TRUE(unreadFilterResetDue("auto", ChatListFilterMode::unread, 0));
  EXPECT_FALSE(unreadFilterResetDue("always", ChatListFilterMode::unread, 0));
  EXPECT_FALSE(unreadFilterResetDue("auto", ChatListFilterMode::unread, 1));
  EXPECT_EQ(emptyPageText(ChatListFilterMode::unread), EmptyPageText::unread);
  // The bot and service filters share the favorites text for an empty page, so the enum value's
  // name is narrower than its use.
  EXPECT_EQ(emptyPageText(ChatListFilterMode::aiBot), EmptyPageText::favorites);
  EXPECT_EQ(emptyPageText(ChatListFilterMode::service), EmptyPageText::favorites);
  EXPECT_EQ(countBadgeText(99), "99");
  // The badge is capped from 100 on, so 99 is the largest count printed exactly.
  EXPECT_EQ(countBadgeText(100), "99+");
  EXPECT_EQ(countBadgeText(150), "99+");
}

TEST(HomePanes, Geometry) {
  EXPECT_FALSE(wideLayoutFor(599));
  EXPECT_TRUE(wideLayoutFor(600));
  // At 1000 wide the list may take up to 500, so the asked 320 stands. The handle starts at 64 +
  // 320 - 2.5 = 381.5.
  WideGeometry g = wideGeometry(1000, 0, 320);
  EXPECT_EQ(g.rail, 64);
  EXPECT_EQ(g.maxList, 500);
  EXPECT_EQ(g.list, 320);
  EXPECT_DOUBLE_EQ(g.handleLeft, 381.5);
  g = wideGeometry(700, 0, 320);
  // Here the chat pane's 320 sets the limit: 700 - 64 for the rail - 2 - 320 leaves 314, which
  // cuts the asked 320.
  EXPECT_EQ(g.maxList, 314);
  EXPECT_EQ(g.list, 314);
  EXPECT_EQ(g.chatPane, 320);
  g = wideGeometry(600, 0, 320);
  // The same sum at 600 would leave 214, but the list does not go below 260, so the chat pane
  // gives way and gets 600 - 64 - 2 - 260 = 274.
  EXPECT_EQ(g.maxList, 260);
  EXPECT_EQ(g.chatPane, 274);
  EXPECT_EQ(clampedListWidth(2000, 500), 500);
  // The results fit the window less 140, raised to at least 120 but never wider than the window:
  // 1000 gives 860, 200 gives 120 instead of 60, and 100 stays 100.
  EXPECT_EQ(appBarTitleMaxWidth(1000), 860);
  EXPECT_EQ(appBarTitleMaxWidth(200), 120);
  EXPECT_EQ(appBarTitleMaxWidth(100), 100);
}

TEST(HomePanes, ChatContentWidth) {
  struct Case {
    double window, list, content;
  } cases[] = {
      {1000, 320, 614},   // the default list width
      {1000, 900, 434},   // the list clamped to 500
      {1000, 100, 674},   // and to 260
      {600, 320, 320},    // never below 320
      {400, 320, 320},
  };
  // The first row is 1000 - 64 - 2 - 320 = 614. At 600 the pane itself is only 274, yet the
  // content width is held at 320.
  for (const Case& c : cases) EXPECT_EQ(chatPaneContentWidth(c.window, 64, c.list), c.content) << c.window << " " << c.list;
}

TEST(HomePull, TitleSpinner) {
  PullSpinnerLook l = pullSpinnerLook(true, false, 40, false);
  EXPECT_EQ(l.kind, PullSpinnerLook::Kind::ring);
  EXPECT_DOUBLE_EQ(l.fill, 0.5);
  EXPECT_DOUBLE_EQ(l.rotation, -M_PI);
  // A pull of 2 still draws a fill of 0.05, more than its share on the scale where 40 gives 0.5,
  // so the ring is visible from the start.
  EXPECT_DOUBLE_EQ(pullSpinnerLook(true, false, 2, false).fill, 0.05);
  EXPECT_EQ(pullSpinnerLook(true, true, 40, false).kind, PullSpinnerLook::Kind::busy);
  EXPECT_EQ(pullSpinnerLook(true, false, 0, true).kind, PullSpinnerLook::Kind::busy);
  EXPECT_EQ(pullSpinnerLook(true, false, 0, false).kind, PullSpinnerLook::Kind::nothing);
  // With the first argument off, nothing is drawn, whatever the other three say.
  EXPECT_EQ(pullSpinnerLook(false, true, 40, true).kind, PullSpinnerLook::Kind::nothing);
}

TEST(HomeSelection, Modes) {
  ChatSelection s;
  s.enterWith("a");
  EXPECT_TRUE(s.active());
  EXPECT_EQ(s.ids(), (QSet<QString>{"a"}));
  s.enterWith("b");  // on: toggles
  s.toggle("a");
  s.toggle("b");
  // Toggling off the last selected id ends the mode, unlike enterEmpty below, which turns the mode
  // on with no ids.
  EXPECT_FALSE(s.active());
  s.enterEmpty();
  EXPECT_TRUE(s.active());
  EXPECT_TRUE(s.ids().isEmpty());
  // Select all on a page keeps other pages' selections; deselecting them all keeps the mode on.
  s.toggle("x");
  const QList<QString> page{"u1", "u2", "u3", "u4"};
  s.toggleAllVisible(page);
  // The four page ids join x from outside the page, making 5; the second call removes just those
  // four and leaves x.
  EXPECT_EQ(s.ids().size(), 5);
  EXPECT_TRUE(s.allVisibleSelected(page));
  s.toggleAllVisible(page);
  EXPECT_EQ(s.ids(), (QSet<QString>{"x"}));
  s.toggle("x");
  s.toggleAllVisible(page);
  s.toggleAllVisible(page);
  EXPECT_TRUE(s.active());
  // The result of exit tells whether the mode was on, so a second call in a row gives false.
  EXPECT_TRUE(s.exit());
  EXPECT_FALSE(s.exit());
  EXPECT_EQ(deleteConfirmKind(1, 1, true), DeleteConfirmKind::groupSingle);
  EXPECT_EQ(deleteConfirmKind(1, 0, false), DeleteConfirmKind::chatSingle);
  EXPECT_EQ(deleteConfirmKind(2, 1, false), DeleteConfirmKind::severalWithOwnGroups);
  EXPECT_EQ(deleteConfirmKind(2, 0, false), DeleteConfirmKind::several);
}

TEST(HomeTabsCustomization, Lists) {
  TabsCustomization c({T::chats, T::contacts}, false, false);
  EXPECT_FALSE(c.canDisableOneMore());
  // Two tabs with the profile entry off is the minimum, so the toggle is refused and reports
  // false. Turning the profile on adds one entry to the count and frees a tab to be disabled.
  EXPECT_FALSE(c.toggle(T::chats));
  EXPECT_TRUE(c.toggleProfile());
  EXPECT_TRUE(c.canDisableOneMore());
  // Enabling puts the tab first; disabling puts it last in the available list.
  EXPECT_TRUE(c.toggle(T::settings));
  EXPECT_EQ(c.enabled(), (QList<T>{T::settings, T::chats, T::contacts}));
  EXPECT_TRUE(c.toggle(T::chats));
  EXPECT_EQ(c.disabled(), (QList<T>{T::calls, T::chats}));
  // Moving the first of three rows to new index 3 gives second, third, first.
  TabsCustomization r({T::chats, T::contacts, T::settings}, false, false);
  // The new index counts positions before the row is taken out, so 3 means after the last row and
  // lands at index 2.
  EXPECT_TRUE(r.reorder(0, 3));
  EXPECT_EQ(r.enabled(), (QList<T>{T::contacts, T::settings, T::chats}));
  // A saved wallet is in neither list while wallets are unavailable.
  TabsCustomization w({T::wallet, T::chats}, true, false);
  EXPECT_EQ(w.enabled(), (QList<T>{T::chats}));
  EXPECT_FALSE(w.disabled().contains(T::wallet));
}
