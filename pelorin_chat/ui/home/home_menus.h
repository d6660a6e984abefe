#pragma once
// The application main menu, the two chat-list display sheets (row mode and
// unread-filter mode) and the texts of the home's tabs.

#include <QList>
#include <QString>
#include <functional>
#include <qcorotask.h>

#include "app_ui_kit/menus.h"
#include "models/app_data.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace kit {
class Route;
}

namespace app::home {

QString homeTabTitle(HomeTabId tab, const AppLocalizations& texts);

struct MainMenuRequest {
  AppData data;
  HomeTabId current = HomeTabId::chats;
  bool walletsAvailable = false;
  QList<kit::MenuEntry> extra;  // built for the menu's context
  QString title = QStringLiteral("Pelorin Chat");
  std::function<void(QWidget* context)> openAccountDetails;  // none: no profile item
};
// The menu's entries: the profile item (profile entry off in the navigation),
// one per hidden tab, a divider when both groups have items, the extras.
QList<kit::MenuEntry> mainMenuEntries(const MainMenuRequest& request, const AppLocalizations& texts);
kit::Route* showAppMainMenu(QWidget* context, MainMenuRequest request);
// True while the main menu is open.
bool appMainMenuOpen();

// "Three-line" for "threeLine", "Two-line" for anything else.
QString chatListItemModeLabel(const QString& mode, const AppLocalizations& texts);
// "Automatically" for "auto", "Always" for anything else.
QString unreadFilterModeLabel(const QString& mode, const AppLocalizations& texts);

// The radio sheets: await the setter with the picked value, then onChanged;
// dismissing changes nothing.
QCoro::Task<> showChatListItemModeSheet(QWidget* context, std::optional<QString> stored,
                                        std::function<QCoro::Task<>(QString)> setMode, std::function<void()> onChanged);
QCoro::Task<> showUnreadFilterModeSheet(QWidget* context, QString stored,
                                        std::function<QCoro::Task<>(QString)> setMode, std::function<void()> onChanged);

}  // namespace app::home
