/*
 * Builds the main menu and the two display-mode sheets from plain values and callbacks, so nothing
 * here stores a setting itself. Menu entries are made first as a list, then handed to a bottom
 * sheet whose route drives the shared ShellSlots::mainMenuOpen flag. A hidden tab's item closes
 * the menu and then puts the tab into HomeSlots::openHiddenTab. Both mode sheets run through one
 * coroutine that awaits the pick, then the setter, then reports the change.
 */
#include "ui/home/home_menus.h"

#include <QPointer>

#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheets.h"
#include "app_ui_kit/standard_sheets.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/home/chat_row_texts.h"
#include "ui/home/home_nav.h"
#include "ui/home/home_screen.h"
#include "ui/home/home_tabs.h"
#include "ui/shell/shell_slots.h"

namespace app::home {

QString homeTabTitle(HomeTabId tab, const AppLocalizations& t) {
  switch (tab) {
    case HomeTabId::calls: return t.calls();
    case HomeTabId::chats: return t.chats();
    case HomeTabId::contacts: return t.contacts();
    case HomeTabId::settings: return t.settings();
    case HomeTabId::wallet: return t.wallet();
  }
  return QString();
}

QList<kit::MenuEntry> mainMenuEntries(const MainMenuRequest& r, const AppLocalizations& t) {
  QList<kit::MenuEntry> own;
  if (!r.data.homeProfileTabEnabled && r.openAccountDetails) {
    // Copied because the tap comes long after this call, when the request behind the reference may
    // be gone.
    auto open = r.openAccountDetails;
    own.append(kit::AppBottomSheetMenuItem(kit::Icon::person, t.profile(), [open](QWidget* row) {
      // The root is looked up while the row is still in its route, since closing the route can
      // take the row with it. The QPointer covers the root itself going away.
      QPointer<QWidget> context(kit::Navigator::rootOf(row));
      kit::closeRoute(row);
      if (context) open(context);
    }));
  }
  for (HomeTabId tab : hiddenTabsForMenu(r.current, r.data.homeTabsOrder, r.walletsAvailable)) {
    own.append(kit::AppBottomSheetMenuItem(tabIcon(tab), homeTabTitle(tab, t), [tab](QWidget* row) {
      kit::closeRoute(row);
      HomeSlots::openHiddenTab.set(tab);
    }));
  }
  QList<kit::MenuEntry> out = own;
  if (!own.isEmpty() && !r.extra.isEmpty()) out.append(kit::AppBottomSheetMenuDivider());
  out.append(r.extra);
  return out;
}

kit::Route* showAppMainMenu(QWidget* context, MainMenuRequest request) {
  const AppLocalizations t = textsFor(context);
  const QList<kit::MenuEntry> entries = mainMenuEntries(request, t);
  const QString title = request.title;
  kit::Route* route = kit::openAppBottomSheet(context, [entries, title](QWidget*) {
    return new kit::AppBottomSheetMenu(entries, title);
  });
  // Without a route there would be no completed signal to lower the flag again, so it is raised
  // only when the sheet did open.
  if (route) {
    ShellSlots::mainMenuOpen = true;
    QObject::connect(route, &kit::Route::completed, [] { ShellSlots::mainMenuOpen = false; });
  }
  return route;
}

bool appMainMenuOpen() { return ShellSlots::mainMenuOpen; }

QString chatListItemModeLabel(const QString& mode, const AppLocalizations& t) {
  return mode == QLatin1String("threeLine") ? t.chatListItemModeThreeLine() : t.chatListItemModeTwoLine();
}

QString unreadFilterModeLabel(const QString& mode, const AppLocalizations& t) {
  return mode == QLatin1String("auto") ? t.unreadFilterModeAuto() : t.unreadFilterModeAlways();
}

namespace {
// A radio sheet of two values: awaits the setter with the pick, then onChanged.
QCoro::Task<> showModeSheet(QWidget* context, std::optional<QString> selected, QList<kit::ChoiceItem> items,
                            std::function<QCoro::Task<>(QString)> setMode, std::function<void()> onChanged) {
  kit::SingleChoiceOptions options;
  // With no value given, the options keep their default and no choice is passed as the current
  // one.
  if (selected) options.selected = QVariant(*selected);
  auto sheet = kit::showSingleChoiceSheet<QString>(context, items, options);
  const std::optional<QString> picked = co_await sheet;
  if (!picked) co_return;
  // The setter is awaited first, so onChanged runs after it has finished; if it throws, onChanged
  // is not called.
  auto saving = setMode(*picked);
  co_await saving;
  if (onChanged) onChanged();
}
}  // namespace

QCoro::Task<> showChatListItemModeSheet(QWidget* context, std::optional<QString> stored,
                                        std::function<QCoro::Task<>(QString)> setMode, std::function<void()> onChanged) {
  const AppLocalizations t = textsFor(context);
  // This is no coroutine itself: it passes on the task of showModeSheet, whose by-value parameters
  // keep the items and callbacks alive after the local texts are gone.
  return showModeSheet(context, resolveChatListItemMode(stored),
                       {{t.chatListItemModeTwoLine(), QStringLiteral("twoLine")},
                        {t.chatListItemModeThreeLine(), QStringLiteral("threeLine")}},
                       std::move(setMode), std::move(onChanged));
}

QCoro::Task<> showUnreadFilterModeSheet(QWidget* context, QString stored,
                                        std::function<QCoro::Task<>(QString)> setMode, std::function<void()> onChanged) {
  const AppLocalizations t = textsFor(context);
  std::optional<QString> selected;
  // An unknown stored value selects nothing here, although unreadFilterModeLabel() shows it as
  // "Always".
  if (stored == QLatin1String("always") || stored == QLatin1String("auto")) selected = stored;
  return showModeSheet(context, selected,
                       {{t.unreadFilterModeAlways(), QStringLiteral("always")},
                        {t.unreadFilterModeAuto(), QStringLiteral("auto")}},
                       std::move(setMode), std::move(onChanged));
}

}  // namespace app::home
