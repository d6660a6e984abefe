/*
 * Builds the page of past calls and invitations and runs what its rows offer. The provider's list
 * state flows through rebuild, which groups it by day into header and entry tiles; bodyState picks
 * list or message, and resizeEvent places the parts. Taps and swipes start coroutines that delete,
 * call, resend or join, and several of them have the notifier reload, which comes back through
 * rebuild. The page can be closed during a wait, so those that go on to use it afterwards test a
 * QPointer first.
 */
#include "ui/people/call_history.h"

#include <QPointer>
#include <QScrollBar>

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/panels.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/time_labels.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "ui/people/contact_details_sheet.h"
#include "ui/people/contacts_screen.h"
#include "ui/people/history_list_view.h"
#include "ui/people/invite_link_fetch.h"
#include "ui/people/new_conversation_flows.h"
#include "ui/people/people_context.h"
#include "ui/people/people_rules.h"
#include "ui/people/top_contacts_row.h"
#include "ui/people/user_actions.h"

namespace app::people {

// Newest first, then cut into calendar days. Comparing with the last section is enough because the
// sort has put a day's items side by side: today 09:00, yesterday 23:00 and today 10:00 become
// 10:00 and 09:00 in one section and 23:00 in the next. Equal times keep the order they came in,
// and no items give no sections.
QList<HistorySection> historySections(QList<HistoryItem> items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const HistoryItem& a, const HistoryItem& b) { return b.date.toQDateTime() < a.date.toQDateTime(); });
  QList<HistorySection> sections;
  for (const HistoryItem& item : items) {
    // The day is the user's own: at two hours ahead of UTC, 23:30 UTC belongs to the next day.
    const QDate day = item.date.toQDateTime().toLocalTime().date();
    if (sections.isEmpty() || sections.last().day != day) sections.append(HistorySection{day, {}});
    sections.last().items.append(item);
  }
  return sections;
}

CallHistoryPage::CallHistoryPage(HistoryAndContactsProvider& provider, PeopleContext& context, QWidget* parent)
    : QWidget(parent), _context(context), _provider(provider), _list(provider, [this](const HistoryListState&) { rebuild(); }) {
  setObjectName(QStringLiteral("CallHistoryPage"));
  const AppLocalizations t = textsFor(parent ? parent : this);
  _bar = new kit::AppScreenBar(kit::AppScreenBar::Options{.title = t.calls(), .centerTitle = false});
  _bar->setParent(this);
  _topHeader = new kit::StyledLabel(t.contacts(), kit::StyledLabel::Role::labelLarge);
  _topHeader->setParent(this);
  QPointer<CallHistoryPage> self(this);
  _top = new TopContactsRow(TopContactsRow::Actions{
      .tap = [self](const PelorinContact& c) {
        if (self) fireAndForget(showContactDetailsSheet(self, c.id), QStringLiteral("History/top contact"));
      },
      .more = [self] {
        if (!self) return;
        kit::openAppScreen(self, [](QWidget* parent) -> QWidget* {
          return new ContactsScreen(ContactsScreen::Options{}, peopleContext(), parent);
        });
      },
      .add = [self] {
        if (self) startAddContact(self);
      }}, this);
  if (_context.controller) connect(_context.controller, &AppController::stateChanged, this, &CallHistoryPage::refreshTopContacts);
  _view = new HistoryListView(this);
  _message = new kit::EmptyMainPlaceholder(QString());
  _message->setParent(this);
  connect(_view, &HistoryListView::expandRequested, this,
          [this](const QString& id) { _view->setExpandedId(id.isEmpty() ? std::nullopt : std::optional<QString>(id)); });
  connect(_view, &HistoryListView::chipTapped, this, [this](const HistoryItem& item, HistoryChip chip) {
    fireAndForget(onChip(item, int(chip)), QStringLiteral("History/chip"));
  });
  connect(_view, &HistoryListView::swiped, this, [this](const HistoryItem& item, bool fromStart) {
    // A swipe from the start deletes; the other direction repeats the entry, as a call or as a new
    // sending of the invitation.
    if (fromStart) {
      fireAndForget(deleteHistoryRecord(item), QStringLiteral("History/swipe delete"));
    } else {
      fireAndForget(handleHistorySwipe(item), QStringLiteral("History/swipe"));
    }
  });
  connect(_view, &HistoryListView::refreshRequested, this, [this] { fireAndForget(refresh(), QStringLiteral("History/pull")); });
  // The next page once the list is scrolled to 400 px before its end (loadMore ignores repeats).
  connect(_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    // At a maximum of 2000 this loads from 1600 on. A list that scrolls less than 400 px passes at
    // any position, since maximum - 400 is then negative.
    if (value < _view->verticalScrollBar()->maximum() - 400) return;
    if (auto notifier = _provider.notifier()) fireAndForget(notifier->loadMore(), QStringLiteral("History/loadMore"));
  });
  // Both calls end in resizeEvent, which places all the child widgets, so they have to follow the
  // creation of _view and _message.
  refreshTopContacts();
  rebuild();
}

// Leaves the row alone when ids, names and avatar addresses match in the same order, so a
// controller change that does not touch them costs no new layout. A different order counts as a
// change.
void CallHistoryPage::refreshTopContacts() {
  const QList<PelorinContact> contacts = _context.controller ? _context.controller->contactsForPanel() : QList<PelorinContact>();
  bool same = contacts.size() == _topShown.size();
  for (int i = 0; same && i < contacts.size(); ++i) {
    same = contacts[i].id == _topShown[i].id && contacts[i].name == _topShown[i].name &&
           contacts[i].avatarUrl == _topShown[i].avatarUrl;
  }
  if (same && !_topShown.isEmpty()) return;
  _topShown = contacts;
  _top->setContacts(contacts);
  // The row appears or vanishes with the contacts and moves the list, so the layout is run again.
  // resizeEvent does not read its event, which is what lets null be passed.
  resizeEvent(nullptr);
}

// An error wins over rows already held. When the state has neither error nor data, the last rows
// in _cached keep the list on screen; with nothing cached, or an empty list cached, it reads as
// loading.
QString CallHistoryPage::bodyState() const {
  const HistoryListState s = _list.value();
  if (s.hasError()) return QStringLiteral("error");
  if (const auto* items = s.dataOrNull()) return items->isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
  return _cached && !_cached->isEmpty() ? QStringLiteral("list") : QStringLiteral("loading");
}

QStringList CallHistoryPage::shownIds() const { return _view->itemIds(); }

QStringList CallHistoryPage::headers() const { return _view->headers(); }

void CallHistoryPage::rebuild() {
  const AppLocalizations t = textsFor(parentWidget() ? parentWidget() : this);
  const HistoryListState s = _list.value();
  if (const auto* items = s.dataOrNull()) _cached = *items;
  // An error shows no rows but does not clear _cached, so a later loading state can show them
  // again.
  const QList<HistoryItem> shown = s.hasError() ? QList<HistoryItem>() : _cached.value_or(QList<HistoryItem>());
  const QDate today = (_context.clock ? _context.clock->now() : QDateTime::currentDateTime()).toLocalTime().date();
  QList<HistoryTile> tiles;
  for (const HistorySection& section : historySections(shown)) {
    // Header tiles carry a label and no item, entry tiles an item and an empty label: two calls
    // today and one yesterday make five tiles.
    tiles << HistoryTile{kit::sectionDateLabel(section.day, today, t.today(), t.yesterday()), std::nullopt};
    for (const HistoryItem& item : section.items) tiles << HistoryTile{QString(), item};
  }
  _view->setCanCall(!_context.calls || _context.calls->callsAllowed());
  _view->setTiles(tiles);
  const QString state = bodyState();
  _view->setVisible(state == u"list");
  // The placeholder gets its text at construction, so a new one replaces it on each rebuild; the
  // new widget has no place until the resizeEvent below.
  delete _message;
  _message = new kit::EmptyMainPlaceholder(state == u"error" ? t.loadHistoryFailed()
                                           : state == u"empty" ? t.createNewCallHint()
                                                               : t.loading());
  _message->setParent(this);
  _message->setVisible(state != u"list");
  resizeEvent(nullptr);
}

// Stacks bar, contacts and list. With contacts the heading sits at 66 to 88, the row at 88 to 186
// and the list starts at 186; with none, both are hidden and the list starts at 56.
void CallHistoryPage::resizeEvent(QResizeEvent*) {
  _bar->setGeometry(0, 0, width(), 56);
  int top = 56;
  const bool panel = !_topShown.isEmpty();
  _topHeader->setVisible(panel);
  _top->setVisible(panel);
  if (panel) {
    _topHeader->setGeometry(28, top + 10, width() - 56, 22);
    _top->setGeometry(0, top + 32, width(), 98);
    top += 32 + 98;
  }
  _view->setGeometry(0, top, width(), height() - top);
  _message->setGeometry(0, top, width(), height() - top);
  _message->show();
  _message->setVisible(bodyState() != u"list");
}

QCoro::Task<> CallHistoryPage::deleteHistoryRecord(HistoryItem item) {
  QPointer<CallHistoryPage> self(this);
  const AppLocalizations t = textsFor(this);
  const HistoryListState s = _list.value();
  // Deleting needs the provider's loaded list, not _cached: when that gives no data or is empty,
  // the request is refused with a toast.
  const QList<HistoryItem> current = s.dataOrNull() ? *s.dataOrNull() : QList<HistoryItem>();
  if (current.isEmpty()) {
    kit::showAppToast(this, t.historyStillLoading());
    co_return;
  }
  const bool call = item.kind == HistoryItemKind::call;
  const QString method = call ? QStringLiteral("DeleteCall") : QStringLiteral("DeleteInvite");
  vcapp::VcAppApi* api = _context.api;
  // Stays -1 when nothing was sent, for lack of an id or an api, or when the request threw. The
  // error text depends on it: a thrown failure's own text, else the text for a positive code such
  // as 7, else deleteRecordFailed, which is where a bare -1 ends.
  qint64 result = -1;
  QString failure;
  try {
    if (call && item.callRoomId && api) {
      auto deleting = api->deleteCall(item.callRoomId);
      const vcapp::DeleteCallResponse reply = co_await deleting;
      result = reply.result;
    } else if (!call && item.inviteId && api) {
      auto deleting = api->deleteInvite(item.inviteId);
      const vcapp::DeleteInviteResponse reply = co_await deleting;
      result = reply.result;
    }
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (!self) co_return;
  if (result == 0) {
    // The remaining entries at once, then the reload.
    QList<HistoryItem> remaining;
    for (const HistoryItem& i : current) {
      if (i.id != item.id) remaining << i;
    }
    _cached = remaining;
    rebuild();
    if (auto notifier = _provider.notifier()) {
      auto refreshing = notifier->refresh();
      co_await refreshing;
    }
    if (self) kit::showAppToast(self, t.recordDeleted());
    co_return;
  }
  QString message = failure;
  if (message.isEmpty() && result > 0 && _context.errorTextForCode) {
    auto describing = _context.errorTextForCode(int(result));
    message = co_await describing;
    if (!self) co_return;
  }
  if (message.isEmpty()) message = t.deleteRecordFailed();
  auto showing = kit::showApiErrorBottomSheet(self, kit::ApiErrorSheetRequest{.message = message, .methodName = method});
  co_await showing;
}

// The app's own contacts are searched first, so a known person needs no request. Otherwise the
// server is asked by id, and a contact it returns is preferred to a bare user. An entry with no
// contact id is not looked up on the server.
QCoro::Task<std::optional<PelorinContact>> CallHistoryPage::contactOf(HistoryItem item) {
  QPointer<CallHistoryPage> self(this);
  const QList<PelorinContact> contacts =
      _context.controller ? _context.controller->data().pelorinContacts : QList<PelorinContact>();
  std::optional<PelorinContact> contact = findPelorinContactById(contacts, item.contactId.value_or(QString()));
  if (!contact && !item.contactId.value_or(QString()).isEmpty()) {
    // Not among the app contacts: what the server knows of the id.
    const QString id = *item.contactId;
    auto looking = lookUpUserById(_context.api, id, QStringLiteral("[HomeScreen] _resolveContactById "));
    const ServerUserLookup found = co_await looking;
    if (!self) co_return std::nullopt;
    const DateTime now = _context.clock ? DateTime::fromQDateTime(_context.clock->now()) : DateTime();
    if (found.contact) contact = AppController::pelorinFromContactInfo(*found.contact);
    else if (found.user) contact = pelorinFromUserInfo(*found.user, id, now);
  }
  co_return contact;
}

QCoro::Task<> CallHistoryPage::callAgain(HistoryItem item) {
  QPointer<CallHistoryPage> self(this);
  if (item.kind != HistoryItemKind::call) co_return;
  auto resolving = contactOf(item);
  const std::optional<PelorinContact> contact = co_await resolving;
  if (!self) co_return;
  if (!contact) {
    const AppLocalizations t = textsFor(this);
    // Two causes end here, an id that resolves to no one and an entry that has no id; the message
    // tells them apart.
    auto showing = kit::showApiErrorBottomSheet(
        this, kit::ApiErrorSheetRequest{.message = item.contactId ? t.findUserFailed() : t.noContactIdInHistory(),
                                        .methodName = QStringLiteral("GetContact/FindUser")});
    co_await showing;
    co_return;
  }
  // Repeats the kind of the old call, audio or video, unlike a swipe.
  auto calling = callPelorinContact(this, *contact, item.isAudioCall);
  co_await calling;
}

// item is passed by value because the coroutine can outlive the signal that delivered it, and the
// rows may be rebuilt during a wait. chip is a HistoryChip sent as an int and cast back.
QCoro::Task<> CallHistoryPage::onChip(HistoryItem item, int chip) {
  QPointer<CallHistoryPage> self(this);
  switch (HistoryChip(chip)) {
    case HistoryChip::main:
      if (item.kind == HistoryItemKind::call) {
        auto calling = callAgain(item);
        co_await calling;
      } else {
        auto inviting = resendInvite(item);
        co_await inviting;
      }
      break;
    case HistoryChip::join: {
      auto joining = joinInviteRoom(item);
      co_await joining;
      break;
    }
    case HistoryChip::info:
      if (item.contactId) {
        auto showing = showContactDetailsSheet(this, *item.contactId);
        co_await showing;
      }
      break;
    case HistoryChip::remove: {
      auto deleting = deleteHistoryRecord(item);
      co_await deleting;
      break;
    }
  }
}

QCoro::Task<> CallHistoryPage::refresh() {
  if (auto notifier = _provider.notifier()) {
    auto refreshing = notifier->refresh();
    co_await refreshing;
  }
}

// Invitations are sent again, calls are placed anew. A missing contact is told by toast here,
// where callAgain opens an error sheet.
QCoro::Task<> CallHistoryPage::handleHistorySwipe(HistoryItem item) {
  QPointer<CallHistoryPage> self(this);
  if (item.kind == HistoryItemKind::invite) {
    auto inviting = resendInvite(item);
    co_await inviting;
    co_return;
  }
  const AppLocalizations t = textsFor(this);
  if (item.contactId.value_or(QString()).isEmpty()) {
    kit::showAppToast(this, t.contactNotDefinedForRecord());
    co_return;
  }
  auto resolving = contactOf(item);
  const std::optional<PelorinContact> contact = co_await resolving;
  if (!self) co_return;
  if (!contact) {
    kit::showAppToast(this, t.findUserFailed());
    co_return;
  }
  // A swipe always calls with video.
  auto calling = callPelorinContact(this, *contact, false);
  co_await calling;
}

// ---- invitations ----

QCoro::Task<> CallHistoryPage::resendInvite(HistoryItem item) {
  if (item.kind != HistoryItemKind::invite) co_return;
  QPointer<CallHistoryPage> self(this);
  const AppLocalizations t = textsFor(this);
  const QString address = item.inviteAddress.value_or(QString()).trimmed();
  // Tested before the address, since an in-app invitation is shared by name and needs none.
  if (historyInAppInvite(item)) {
    auto sharing = shareInviteToAppByName(item.title, item.inviteRoomId);
    const bool shared = co_await sharing;
    if (self && shared) kit::showAppToast(self, t.inviteOpened());
    co_return;
  }
  if (address.isEmpty()) {
    kit::showAppToast(this, t.noAddressForInvite());
    co_return;
  }
  // An entry with no channel recorded goes out as sms.
  auto sending = sendInvite(address, item.inviteChannel.value_or(InviteChannel::sms), item.title);
  const bool sent = co_await sending;
  if (self && sent) kit::showAppToast(self, t.inviteOpened());
}

namespace {

// The invitation under the loading overlay; a failure shows its sheet (awaited) and gives none.
QCoro::Task<std::optional<InviteTexts>> fetchInviteOrShowFailure(QWidget* page, PeopleContext& context, InviteLinkRequest request) {
  QPointer<QWidget> guard(page);
  vcapp::VcAppApi* api = context.api;
  auto errorText = context.errorTextForCode;
  // The operation captures copies of the api pointer, the error function and the request, so it
  // does not reach back into the page's context or this coroutine's locals while the overlay runs.
  std::function<QCoro::Task<InviteLinkResult>()> op = [api, errorText, request]() { return fetchInviteLink(api, errorText, request); };
  auto fetching = kit::runWithLoadingOverlay<InviteLinkResult>(page, op);
  const InviteLinkResult result = co_await fetching;
  if (!guard) co_return std::nullopt;
  if (!result.texts) {
    auto showing = kit::showApiErrorBottomSheet(guard, kit::ApiErrorSheetRequest{.message = result.message,
                                                                                 .methodName = result.failedOperation});
    co_await showing;
  }
  co_return result.texts;
}

}  // namespace

// Gives true only when openExternalUri reported success: no api, a failed fetch, a page closed
// during the fetch and a refused opening all give false. After the opening it waits for the
// reload, so the caller's toast comes once the list has been fetched again.
QCoro::Task<bool> CallHistoryPage::sendInvite(QString address, InviteChannel channel, QString name) {
  QPointer<CallHistoryPage> self(this);
  const AppLocalizations t = textsFor(this);
  if (!_context.api) co_return false;
  const bool email = channel == InviteChannel::email;
  auto fetching = fetchInviteOrShowFailure(
      this, _context, inviteLinkRequest(t, email ? QStringLiteral("email") : QStringLiteral("sms"), address, name));
  const std::optional<InviteTexts> texts = co_await fetching;
  if (!self || !texts) co_return false;
  const QString uri = invitationUri(email ? InviteChannelKind::email : InviteChannelKind::sms, address, *texts);
  const bool opened = self->_context.openExternalUri && self->_context.openExternalUri(uri);
  if (!opened) {
    kit::showAppToast(self, email ? t.openEmailFailed() : t.openSmsFailed());
    co_return false;
  }
  if (auto notifier = self->_provider.notifier()) {
    auto refreshing = notifier->refresh();
    co_await refreshing;
  }
  co_return true;
}

// Fetches the invitation for the application channel and hands its text to the share hook, along
// with the page's rectangle in screen coordinates. A blank name is replaced by userFallback, while
// a name with outer blanks is passed on untrimmed.
QCoro::Task<bool> CallHistoryPage::shareInviteToAppByName(QString name, std::optional<QString> roomId) {
  QPointer<CallHistoryPage> self(this);
  if (!_context.api) co_return false;
  const AppLocalizations t = textsFor(this);
  // The invitation of the history's entry: its room when it had one, no new room.
  InviteLinkRequest request = inviteLinkRequest(t, QStringLiteral("application"), QString(),
                                                name.trimmed().isEmpty() ? t.userFallback() : name, roomId);
  request.createRoom = false;
  auto fetching = fetchInviteOrShowFailure(this, _context, request);
  const std::optional<InviteTexts> texts = co_await fetching;
  if (!self || !texts) co_return false;
  if (kit::feedbackHooks().share) kit::feedbackHooks().share(texts->body, QRectF(mapToGlobal(QPoint(0, 0)), size()));
  auto refreshing = refresh();
  co_await refreshing;
  co_return true;
}

// The room id is text and must be a whole decimal number once trimmed: " 123 " joins room 123,
// while "12a" or a missing id does nothing, as does a context with no calls object.
QCoro::Task<> CallHistoryPage::joinInviteRoom(HistoryItem item) {
  bool ok = false;
  const qint64 roomId = item.inviteRoomId.value_or(QString()).trimmed().toLongLong(&ok, 10);
  if (!ok || !_context.calls) co_return;
  auto joining = _context.calls->answerToVideoCall(this, roomId, true);
  co_await joining;
}

}  // namespace app::people
