/*
 * Shows one user's details in a bottom sheet and opens that sheet from an id, a search text or an
 * internal number. The open functions look the user up under a loading overlay, send the account's
 * own id to the account page, and otherwise register the id and show the sheet. The sheet draws
 * itself from the controller's contacts first; after its first show it asks the server for the
 * last activity and for a user who is not a contact. State changes lead back to rebuild(), which
 * draws the whole body anew. Coroutines may outlast the widget, so they hold QPointer guards.
 */
#include "ui/people/contact_details_sheet.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/cards.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "state/realtime/last_activity.h"
#include "state/realtime/people_caches.h"
#include "ui/people/blocked_users_state.h"
#include "ui/people/people_context.h"
#include "ui/people/people_rules.h"
#include "ui/people/user_actions.h"

namespace app::people {

// The ids whose sheet is open now, shared by all callers. showContactDetailsSheet() adds an id and
// refuses one already present; the id leaves both when that function ends and when the sheet is
// destroyed, and removing it twice does no harm.
QSet<QString>& openContactSheetIds() {
  static QSet<QString> ids;
  return ids;
}

namespace {

// Brings a looked-up contact into the type of _remote, so the rest of the sheet handles one kind
// of server user. Just the fields set here carry over.
vcapp::UserInfo userFromContact(const vcapp::ContactInfo& c) {
  vcapp::UserInfo u;
  u.id = c.id;
  u.name = c.name;
  u.avatar = c.avatar;
  u.hasApp = c.hasApp;
  u.hasMeInContacts = c.hasMeInContacts;
  return u;
}

// Uses the context's clock when there is one, in local time because _lastSeen is kept in local
// time too.
QDateTime nowOf(const PeopleContext& pc) { return pc.clock ? pc.clock->now().toLocalTime() : QDateTime::currentDateTime(); }

// The label is drawn just when there is no icon: "report" passes Icon::none and shows its text,
// while "audio" shows the microphone and keeps its text as the tooltip. The object name is "Chip_"
// plus the name, for example Chip_audio.
kit::AppActionChip* chip(const QString& name, kit::Icon icon, const QString& tooltip, const QString& label,
                         std::function<void()> onTap, bool enabled = true) {
  auto* c = new kit::AppActionChip(kit::AppActionChip::Options{
      .icon = icon, .label = icon == kit::Icon::none ? label : QString(), .onTap = std::move(onTap), .tooltip = tooltip});
  c->setObjectName(QStringLiteral("Chip_") + name);
  c->setEnabled(enabled);
  return c;
}

QCoro::Task<> showUserActionsMenu(QPointer<ContactDetailsSheet> s);
QCoro::Task<> refreshContactOnce(QPointer<AppController> app, QString id);

}  // namespace

ContactDetailsSheet::ContactDetailsSheet(QString userId, PeopleContext& context, QWidget* parent)
    : QWidget(parent), _context(context), _userId(std::move(userId)) {
  setObjectName(QStringLiteral("ContactDetailsSheet"));
  const auto& cache = lastActivityCache();
  // A cache entry can exist and still hold no time; it then counts as unknown, and the value is
  // treated as loading. With an empty user id nothing will be fetched, so the loading flag stays
  // false and no space is held for a line that cannot come.
  if (const auto at = cache.constFind(_userId); at != cache.constEnd() && *at) _lastSeen = (*at)->toQDateTime().toLocalTime();
  _lastSeenLoading = !_userId.isEmpty() && !_lastSeen;
  // The column has to exist before the signals below are connected, since rebuild() puts the body
  // into it.
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(16, 8, 16, 16);
  if (_context.controller) connect(_context.controller, &AppController::stateChanged, this, &ContactDetailsSheet::rebuild);
  if (_context.blocked) {
    connect(_context.blocked, &BlockedUsersNotifier::changed, this, &ContactDetailsSheet::rebuild);
    // Started after connecting, so a change signalled during the start already reaches rebuild().
    _context.blocked->ensureStarted();
  }
  // The call chips follow a call starting and ending while the sheet is open.
  if (_context.calls && (_callsAllowed = _context.calls->callsAllowedChanges())) {
    QPointer<ContactDetailsSheet> self(this);
    // This listener is not a Qt connection and does not end with the widget by itself: the
    // callback checks the QPointer, and the destructor removes the listener by the stored handle.
    _callsAllowedListener = _callsAllowed->listen([self](bool) {
      if (self) self->rebuild();
    });
  }
  rebuild();
}

ContactDetailsSheet::~ContactDetailsSheet() {
  // The signal connections end with the QWidget; this listener must be taken off by hand.
  if (_callsAllowed) _callsAllowed->unlisten(_callsAllowedListener);
  openContactSheetIds().remove(_userId);
}

// Searches the controller's current data on each call and returns a copy, so the result stays
// valid when the contact list changes. Nothing is cached, which is how a rename or deletion shows
// at the next rebuild.
std::optional<PelorinContact> ContactDetailsSheet::appContact() const {
  if (!_context.controller) return std::nullopt;
  for (const PelorinContact& c : _context.controller->data().pelorinContacts) {
    if (c.id == _userId) return c;
  }
  return std::nullopt;
}

std::optional<PhoneContact> ContactDetailsSheet::phoneContact() const {
  if (!_context.controller) return std::nullopt;
  for (const PhoneContact& c : _context.controller->data().phoneContacts) {
    if (c.id == _userId) return c;
  }
  return std::nullopt;
}

// Empty means the status is not known yet, which differs from false. Without a blocked-users
// notifier the answer is false, so the menu still offers "block".
std::optional<bool> ContactDetailsSheet::blockedState() const {
  if (!_context.blocked) return false;
  // The server may know the user under another id than the one the sheet was opened with. For a
  // user who is not an app contact, a non-empty server id is the one checked; otherwise it is
  // _userId.
  const QString id = _remote && !_remote->id.value_or(QString()).isEmpty() && !appContact() ? *_remote->id : _userId;
  return _context.blocked->state().isBlocked(id);
}

// Local data wins over the server's. A phone contact is drawn as Layout::contact even while
// _loading is true, and a remote user who has just been added turns from remote to contact as soon
// as the controller lists them.
ContactDetailsSheet::Layout ContactDetailsSheet::layout() const {
  const bool local = appContact() || phoneContact();
  if (_loading && !_remote && !local) return Layout::loading;
  if (!local && _remote) return Layout::remote;
  if (local) return Layout::contact;
  return Layout::notFound;
}

// Names fall back step by step. A remote user named "  " is trimmed to nothing, then shown by the
// server's id, then by _userId; a local contact without a name goes straight to the "no name"
// text.
QString ContactDetailsSheet::shownName() const {
  const AppLocalizations t = textsFor(this);
  QString name;
  if (const auto c = appContact()) {
    name = c->name;
  } else if (const auto p = phoneContact()) {
    name = p->name;
  } else if (_remote) {
    name = _remote->name.value_or(QString()).trimmed();
    if (name.isEmpty()) name = _remote->id.value_or(QString());
    if (name.isEmpty()) name = _userId;
  }
  return name.isEmpty() ? t.noName() : name;
}

// Returns the keys that runMenuItem() understands, in menu order. An unblocked app contact gives
// rename, block, report, delete; a stranger whose block status is unknown gives report alone. A
// new key needs a branch there and a label in showUserActionsMenu().
QStringList ContactDetailsSheet::menuItems() const {
  QStringList items;
  const bool contact = appContact().has_value();
  if (contact) items << QStringLiteral("rename");
  // The block item needs the block status; unknown offers neither.
  if (const std::optional<bool> blocked = blockedState()) items << (*blocked ? QStringLiteral("unblock") : QStringLiteral("block"));
  items << QStringLiteral("report");
  if (contact) items << QStringLiteral("delete");
  return items;
}

void ContactDetailsSheet::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A widget can be shown many times, for example after being hidden; the flag keeps the look-up
  // and the activity request to the first show.
  if (_resolveStarted || !_loading) return;
  _resolveStarted = true;
  QPointer<ContactDetailsSheet> self(this);
  // Queued, because for a local contact resolveUser() reaches rebuild() without waiting and would
  // replace the body in the middle of the show event.
  QMetaObject::invokeMethod(this, [self] {
    if (self) fireAndForget(self->resolveUser(), QStringLiteral("ContactDetails/resolve"));
  }, Qt::QueuedConnection);
  if (!_userId.isEmpty()) fireAndForget(fetchLastActivity(), QStringLiteral("ContactDetails/last activity"));
}

QCoro::Task<> ContactDetailsSheet::resolveUser() {
  QPointer<ContactDetailsSheet> self(this);
  _resolveStarted = true;
  // A contact known locally needs no look-up: the sheet is complete at once, and the server copy
  // is refreshed in the background.
  if (appContact() || phoneContact()) {
    _loading = false;
    if (appContact() && !contactRefreshedOnce().contains(_userId) && _context.controller) {
      // Marked before the refresh starts, so opening the sheet again does not ask a second time,
      // even if the first refresh is still running or failed.
      contactRefreshedOnce().insert(_userId);
      fireAndForget(refreshContactOnce(_context.controller, _userId), QStringLiteral("ContactDetails/refresh contact"));
    }
    rebuild();
    co_return;
  }
  if (_userId.isEmpty() || !_context.api) {
    _loading = false;
    rebuild();
    co_return;
  }
  vcapp::VcAppApi* api = _context.api;
  const QString id = _userId;
  auto looking = lookUpUserById(api, id, QStringLiteral("[ContactDetailScreen] "));
  const ServerUserLookup lookup = co_await looking;
  // A contact record is preferred to a plain user record. When neither came back, _remote stays
  // empty and layout() gives notFound once _loading is false.
  const std::optional<vcapp::UserInfo> found = lookup.contact ? userFromContact(*lookup.contact) : lookup.user;
  // The sheet may have been closed during the wait; members can be touched only after this check.
  if (!self) co_return;
  _remote = found;
  _loading = false;
  rebuild();
}

QCoro::Task<> ContactDetailsSheet::fetchLastActivity() {
  QPointer<ContactDetailsSheet> self(this);
  if (_userId.isEmpty() || !_context.api) co_return;
  vcapp::VcAppApi* api = _context.api;
  auto fetching = fetchLastActivityInfo(*api, _userId);
  const std::optional<LastActivityInfo> info = co_await fetching;
  if (!self) co_return;
  // Replaces the cached time in either case: without a reply or without a date the value becomes
  // empty and the line disappears.
  _lastSeen = info && info->date ? std::optional<QDateTime>(info->date->toQDateTime().toLocalTime()) : std::nullopt;
  _lastSeenLoading = false;
  rebuild();
  // The fresh online flag is passed on to the chats as well. Without a reply nothing is passed, so
  // a failed request does not mark the user offline.
  if (info && _context.updatePeerOnlineInChats) {
    fireAndForget(_context.updatePeerOnlineInChats(_userId, info->isOnline), QStringLiteral("ContactDetails/online"));
  }
}

// Draws the body from scratch out of the current members, so callers change the state first and
// then call it. It also refills _actionNames with the names of the actions on show.
void ContactDetailsSheet::rebuild() {
  if (_body) {
    _column->removeWidget(_body);
    _body->hide();
    // Deleted later, not here: a tap inside the old body can lead to this call, and the tapped
    // button must live until its handler returns. It is hidden first so the old and new bodies are
    // not seen together.
    _body->deleteLater();
  }
  const AppLocalizations t = textsFor(parentWidget() ? parentWidget() : this);
  _actionNames.clear();
  QList<QWidget*> parts;
  const Layout shown = layout();
  QPointer<ContactDetailsSheet> self(this);
  // Tap handlers are plain functions and cannot wait, so tasks are started here and run on their
  // own.
  auto run = [self](QCoro::Task<> task) { fireAndForget(std::move(task), QStringLiteral("ContactDetails/action")); };
  if (shown == Layout::loading || shown == Layout::notFound) {
    auto* area = new QWidget;
    area->setFixedHeight(200);
    auto* l = new QVBoxLayout(area);
    if (shown == Layout::notFound) {
      auto* text = new kit::StyledLabel(t.contactNotFound(), kit::StyledLabel::Role::bodyLarge, Qt::AlignCenter);
      text->setObjectName(QStringLiteral("ContactNotFound"));
      l->addWidget(text, 0, Qt::AlignCenter);
    }
    parts << area;
  } else {
    const std::optional<PelorinContact> contact = appContact();
    const std::optional<PhoneContact> phone = phoneContact();
    const QString name = shownName();
    auto* nameRow = new QWidget;
    auto* nr = new QHBoxLayout(nameRow);
    nr->setContentsMargins(0, 0, 0, 0);
    nr->addStretch(1);
    auto* nameLabel = new kit::StyledLabel(name, kit::StyledLabel::Role::custom, Qt::AlignCenter, 1);
    nameLabel->setStyle([](const QWidget* w) { return kit::nameStyle(w); });
    nameLabel->setObjectName(QStringLiteral("ContactName"));
    nr->addWidget(nameLabel);
    if (contact) {
      const bool fav = contact->isFavorite;
      const QString id = _userId;
      auto* star = chip(QStringLiteral("star"), kit::Icon::star, fav ? t.removeFromFavorites() : t.addToFavorites(), QString(),
                        [self, run, id, fav] {
                          if (self) run(togglePelorinFavorite(self, id, fav));
                        });
      nr->addWidget(star);
    }
    nr->addStretch(1);
    parts << nameRow;
    if (_lastSeen) {
      auto* seen = new kit::StyledLabel(formatLastActivity(t, *_lastSeen, nowOf(_context)), kit::StyledLabel::Role::bodySmall,
                                        Qt::AlignCenter, 1);
      seen->setObjectName(QStringLiteral("LastSeen"));
      parts << seen;
    } else if (_lastSeenLoading && shown == Layout::contact) {
      // Holds the place of the last-seen line while it loads, so the parts below jump less when it
      // arrives.
      parts << kit::gap(20);
    }
    const QString avatarUrl = contact ? contact->avatarUrl : (_remote ? _remote->avatar.value_or(QString()) : QString());
    auto* avatarArea = new QWidget;
    avatarArea->setFixedHeight(168);
    auto* al = new QHBoxLayout(avatarArea);
    // A person known just from the phone book gets an empty address, and the avatar is built from
    // the name.
    al->addWidget(kit::buildAsyncAvatar(this, contact || !phone ? avatarUrl : QString(), name, 72), 0, Qt::AlignCenter);
    parts << avatarArea;
    if (phone) parts << new kit::StyledLabel(phone->phoneOrAddress, kit::StyledLabel::Role::bodySmall, Qt::AlignCenter);

    const std::optional<bool> blocked = blockedState();
    // Read anew at each rebuild. Without a calls service, or while calls are not allowed, the
    // chips stay in view but disabled.
    const bool callsAllowed = _context.calls && _context.calls->callsAllowed();
    auto* chips = new QWidget;
    auto* cr = new QHBoxLayout(chips);
    cr->setContentsMargins(0, 0, 0, 0);
    cr->setSpacing(12);
    cr->addStretch(1);
    auto addChip = [&](const QString& n, kit::Icon icon, const QString& tip, std::function<void()> tap, bool enabled = true) {
      cr->addWidget(chip(n, icon, tip, tip, std::move(tap), enabled));
      _actionNames << n;
    };
    auto callChips = [&] {
      addChip(QStringLiteral("audio"), kit::Icon::mic, t.audioCall(), [self, run] {
        if (self) run(self->startCall(true));
      }, callsAllowed);
      addChip(QStringLiteral("video"), kit::Icon::camera, t.videoCall(), [self, run] {
        if (self) run(self->startCall(false));
      }, callsAllowed);
    };
    // The id that chat, money and share work with. Opened as "A" for a stranger the server calls
    // "B", it is "B"; for an app contact, or when the server gave no id, it stays "A".
    const QString targetId = contact || !_remote || _remote->id.value_or(QString()).isEmpty() ? _userId : *_remote->id;
    auto shareChip = [&] {
      addChip(QStringLiteral("share"), kit::Icon::share, t.share(), [self, name, targetId] {
        if (!self) return;
        // The root is fetched before the sheet closes, because the QR view has to hang on a widget
        // that outlives it.
        QWidget* root = rootContextFor(self);
        kit::closeRoute(self);
        if (userActionHooks().showContactQr) userActionHooks().showContactQr(root, name, targetId);
      });
    };
    QList<QWidget*> below;
    // Compares an optional with true, so an unknown status falls through to the branches below.
    // Being tested first, it also gives a blocked phone contact the unblock button in place of the
    // invite.
    if (blocked == true) {
      callChips();
      shareChip();
      addChip(QStringLiteral("report"), kit::Icon::none, t.reportUser(), [self, run] {
        if (self) run(self->runMenuItem(QStringLiteral("report")));
      });
      auto* unblock = new kit::PrimaryButton(kit::PrimaryButton::Options{.label = t.unblockUser(), .icon = kit::Icon::lock});
      unblock->setObjectName(QStringLiteral("UnblockButton"));
      unblock->setOnPressed([self, run] {
        if (self) run(self->runMenuItem(QStringLiteral("unblock")));
      });
      _actionNames << QStringLiteral("unblock");
      below << unblock;
    } else if (!contact && phone) {
      auto* invite = new kit::PrimaryButton(kit::PrimaryButton::Options{.label = t.videoCall(), .icon = kit::Icon::camera});
      invite->setObjectName(QStringLiteral("InviteButton"));
      _actionNames << QStringLiteral("invite");
      below << invite;
    } else {
      callChips();
      addChip(QStringLiteral("chat"), kit::Icon::chat, t.tooltipOpenChat(), [self, run, targetId] {
        if (self) run(openChatWithUser(self, targetId));
      });
      if (_context.walletsAvailable && _context.walletsAvailable()) {
        addChip(QStringLiteral("money"), kit::Icon::wallet, t.walletMoney(), [self, run, avatarUrl, name, targetId] {
          if (self && self->_context.showMoneyActions) run(self->_context.showMoneyActions(self, avatarUrl, name, targetId));
        });
      }
      shareChip();
      addChip(QStringLiteral("more"), kit::Icon::expandMore, t.tooltipMore(), [self] {
        if (!self) return;
        fireAndForget(showUserActionsMenu(self), QStringLiteral("ContactDetails/menu"));
      });
      if (!contact && _remote) {
        auto* add = new kit::PrimaryButton(kit::PrimaryButton::Options{.label = t.addToContacts(), .icon = kit::Icon::person});
        add->setObjectName(QStringLiteral("AddToContactsButton"));
        // The flag survives rebuilds, so a button made anew while the add is running is disabled
        // too.
        add->setEnabled(!_adding);
        // The button shows its spinner while the add runs.
        add->setOnPressedAsync([self]() -> QCoro::Task<> {
          return self ? self->addRemoteUserToContacts() : nothingToDo();
        });
        _actionNames << QStringLiteral("add");
        below << add;
      }
    }
    cr->addStretch(1);
    // The two stretches count as items, so a count of 2 means no chip was added. That is the case
    // of an unblocked phone contact, whose one name "invite" belongs to the button below the row.
    if (!_actionNames.isEmpty() && cr->count() > 2) parts << chips;
    parts << below;
  }
  _body = kit::column(parts, 8);
  _column->addWidget(_body);
  updateGeometry();
}

// Takes a key from menuItems(); an unknown one does nothing. The contact is read again for
// "rename", since it may have gone while the menu was open. No member is used after the waits, so
// no guard is needed here.
QCoro::Task<> ContactDetailsSheet::runMenuItem(QString item) {
  if (item == u"rename") {
    if (const auto c = appContact()) {
      auto renaming = renamePelorinContact(this, *c);
      co_await renaming;
    }
  } else if (item == u"block") {
    auto blocking = confirmBlockUser(this, _userId);
    co_await blocking;
  } else if (item == u"unblock") {
    auto unblocking = unblockUser(this, _userId);
    co_await unblocking;
  } else if (item == u"report") {
    auto reporting = reportUser(this, _userId);
    co_await reporting;
  } else if (item == u"delete") {
    auto deleting = confirmDeleteContact(this, _userId);
    co_await deleting;
  }
}

// An app contact is preferred to the remote user. Someone known just from the phone book is
// neither, and the call ends without doing anything.
QCoro::Task<> ContactDetailsSheet::startCall(bool audioOnly) {
  if (const auto c = appContact()) {
    auto calling = startCallPelorin(this, *c, audioOnly);
    co_await calling;
  } else if (_remote) {
    auto calling = startCallRemoteUser(this, *_remote, _userId, audioOnly);
    co_await calling;
  }
}

// Adds the looked-up user, then swaps this sheet for a new one that finds the user as a contact.
// The _adding flag refuses a second start while the first is under way.
QCoro::Task<> ContactDetailsSheet::addRemoteUserToContacts() {
  if (_adding || !_remote) co_return;
  QPointer<ContactDetailsSheet> self(this);
  _adding = true;
  const QString id = _userId;
  AddUserOptions options;
  options.knownUser = _remote;
  options.onAdded = [self, id] {
    if (!self) return;
    QPointer<QWidget> root(rootContextFor(self));
    kit::closeRoute(self);
    // Runs from the event loop with qApp as its context, because this sheet is closing and a call
    // tied to it would be dropped with it. The root can go away too, hence its own guard.
    QMetaObject::invokeMethod(qApp, [root, id] {
      if (!root) return;
      kit::showAppToast(root, textsFor(root).contactAdded());
      fireAndForget(showContactDetailsSheet(root, id), QStringLiteral("ContactDetails/reopen"));
    }, Qt::QueuedConnection);
  };
  std::exception_ptr failure;
  try {
    auto adding = addUserToContacts(this, id, options);
    co_await adding;
  } catch (...) {
    // The failure is held back so that _adding is reset and the button works again; it is then
    // thrown on to the caller.
    failure = std::current_exception();
  }
  if (self) {
    self->_adding = false;
    self->rebuild();
  }
  if (failure) std::rethrow_exception(failure);
}

namespace {

// The menu closes with the key of the tapped row as its result, which goes to runMenuItem().
// Closing it without a choice gives no value and nothing runs. The sheet is checked again after
// the wait because it can close while the menu is open.
QCoro::Task<> showUserActionsMenu(QPointer<ContactDetailsSheet> s) {
  if (!s) co_return;
  const AppLocalizations texts = textsFor(s);
  QList<kit::MenuEntry> entries;
  for (const QString& item : s->menuItems()) {
    QString label;
    kit::Icon icon = kit::Icon::none;
    bool danger = false;
    if (item == u"rename") label = texts.changeContactName(), icon = kit::Icon::edit;
    if (item == u"block") label = texts.blockUser(), icon = kit::Icon::lock;
    if (item == u"unblock") label = texts.unblockUser(), icon = kit::Icon::lock;
    if (item == u"report") label = texts.reportUser(), icon = kit::Icon::infoOutline;
    if (item == u"delete") label = texts.deleteContact(), icon = kit::Icon::deleteIcon, danger = true;
    entries << kit::AppBottomSheetMenuItem(icon, label, [item](QWidget* row) { kit::closeRoute(row, item); }, danger);
  }
  // The entries are copied into the builder, so it does not depend on this function's locals when
  // it is called.
  kit::WidgetBuilder menu = [entries](QWidget*) { return new kit::AppBottomSheetMenu(kit::withDangerDividers(entries)); };
  auto choosing = kit::showAppBottomSheet<QString>(s, menu, kit::AppSheetOptions{});
  const std::optional<QString> chosen = co_await choosing;
  if (!s || !chosen) co_return;
  auto running = s->runMenuItem(*chosen);
  co_await running;
}

QCoro::Task<> refreshContactOnce(QPointer<AppController> app, QString id) {
  if (!app) co_return;
  auto refreshing = app->refreshPelorinContact(id);
  co_await refreshing;
}

}  // namespace

// A second request for an id already on screen returns at once, so quick double taps do not stack
// two sheets. The id is registered before the sheet is built, and the task ends when the sheet
// closes.
QCoro::Task<> showContactDetailsSheet(QWidget* context, QString userId) {
  if (openContactSheetIds().contains(userId)) co_return;
  openContactSheetIds().insert(userId);
  const QString id = userId;
  kit::WidgetBuilder body = [id](QWidget* parent) {
    return new kit::AppBottomSheetBody(new ContactDetailsSheet(id, peopleContext(), parent), QMargins(0, 0, 0, 0));
  };
  auto showing = kit::showAppBottomSheet<QString>(context, body, kit::AppSheetOptions{});
  co_await showing;
  openContactSheetIds().remove(id);
}

namespace {

// A non-zero result and a blank id both mean the user was not found; onUserWithoutApp, when given,
// replaces the toast. For example, result 0 with the id " " is still not found, since the id is
// trimmed first.
QCoro::Task<> openForFound(QWidget* context, QPointer<QWidget> guard, qint64 result, QString foundId, OpenUserOptions options) {
  if (!guard) co_return;
  const QString id = foundId.trimmed();
  if (result != 0 || id.isEmpty()) {
    if (options.onUserWithoutApp) options.onUserWithoutApp();
    else kit::showAppToast(context, textsFor(context).userNotFound());
    co_return;
  }
  PeopleContext& pc = peopleContext();
  if (pc.controller) {
    const AppData& d = pc.controller->data();
    // The account is known by its QR id when it has one, otherwise by its account id. A match
    // leads to the account page, so users do not get a contact sheet about themselves.
    const QString own = d.accountQrId.isEmpty() ? d.accountId : d.accountQrId;
    if (id == own) {
      if (pc.openAccountDetails) pc.openAccountDetails(context);
      co_return;
    }
  }
  auto showing = showContactDetailsSheet(context, id);
  co_await showing;
}

}  // namespace

namespace {

// The look-up under the loading overlay; a thrown failure goes to the error
// sheet titled with the operation, a reply to the sheet of the found id.
template <typename Reply>
QCoro::Task<> lookUpThenOpen(QWidget* context, QString method, std::function<QCoro::Task<Reply>()> lookUp,
                             OpenUserOptions options) {
  // The context can be destroyed while the overlay is up; both outcomes check this guard before
  // using it.
  QPointer<QWidget> guard(context);
  Reply reply;
  std::exception_ptr failure;
  try {
    auto finding = kit::runWithLoadingOverlay<Reply>(context, lookUp);
    reply = co_await finding;
  } catch (...) {
    // C++ does not allow co_await inside a catch handler, so the exception is kept and the error
    // sheet is shown after the block.
    failure = std::current_exception();
  }
  if (failure) {
    if (guard) {
      auto showing = kit::showApiErrorBottomSheet(
          guard, kit::ApiErrorSheetRequest{.message = describeException(failure), .methodName = method});
      co_await showing;
    }
    co_return;
  }
  // A reply without user info gives an empty id, which openForFound() treats as not found, even
  // with result 0.
  const QString id = reply.info ? reply.info->id.value_or(QString()) : QString();
  auto opening = openForFound(context, guard, reply.result, id, options);
  co_await opening;
}

}  // namespace

// Without an API object it returns silently, with neither overlay nor toast.
QCoro::Task<> openUserSheet(QWidget* context, QString search, OpenUserOptions options) {
  vcapp::VcAppApi* api = peopleContext().api;
  if (!api) co_return;
  std::function<QCoro::Task<vcapp::FindUserResponse>()> op = [api, search]() { return api->findUser(search); };
  auto running = lookUpThenOpen<vcapp::FindUserResponse>(context, QStringLiteral("FindUser"), op, options);
  co_await running;
}

QCoro::Task<> openUserSheetByInternalId(QWidget* context, qint64 internalId, OpenUserOptions options) {
  vcapp::VcAppApi* api = peopleContext().api;
  if (!api) co_return;
  std::function<QCoro::Task<vcapp::FindUserByIdResponse>()> op = [api, internalId]() { return api->findUserById(internalId); };
  auto running = lookUpThenOpen<vcapp::FindUserByIdResponse>(context, QStringLiteral("FindUserById"), op, options);
  co_await running;
}

// userLookupFor() decides the kind of the text: when it yields an internal id the numeric look-up
// runs, otherwise the search uses its search text, not the raw input.
QCoro::Task<> openUserSheetByAnyId(QWidget* context, QString text, OpenUserOptions options) {
  const UserLookup lookup = userLookupFor(text);
  if (lookup.internalId) {
    auto opening = openUserSheetByInternalId(context, *lookup.internalId, options);
    co_await opening;
  } else {
    auto opening = openUserSheet(context, lookup.search, options);
    co_await opening;
  }
}

}  // namespace app::people
