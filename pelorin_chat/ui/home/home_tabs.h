#pragma once
// The home screen's decisions, without widgets: which tabs it offers and in
// which order, the tab it shows, what the floating button and the bottom bar
// do, the rail's drag and drop, back and Esc at the root, the chat-list
// filters and the geometry of the wide layout.

#include <QList>
#include <QString>
#include <optional>

#include "models/app_data.h"
#include "models/chat_list_filter.h"

namespace app::home {

// Every tab in declaration order; wallet only when wallets are available.
QList<HomeTabId> allTabs(bool walletsAvailable);
QString tabName(HomeTabId tab);

// The saved order without wallet unless wallets are available; all tabs when nothing is left.
QList<HomeTabId> effectiveTabOrder(const QList<HomeTabId>& saved, bool walletsAvailable);
// Position of the saved active tab in the order, 0 when it is not there.
int effectiveTabIndex(HomeTabId active, const QList<HomeTabId>& order);
// The hidden tab shown for the moment, while the order does not hold it.
std::optional<HomeTabId> activeMenuOverride(std::optional<HomeTabId> menuOverride, const QList<HomeTabId>& order);
// chats and settings are their own content tab; calls, contacts and wallet
// show the first tab of the order that is none of these three.
HomeTabId railContentTab(HomeTabId tab, const QList<HomeTabId>& order);

// The tab model of one build of the home.
struct TabModel {
  QList<HomeTabId> order;               // effective order
  std::optional<HomeTabId> overrideTab;  // counted only while not in the order
  QList<HomeTabId> pages;               // order plus the override tab
  int shownIndex = 0;                   // into pages
  HomeTabId visible = HomeTabId::chats; // the tab the user sees (before the rail mapping)
  HomeTabId shown() const { return pages.value(shownIndex, visible); }
};
TabModel tabModel(const QList<HomeTabId>& savedOrder, HomeTabId activeTab, bool walletsAvailable,
                  std::optional<HomeTabId> menuOverride, bool railMode);

enum class FabKind { none, newChat, addContact, newVideoCall };
FabKind fabFor(HomeTabId shown, bool contactsDeleteMode, bool chatsSelection);
bool bottomBarShown(bool railMode, bool overrideShown, HomeTabId shown, bool contactsDeleteMode, bool chatsSelection);

// The saved order after dropping a rail entry on another; none when nothing moves.
std::optional<QList<HomeTabId>> orderAfterRailDrop(const QList<HomeTabId>& order, HomeTabId dragged, HomeTabId target);

enum class RootBackStep { closeOverride, exitSelection, selectFirstTab, askExit };
RootBackStep rootBackStep(bool overrideShown, HomeTabId visible, bool chatsSelection, const QList<HomeTabId>& order);
enum class RootEscStep { closeOverride, exitSelection, openChatSearch, contactsSearch, nothing };
RootEscStep rootEscStep(bool overrideShown, HomeTabId visible, bool chatsSelection, bool contactsDeleteMode);

// Tabs the main menu offers: neither the current one nor in the saved order
// (an empty saved order counts as all tabs saved).
QList<HomeTabId> hiddenTabsForMenu(HomeTabId current, const QList<HomeTabId>& savedOrder, bool walletsAvailable);

// ---- chat-list filters ----
ChatListFilterMode filterModeFromText(const QString& text);
QString filterModeText(ChatListFilterMode mode);
QList<ChatListFilterMode> allFilterModes();
// The chips in order; the unread chip is left out in auto mode with nothing unread.
QList<ChatListFilterMode> filterChips(bool autoMode, int totalUnread);
int totalUnreadMessages(const QList<Chat>& chats);
// Whether the saved unread filter is to fall back to all after the frame.
bool unreadFilterResetDue(const QString& unreadFilterMode, ChatListFilterMode mode, int totalUnread);
// The empty text of a page when the account has chats.
enum class EmptyPageText { unread, favorites };
EmptyPageText emptyPageText(ChatListFilterMode mode);
// The count badge text: the number below 100, else "99+".
QString countBadgeText(int count);

// ---- wide layout ----
inline constexpr double kWideBreakpoint = 600;
inline constexpr double kListMin = 260;
inline constexpr double kListMax = 500;
inline constexpr double kDefaultListWidth = 320;
bool wideLayoutFor(double availableWidth);
struct WideGeometry {
  double rail = 64;
  double maxList = kListMax;
  double list = kDefaultListWidth;
  double handleLeft = 0;  // the 8 px divider handle, centred on the second divider
  double chatPane = 0;
};
WideGeometry wideGeometry(double width, double leftInset, double listWidth);
double clampedListWidth(double wanted, double maxList);
// What the chat pane leaves for chat content: the window less the rail, the
// list column (clamped as laid out) and both dividers, at least 320.
double chatPaneContentWidth(double windowWidth, double railWidth, double listWidth);

// Width of the app bar title area: the window minus 140, at least 120, the
// whole width for windows of 120 or less.
double appBarTitleMaxWidth(double windowWidth);

// ---- title spinner ----
struct PullSpinnerLook {
  enum class Kind { nothing, ring, busy } kind = Kind::nothing;
  double fill = 0;      // ring only
  double rotation = 0;  // radians, ring only
};
PullSpinnerLook pullSpinnerLook(bool indicatorSetting, bool refreshing, double pullDistance, bool busy,
                                double fullRingDistance = 80);

}  // namespace app::home
