/*
 * Runs the contact list and the search page pushed from it. Contacts come from the controller's
 * state: a change of the contacts or favourites' order rebuilds the flat rows, while taps, long
 * presses and swipes come back from the list as row numbers and are turned into ids at once. The
 * options decide whether a chosen id invites into a room, is returned to the opener, or opens the
 * details sheet; the search hands its pick to that same choice. Delete mode and the selection are
 * shared by the bar, the rows and the button, so a change of them redraws the bar first and then
 * the rows.
 */
#include "ui/people/contacts_screen.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QPainter>
#include <QPointer>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/overlay_stacking.h"
#include "app_ui_kit/panels.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "soap/error_api.h"
#include "state/app_controller/app_controller.h"
#include "state/history_tab.h"
#include "ui/home/appbar_search_field.h"
#include "ui/home/home_screen.h"
#include "ui/people/contact_deletion.h"
#include "ui/people/contact_details_sheet.h"
#include "ui/people/new_conversation_flows.h"
#include "ui/people/people_context.h"
#include "ui/people/people_search_bar.h"
#include "ui/people/qr_screen.h"
#include "ui/shell/shell_slots.h"
#include "ui/use_cases/account_name_offer.h"
#include "utils/links/pelorin_links.h"

namespace app::people {

namespace {


// Only an exactly empty name is replaced; the name is not trimmed for this test.
QString shownNameOf(const QString& name, const QString& noName) { return name.isEmpty() ? noName : name; }

PeopleRow personRow(const QString& id, const QString& name, const QString& avatarUrl, const QString& noName) {
  PeopleRow r;
  r.kind = PeopleRow::Kind::person;
  r.id = id;
  r.title = shownNameOf(name, noName);
  r.avatarUrl = avatarUrl;
  // For the avatar a name of nothing but spaces counts as missing too, otherwise the name goes in
  // untrimmed.
  r.avatarName = name.trimmed().isEmpty() ? noName : name;
  return r;
}

// Builds a button without a parent; the bar it is handed to places it. The button itself is the
// connection's context, so the callback goes away with it. The object name is a fixed key, while
// the tooltip is translated and doubles as the accessible name.
kit::CompactIconButton* barAction(kit::Icon icon, const QString& tooltip, const QString& name, std::function<void()> onTap) {
  auto* b = new kit::CompactIconButton(icon);
  b->setToolTip(tooltip);
  b->setAccessibleName(tooltip);
  b->setObjectName(name);
  QObject::connect(b, &QAbstractButton::clicked, b, std::move(onTap));
  return b;
}

}  // namespace

// The order of the steps matters: rebuildBar ends in relayout, which uses the list and the empty
// state without a null check, so both exist before the first bar is built. The floating button is
// created before that too, so that it gets its place in the same pass.
ContactsScreen::ContactsScreen(Options options, PeopleContext& context, QWidget* parent)
    : QWidget(parent), _o(std::move(options)), _context(context) {
  setObjectName(QStringLiteral("ContactsScreen"));
  // A room invitation wins over picking, so the two modes are never on together.
  if (_o.roomId) _o.pickMode = false;
  _list = new PeopleListView(this);
  _list->setObjectName(QStringLiteral("ContactsList"));
  _empty = new kit::EmptyMainPlaceholder(textsFor(parent ? parent : this).noContactsFound());
  _empty->setParent(this);
  _empty->setObjectName(QStringLiteral("ContactsEmpty"));
  // The empty state lies over the (empty) list, which takes the pull to refresh.
  _empty->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The row number is good only for the rows shown at this moment, so it is exchanged for the
  // contact's id before anything else runs; a rebuild may move the rows while an action is under
  // way.
  connect(_list, &PeopleListView::personTapped, this, [this](int row) { tapContact(_list->rows()[row].id); });
  connect(_list, &PeopleListView::personLongPressed, this, [this](int row) { longPressContact(_list->rows()[row].id); });
  connect(_list, &PeopleListView::personSwiped, this, [this](int row, bool fromStart) {
    const QString id = _list->rows()[row].id;
    if (fromStart) fireAndForget(toggleFavorite(id), QStringLiteral("Contacts/favorite"));
    else fireAndForget(swipeToCall(id), QStringLiteral("Contacts/call"));
  });
  connect(_list, &PeopleListView::refreshRequested, this, [this] { fireAndForget(refresh(), QStringLiteral("Contacts/pull")); });
  connect(_list, &PeopleListView::reorderRequested, this, [this](int from, int to) {
    if (_context.controller) fireAndForget(_context.controller->reorderFavoriteContacts(from, to), QStringLiteral("Contacts/reorder"));
  });
  _list->setPullToRefresh(true);
  // Decides what a swipe shows, and an empty result offers no swipe on that side. It is asked at
  // swipe time, so the star text follows the contact's present state. The range check covers a row
  // that has gone since.
  _list->setSwipeLook([this](int row, bool fromStart) -> std::optional<PeopleSwipe> {
    if (_deleteMode || row < 0 || row >= _list->rows().size()) return std::nullopt;
    const AppLocalizations t = textsFor(this);
    const QString id = _list->rows()[row].id;
    if (fromStart) {
      bool favorite = false;
      for (const PelorinContact& c : contacts()) favorite = favorite || (c.id == id && c.isFavorite);
      return PeopleSwipe{int(kit::Icon::star), favorite ? t.removeFromFavorites() : t.addToFavorites()};
    }
    // With a room the swipe ends in the invitation (see swipeToCall), so the permission to call is
    // asked for only without one.
    if (!_o.roomId && !(_context.calls && _context.calls->callsAllowed())) return std::nullopt;
    return PeopleSwipe{int(kit::Icon::camera), t.videoCall()};
  });
  // The home's request to open the search (Esc at its root on this tab).
  if (_o.inHomeTab) {
    // The request slot lives apart from this screen, so the listener holds a guarded pointer and
    // the destructor removes it by the kept number.
    QPointer<ContactsScreen> self(this);
    _searchListener = home::HomeSlots::contactsSearchRequest.listen([self](int) {
      // The request is dropped while deleting, with nothing to search, or while the screen is not
      // visible.
      if (!self || self->_deleteMode || self->contacts().isEmpty() || !self->isVisible()) return;
      auto* nav = kit::Navigator::maybeOf(self);
      // A page or sheet lying on top of this screen's route also blocks the request. The test
      // applies only when both routes are known; a screen outside a route passes.
      if (nav && nav->current() && kit::Route::of(self) && kit::Route::of(self) != nav->current()) return;
      fireAndForget(self->openSearch(), QStringLiteral("Contacts/search request"));
    });
  }
  if (!_o.inHomeTab) {
    _fab = new kit::PrimaryFab(kit::Icon::add, textsFor(parent ? parent : this).addContact());
    _fab->setParent(this);
    _fab->setObjectName(QStringLiteral("ContactsFab"));
    connect(_fab, &QAbstractButton::clicked, this, [this] {
      startAddContact(this);
    });
  }
  // With this screen as the receiver, Qt drops the connection when the screen is destroyed.
  if (_context.controller) connect(_context.controller, &AppController::stateChanged, this, &ContactsScreen::stateChanged);
  rebuildBar();
  rebuild();
  // The server's list once per screen, as a pull would.
  if (_context.controller && _context.controller->data().isLoggedIn) {
    fireAndForget(refresh(), QStringLiteral("Contacts/first load"));
  }
}

// Returns a copy that shares its data with the state, so it is cheap, and a loop over it stays
// valid even if the state is replaced meanwhile. Without a controller the list is empty.
QList<PelorinContact> ContactsScreen::contacts() const {
  return _context.controller ? _context.controller->data().pelorinContacts : QList<PelorinContact>();
}

// A snapshot for the search page: later changes of the contacts do not reach a search already
// open.
QList<ContactSearchItem> ContactsScreen::searchItems() const {
  QList<ContactSearchItem> items;
  for (const PelorinContact& c : contacts()) items << ContactSearchItem{c.id, c.name, c.avatarUrl, c.isFavorite};
  return items;
}

QString ContactsScreen::barTitle() const {
  const AppLocalizations t = textsFor(this);
  return _deleteMode ? t.selectedCount(int(_selected.size())) : t.contacts();
}

ContactsScreen::~ContactsScreen() {
  // Zero means that no listener was registered, as for a screen outside the home tab.
  if (_searchListener) home::HomeSlots::contactsSearchRequest.unlisten(_searchListener);
}

// Replaces the whole bar instead of updating it, since the title, the leading button and the
// actions all depend on the delete mode, the selection or the contacts. It reads these as they are
// now, so callers change them first. The callbacks hold a guarded pointer to the screen.
void ContactsScreen::rebuildBar() {
  const AppLocalizations t = textsFor(parentWidget() ? parentWidget() : this);
  QPointer<ContactsScreen> self(this);
  QList<QWidget*> actions;
  QWidget* leading = nullptr;
  auto menu = barAction(kit::Icon::expandMore, t.tooltipMore(), QStringLiteral("ContactsMenu"), [self] {
    if (self) fireAndForget(self->showMenu(), QStringLiteral("Contacts/menu"));
  });
  if (_deleteMode) {
    leading = barAction(kit::Icon::close, t.cancel(), QStringLiteral("ContactsCancel"), [self] {
      if (self) self->endDeleteMode();
    });
    const QList<PelorinContact> all = contacts();
    // An empty list does not count as fully selected; the action then reads "select all".
    bool everySelected = !all.isEmpty();
    for (const PelorinContact& c : all) everySelected = everySelected && _selected.contains(c.id);
    actions << barAction(kit::Icon::check, everySelected ? t.deselectAll() : t.selectAll(), QStringLiteral("ContactsSelectAll"),
                         [self] {
                           if (self) self->toggleSelectAll();
                         });
    auto* del = barAction(kit::Icon::deleteIcon, t.delete_(), QStringLiteral("ContactsDelete"), [self] {
      if (self) fireAndForget(self->confirmDeleteSelected(), QStringLiteral("Contacts/delete"));
    });
    // Delete mode started from the menu begins with nothing selected, so the delete action must be
    // able to start disabled.
    del->setEnabled(!_selected.isEmpty());
    actions << del << menu;
  } else {
    if (_o.onBack) {
      // The callback is copied, so the button does not reach back into the screen's options.
      const auto back = _o.onBack;
      leading = barAction(kit::Icon::arrowBack, t.back(), QStringLiteral("ContactsBack"), back);
    }
    if (!contacts().isEmpty()) {
      actions << barAction(kit::Icon::search, t.search(), QStringLiteral("ContactsSearch"), [self] {
        if (self) fireAndForget(self->openSearch(), QStringLiteral("Contacts/search"));
      });
    }
    actions << barAction(kit::Icon::camera, t.scanQr(), QStringLiteral("ContactsScan"), [self] {
      if (self) openQrScreen(self, closeThenOpenUserSheet(self));
    });
    actions << menu;
  }
  // The old bar may own the very button whose click led here (cancel, select all), so it is
  // deleted later, from the event loop, and not under its running handler.
  if (_bar) _bar->deleteLater();
  _bar = new kit::AppScreenBar(kit::AppScreenBar::Options{
      .title = barTitle(), .actions = actions, .centerTitle = false, .leading = leading});
  _bar->setParent(this);
  _bar->setObjectName(QStringLiteral("ContactsBar"));
  // A child added to a parent that is already visible stays hidden until it is shown explicitly.
  _bar->show();
  relayout();
}

void ContactsScreen::stateChanged() {
  // Every commit publishes the state; the list is sorted again only when the
  // contacts or the favourites' order changed. The kept copies share their
  // data with the state's until it is written, so the same data means the
  // same contacts.
  const AppData& d = _context.controller->data();
  if (d.pelorinContacts.constData() == _shownContacts.constData() && d.pelorinContacts.size() == _shownContacts.size() &&
      d.favoriteContactOrder == _shownFavoriteOrder) {
    return;
  }
  rebuild();
}

// Flattens the sections into one list of rows, a header followed by its people, and keeps the
// contacts and the order it drew from, which stateChanged compares with the next state. Check
// boxes and marks come from the delete mode and the selection, so this also runs after a selection
// change with the contacts untouched.
void ContactsScreen::rebuild() {
  const AppLocalizations t = textsFor(parentWidget() ? parentWidget() : this);
  const QString noName = t.noName();
  const AppData d = _context.controller ? _context.controller->data() : AppData{};
  _shownContacts = d.pelorinContacts;
  _shownFavoriteOrder = d.favoriteContactOrder;
  QList<PeopleRow> rows;
  // First and last row of the draggable favourites, both included. With three favourites in the
  // first section the header is row 0, the size is then 1, and the range is 1 to 3 (1 + 3 - 1). It
  // stays empty with fewer than two favourites, which also clears an earlier range.
  std::optional<std::pair<int, int>> favorites;
  for (const ContactSection& section : contactSections(d.pelorinContacts, d.favoriteContactOrder, noName)) {
    PeopleRow header;
    header.kind = PeopleRow::Kind::header;
    header.title = section.letter;
    // A section with an empty letter is the favourites' one; it gets a star in place of a letter.
    header.starHeader = section.letter.isEmpty();
    rows << header;
    // The favourites' rows can be dragged among themselves (not while deleting).
    if (section.letter.isEmpty() && section.contacts.size() > 1 && !_deleteMode)
      favorites = std::pair{int(rows.size()), int(rows.size() + section.contacts.size() - 1)};
    for (const PelorinContact& c : section.contacts) {
      PeopleRow r = personRow(c.id, c.name, c.avatarUrl, noName);
      r.checkable = _deleteMode;
      r.checked = _selected.contains(c.id);
      rows << r;
    }
  }
  _list->setRows(rows);
  _list->setReorderRange(favorites);
  _empty->setVisible(d.pelorinContacts.isEmpty());
  _empty->raise();
  // Selected ids that left the list leave the selection.
  QSet<QString> present;
  for (const PelorinContact& c : d.pelorinContacts) present.insert(c.id);
  _selected.intersect(present);
}

// Places the children by hand, as there is no layout object. The button's visibility is set here
// too, so entering or leaving delete mode has to pass through here, which rebuildBar sees to.
void ContactsScreen::relayout() {
  const int barH = 56;
  if (_bar) _bar->setGeometry(0, 0, width(), barH);
  _list->setGeometry(0, barH, width(), height() - barH);
  _empty->setGeometry(0, barH, width(), height() - barH);
  if (_fab) {
    _fab->setVisible(!_deleteMode);
    const QSize s = _fab->sizeHint();
    // Keeps 16 pixels to the right and bottom edges: at a width of 400 a button 56 wide starts at
    // 400 - 16 - 56 = 328.
    _fab->setGeometry(width() - 16 - s.width(), height() - 16 - s.height(), s.width(), s.height());
    _fab->raise();
  }
}

void ContactsScreen::resizeEvent(QResizeEvent*) { relayout(); }

void ContactsScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kit::ListColors::background(this));
}

// The one place where a chosen id is acted on, reached from a tap, from the search and, with a
// room, from a swipe. The first matching mode decides: room, then pick, then the details sheet.
void ContactsScreen::chooseItem(const QString& id) {
  if (_o.roomId) {
    // Invitation into the running call's room goes through the calls subsystem.
    if (_context.calls) fireAndForget(_context.calls->answerToVideoCall(this, *_o.roomId, false), QStringLiteral("Contacts/invite"));
    // The screen closes without waiting for the invitation to finish.
    kit::closeRoute(this);
    return;
  }
  // The opener gets the whole contact if the id is still in the state, otherwise the bare id as a
  // string, so whoever reads the route's result must be ready for both types.
  if (_o.pickMode) {
    for (const PelorinContact& c : contacts()) {
      if (c.id == id) {
        kit::closeRoute(this, QVariant::fromValue(c));
        return;
      }
    }
    kit::closeRoute(this, id);
    return;
  }
  fireAndForget(showContactDetailsSheet(this, id), QStringLiteral("Contacts/sheet"));
}

void ContactsScreen::tapContact(const QString& id) {
  if (_deleteMode) {
    if (_selected.contains(id)) _selected.remove(id);
    else _selected.insert(id);
    // Unticking the last contact leaves delete mode. Only a tap does this: the mode may be entered
    // with an empty selection from the menu and then waits for the first tap.
    if (_selected.isEmpty()) {
      endDeleteMode();
      return;
    }
    // The bar carries the count and the delete action's enabled state, the rows carry the ticks,
    // so both are redrawn.
    rebuildBar();
    rebuild();
    return;
  }
  chooseItem(id);
}

// Starts delete mode with the pressed contact ticked; once in it, a long press acts as a tap.
// Inviting and picking have no delete mode by this way.
void ContactsScreen::longPressContact(const QString& id) {
  if (_o.roomId || _o.pickMode) return;
  if (_deleteMode) {
    tapContact(id);
    return;
  }
  // The selection and the flag are set before the callback and the redraws, which would otherwise
  // show the old state.
  _selected = {id};
  _deleteMode = true;
  if (_o.onSelectionModeChanged) _o.onSelectionModeChanged(true);
  rebuildBar();
  rebuild();
}

void ContactsScreen::startDeleteMode() {
  // A repeated start neither clears a selection in progress nor reports the mode again, so the
  // callback hears each change once.
  if (_deleteMode) return;
  _deleteMode = true;
  _selected.clear();
  if (_o.onSelectionModeChanged) _o.onSelectionModeChanged(true);
  rebuildBar();
  rebuild();
}

void ContactsScreen::endDeleteMode() {
  // Does nothing outside delete mode, so callers may end it without checking;
  // confirmDeleteSelected relies on this if the mode ended while the deletion ran.
  if (!_deleteMode) return;
  _deleteMode = false;
  _selected.clear();
  if (_o.onSelectionModeChanged) _o.onSelectionModeChanged(false);
  rebuildBar();
  rebuild();
}

// Ticks all contacts, or unticks them if all were ticked already. With two of five ticked the
// result is five; another call gives none. Unlike unticking the last one by a tap, this stays in
// delete mode.
void ContactsScreen::toggleSelectAll() {
  const QList<PelorinContact> all = contacts();
  bool every = !all.isEmpty();
  for (const PelorinContact& c : all) every = every && _selected.contains(c.id);
  for (const PelorinContact& c : all) {
    if (every) _selected.remove(c.id);
    else _selected.insert(c.id);
  }
  rebuildBar();
  rebuild();
}

namespace {

// Turns the load into the plain task the batch deletion expects as its reload; the load's error
// text is dropped here. The guarded pointer makes it a no-op once the controller is gone.
QCoro::Task<> reloadContacts(QPointer<AppController> app) {
  if (!app) co_return;
  QCoro::Task<ErrorText> loading = app->loadPelorinContacts();
  co_await std::move(loading);
}

// Server contacts go in one batch (a few calls at a time, one reload at the
// end) with the count of finished calls under the spinner; contacts the
// server does not know yet are removed locally.
QCoro::Task<QString> deleteContacts(QPointer<AppController> app, PeopleContext* context, QStringList ids) {
  // Stays empty on success. It carries only the batch's error; the local removal and the history
  // refresh do not add to it.
  QString firstError;
  QSet<QString> local;
  QStringList server;
  for (const QString& id : ids) {
    // The "local-" prefix alone tells contacts the server does not know from the others.
    if (id.startsWith(QLatin1String("local-"))) local.insert(id);
    else server.append(id);
  }
  const bool anyServer = !server.isEmpty();
  if (anyServer && app && context->api) {
    vcapp::VcAppApi* api = context->api;
    ContactDeletionServices services;
    // The api is captured as a plain pointer and must outlive the batch.
    services.deleteContact = [api](QString id) { return api->deleteContact(std::move(id)); };
    services.errorTextForCode = context->errorTextForCode;
    // Without a translator in the context the general error texts are used.
    if (!services.errorTextForCode) services.errorTextForCode = [](int code) { return getApiErrorMessageByCode(code); };
    services.reload = [app] { return reloadContacts(app); };
    services.progress = [](int done, int total) { kit::setLoadingOverlayText(QStringLiteral("%1 / %2").arg(done).arg(total)); };
    auto deleting = deleteContactsInBatch(std::move(services), server);
    const std::optional<QString> error = co_await deleting;
    if (error) firstError = *error;
  }
  // Runs even if the server batch reported an error, so local contacts do not depend on the
  // server's answer.
  if (!local.isEmpty() && app) {
    auto removing = app->removeContactsByIds(local);
    co_await removing;
  }
  // Purely local removals skip the history refresh.
  if (anyServer) {
    auto refreshing = requestHistoryRefresh();
    co_await refreshing;
  }
  co_return firstError;
}

}  // namespace

// Asks first, then deletes under the loading overlay. The screen may be destroyed during either
// wait, so the guarded pointer is tested after each one before a member is touched.
QCoro::Task<> ContactsScreen::confirmDeleteSelected() {
  if (_selected.isEmpty()) co_return;
  QPointer<ContactsScreen> self(this);
  const AppLocalizations t = textsFor(this);
  kit::Route* route = kit::openYesNoSheet(this, t.yes(), t.no(), t.deleteContactsTitle(),
                                          t.deleteContactsMessage(int(_selected.size())), kit::Icon::infoOutline, QColor::fromRgb(kit::kDangerRed));
  auto asking = kit::awaitRouteAs<bool>(route);
  const std::optional<bool> yes = co_await asking;
  // Closing the sheet without an answer gives an empty value, which counts as "no" here.
  if (!self || yes != true) co_return;
  QPointer<AppController> app(_context.controller);
  // In the list's order, so that the first error reported is the first row's.
  QStringList ids;
  for (const PelorinContact& c : contacts()) {
    if (_selected.contains(c.id)) ids.append(c.id);
  }
  PeopleContext* context = &_context;
  // The lambda is not a coroutine itself: it passes its captures by value to deleteContacts, whose
  // frame keeps its own copies. The context is a plain pointer and has to outlive the operation.
  std::function<QCoro::Task<QString>()> op = [app, context, ids]() { return deleteContacts(app, context, ids); };
  auto running = kit::runWithLoadingOverlay<QString>(this, op);
  const QString error = co_await running;
  if (!self) co_return;
  // The error sheet is not waited for, and delete mode ends after a failure as well.
  if (!error.isEmpty()) {
    fireAndForget(kit::showApiErrorBottomSheet(self, kit::ApiErrorSheetRequest{.message = error,
                                                                                .methodName = QStringLiteral("DeleteContact")}),
                  QStringLiteral("Contacts/delete error"));
  }
  self->endDeleteMode();
}

// The page gets copies of the items and the clock pointer, so building it does not need this
// screen. Closing it without a pick gives no value and changes nothing; a pick goes through
// chooseItem and so respects the room and pick modes.
QCoro::Task<> ContactsScreen::openSearch() {
  QPointer<ContactsScreen> self(this);
  const QList<ContactSearchItem> items = searchItems();
  Clock* clock = _context.clock;
  // Pushed where the contacts screen is: the left pane in the two-pane layout.
  kit::Navigator* nav = kit::Navigator::maybeOf(this);
  if (!nav) co_return;
  kit::Route* route =
      nav->push(new kit::PageRoute([items, clock](QWidget* parent) { return new ContactSearchScreen(items, clock, parent); }));
  auto waiting = kit::awaitRouteAs<QString>(route);
  const std::optional<QString> chosen = co_await waiting;
  if (!self || !chosen) co_return;
  self->chooseItem(*chosen);
}

// The entries only close the sheet with a key; the action for the key runs here after the sheet is
// gone. That way a row's handler never rebuilds the screen while the menu is still open.
QCoro::Task<> ContactsScreen::showMenu() {
  QPointer<ContactsScreen> self(this);
  const AppLocalizations t = textsFor(this);
  QList<kit::MenuEntry> entries;
  if (!_o.inHomeTab && _context.openSettings) {
    entries << kit::AppBottomSheetMenuItem(kit::Icon::settings, t.settings(),
                                           [](QWidget* row) { kit::closeRoute(row, QStringLiteral("settings")); });
    entries << kit::AppBottomSheetMenuDivider();
  }
  if (_deleteMode) {
    entries << kit::AppBottomSheetMenuItem(kit::Icon::close, t.cancel(), [](QWidget* row) { kit::closeRoute(row, QStringLiteral("cancel")); });
  } else {
    entries << kit::AppBottomSheetMenuItem(kit::Icon::deleteIcon, t.delete_(),
                                           [](QWidget* row) { kit::closeRoute(row, QStringLiteral("delete")); }, true);
  }
  const QString title = t.contacts();
  // Shared by the whole shell, so it is set before the wait and cleared right after it, ahead of
  // the test for a destroyed screen; an early return in between would leave it set.
  ShellSlots::mainMenuOpen = true;
  kit::WidgetBuilder menu = [entries, title](QWidget*) { return new kit::AppBottomSheetMenu(entries, title); };
  auto choosing = kit::showAppBottomSheet<QString>(this, menu, kit::AppSheetOptions{});
  const std::optional<QString> chosen = co_await choosing;
  ShellSlots::mainMenuOpen = false;
  if (!self || !chosen) co_return;
  if (*chosen == u"delete") self->startDeleteMode();
  else if (*chosen == u"cancel") self->endDeleteMode();
  else if (*chosen == u"settings" && self->_context.openSettings) self->_context.openSettings(self);
}

// Only the guarded controller is used after the first wait, not the screen, so a refresh goes on
// to its end even if the screen has closed meanwhile.
QCoro::Task<> ContactsScreen::refresh() {
  QPointer<AppController> app(_context.controller);
  auto refreshing = requestHistoryRefresh();
  co_await refreshing;
  // Without the history in use nothing above loads the contacts.
  if (!app) co_return;
  auto loading = app->loadPelorinContacts();
  co_await loading;
}

QCoro::Task<> ContactsScreen::toggleFavorite(QString id) {
  QPointer<ContactsScreen> self(this);
  QPointer<AppController> app(_context.controller);
  if (!app) co_return;
  // The present star decides the direction, read before the call and kept, so that the error sheet
  // names the request that was really made.
  bool favorite = false;
  for (const PelorinContact& c : contacts()) favorite = favorite || (c.id == id && c.isFavorite);
  auto changing = favorite ? app->unstarPelorinContact(id) : app->starPelorinContact(id);
  const ErrorText error = co_await std::move(changing);
  // With the screen gone there is no place for an error sheet, and the refresh is skipped too.
  if (!self) co_return;
  if (error) {
    auto showing = kit::showApiErrorBottomSheet(
        self, kit::ApiErrorSheetRequest{.message = *error, .methodName = favorite ? QStringLiteral("UnstarContact") : QStringLiteral("StarContact")});
    co_await showing;
    co_return;
  }
  auto refreshing = requestHistoryRefresh();
  co_await refreshing;
}

// In a room the swipe means the same as a tap. Otherwise the contact is looked up again by id, and
// a swipe on one that has left the list does nothing.
QCoro::Task<> ContactsScreen::swipeToCall(QString id) {
  if (_o.roomId) {
    chooseItem(id);
    co_return;
  }
  std::optional<PelorinContact> contact;
  for (const PelorinContact& c : contacts()) {
    if (c.id == id) contact = c;
  }
  if (!contact) co_return;
  auto calling = callPelorinContact(this, *contact, false);
  co_await calling;
}

// The options are captured by value, since the builder may run after this function has returned;
// the people context is fetched when it runs.
kit::Route* openContactsScreen(QWidget* context, ContactsScreen::Options options) {
  return kit::openAppScreen(context, [options](QWidget* parent) {
    return new ContactsScreen(options, peopleContext(), parent);
  });
}

// ---- the contact search ----

namespace {
// The fallback clock is a function static, so the reference kept by a search page stays valid for
// as long as the page lives.
Clock& clockOr(Clock* clock) {
  static RealClock system;
  return clock ? *clock : system;
}
}  // namespace

// Members are initialised in the order of their declaration, not of this list, so _clock has to
// stay declared ahead of _scrollTimer, which is built from it.
ContactSearchScreen::ContactSearchScreen(QList<ContactSearchItem> items, Clock* clock, QWidget* parent)
    : QWidget(parent), _index(std::move(items)), _clock(clockOr(clock)), _scrollTimer(_clock) {
  setObjectName(QStringLiteral("ContactSearchScreen"));
  const AppLocalizations t = textsFor(parent ? parent : this);
  // The focus stays in the text field, so the arrows and Enter are taken from its key events; keys
  // handleKey does not want are left to the field.
  auto* bar = new PeopleSearchBar(t.search(), [this](QKeyEvent* e) {
    if (e->type() == QEvent::KeyPress && handleKey(e->key())) e->accept();
  }, this);
  _bar = bar;
  _field = bar->field();
  _field->setObjectName(QStringLiteral("ContactSearchField"));
  connect(bar->field(), &QLineEdit::textChanged, this, &ContactSearchScreen::setQuery);
  _list = new PeopleListView(this);
  _list->setRowHeight(kRowHeight);
  auto* nothing = new QLabel(t.nothingFound(), this);
  nothing->setObjectName(QStringLiteral("ContactSearchNothingFound"));
  nothing->setAlignment(Qt::AlignCenter);
  _nothing = nothing;
  connect(_list, &PeopleListView::personTapped, this, [this](int row) { kit::closeRoute(this, _list->row(row).id); });
  // An empty field sends no textChanged, so the first list is filled by hand, once the list and
  // the label exist.
  setQuery(QString());
}

// A new text moves the highlight back to the first result, as the old position means nothing in
// the new results.
void ContactSearchScreen::setQuery(const QString& text) {
  _query = text;
  _active = 0;
  _results = _index.results(text);
  showResults();
}

void ContactSearchScreen::showResults() {
  // The items do not change while the page is open, so their rows are built once, and differing
  // sizes mean "not built yet". After that a keystroke only passes new indexes into these rows.
  if (_itemRows.size() != _index.items().size()) {
    const QString noName = textsFor(this).noName();
    _itemRows.clear();
    _itemRows.reserve(_index.items().size());
    for (const ContactSearchItem& item : _index.items()) _itemRows << personRow(item.id, item.name, item.avatarUrl, noName);
  }
  const int n = int(_results.size());
  _list->setRows(_itemRows, _results);
  _list->setHighlight(_query);
  // std::clamp needs its lower bound not above the upper one; with no results the upper bound
  // would be -1, so that case is split off.
  _list->setActiveRow(n == 0 ? std::nullopt : std::optional<int>(std::clamp(_active, 0, n - 1)));
  _list->setVisible(n > 0);
  _nothing->setVisible(n == 0);
}

// Returns whether the key was used up. With no results the arrows and Enter are still swallowed
// and do nothing.
bool ContactSearchScreen::handleKey(int key) {
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (key != Qt::Key_Up && key != Qt::Key_Down && !enter) return false;
  const int n = int(_results.size());
  if (n == 0) return true;
  if (enter) {
    // Two steps: _active is a position among the results, and the result is an index into the
    // items. With results 4 and 7 and _active 1, item 7 is chosen.
    kit::closeRoute(this, _index.items()[_results[std::clamp(_active, 0, n - 1)]].id);
    return true;
  }
  _active = movedSearchIndex(_active, n, key == Qt::Key_Down);
  _list->setActiveRow(_active);
  scrollToActive();
  return true;
}

// Scrolls just far enough to show the active row. Were rows 50 high in a viewport of 200 at 0, row
// 4 would end at 250, giving the target 50.
void ContactSearchScreen::scrollToActive() {
  QScrollBar* bar = _list->verticalScrollBar();
  // During a running scroll the distance is measured from where it will end, so quick key presses
  // add up instead of starting from a half-way position.
  const int shown = _scrollTimer.active() ? _scrollTo : bar->value();
  const int top = _active * kRowHeight;
  const int bottom = (_active + 1) * kRowHeight;
  int target = shown;
  if (top < shown) target = top;
  else if (bottom > shown + _list->viewport()->height()) target = bottom - _list->viewport()->height();
  target = std::clamp(target, bar->minimum(), bar->maximum());
  // Nothing to do only if the list is at the target and at rest; a running scroll is redirected
  // from its present position.
  if (target == bar->value() && !_scrollTimer.active()) return;
  _scrollFrom = bar->value();
  _scrollTo = target;
  _scrollStartMs = _clock.monotonicMs();
  scrollTick();
}

// The position follows from the elapsed time, not from the number of ticks, so late ticks do not
// lengthen the scroll. Half-way from 100 to 300 the curve gives 0.875, so 275. Capping t at 1
// lands the last tick on the target and ends the chain.
void ContactSearchScreen::scrollTick() {
  const double t = std::min(1.0, double(_clock.monotonicMs() - _scrollStartMs) / kScrollMs);
  _list->verticalScrollBar()->setValue(int(std::lround(_scrollFrom + (_scrollTo - _scrollFrom) * kit::easeOutCubic(t))));
  if (t < 1) _scrollTimer.start(std::chrono::milliseconds(16), [this] { scrollTick(); });
}

// The list and the "nothing found" label share one area; showResults shows one of them at a time.
void ContactSearchScreen::resizeEvent(QResizeEvent*) {
  _bar->setGeometry(0, 0, width(), 56);
  _list->setGeometry(0, 56, width(), height() - 56);
  _nothing->setGeometry(0, 56, width(), height() - 56);
}

}  // namespace app::people
