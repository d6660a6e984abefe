/*
 * Builds the home and keeps what it shows derived from its own copy of the app state, the chat
 * selection, a temporary tab override and the window width. State changes, selection steps and
 * layout switches run refresh(), which recomputes the tab model, creates missing pages, then
 * updates the navigation and ends in relayout(). User actions leave through callbacks in
 * HomeServices, and a stored change such as the active tab shows only once it comes back through
 * onStateChanged(). The constructor also fills process-wide slots, which the destructor clears
 * only while this home owns them. Work that must wait for the current call to end is queued with a
 * guarded pointer.
 */
#include "ui/home/home_screen.h"

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/panels.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/standard_sheets.h"
#include "app_ui_kit/theme.h"
#include "config/debug_flags.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/home/chat_pane.h"
#include "ui/home/chat_search_screen.h"
#include "ui/home/chats_page.h"
#include "ui/home/home_lifecycle.h"
#include "ui/home/home_menus.h"
#include "ui/home/home_nav.h"
#include "ui/home/left_pane.h"
#include "ui/shell/shell_slots.h"

namespace app::home {

namespace {
bool walletsAvailable() { return DebugFlags::walletsAvailable.value(); }

// A plain page for the tabs whose screens live elsewhere: the app bar with
// the tab title over an empty body.
class PlainTabPage : public QWidget {
 public:
  // Stands in for a tab that has no builder in the services. Only the calls tab gets a body; for
  // the others _body stays null and the page is just the bar over the list background.
  PlainTabPage(HomeTabId tab, QWidget* parent) : QWidget(parent), _tab(tab) {
    _bar = new HomeAppBar(this);
    _bar->setTitle(homeTabTitle(tab, textsFor(this)));
    if (tab == HomeTabId::calls) {
      _body = new kit::EmptyMainPlaceholder(textsFor(this).createNewCallHint());
      _body->setParent(this);
    }
  }
  HomeAppBar* bar() const { return _bar; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    _bar->setGeometry(0, 0, width(), 56);
    if (_body) _body->setGeometry(0, 56, width(), height() - 56);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), kit::ListColors::background(this));
  }

 private:
  HomeTabId _tab;
  HomeAppBar* _bar;
  QWidget* _body = nullptr;
};

// Paints the 1 px dividers of the wide layout and the window background.
class HomeBackground : public QWidget {
 public:
  using QWidget::QWidget;
  // Rectangles already mirrored for right-to-left. relayout() fills them and asks for a repaint
  // only when they changed; in the narrow layout the list is empty and nothing is drawn.
  QList<QRect> dividers;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    for (const QRect& r : dividers) p.fillRect(r, kit::ListColors::separator(this));
  }
};

// The guarded pointer is passed by value, so it lives in the coroutine's frame for as long as the
// refresh runs. A home that is already gone ends it at once, and nothing touches the home after
// the wait.
QCoro::Task<> refreshHome(QPointer<HomeScreen> home) {
  if (!home) co_return;
  auto refreshing = home->performHomeTabPullRefresh();
  co_await refreshing;
}

// Reflects a rectangle inside the given width. QRect::right() is the last covered pixel, hence the
// extra 1: a rectangle of 64 px at x 0 in a width of 1000 moves to 1000 - 63 - 1 = 936 and covers
// 936 to 999.
QRect mirrored(const QRect& r, int width, bool rtl) {
  if (!rtl) return r;
  QRect m = r;
  m.moveLeft(width - r.right() - 1);
  return m;
}
}  // namespace

// ---- PaneDivider ----

PaneDivider::PaneDivider(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::SizeHorCursor);
  setObjectName(QStringLiteral("PaneDivider"));
}

// The position is taken in global coordinates because the handle itself moves while the list is
// resized; a local position would shift along with it.
void PaneDivider::mousePressEvent(QMouseEvent* e) { _lastX = e->globalPosition().x(); }

// Applies the distance since the previous event, not since the press. Setting the slot reaches the
// home's listener, which calls relayout() and so moves this handle and renews its limit.
void PaneDivider::mouseMoveEvent(QMouseEvent* e) {
  if (!(e->buttons() & Qt::LeftButton)) return;
  double dx = e->globalPosition().x() - _lastX;
  _lastX = e->globalPosition().x();
  // In right-to-left the list grows towards the left, so the same pointer movement has the
  // opposite effect on its width.
  if (layoutDirection() == Qt::RightToLeft) dx = -dx;
  HomeSlots::listWidth.set(clampedListWidth(HomeSlots::listWidth.value() + dx, _max));
}

// The width follows the pointer live, but storing it waits for this signal, so a drag is saved
// once at its end and not at each step.
void PaneDivider::mouseReleaseEvent(QMouseEvent*) { emit dragFinished(); }

// ---- HomeScreen ----

HomeScreen::HomeScreen(HomeServices services, QWidget* parent)
    : QWidget(parent), _services(std::move(services)), _state(_services.state ? _services.state() : AppState::initial()) {
  setObjectName(QStringLiteral("HomeScreen"));
  setFocusPolicy(Qt::StrongFocus);
  // Created before its siblings because Qt stacks children in the order of creation: the
  // background has to lie beneath the panes. relayout() finds it again by its object name.
  auto* background = new HomeBackground(this);
  background->setObjectName(QStringLiteral("HomeBackground"));
  _pull = new PullToTitleController(this);
  {
    // Static, as the lifecycle keeps only a pointer to its clock; this one stays valid for any
    // number of homes when the services bring none.
    static RealClock systemClock;
    HomeLifecycleServices lifecycle;
    lifecycle.clock = _services.clock ? _services.clock : &systemClock;
    lifecycle.resync = _services.resync;
    lifecycle.flushPendingHistoryRefresh = _services.flushPendingHistoryRefresh;
    lifecycle.historySyncAnnounce = _services.historySyncAnnounce;
    if (_services.showSyncMessagesReportSheet) {
      QPointer<HomeScreen> self(this);
      const auto show = _services.showSyncMessagesReportSheet;
      lifecycle.showSyncReport = [self, show]() { return show(self); };
    }
    // Without a navigator or a current route the answer is false. The menu request further down
    // decides the other way and opens the menu in that case.
    lifecycle.homeOnTop = [this] {
      const kit::Navigator* nav = kit::Navigator::maybeOf(this);
      return nav && nav->current() && nav->current() == kit::Route::of(this);
    };
    lifecycle.lifecycleState = [] { return kit::AppLifecycle::instance().state(); };
    _lifecycle = new HomeLifecycle(std::move(lifecycle), _pull, this);
  }
  connect(&kit::AppLifecycle::instance(), &kit::AppLifecycle::stateChanged, _lifecycle,
          &HomeLifecycle::onLifecycleState);
  _rail = new HomeNavRail(this);
  _rail->setObjectName(QStringLiteral("HomeNavRail"));
  _listPane = new QWidget(this);
  _listPane->setObjectName(QStringLiteral("HomeListPane"));
  _tabs = new QStackedWidget(_listPane);
  LeftPaneScope::mark(_listPane);
  _chatPane = new QWidget(this);
  _chatPane->setObjectName(QStringLiteral("HomeChatPane"));
  _handle = new PaneDivider(this);
  _bottomBar = new HomeBottomBar(this);
  _bottomBar->setObjectName(QStringLiteral("HomeBottomBar"));
  _bottomBar->setProfileLabel(textsFor(this).profile());
  _fab = new kit::PrimaryFab(kit::Icon::add, QString());
  _fab->setParent(this);
  _fab->setObjectName(QStringLiteral("HomeFab"));
  // The kind is read at the moment of the click, so one connection serves whichever action
  // refresh() chose last.
  connect(_fab, &QAbstractButton::clicked, this, [this] {
    if (_services.fabPressed && _fabKind != FabKind::none) _services.fabPressed(this, _fabKind);
  });

  connect(_rail, &HomeNavRail::tabTapped, this, [this](HomeTabId tab) {
    // calls, contacts and wallet open as popup screens in the wide layout
    // when their screens are there; otherwise the tab is selected like chats.
    if (_wide && _services.openTabPopup && _services.openTabPopup(this, tab)) return;
    setTab(tab);
  });
  connect(_rail, &HomeNavRail::tabDropped, this, [this](HomeTabId dragged, HomeTabId target) {
    // The rail does not reorder itself here. A drop that yields an order goes to the service, and
    // the rail changes when the new order arrives with the state.
    if (auto order = orderAfterRailDrop(_model.order, dragged, target); order && _services.setHomeTabsOrder) {
      _services.setHomeTabsOrder(*order);
    }
  });
  connect(_rail, &HomeNavRail::overrideHideRequested, this, &HomeScreen::closeMenuOverride);
  connect(_rail, &HomeNavRail::moreTapped, this, &HomeScreen::showAppMenu);
  auto openProfile = [this] {
    if (_services.openAccountDetails) _services.openAccountDetails(this);
  };
  connect(_rail, &HomeNavRail::profileTapped, this, openProfile);
  connect(_bottomBar, &HomeBottomBar::tabTapped, this, &HomeScreen::setTab);
  connect(_bottomBar, &HomeBottomBar::profileTapped, this, openProfile);
  connect(_bottomBar, &HomeBottomBar::heightChanged, this, &HomeScreen::relayout);
  connect(_handle, &PaneDivider::dragFinished, this, [this] {
    if (_services.saveListWidth) _services.saveListWidth(HomeSlots::listWidth.value());
  });
  // The stored width is only brought into the general limits here; the drag handle later uses the
  // limit that relayout() works out for the window. This home's listener for the slot is added
  // further down, so the set does not lay out a half-built home.
  if (_services.loadListWidth) {
    if (const std::optional<double> saved = _services.loadListWidth()) {
      HomeSlots::listWidth.set(std::clamp(*saved, kListMin, kListMax));
    }
  }

  // The request is used up by emptying the slot before acting on it. That brings this listener the
  // empty value, which the first check ignores. The tab is copied beforehand because the reference
  // may point into the slot.
  _hiddenTabListener = HomeSlots::openHiddenTab.listen([this](const std::optional<HomeTabId>& tab) {
    if (!tab) return;
    const HomeTabId requested = *tab;
    HomeSlots::openHiddenTab.set(std::nullopt);
    openHiddenTab(requested);
  });
  // The number carries no meaning of its own; a change of it is the request. It is ignored while
  // another page covers the home.
  _menuListener = HomeSlots::appMenuRequest.listen([this](int) {
    auto* nav = kit::Navigator::maybeOf(this);
    if (!nav || !nav->current() || kit::Route::of(this) == nav->current()) {
      showAppMenu();
    }
  });
  _busyListener = HomeSlots::titleRefreshBusy.listen([this](bool busy) {
    if (_chats) _chats->setTitleBusy(busy);
  });
  _widthListener = HomeSlots::listWidth.listen([this](double) { relayout(); });
  // A page in the left pane covers the list column and its floating button.
  _leftDepthListener = LeftPane::depth.listen([this](int) { refresh(); });
  // The row of the pane's chat is marked.
  _paneChatListener = ChatPane::currentChatId.listen([this](const QString&) {
    if (_chats) _chats->applyState(_state, _selection, paneChatId());
  });

  QPointer<HomeScreen> self(this);
  // A new chat pane (the window widened) opens the chats that were pages.
  ChatPane::onReady = [self] {
    if (self) self->runPendingPaneChats();
  };
  // Marks this home as the one whose handlers are in the slots. A home created later overwrites
  // both the handlers and the owner, and the destructor compares against it.
  HomeSlots::slotOwner = this;
  ShellSlots::homeRootEscHandler = [self] {
    if (self) self->onDesktopRootEsc();
  };
  ShellSlots::homeTabRefresh = [self] {
    if (self) fireAndForget(refreshHome(self), QStringLiteral("Home/Ctrl+R"));
  };
  // Esc at the root closes a page of the left pane, else the chat pane's top page.
  ShellSlots::leftPaneMaybePop = [] { return LeftPane::maybePop(); };
  // Returns true only when the pane had a page to pop; false tells the caller that nothing was
  // closed here.
  ShellSlots::chatPaneMaybePop = [] {
    ChatPaneHost* pane = ChatPane::navigator.data();
    if (!pane || !pane->canPop()) return false;
    pane->maybePop();
    return true;
  };
  _selectionKeys = std::make_unique<MultiSelectHotkeys>(MultiSelectHotkeys::Callbacks{
      .isSelecting = [this] { return _selection.active(); },
      .isTopmost = [this] {
        // Its route is the current one and the chats tab is shown.
        if (!isVisible() || _model.visible != HomeTabId::chats) return false;
        auto* nav = kit::Navigator::maybeOf(this);
        // With no navigator, no current route or no route of its own the home counts as topmost;
        // only a different current route rules it out.
        return !(nav && nav->current() && kit::Route::of(this) && kit::Route::of(this) != nav->current());
      },
      .onDelete = [this] {
        if (_selection.ids().isEmpty()) return false;
        fireAndForget(confirmDeleteSelectedChats(), QStringLiteral("Home/delete key"));
        return true;
      },
  });
  _selectionKeys->attach();
  if (_services.onStateChanged) _services.onStateChanged(this, [this] { onStateChanged(); });
  // Builds the first pages and geometry. The rail, stack, panes, handle, bar, button and key
  // handler must all exist by now, since refresh() and what it calls use them unchecked.
  refresh();
  // The steps after the first frame.
  QPointer<HomeLifecycle> lifecycle(_lifecycle);
  // Queued, so it runs when the event loop turns and not inside the constructor. The guarded
  // pointer covers a home destroyed before that.
  QMetaObject::invokeMethod(this, [lifecycle] {
    if (lifecycle) fireAndForget(lifecycle->afterFirstFrame(), QStringLiteral("Home/after first frame"));
  }, Qt::QueuedConnection);
  // The login is checked once, at construction: a login that happens while this home exists does
  // not start the offers from here.
  if (_services.afterFirstFrameOffers && _state.data().isLoggedIn) {
    const auto offers = _services.afterFirstFrameOffers;
    QMetaObject::invokeMethod(this, [self, offers] {
      if (self) fireAndForget(offers(self), QStringLiteral("Home/offers"));
    }, Qt::QueuedConnection);
  }
}

void HomeScreen::onStateChanged() {
  // The old state is kept for the comparison at the end. The new one must be stored before the
  // selection is trimmed and refresh() runs, as both work from it.
  const AppState before = _state;
  _state = _services.state();
  // A selected chat that left the list (deleted, left, removed elsewhere) is
  // no longer selected: the count and a deletion cover only listed chats.
  _selection.retainListed(_state.data().chats);
  refresh();
  // Typing and unread counts redraw the rows at once (Qt keeps what a hidden
  // or minimised window should show and paints it as the window shows again).
  if (_chats && typingOrUnreadChanged(before, _state)) _chats->currentList()->viewport()->update();
}

void HomeScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The home page refuses to be popped: an attempt (the back button of the
  // mouse, a pop of its navigator) runs the root back step instead.
  if (_route) return;
  // Remembered so that later shows return early and the filter, blocker and connection are added
  // once. If the home is not inside a route yet, the next show tries again.
  _route = kit::Route::of(this);
  if (!_route) return;
  // Covered by a page, the home hears of no resize until it shows again: the
  // window's tells it when a widening should bring the pages into the pane.
  window()->installEventFilter(this);
  _route->addPopBlocker(this);
  connect(_route, &kit::Route::popRefused, this, &HomeScreen::onRootBack);
}

HomeScreen::~HomeScreen() {
  if (_route) _route->removePopBlocker(this);
  // These slots outlive the home and their listeners capture it directly, so each must be removed
  // here, whoever owns the shared handlers.
  HomeSlots::openHiddenTab.unlisten(_hiddenTabListener);
  HomeSlots::appMenuRequest.unlisten(_menuListener);
  HomeSlots::titleRefreshBusy.unlisten(_busyListener);
  HomeSlots::listWidth.unlisten(_widthListener);
  LeftPane::depth.unlisten(_leftDepthListener);
  ChatPane::currentChatId.unlisten(_paneChatListener);
  // A newer home that started before this one ended keeps its handlers.
  if (HomeSlots::slotOwner == this) {
    ChatPane::onReady = nullptr;
    ShellSlots::homeRootEscHandler = nullptr;
    ShellSlots::homeTabRefresh = nullptr;
    ShellSlots::leftPaneMaybePop = nullptr;
    ShellSlots::chatPaneMaybePop = nullptr;
    HomeSlots::slotOwner = nullptr;
    HomeSlots::chatsTabShown = false;
  }
}

// Finds the home of a navigator from its first route, whose view may be the home itself or a
// widget that contains it at any depth. Returns null for no navigator, no routes or no view.
HomeScreen* HomeScreen::atBottomOf(const kit::Navigator* navigator) {
  if (!navigator || navigator->routes().isEmpty()) return nullptr;
  QWidget* view = navigator->routes().first()->view();
  if (!view) return nullptr;
  if (auto* home = qobject_cast<HomeScreen*>(view)) return home;
  return view->findChild<HomeScreen*>();
}

// Null for a tab whose page ensurePages() has not built yet.
QWidget* HomeScreen::pageFor(HomeTabId tab) const { return _pages.value(int(tab)); }

// The mode decides on the floating button, the bottom bar and the Esc step, so the whole view is
// derived again.
void HomeScreen::setContactsDeleteMode(bool on) {
  _contactsDeleteMode = on;
  refresh();
}

QWidget* HomeScreen::buildPlainTab(HomeTabId tab) {
  auto* page = new PlainTabPage(tab, _tabs);
  page->setObjectName(QStringLiteral("HomeTab_") + tabName(tab));
  auto* more = new kit::CompactIconButton(kit::Icon::expandMore);
  connect(more, &QAbstractButton::clicked, this, &HomeScreen::showAppMenu);
  page->bar()->setActions({more});
  return page;
}

// Builds a page the first time its tab enters the model and keeps it from then on. A tab that
// leaves the model and returns gets the same widget with its state, and its signals are connected
// only once.
void HomeScreen::ensurePages() {
  for (HomeTabId tab : _model.pages) {
    if (_pages.contains(int(tab))) continue;
    QWidget* page = nullptr;
    if (tab == HomeTabId::chats) {
      // The one page the home talks to directly. _chats stays null until the chats tab is in the
      // model, which is why its users test it first.
      _chats = new ChatsPage(_pull, _tabs);
      QPointer<HomeScreen> self(this);
      _chats->setRefreshAction([self] { return refreshHome(self); });
      if (_services.typerNameByInternalId) _chats->setTypingNames(_services.typerNameByInternalId);
      connect(_chats, &ChatsPage::chatTapped, this, [this](const QString& id) {
        // While a selection is active a tap goes to the selection, as a long press does; otherwise
        // it opens the chat.
        if (_selection.active()) enterChatSelection(id); else openChat(id);
      });
      connect(_chats, &ChatsPage::chatLongPressed, this, &HomeScreen::enterChatSelection);
      connect(_chats, &ChatsPage::filterChosen, this, [this](ChatListFilterMode mode) {
        // The filter travels as text, the form in which the state holds it; refresh() turns it
        // back into a mode.
        if (_services.setChatsListFilter) _services.setChatsListFilter(filterModeText(mode));
      });
      connect(_chats, &ChatsPage::searchRequested, this, [this] {
        openChatSearch();
      });
      connect(_chats, &ChatsPage::scanQrRequested, this, [this] {
        if (_services.openQrScreen) _services.openQrScreen(this);
      });
      connect(_chats, &ChatsPage::moreRequested, this, &HomeScreen::showAppMenu);
      connect(_chats, &ChatsPage::selectionCloseRequested, this, &HomeScreen::exitChatsSelection);
      connect(_chats, &ChatsPage::selectAllRequested, this, &HomeScreen::toggleSelectAllVisible);
      connect(_chats, &ChatsPage::deleteRequested, this,
              [this] { fireAndForget(confirmDeleteSelectedChats(), QStringLiteral("Home/delete chats")); });
      page = _chats;
    } else if (tab == HomeTabId::contacts && _services.buildContactsTab) {
      // A builder receives the stack as parent and must return a widget: the result is named and
      // added without a null check. Without a builder the tab falls through to the plain page.
      page = _services.buildContactsTab(_tabs, this);
      page->setObjectName(QStringLiteral("HomeTab_") + tabName(tab));
    } else if (tab == HomeTabId::calls && _services.buildCallsTab) {
      page = _services.buildCallsTab(_tabs, this);
      page->setObjectName(QStringLiteral("HomeTab_") + tabName(tab));
    } else if (tab == HomeTabId::wallet && _services.buildWalletTab) {
      page = _services.buildWalletTab(_tabs, this);
      page->setObjectName(QStringLiteral("HomeTab_") + tabName(tab));
    } else if (tab == HomeTabId::settings && _services.buildSettingsTab) {
      page = _services.buildSettingsTab(_tabs);
      page->setObjectName(QStringLiteral("HomeTab_") + tabName(tab));
    } else {
      page = buildPlainTab(tab);
    }
    _tabs->addWidget(page);
    _pages.insert(int(tab), page);
  }
}

// Derives the whole view and may run any number of times: pages are built only when missing, and
// one-off actions depend on the changes noted in _shownBefore and _settingsBesidePane. The order
// counts: the model comes before the pages, the pages before the current widget, and the button's
// kind before relayout(), which places it.
void HomeScreen::refresh() {
  const AppData& d = _state.data();
  _wide = wideLayoutFor(width()) && supportsChatPanes(this);
  _model = home::tabModel(d.homeTabsOrder, d.homeActiveTab, walletsAvailable(), _menuOverride, _wide);
  ensurePages();
  const HomeTabId shown = _model.shown();
  _tabs->setCurrentWidget(_pages.value(int(shown)));
  HomeSlots::chatsTabShown = shown == HomeTabId::chats;
  // The settings fill the pane each time their tab shows beside it (a tab
  // change, or a window widened with the tab shown).
  // Another tab closes the pages of the left pane (the chat search).
  if (_shownBefore && *_shownBefore != shown && _leftPane) {
    QPointer<HomeScreen> self(this);
    // Popping changes the pane's depth, and the listener for that calls refresh() again. Queued,
    // the second run starts after this one is finished.
    QMetaObject::invokeMethod(this, [self] {
      if (self && self->_leftPane) LeftPane::popToRoot();
    }, Qt::QueuedConnection);
  }
  // Must be worked out before the next line overwrites _shownBefore. An empty optional differs
  // from any tab, so settings shown by the very first refresh count as newly shown.
  const bool settingsNewlyShown = shown == HomeTabId::settings && _shownBefore != shown;
  _shownBefore = shown;
  if (settingsNewlyShown && _services.settingsTabActivated) {
    QPointer<HomeScreen> self(this);
    const auto activated = _services.settingsTabActivated;
    QMetaObject::invokeMethod(this, [self, activated] {
      if (self) activated(self);
    }, Qt::QueuedConnection);
  }
  // Separate from the check above because the layout can change while the tab stays. Settings
  // shown narrow and then widened: settingsNewlyShown is false, but this goes from false to true,
  // so only settingsTabShown is called.
  const bool settingsBesidePane = shown == HomeTabId::settings && _wide;
  if (settingsBesidePane != _settingsBesidePane) {
    _settingsBesidePane = settingsBesidePane;
    if (settingsBesidePane && _services.settingsTabShown) {
      QPointer<HomeScreen> self(this);
      const auto filled = _services.settingsTabShown;
      QMetaObject::invokeMethod(this, [self, filled] {
        if (self) filled(self);
      }, Qt::QueuedConnection);
    } else if (!settingsBesidePane && _wide) {
      // Away from the settings: the pane goes back to its chat.
      QPointer<HomeScreen> self(this);
      // Runs only when the layout is still wide, since narrowing removes the pane with its host in
      // relayout(). The inner test covers a narrowing that happens before the queued call.
      QMetaObject::invokeMethod(this, [self] {
        if (self && self->_paneHost) ChatPane::closeDetail();
      }, Qt::QueuedConnection);
    }
  }

  // Automatic reset of the unread filter, after the current frame.
  const ChatListFilterMode mode = filterModeFromText(d.chatsListFilter);
  const int unread = totalUnreadMessages(d.chats);
  if (unreadFilterResetDue(d.unreadFilterMode, mode, unread)) {
    QPointer<HomeScreen> self(this);
    QMetaObject::invokeMethod(this, [self] {
      if (!self) return;
      // Reads the state afresh. Between queuing and running, a new message may have arrived or
      // another filter may have been chosen, and then the filter must stay as it is.
      const AppData& now = self->_state.data();
      if (now.chatsListFilter == QLatin1String("unread") && totalUnreadMessages(now.chats) == 0 &&
          self->_services.setChatsListFilter) {
        self->_services.setChatsListFilter(QStringLiteral("all"));
      }
    }, Qt::QueuedConnection);
  }
  if (_chats) _chats->applyState(_state, _selection, paneChatId());

  _fabKind = fabFor(shown, _contactsDeleteMode, _selection.active());
  const AppLocalizations t = textsFor(this);
  switch (_fabKind) {
    case FabKind::newChat: _fab->setToolTip(t.newChat()); break;
    case FabKind::addContact: _fab->setToolTip(t.addContact()); break;
    case FabKind::newVideoCall: _fab->setToolTip(t.newVideoCall()); break;
    // The old tooltip stays, which does not show because the button is hidden for this kind.
    case FabKind::none: break;
  }
  _fab->setAccessibleName(_fab->toolTip());
  // A page over the list column hides the button. The depth is shared by the whole process, so it
  // counts only while this home has a left pane of its own.
  _fab->setVisible(_fabKind != FabKind::none && !(_leftPane && LeftPane::depth.value() > 0));
  updateNav();
  relayout();
}

// The rail and the bar share tabs and profile flag but not the selection: the rail follows the
// visible tab, override included, while the bar follows the active tab of the state.
void HomeScreen::updateNav() {
  const AppData& d = _state.data();
  const AppLocalizations t = textsFor(this);
  const int unread = totalUnreadMessages(d.chats);
  NavItems items;
  for (HomeTabId tab : _model.order) items.tabs.append(navTabSpec(tab, unread, false, homeTabTitle(tab, t)));
  items.profile = d.homeProfileTabEnabled;
  NavItems rail = items;
  if (_model.overrideTab) rail.overrideTab = navTabSpec(*_model.overrideTab, unread, false, homeTabTitle(*_model.overrideTab, t));
  // The rail marks the content tab of the visible tab.
  const HomeTabId content = railContentTab(_model.visible, _model.order);
  // The override entry sits one past the ordinary tabs: with four tabs its index is 4. A content
  // tab missing from the order gives -1, which is also the default for no selection.
  rail.selected = _model.overrideTab && _model.visible == *_model.overrideTab
                      ? int(rail.tabs.size())
                      : int(_model.order.indexOf(content));
  _rail->setItems(rail);
  items.selected = effectiveTabIndex(d.homeActiveTab, _model.order);
  _bottomBar->setItems(items);
}

void HomeScreen::resizeEvent(QResizeEvent*) {
  // _wide still holds the previous layout here. Only crossing the limit needs the full switch; any
  // other resize just moves the widgets.
  const bool wide = wideLayoutFor(width()) && supportsChatPanes(this);
  if (wide != _wide) {
    switchLayout(wide);
  } else {
    relayout();
  }
}

// Watches the window only while the home is hidden, as a visible home gets its own resize event.
// The event is never consumed.
bool HomeScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window() && event->type() == QEvent::Resize && !isVisible()) {
    // After the window has laid out its children, the home's size included.
    QMetaObject::invokeMethod(this, [self = QPointer<HomeScreen>(this)] {
      if (!self || self->isVisible()) return;
      // Measured again in the queued call, because the home still has its old width when the
      // window's event arrives. Only a widening is handled; a narrowing waits for the home's own
      // resize.
      const bool wide = wideLayoutFor(self->width()) && supportsChatPanes(self);
      if (wide && !self->_wide) self->switchLayout(true);
    }, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

void HomeScreen::switchLayout(bool wide) {
  // Read before refresh(), because going narrow deletes the pane host there and paneChatId() would
  // then be empty. Going wide works the other way: with chats A and B above the home, both are
  // noted and popped, refresh() creates the pane, and runPendingPaneChats() opens A, then B.
  const QString paneChat = paneChatId();
  kit::Navigator* nav = kit::Navigator::maybeOf(this);
  const bool homeIsFirst = nav && !nav->routes().isEmpty() && nav->routes().first() == kit::Route::of(this);
  if (!wide) {
    // Chats still waiting for a pane are dropped, as the narrow layout has none.
    _pendingPaneChats.clear();
  } else if (homeIsFirst && nav->routes().size() > 1) {
    // Only when every page above the home is a chat (another page, a sheet
    // or a user's page over a chat, stays where it is).
    QStringList chats;
    for (qsizetype i = 1; i < nav->routes().size(); ++i) {
      const kit::Route* route = nav->routes().at(i);
      const QString id = route->arguments.toString().trimmed();
      // One page that is not a chat, or a chat without an id, cancels the whole move. For home,
      // chat A and a sheet on top, nothing is popped.
      if (route->name != QLatin1String(kChatDetailRoute) || id.isEmpty()) {
        chats.clear();
        break;
      }
      chats << id;
    }
    if (!chats.isEmpty()) {
      // Noted before refresh() creates the pane, whose ready handler collects them.
      _pendingPaneChats = chats;
      nav->popUntilFirst();
    }
  }
  refresh();
  // The pane (and its chat screen) went with the wide layout: the chat opens as a page.
  if (!wide && !paneChat.isEmpty() && homeIsFirst && _services.openChatDetail) _services.openChatDetail(this, paneChat);
}

void HomeScreen::runPendingPaneChats() {
  // Emptied before the first chat opens, so a second ready signal cannot open the same chats
  // again. Opening in list order leaves the former top page on top.
  const QStringList chats = std::exchange(_pendingPaneChats, {});
  if (!_wide || !ChatPane::isActive() || !_services.openChatDetail) return;
  for (const QString& id : chats) _services.openChatDetail(this, id);
}

// Only places and shows widgets; the model, the button's kind and _wide are taken as refresh()
// left them. That lets a drag of the divider or a plain resize call it directly.
void HomeScreen::relayout() {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int w = width();
  const int h = height();
  auto* background = findChild<HomeBackground*>(QStringLiteral("HomeBackground"), Qt::FindDirectChildrenOnly);
  background->setGeometry(rect());
  const QList<QRect> dividersBefore = background->dividers;
  background->dividers.clear();
  QRect tabsArea;
  if (_wide) {
    // The columns run rail, 1 px divider, list, 1 px divider, chat pane. With a rail of 64 and a
    // list of 320 in a width of 1000, the dividers are at 64 and 385, the list covers 65 to 384
    // and the chat pane starts at 386 with 614 px.
    const WideGeometry g = wideGeometry(w, 0, HomeSlots::listWidth.value());
    const int rail = int(g.rail);
    const int list = int(std::round(g.list));
    _rail->setGeometry(mirrored(QRect(0, 0, rail, h), w, rtl));
    background->dividers = {mirrored(QRect(rail, 0, 1, h), w, rtl), mirrored(QRect(rail + 1 + list, 0, 1, h), w, rtl)};
    tabsArea = mirrored(QRect(rail + 1, 0, list, h), w, rtl);
    _chatPane->setGeometry(mirrored(QRect(rail + 1 + list + 1, 0, std::max(0, w - rail - list - 2), h), w, rtl));
    _handle->setMaxList(g.maxList);
    // The 8 px grip is created after both panes, so it lies above them and receives the mouse
    // wherever it overlaps one.
    _handle->setGeometry(mirrored(QRect(int(std::floor(g.handleLeft)), 0, 8, h), w, rtl));
    _rail->show();
    _chatPane->show();
    _handle->show();
    _bottomBar->hide();
  } else {
    _rail->hide();
    _chatPane->hide();
    _handle->hide();
    const bool bar = bottomBarShown(false, _model.overrideTab.has_value(), _model.shown(), _contactsDeleteMode,
                                    _selection.active());
    _bottomBar->setVisible(bar);
    // A hidden bar takes no height, so the tabs reach down to the bottom edge.
    const int barH = bar ? _bottomBar->height() : 0;
    tabsArea = QRect(0, 0, w, h - barH);
    _bottomBar->setGeometry(0, h - barH, w, barH);
  }
  _listPane->setGeometry(tabsArea);
  _tabs->setGeometry(QRect(QPoint(0, 0), tabsArea.size()));
  // The left pane lives over the list column of the wide layout only.
  if (_wide && !_leftPane) {
    _leftPane = new LeftPaneHost(_listPane);
    // Qt keeps a child hidden when it is added to a parent that is already visible, so it has to
    // be shown explicitly.
    _leftPane->show();
  } else if (!_wide && _leftPane) {
    // Deleting the host also clears the guarded pointer, so the block below is skipped and the
    // next wide layout creates a new one.
    delete _leftPane.data();
  }
  if (_leftPane) {
    _leftPane->setGeometry(QRect(QPoint(0, 0), tabsArea.size()));
    _leftPane->raise();
  }
  // So is the chat pane's navigator, which learns the rail's width.
  if (_wide && !_paneHost) {
    HomeRailScope::mark(_chatPane, wideGeometry(w, 0, HomeSlots::listWidth.value()).rail);
    auto* host = new ChatPaneHost(_chatPane);
    _paneHost = host;
    host->show();
  } else if (!_wide && _paneHost) {
    delete _paneHost.data();
  }
  if (_paneHost) _paneHost->setGeometry(QRect(QPoint(0, 0), _chatPane->size()));
  if (background->dividers != dividersBefore) background->update();
  if (_fabKind != FabKind::none) {
    const QSize s = _fab->sizeHint();
    // Keeps 16 px to the edge. right() is the last covered pixel, so 1 is added: in an area 400 px
    // wide from x 0, a 56 px button gets 399 - 16 - 56 + 1 = 328 and ends at 383.
    const int x = rtl ? tabsArea.left() + 16 : tabsArea.right() - 16 - s.width() + 1;
    _fab->setGeometry(x, tabsArea.bottom() - 16 - s.height() + 1, s.width(), s.height());
  }
}

// Leaves the override first, so tapping the tab that is already active still returns to it without
// a service call. A tab that is not in the stored order is ignored; a new one is shown when the
// state reports it.
void HomeScreen::setTab(HomeTabId tab) {
  closeMenuOverride();
  const AppData& d = _state.data();
  if (!d.homeTabsOrder.contains(tab)) return;
  if (tab != d.homeActiveTab && _services.setHomeActiveTab) _services.setHomeActiveTab(tab);
}

void HomeScreen::closeMenuOverride() {
  if (!_menuOverride) return;
  _menuOverride.reset();
  refresh();
}

// A tab in the current order is selected in the normal way. Any other is shown as an override,
// which lives only in this object and is never sent to the services.
void HomeScreen::openHiddenTab(HomeTabId tab) {
  if (_model.order.contains(tab)) {
    setTab(tab);
    return;
  }
  _menuOverride = tab;
  refresh();
}

// Runs one step per refused pop, so leaving an override, ending a selection and being asked about
// the exit take separate presses.
void HomeScreen::onRootBack() {
  switch (rootBackStep(_model.overrideTab.has_value(), _model.visible, _selection.active(), _model.order)) {
    case RootBackStep::closeOverride: closeMenuOverride(); return;
    case RootBackStep::exitSelection: exitChatsSelection(); return;
    case RootBackStep::selectFirstTab: setTab(_model.order.first()); return;
    case RootBackStep::askExit: {
      const AppLocalizations t = textsFor(this);
      QPointer<HomeScreen> self(this);
      kit::Route* sheet =
          kit::openAppConfirmBottomSheet(this, t.no(), t.yes(), kit::Icon::infoOutline, t.exitAppQuestion());
      if (!sheet) return;
      // A sheet closed without an answer completes with an empty value, which converts to false,
      // so the application closes only on an explicit yes.
      connect(sheet, &kit::Route::completed, this, [self](const QVariant& v) {
        if (self && v.toBool() && self->_services.closeApplication) self->_services.closeApplication();
      });
      return;
    }
  }
}

// The counterpart of onRootBack() for the Esc key: it shares the first two steps, but then leads
// to a search or to nothing and never to the exit question.
void HomeScreen::onDesktopRootEsc() {
  switch (rootEscStep(_model.overrideTab.has_value(), _model.visible, _selection.active(), _contactsDeleteMode)) {
    case RootEscStep::closeOverride: closeMenuOverride(); return;
    case RootEscStep::exitSelection: exitChatsSelection(); return;
    case RootEscStep::openChatSearch:
      openChatSearch();
      return;
    case RootEscStep::contactsSearch:
      // Counting up makes each request a new value, so listeners notice a repeated one as well.
      HomeSlots::contactsSearchRequest.set(HomeSlots::contactsSearchRequest.value() + 1);
      return;
    case RootEscStep::nothing: return;
  }
}

namespace {

// Both arguments are taken by value because the coroutine outlives the call that starts it. The
// home is checked again after the search, and an empty result means no chat was chosen.
QCoro::Task<> searchAndOpen(QPointer<HomeScreen> home, ChatSearchServices services) {
  if (!home) co_return;
  auto searching = runChatSearch(home, std::move(services));
  const std::optional<QString> chosen = co_await std::move(searching);
  if (home && chosen) home->openChat(*chosen);
}

}  // namespace

LeftPaneHost* HomeScreen::leftPane() const { return _leftPane.data(); }

// A search supplied by the services replaces the built-in one; otherwise the built-in one gets
// just the callbacks it needs.
void HomeScreen::openChatSearch() {
  if (_services.openChatSearch) {
    _services.openChatSearch(this);
    return;
  }
  ChatSearchServices services{_services.state, _services.onStateChanged, _services.typerNameByInternalId};
  fireAndForget(searchAndOpen(QPointer<HomeScreen>(this), std::move(services)), QStringLiteral("Home/chat search"));
}

void HomeScreen::openChat(const QString& chatId) {
  if (_services.openChatDetail) {
    _services.openChatDetail(this, chatId);
    return;
  }
  // Without the chat screen the pane marks the chat as open over a blank page.
  if (_paneHost) ChatPane::openChat(chatId, false, [](QWidget* parent) { return new QWidget(parent); });
}

// The current chat id is shared by the process, so it is used only while this home has a pane;
// otherwise the empty id leaves no row to mark.
QString HomeScreen::paneChatId() const { return _paneHost ? ChatPane::currentChatId.value() : QString(); }

ChatPaneHost* HomeScreen::chatPaneHost() const { return _paneHost.data(); }

void HomeScreen::enterChatSelection(const QString& chatId) {
  _selection.enterWith(chatId);
  _selectionKeys->touch();
  refresh();
}

// Starts a selection with nothing marked, as the menu's delete entry does. One that is already
// running is kept with its chats.
void HomeScreen::enterChatsSelectionEmpty() {
  if (_selection.active()) return;
  _selection.enterEmpty();
  _selectionKeys->touch();
  refresh();
}

void HomeScreen::toggleChatSelection(const QString& chatId) {
  _selection.toggle(chatId);
  _selectionKeys->touch();
  refresh();
}

// Refreshes only when exit() returns true, so calling it without a selection costs nothing.
void HomeScreen::exitChatsSelection() {
  if (_selection.exit()) refresh();
}

void HomeScreen::toggleSelectAllVisible() {
  if (!_chats) return;
  _selection.toggleAllVisible(_chats->visibleChatIds());
  refresh();
}

QCoro::Task<> HomeScreen::confirmDeleteSelectedChats() {
  if (_selection.ids().isEmpty()) co_return;
  // A copy, because the selection can change while the sheet is open or the deletion runs. What
  // gets deleted is the set the user was asked about.
  const QSet<QString> ids = _selection.ids();
  QPointer<HomeScreen> self(this);
  int ownGroups = 0;
  for (const QString& id : ids) {
    if (_services.isOwnGroupChat && _services.isOwnGroupChat(id)) ++ownGroups;
  }
  const AppLocalizations t = textsFor(this);
  QString title;
  QString message;
  // The last argument is true only when the single chosen chat is an own group. One own group
  // gives 1, 1, true; three chats with one own group among them give 3, 1, false.
  switch (deleteConfirmKind(int(ids.size()), ownGroups, ownGroups == 1 && ids.size() == 1)) {
    case DeleteConfirmKind::groupSingle: {
      QString name;
      // The title comes from the current state; if the chat is not listed there, the name stays
      // empty.
      for (const Chat& c : _state.data().chats) {
        if (c->id == *ids.begin()) name = c->title;
      }
      title = t.deleteGroupTitle();
      message = t.deleteGroupConfirm(name);
      break;
    }
    case DeleteConfirmKind::chatSingle:
      title = t.deleteChatQuestion();
      message = t.deleteChatBody();
      break;
    case DeleteConfirmKind::several:
      title = t.deleteChatsQuestion();
      message = t.deleteChatsBody();
      break;
    case DeleteConfirmKind::severalWithOwnGroups:
      title = t.deleteChatsQuestion();
      message = t.deleteChatsBodyOwnGroups();
      break;
  }
  kit::ConfirmSheetOptions options;
  options.title = title;
  options.iconColor = QColor(kit::kDangerRed);
  auto asking = kit::showAppConfirmBottomSheet(this, t.no(), t.yes(), kit::Icon::deleteIcon, message, options);
  const std::optional<bool> yes = co_await asking;
  // The home may be gone after the wait, so self is tested before any member is used. A sheet
  // closed without an answer counts as a no.
  if (!self || !yes || !*yes) co_return;
  const bool single = ids.size() == 1;
  if ((single && !_services.deleteChat) || (!single && !_services.deleteChats)) co_return;  // no deletion service yet
  // The action gets its own copies of the services and ids, so it does not depend on the home
  // while the deletion runs.
  const HomeServices services = _services;
  std::function<QCoro::Task<std::optional<QString>>()> action = [services, ids, single] {
    return single ? services.deleteChat(*ids.begin()) : services.deleteChats(ids);
  };
  auto deleting = kit::runWithLoadingOverlay<std::optional<QString>>(this, action);
  const std::optional<QString> error = co_await deleting;
  if (!self) co_return;
  // A value is the text of an error. It is shown and the selection stays as it is, so the user can
  // try again; only a success ends the selection.
  if (error) {
    kit::showApplicationToast(this, *error);
    co_return;
  }
  exitChatsSelection();
}

void HomeScreen::showAppMenu() {
  MainMenuRequest request;
  request.data = _state.data();
  request.current = _model.visible;
  request.walletsAvailable = walletsAvailable();
  request.openAccountDetails = _services.openAccountDetails;
  const AppLocalizations t = textsFor(this);
  QPointer<HomeScreen> self(this);
  // The delete entry is offered only with the chats visible, as the selection it starts belongs to
  // that page. The menu is closed before the selection begins.
  if (_model.visible == HomeTabId::chats) {
    request.extra.append(kit::AppBottomSheetMenuItem(kit::Icon::deleteIcon, t.deleteChats(), [self](QWidget* row) {
      kit::closeRoute(row);
      if (self) self->enterChatsSelectionEmpty();
    }, true));
  }
  showAppMainMenu(this, std::move(request));
}

// Refreshes what belongs to the current tab: the wallet goes by the shown tab, the others by the
// active tab of the state. When logged out, or on a tab without a matching service, the busy flag
// is just set and cleared again.
QCoro::Task<> HomeScreen::performHomeTabPullRefresh() {
  HomeSlots::titleRefreshBusy.set(true);
  QPointer<HomeScreen> self(this);
  const AppData d = _state.data();
  // Holds an error until the busy flag is cleared, so the title does not stay busy after a
  // failure; the error then goes on to whoever awaits the task.
  std::exception_ptr failure;
  try {
    if (d.isLoggedIn && walletsAvailable() && shownTab() == HomeTabId::wallet) {
      if (_services.refreshWallet) {
        auto refreshing = _services.refreshWallet();
        co_await refreshing;
      }
    } else if (d.isLoggedIn && d.homeActiveTab == HomeTabId::chats && _services.loadChatList) {
      qInfo().noquote() << "[Realtime/UI] manual pull-to-refresh";
      auto loading = _services.loadChatList();
      const std::optional<QString> error = co_await loading;
      // The home can disappear during the load, so the toast needs the guarded pointer. Clearing
      // the busy flag below uses only a static slot and works without the home.
      if (error && self) kit::showApplicationToast(self, *error);
    } else if (d.isLoggedIn && (d.homeActiveTab == HomeTabId::calls || d.homeActiveTab == HomeTabId::contacts) &&
               _services.refreshHistory) {
      auto refreshing = _services.refreshHistory();
      co_await refreshing;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  HomeSlots::titleRefreshBusy.set(false);
  if (failure) std::rethrow_exception(failure);
}

void HomeScreen::keyPressEvent(QKeyEvent* e) {
  QWidget::keyPressEvent(e);
}

}  // namespace app::home
