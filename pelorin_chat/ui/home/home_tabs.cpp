/*
 * Computes the home's tab, filter and layout decisions as functions of their arguments, with no
 * stored state. The saved order is first made usable, then combined with the active tab, a menu
 * override and the rail mode into a model that tells the visible tab from the page shown. Other
 * functions pick the floating button, the bottom bar and the step for back or Esc from such
 * results. The rest cover the chat filters, the pane widths and the pull spinner.
 */
#include "ui/home/home_tabs.h"

#include <QtMath>
#include <algorithm>

namespace app::home {

namespace {
// This sequence is the default tab order and also the order in which hidden tabs are listed.
constexpr HomeTabId kDeclared[] = {HomeTabId::calls, HomeTabId::chats, HomeTabId::contacts, HomeTabId::settings,
                                   HomeTabId::wallet};

bool isPopupTab(HomeTabId t) { return t == HomeTabId::calls || t == HomeTabId::contacts || t == HomeTabId::wallet; }
}  // namespace

QList<HomeTabId> allTabs(bool walletsAvailable) {
  QList<HomeTabId> out;
  for (HomeTabId t : kDeclared) {
    if (t == HomeTabId::wallet && !walletsAvailable) continue;
    out.append(t);
  }
  return out;
}

QString tabName(HomeTabId tab) {
  switch (tab) {
    case HomeTabId::calls: return QStringLiteral("calls");
    case HomeTabId::chats: return QStringLiteral("chats");
    case HomeTabId::contacts: return QStringLiteral("contacts");
    case HomeTabId::settings: return QStringLiteral("settings");
    case HomeTabId::wallet: return QStringLiteral("wallet");
  }
  return QString();
}

QList<HomeTabId> effectiveTabOrder(const QList<HomeTabId>& saved, bool walletsAvailable) {
  QList<HomeTabId> out = saved;
  if (!walletsAvailable) out.removeAll(HomeTabId::wallet);
  // Tested after the wallet is removed, so a saved order of only the wallet also falls back to the
  // full list. The result is therefore never empty, which tabModel() relies on when it indexes the
  // order.
  if (out.isEmpty()) out = allTabs(walletsAvailable);
  return out;
}

int effectiveTabIndex(HomeTabId active, const QList<HomeTabId>& order) {
  const auto i = order.indexOf(active);
  return i < 0 ? 0 : int(i);
}

std::optional<HomeTabId> activeMenuOverride(std::optional<HomeTabId> menuOverride, const QList<HomeTabId>& order) {
  // An override counts only while its tab is outside the order, so the page appended for it in
  // tabModel() never duplicates an existing one.
  if (menuOverride && !order.contains(*menuOverride)) return menuOverride;
  return std::nullopt;
}

HomeTabId railContentTab(HomeTabId tab, const QList<HomeTabId>& order) {
  if (!isPopupTab(tab)) return tab;
  for (HomeTabId t : order) {
    if (!isPopupTab(t)) return t;
  }
  // With nothing but popup tabs in the order there is no page to stand in, so the tab itself is
  // kept.
  return tab;
}

TabModel tabModel(const QList<HomeTabId>& savedOrder, HomeTabId activeTab, bool walletsAvailable,
                  std::optional<HomeTabId> menuOverride, bool railMode) {
  TabModel m;
  m.order = effectiveTabOrder(savedOrder, walletsAvailable);
  m.overrideTab = activeMenuOverride(menuOverride, m.order);
  m.pages = m.order;
  if (m.overrideTab) m.pages.append(*m.overrideTab);
  const int index = effectiveTabIndex(activeTab, m.order);
  // The visible tab stays the chosen one even when the rail mode below shows another page.
  m.visible = m.overrideTab ? *m.overrideTab : m.order.at(std::clamp(index, 0, int(m.order.size()) - 1));
  int shown = m.overrideTab ? int(m.pages.size()) - 1 : index;
  shown = std::clamp(shown, 0, int(m.pages.size()) - 1);
  // On the rail a popup tab leaves a content page showing. With order [calls, chats, settings] and
  // calls active, visible is calls while shownIndex moves from 0 to 1, the chats page.
  if (railMode && isPopupTab(m.pages.at(shown))) {
    const auto content = m.pages.indexOf(railContentTab(m.pages.at(shown), m.order));
    if (content >= 0) shown = int(content);
  }
  m.shownIndex = shown;
  return m;
}

FabKind fabFor(HomeTabId shown, bool contactsDeleteMode, bool chatsSelection) {
  switch (shown) {
    case HomeTabId::wallet:
    case HomeTabId::settings: return FabKind::none;
    case HomeTabId::contacts: return contactsDeleteMode ? FabKind::none : FabKind::addContact;
    case HomeTabId::chats: return chatsSelection ? FabKind::none : FabKind::newChat;
    case HomeTabId::calls: return FabKind::newVideoCall;
  }
  return FabKind::none;
}

bool bottomBarShown(bool railMode, bool overrideShown, HomeTabId shown, bool contactsDeleteMode, bool chatsSelection) {
  if (railMode || overrideShown) return false;
  if (shown == HomeTabId::contacts && contactsDeleteMode) return false;
  if (shown == HomeTabId::chats && chatsSelection) return false;
  return true;
}

std::optional<QList<HomeTabId>> orderAfterRailDrop(const QList<HomeTabId>& order, HomeTabId dragged, HomeTabId target) {
  const auto a = order.indexOf(dragged);
  const auto b = order.indexOf(target);
  if (a < 0 || b < 0 || a == b) return std::nullopt;
  QList<HomeTabId> out = order;
  out.removeAt(a);
  // The index is the target's place before the removal, so the dragged tab takes over that slot.
  // In [calls, chats, contacts, settings], calls dropped on contacts lands after it, at 2;
  // settings dropped on chats lands before it, at 1.
  out.insert(b, dragged);
  return out;
}

// Each back press undoes one layer: the override, then the chat selection, then a tab other than
// the first. Only when none of these is left is the exit question due.
RootBackStep rootBackStep(bool overrideShown, HomeTabId visible, bool chatsSelection, const QList<HomeTabId>& order) {
  if (overrideShown) return RootBackStep::closeOverride;
  if (visible == HomeTabId::chats && chatsSelection) return RootBackStep::exitSelection;
  if (!order.isEmpty() && visible != order.first()) return RootBackStep::selectFirstTab;
  return RootBackStep::askExit;
}

RootEscStep rootEscStep(bool overrideShown, HomeTabId visible, bool chatsSelection, bool contactsDeleteMode) {
  if (overrideShown) return RootEscStep::closeOverride;
  if (visible == HomeTabId::chats) return chatsSelection ? RootEscStep::exitSelection : RootEscStep::openChatSearch;
  // In contacts delete mode this is skipped and Esc ends in the nothing step.
  if (visible == HomeTabId::contacts && !contactsDeleteMode) return RootEscStep::contactsSearch;
  return RootEscStep::nothing;
}

QList<HomeTabId> hiddenTabsForMenu(HomeTabId current, const QList<HomeTabId>& savedOrder, bool walletsAvailable) {
  QList<HomeTabId> out;
  // An empty saved order stands for all tabs, as in effectiveTabOrder(), so none is hidden.
  if (savedOrder.isEmpty()) return out;
  for (HomeTabId t : allTabs(walletsAvailable)) {
    if (t != current && !savedOrder.contains(t)) out.append(t);
  }
  return out;
}

ChatListFilterMode filterModeFromText(const QString& text) {
  if (text == QLatin1String("unread")) return ChatListFilterMode::unread;
  if (text == QLatin1String("favorites")) return ChatListFilterMode::favorites;
  if (text == QLatin1String("ai_bot")) return ChatListFilterMode::aiBot;
  if (text == QLatin1String("service")) return ChatListFilterMode::service;
  // Unknown or empty text falls back to the unfiltered list; the accepted words match those
  // filterModeText() writes.
  return ChatListFilterMode::all;
}

QString filterModeText(ChatListFilterMode mode) {
  switch (mode) {
    case ChatListFilterMode::all: return QStringLiteral("all");
    case ChatListFilterMode::unread: return QStringLiteral("unread");
    case ChatListFilterMode::favorites: return QStringLiteral("favorites");
    case ChatListFilterMode::aiBot: return QStringLiteral("ai_bot");
    case ChatListFilterMode::service: return QStringLiteral("service");
  }
  return QStringLiteral("all");
}

QList<ChatListFilterMode> allFilterModes() {
  return {ChatListFilterMode::all, ChatListFilterMode::unread, ChatListFilterMode::favorites,
          ChatListFilterMode::aiBot, ChatListFilterMode::service};
}

QList<ChatListFilterMode> filterChips(bool autoMode, int totalUnread) {
  QList<ChatListFilterMode> out = allFilterModes();
  if (autoMode && totalUnread == 0) out.removeAll(ChatListFilterMode::unread);
  return out;
}

int totalUnreadMessages(const QList<Chat>& chats) {
  int sum = 0;
  for (const Chat& c : chats) sum += c->unreadCount;
  return sum;
}

// Uses the same condition under which filterChips() drops the unread chip in auto mode, so the
// selected filter does not stay on without a chip.
bool unreadFilterResetDue(const QString& unreadFilterMode, ChatListFilterMode mode, int totalUnread) {
  return unreadFilterMode == QLatin1String("auto") && mode == ChatListFilterMode::unread && totalUnread == 0;
}

EmptyPageText emptyPageText(ChatListFilterMode mode) {
  return mode == ChatListFilterMode::unread ? EmptyPageText::unread : EmptyPageText::favorites;
}

QString countBadgeText(int count) { return count >= 100 ? QStringLiteral("99+") : QString::number(count); }

bool wideLayoutFor(double availableWidth) { return availableWidth >= kWideBreakpoint; }

// The inner max keeps the upper bound from falling below the lower one, which std::clamp requires.
double clampedListWidth(double wanted, double maxList) { return std::clamp(wanted, kListMin, std::max(kListMin, maxList)); }

WideGeometry wideGeometry(double width, double leftInset, double listWidth) {
  WideGeometry g;
  g.rail = leftInset + 64;
  // Reserves 320 px for the chat pane and 1 px for each of two dividers. At width 800 with no
  // inset the rail is 64, so the list may take 414 and the pane keeps 320. In narrower windows the
  // list minimum wins and the pane gets less than 320.
  g.maxList = std::clamp(width - g.rail - 1 - 320 - 1, kListMin, kListMax);
  g.list = clampedListWidth(listWidth, g.maxList);
  // Centres the 8 px handle on the 1 px divider: with a 414 list the divider spans 479 to 480 and
  // the handle starts at 475.5.
  g.handleLeft = g.rail + 1 + g.list + 0.5 - 4;
  g.chatPane = std::max(0.0, width - g.rail - 1 - g.list - 1);
  return g;
}

double chatPaneContentWidth(double windowWidth, double railWidth, double listWidth) {
  const double maxList = std::clamp(windowWidth - railWidth - 1 - 320 - 1, kListMin, kListMax);
  const double list = clampedListWidth(listWidth, maxList);
  // Unlike wideGeometry(), this never reports less than 320, even when the list minimum leaves
  // less room.
  return std::max(320.0, windowWidth - railWidth - 1 - list - 1);
}

double appBarTitleMaxWidth(double windowWidth) {
  if (windowWidth <= 120) return windowWidth;
  // The 120 floor applies up to a window of 260; at 400 the title gets 260.
  return std::max(120.0, windowWidth - 140);
}

PullSpinnerLook pullSpinnerLook(bool indicatorSetting, bool refreshing, double pullDistance, bool busy,
                                double fullRingDistance) {
  PullSpinnerLook look;
  if (!indicatorSetting) return look;
  // A running refresh wins over the pull distance, and a pull wins over the general busy state.
  if (refreshing) {
    look.kind = PullSpinnerLook::Kind::busy;
  } else if (pullDistance > 0) {
    const double p = std::clamp(pullDistance / fullRingDistance, 0.0, 1.0);
    look.kind = PullSpinnerLook::Kind::ring;
    // The minimum fill keeps a sliver of the ring visible from the first pixel. Half the full
    // distance gives fill 0.5 and rotation -π; pulling beyond the full distance changes nothing
    // more.
    look.fill = std::max(0.05, p);
    look.rotation = -p * 2 * M_PI;
  } else if (busy) {
    look.kind = PullSpinnerLook::Kind::busy;
  }
  return look;
}

}  // namespace app::home
