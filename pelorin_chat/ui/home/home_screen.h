#pragma once
// The home screen of a signed-in user: the tabs of the effective order, the
// bottom bar below 600 px, from 600 px the rail, the list pane and the chat
// pane with the draggable divider; the chats tab with selection mode; back
// and Esc at the root; the main menu.

#include <QPointer>
#include <QSet>
#include <QStackedWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "app_core_kit/observable.h"
#include "models/app_data.h"
#include "state/app_state.h"
#include "ui/home/home_selection.h"
#include "ui/home/home_tabs.h"
#include "ui/message_actions/multi_select_hotkeys.h"

namespace kit {
class Navigator;
class PrimaryFab;
class Route;
class EmptyMainPlaceholder;
}

namespace app::home {

class ChatsPage;
class HomeLifecycle;
class HomeNavRail;
class HomeBottomBar;
class PullToTitleController;

// What the home reads and calls; AppController provides it.
class HomeScreen;

struct HomeServices {
  std::function<AppState()> state;
  std::function<void(QObject* receiver, std::function<void()> changed)> onStateChanged;
  std::function<void(HomeTabId)> setHomeActiveTab;
  std::function<void(QList<HomeTabId>)> setHomeTabsOrder;
  std::function<void(QString)> setChatsListFilter;
  std::function<QCoro::Task<std::optional<QString>>()> loadChatList;
  std::function<QCoro::Task<std::optional<QString>>(QString)> deleteChat;
  std::function<QCoro::Task<std::optional<QString>>(QSet<QString>)> deleteChats;
  std::function<bool(QString)> isOwnGroupChat;
  // Optional: the name of a typer by internal id, empty until known; calls
  // `arrived` once a look-up it started has ended.
  std::function<QString(qint64 internalId, std::function<void()> arrived)> typerNameByInternalId;
  // Optional: screens of other areas; none leaves the action out.
  std::function<void(QWidget* context, QString chatId)> openChatDetail;
  std::function<void(QWidget* context)> openChatSearch;
  std::function<void(QWidget* context)> openQrScreen;
  std::function<void(QWidget* context)> openAccountDetails;
  std::function<void()> closeApplication;
  // The settings tab's page, and what fills the chat pane each time that tab
  // becomes the shown one in the wide layout; none: a plain page.
  std::function<QWidget*(QWidget* parent)> buildSettingsTab;
  std::function<void(QWidget* home)> settingsTabShown;
  // Whenever the settings tab becomes the shown tab, after the change (both layouts).
  std::function<void(QWidget* home)> settingsTabActivated;
  // The contacts and calls tabs' pages (none: a plain page) and the floating
  // button's action for its kind.
  std::function<QWidget*(QWidget* parent, HomeScreen* home)> buildContactsTab;
  std::function<QWidget*(QWidget* parent, HomeScreen* home)> buildCallsTab;
  // The wallet tab's page (none: a plain page) and the wallet's refresh that
  // the pull and Ctrl+R run while that tab is shown.
  std::function<QWidget*(QWidget* parent, HomeScreen* home)> buildWalletTab;
  std::function<QCoro::Task<>()> refreshWallet;
  // The call history and contacts' refresh that the pull and Ctrl+R run on
  // the calls and contacts tabs.
  std::function<QCoro::Task<>()> refreshHistory;
  std::function<void(HomeScreen* home, FabKind kind)> fabPressed;
  // The wide layout's popup of a popup tab (calls, contacts, wallet); false
  // when there is none for that tab.
  std::function<bool(HomeScreen* home, HomeTabId tab)> openTabPopup;
  // The offers that follow the first frame while signed in (the account name).
  std::function<QCoro::Task<>(QWidget* home)> afterFirstFrameOffers;
  // The saved list pane width (preference "chatPaneListWidth"); optional.
  std::function<std::optional<double>()> loadListWidth;
  std::function<void(double)> saveListWidth;
  // The clock of the lifecycle steps (none: the system clock).
  Clock* clock = nullptr;
  // The chat list's catch-up when the application resumes after a pause.
  std::function<QCoro::Task<>(QString reason)> resync;
  // Runs the history refresh that was asked for while none could run.
  std::function<QCoro::Task<>()> flushPendingHistoryRefresh;
  // The store's announcement of a history re-verification and its report
  // sheet (completes when it closes); without both nothing is announced.
  Observable<bool>* historySyncAnnounce = nullptr;
  std::function<QCoro::Task<>(QWidget* context)> showSyncMessagesReportSheet;
};

// Process-wide values of the home, each with one writer.
struct HomeSlots {
  static inline Observable<std::optional<HomeTabId>> openHiddenTab{std::nullopt};
  static inline Observable<int> appMenuRequest{0};
  // Raised for the contacts tab to open its search.
  static inline Observable<int> contactsSearchRequest{0};
  static inline Observable<bool> titleRefreshBusy{false};
  static inline bool chatsTabShown = false;
  // The list pane width of the wide layout (260..500 once clamped).
  static inline Observable<double> listWidth{kDefaultListWidth};
  // The home whose handlers the shell slots hold.
  static inline const QObject* slotOwner = nullptr;
};

class PaneDivider;
class LeftPaneHost;
class ChatPaneHost;

class HomeScreen : public QWidget {
  Q_OBJECT
 public:
  explicit HomeScreen(HomeServices services, QWidget* parent = nullptr);
  ~HomeScreen() override;
  // The home at the bottom of the navigator, if any.
  static HomeScreen* atBottomOf(const kit::Navigator* navigator);

  // ---- for tests and the shell ----
  bool wideLayout() const { return _wide; }
  HomeTabId visibleTab() const { return _model.visible; }
  HomeTabId shownTab() const { return _model.shown(); }
  const TabModel& tabModel() const { return _model; }
  const ChatSelection& selection() const { return _selection; }
  ChatsPage* chatsPage() const { return _chats; }
  HomeNavRail* rail() const { return _rail; }
  HomeBottomBar* bottomBar() const { return _bottomBar; }
  kit::PrimaryFab* fab() const { return _fab; }
  QWidget* chatPane() const { return _chatPane; }
  QWidget* listPane() const { return _listPane; }
  PaneDivider* paneHandle() const { return _handle; }
  QWidget* pageFor(HomeTabId tab) const;
  FabKind fabKind() const { return _fabKind; }
  std::optional<HomeTabId> menuOverride() const { return _menuOverride; }
  // The chat the wide layout's chat pane shows ("" for none).
  QString paneChatId() const;
  // The chat pane's navigator (the wide layout only).
  ChatPaneHost* chatPaneHost() const;
  void setContactsDeleteMode(bool on);

  // ---- actions ----
  void setTab(HomeTabId tab);
  void closeMenuOverride();
  void openHiddenTab(HomeTabId tab);
  void onRootBack();
  void onDesktopRootEsc();
  void openChat(const QString& chatId);
  void enterChatSelection(const QString& chatId);
  void enterChatsSelectionEmpty();
  void toggleChatSelection(const QString& chatId);
  void exitChatsSelection();
  void toggleSelectAllVisible();
  QCoro::Task<> confirmDeleteSelectedChats();
  void showAppMenu();
  // The chat search in the left pane (a page in the narrow layout); the chosen chat opens.
  void openChatSearch();
  LeftPaneHost* leftPane() const;
  // Ctrl+R and the pull: the refresh of the home tab.
  QCoro::Task<> performHomeTabPullRefresh();
  // The pull distance and refreshing state the tabs' lists share with their titles.
  PullToTitleController* pullController() const { return _pull; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void showEvent(QShowEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void onStateChanged();
  void relayout();
  // A change between the narrow and the wide layout keeps the open chat: the
  // pane's chat opens as a page when the window narrows, and chat pages above
  // the home move into the pane when it widens.
  void switchLayout(bool wide);
  void runPendingPaneChats();
  void ensurePages();
  void updateNav();
  QWidget* buildPlainTab(HomeTabId tab);

  HomeServices _services;
  AppState _state;
  TabModel _model;
  std::optional<HomeTabId> _menuOverride;
  ChatSelection _selection;
  // Delete and Backspace on the chat selection, through the application's selection keys.
  std::unique_ptr<MultiSelectHotkeys> _selectionKeys;
  bool _contactsDeleteMode = false;
  bool _wide = false;
  QStringList _pendingPaneChats;  // chats to open in the pane once it exists
  FabKind _fabKind = FabKind::none;
  bool _settingsBesidePane = false;
  std::optional<HomeTabId> _shownBefore;

  PullToTitleController* _pull;
  HomeLifecycle* _lifecycle;
  QPointer<kit::Route> _route;  // the page route that refuses pops
  HomeNavRail* _rail;
  QWidget* _listPane;
  QStackedWidget* _tabs;
  ChatsPage* _chats = nullptr;
  QHash<int, QWidget*> _pages;
  QWidget* _chatPane;
  QPointer<ChatPaneHost> _paneHost;  // the wide layout's only
  PaneDivider* _handle;
  QPointer<LeftPaneHost> _leftPane;  // the wide layout's only
  HomeBottomBar* _bottomBar;
  kit::PrimaryFab* _fab;
  int _hiddenTabListener = 0;
  int _menuListener = 0;
  int _busyListener = 0;
  int _widthListener = 0;
  int _leftDepthListener = 0;
  int _paneChatListener = 0;
};

// The 8 px handle over the second divider: drags set the list width.
class PaneDivider : public QWidget {
  Q_OBJECT
 public:
  explicit PaneDivider(QWidget* parent = nullptr);
  void setMaxList(double maxList) { _max = maxList; }

 signals:
  void dragFinished();

 protected:
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  double _max = kListMax;
  double _lastX = 0;
};

}  // namespace app::home
