/*
 * Loads the signed-in user's call and invitation history with the contacts, maps the server's
 * records to list items and publishes loading, data or error to listeners. A build takes a new
 * generation number, shows the cached entries and then fetches the first page; loadMore appends
 * older pages to what is shown. Work that waits for the server compares its generation afterwards,
 * so an answer for an ended sign-in is dropped. The provider creates the notifier for the first
 * watcher and shares it with later ones, and the list provider narrows each state to its items.
 */
#include "state/history_and_contacts.h"

#include <QDebug>
#include <QSet>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/stack_trace.h"
#include "data/app_repository/app_repository.h"
#include "errors/api_error.h"
#include "models/model_texts.h"

namespace app {

namespace {

using vcapp::ContactInfo;
using vcapp::HistoryRecord;

bool isBlank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }
bool isEmpty(const std::optional<QString>& text) { return !text || text->isEmpty(); }

// Rounds towards minus infinity, where plain division would round towards zero: 1500 gives 1, -1
// gives -((1 + 999) / 1000) = -1 and -1000 gives -1 as well.
qint64 floorMillis(const ApiDateTime& value) {
  const qint64 micros = value.microsecondsSinceEpoch();
  return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
}

DateTime localTime(const ApiDateTime& value) { return DateTime::local(value.microsecondsSinceEpoch()); }

// The pointer leads into the caller's list and holds only while that list lives unchanged. With
// duplicate ids the first contact wins.
const ContactInfo* contactWithId(const QList<ContactInfo>& contacts, const QString& id) {
  for (const ContactInfo& contact : contacts) {
    if (contact.id == id) return &contact;
  }
  return nullptr;
}

// A transport other than the two named ones is treated as sms.
InviteChannel channelOf(vcapp::InviteTransport transport) {
  switch (transport) {
    case vcapp::InviteTransport::email: return InviteChannel::email;
    case vcapp::InviteTransport::application: return InviteChannel::application;
    default: return InviteChannel::sms;
  }
}

// A record without its call or invitation: its own text, hint and time.
HistoryItem rawItem(const HistoryRecord& record, HistoryItemKind kind, QStringView idPrefix, const QString& fallback) {
  HistoryItem item;
  item.kind = kind;
  // The prefix keeps call and invitation ids apart. Two records of one kind in the same
  // millisecond get the same id, and loadMore then takes the second for a duplicate.
  item.id = idPrefix.toString() + QString::number(floorMillis(record.date));
  item.title = !isEmpty(record.text) ? *record.text : fallback;
  item.subtitle = record.hint.value_or(QString());
  item.date = localTime(record.date);
  item.subtitleKind = HistorySubtitleKind::raw;
  return item;
}

// The title is the invitation's name, else its address, else the localized word. The test is
// isEmpty, so a name made of spaces is still used, unlike in callItem.
HistoryItem inviteItem(const HistoryRecord& record) {
  const QString fallback = localizedTextOr(u"invitation", QStringLiteral("Invitation"));
  if (!record.invite) return rawItem(record, HistoryItemKind::invite, u"rec-i-", fallback);
  HistoryItem item;
  item.kind = HistoryItemKind::invite;
  const vcapp::Invite& invite = *record.invite;
  item.id = QStringLiteral("invite-") + (invite.id ? *invite.id : QString::number(floorMillis(record.date)));
  item.title = !isEmpty(invite.name) ? *invite.name : !isEmpty(invite.address) ? *invite.address : fallback;
  item.subtitleKind = HistorySubtitleKind::invitationSent;
  item.subtitle = historyBakedSubtitle(item.subtitleKind);
  item.date = localTime(invite.created);
  item.inviteId = invite.id;
  item.inviteRoomId = invite.roomId;
  item.inviteAddress = invite.address;
  item.inviteChannel = channelOf(invite.transport);
  // The enum's number is the index into the text table, so the table has to follow the order of
  // the enum.
  item.inviteTransport = vcapp::ChoiceTexts<vcapp::InviteTransport>::texts[size_t(invite.transport)].toString();
  return item;
}

// The title is the first that is not blank of the record's text, the name in the contact list, the
// name sent with the call and the localized word. The contact list comes before the call's own
// member data, so a name saved there wins over the one in the call.
HistoryItem callItem(const HistoryRecord& record, const QList<ContactInfo>& contacts) {
  const QString fallback = localizedTextOr(u"callFallback", QStringLiteral("Call"));
  if (!record.call) return rawItem(record, HistoryItemKind::call, u"rec-", fallback);
  HistoryItem item;
  item.kind = HistoryItemKind::call;
  const vcapp::Call& call = *record.call;
  const std::optional<vcapp::CallMember>& member = call.contact;
  const std::optional<QString> contactId = member ? member->id : std::nullopt;
  const ContactInfo* contact = contactId ? contactWithId(contacts, *contactId) : nullptr;
  const std::optional<QString> memberAvatar = member ? member->avatar : std::nullopt;

  if (!isBlank(record.text)) {
    item.title = record.text->trimmed();
  } else if (contact && !isBlank(contact->name)) {
    item.title = contact->name->trimmed();
  } else if (member && !isBlank(member->name)) {
    item.title = member->name->trimmed();
  } else {
    item.title = fallback;
  }
  // A blank avatar in the contact list counts as missing, so the call member's avatar is used then
  // too.
  item.avatarUrl = contact && !isBlank(contact->avatar) ? contact->avatar : memberAvatar;
  item.subtitleKind = historyCallStatusKind(record.hint, call.incoming);
  item.subtitle = historyBakedSubtitle(item.subtitleKind);
  item.id = QStringLiteral("call-") + (call.roomId ? *call.roomId : QString::number(floorMillis(record.date)));
  item.date = localTime(call.created);
  item.incoming = call.incoming;
  item.contactId = contactId;
  item.callRoomId = call.roomId;
  // A call without media information is not marked as audio; " Audio " is, after trimming and
  // lowering the case.
  item.isAudioCall = call.media && call.media->trimmed().toLower() == u"audio";
  return item;
}

// The two lists run in parallel: items[i] was mapped from records[i]. loadMore relies on this when
// it appends both by one index.
struct MappedPage {
  QList<HistoryItem> items;
  QList<HistoryRecord> records;
};

// Hidden records are left out of both lists, so the result can be shorter than the page received.
// Whoever decides whether more pages exist must count the records received instead.
MappedPage mapShownRecords(const QList<HistoryRecord>& records, const QList<ContactInfo>& contacts) {
  MappedPage page;
  for (const HistoryRecord& record : records) {
    if (!historyRecordIsShown(record.hint, record.text)) continue;
    page.items.append(HistoryAndContactsNotifier::mapRecord(record, contacts));
    page.records.append(record);
  }
  return page;
}

void printFailure(const char* where, std::exception_ptr error) {
  qDebug().noquote() << QString::fromLatin1(where) + errorTextForm(error);
  qDebug().noquote() << currentStackTrace();
}

}  // namespace

// ---- notifier ---------------------------------------------------------------------

HistoryAndContactsNotifier::HistoryAndContactsNotifier(HistoryDependencies deps)
    : _deps(std::move(deps)), _queuedLoadMore(*_deps.clock) {}

HistoryAndContactsNotifier::~HistoryAndContactsNotifier() { dispose(); }

int HistoryAndContactsNotifier::listen(Listener listener) {
  _listeners.emplace(++_nextListener, std::move(listener));
  return _nextListener;
}

void HistoryAndContactsNotifier::unlisten(int id) { _listeners.erase(id); }

// The listeners are called from a copy of the map, because one of them may listen, unlisten or
// dispose during the loop. One removed meanwhile is still called in this round. After dispose
// nothing is stored or announced, which lets coroutines still running end quietly.
void HistoryAndContactsNotifier::setState(HistoryState state) {
  if (_disposed) return;
  _state = std::move(state);
  const auto listeners = _listeners;
  for (const auto& [id, listener] : listeners) {
    if (listener) listener(_state);
  }
}

void HistoryAndContactsNotifier::dispose() {
  if (_disposed) return;
  _disposed = true;
  _queuedLoadMore.cancel();
  if (_signedInListener && _deps.signedIn) _deps.signedIn->unlisten(_signedInListener);
  _signedInListener = 0;
  _listeners.clear();
}

// Runs for the first watcher and again at each change of the signed-in flag, but subscribes to
// that flag only once. It needs the notifier to be owned by a shared_ptr, so it can't be called
// from the constructor. The subscription holds a weak pointer and so doesn't keep the notifier
// alive.
void HistoryAndContactsNotifier::build() {
  if (_disposed) return;
  if (!_signedInListener && _deps.signedIn) {
    std::weak_ptr<HistoryAndContactsNotifier> weak = weak_from_this();
    _signedInListener = _deps.signedIn->listen([weak](const bool&) {
      if (auto self = weak.lock()) self->build();
    });
  }
  // From here on every fetch or page still running for an earlier build is out of date.
  const quint64 generation = ++_generation;
  // The paging of an earlier sign-in is not this one's.
  _paging.reset();
  _queuedLoadMore.cancel();
  // Signed out is shown as empty data, not as loading, because no answer will follow.
  if (!signedIn()) {
    setState(HistoryState::data({}));
    return;
  }
  _keepAlive = true;
  if (!_state.isLoading()) setState(HistoryState::loading());
  fireAndForget(runBuild(generation), QStringLiteral("HistoryAndContactsNotifier.build"));
}

// The cached entries are published before the first wait, and a QCoro task starts running at once,
// so listeners get them while build is still on the stack.
QCoro::Task<> HistoryAndContactsNotifier::runBuild(quint64 generation) {
  auto self = shared_from_this();
  const QList<HistoryItem> cached = shownHistoryEntries(_deps.repository->loadHistoryCache());
  if (!cached.isEmpty()) setState(HistoryState::data({.items = cached}));

  std::optional<HistoryAndContactsData> result;
  try {
    QCoro::Task<HistoryAndContactsData> fetch = fetchAndMap(generation);
    result = co_await std::move(fetch);
  } catch (const ActivationError&) {
  } catch (...) {
    printFailure("[HistoryAndContactsNotifier.build] Error loading history: ", std::current_exception());
  }
  if (!isCurrent(generation)) co_return;
  // After a failure the cached entries become the final data. reachedEnd is set so that loadMore
  // doesn't page on from a list that the server hasn't confirmed.
  if (!result) result = HistoryAndContactsData{.items = cached, .reachedEnd = true};
  setState(HistoryState::data(std::move(*result)));
}

QCoro::Task<HistoryAndContactsData> HistoryAndContactsNotifier::fetchAndMap(quint64 generation) {
  auto self = shared_from_this();
  // Callers of the same generation that ask while a fetch runs get its
  // result; a newer generation starts a fetch of its own.
  if (!_inflightFetch || _inflightGeneration != generation) {
    _inflightFetch = std::make_shared<SingleFlight<HistoryAndContactsData>>();
    _inflightGeneration = generation;
  }
  // Held here: an older generation's flight runs on after it is replaced.
  std::shared_ptr<SingleFlight<HistoryAndContactsData>> flight = _inflightFetch;
  // A refresh keeps the generation of the last build, so one started while that build is still
  // fetching waits for the same answer instead of sending the requests twice.
  QCoro::Task<HistoryAndContactsData> shared = flight->run([this, generation] { return doFetchAndMap(generation); });
  HistoryAndContactsData result = co_await std::move(shared);
  co_return result;
}

// Fetches the first history page and the contacts together, since mapping a call needs the contact
// list. An exception from either request goes to the caller; a result other than 0 just counts as
// an empty list here.
QCoro::Task<HistoryAndContactsData> HistoryAndContactsNotifier::doFetchAndMap(quint64 generation) {
  auto self = shared_from_this();
  if (!signedIn()) co_return HistoryAndContactsData{};

  // Both requests start now; the history page is awaited first.
  QCoro::Task<vcapp::GetHistoryFirstPageResponse> historyCall = _deps.api->getHistoryFirstPage();
  QCoro::Task<vcapp::GetContactListResponse> contactsCall = _deps.api->getContactList();
  const vcapp::GetHistoryFirstPageResponse history = co_await std::move(historyCall);
  const vcapp::GetContactListResponse contactsReply = co_await std::move(contactsCall);

  const QList<HistoryRecord> records =
      history.result == 0 && history.list ? *history.list : QList<HistoryRecord>();
  const QList<ContactInfo> contacts =
      contactsReply.result == 0 && contactsReply.list ? *contactsReply.list : QList<ContactInfo>();

  MappedPage page = mapShownRecords(records, contacts);
  // reachedEnd looks at the records received, before hidden ones were left out. A full page of
  // which three are hidden therefore still counts as full, and paging goes on.
  HistoryAndContactsData data{.contacts = contacts,
                              .items = page.items,
                              .records = std::move(page.records),
                              .reachedEnd = records.size() < kFirstPageSize};
  // Asked for by a sign-in that has ended: neither saved nor handed on (the
  // callers drop it too).
  if (!isCurrent(generation)) co_return data;
  QCoro::Task<> save = _deps.repository->saveHistoryCache(page.items);
  // The sign-in can end during this wait too, hence the second check before the contacts are
  // handed on.
  co_await std::move(save);
  // A refused contact request leaves the stored app contacts as they are
  // rather than replacing them by an empty list.
  if (isCurrent(generation) && _deps.syncContacts && contactsReply.result == 0) _deps.syncContacts(contacts);
  co_return data;
}

// Unlike build it doesn't raise the generation, and it shows no cached entries while loading. An
// error other than ActivationError replaces the list with the error state.
QCoro::Task<> HistoryAndContactsNotifier::refresh() {
  auto self = shared_from_this();
  if (_disposed || !signedIn()) co_return;
  _paging.reset();
  const quint64 generation = _generation;
  std::optional<HistoryAndContactsData> remembered;
  // A copy, because the next setState replaces the data the pointer leads to.
  if (const HistoryAndContactsData* data = _state.dataOrNull()) remembered = *data;
  setState(HistoryState::loading());

  std::optional<HistoryState> next;
  try {
    QCoro::Task<HistoryAndContactsData> fetch = fetchAndMap(generation);
    HistoryAndContactsData result = co_await std::move(fetch);
    next = HistoryState::data(std::move(result));
  } catch (const ActivationError&) {
    // The entries shown before stay; without any the state stays loading.
    if (remembered) next = HistoryState::data(std::move(*remembered));
  } catch (...) {
    next = HistoryState::error(std::current_exception(), currentStackTrace());
  }
  // A rebuild (the signed-in flag changed) owns the state from then on.
  if (!isCurrent(generation) || !next) co_return;
  setState(std::move(*next));
}

// Asks for the page before the oldest entry shown and appends what is new. It does nothing while
// loading, after an error, on an empty list or once the end is reached.
QCoro::Task<> HistoryAndContactsNotifier::loadMore() {
  auto self = shared_from_this();
  // Only a loadMore of this sign-in holds the next one back.
  if (_disposed || !signedIn() || _loadingMoreFor == _generation) co_return;
  const HistoryAndContactsData* before = _state.dataOrNull();
  if (!before || before->reachedEnd || before->items.isEmpty()) co_return;
  const quint64 generation = _generation;
  _loadingMoreFor = generation;
  bool another = false;
  try {
    // The whole list is searched because its order isn't relied on: the oldest entry needn't be
    // the last.
    DateTime oldest = before->items.first().date;
    for (const HistoryItem& item : before->items) {
      if (item.date.microsecondsSinceEpoch() < oldest.microsecondsSinceEpoch()) oldest = item.date;
    }
    const DateTime start = _paging.nextRequestStart(oldest);
    QCoro::Task<vcapp::GetHistoryNextPageResponse> call =
        _deps.api->getHistoryNextPage(ApiDateTime::utc(start.microsecondsSinceEpoch()));
    const vcapp::GetHistoryNextPageResponse reply = co_await std::move(call);

    // The state as it is now: a refresh may have replaced the data meanwhile,
    // and then this page no longer belongs to it. A page of an ended sign-in
    // is dropped.
    const HistoryAndContactsData* current = _state.dataOrNull();
    if (isCurrent(generation) && reply.result == 0 && current) {
      const QList<HistoryRecord> records = reply.list.value_or(QList<HistoryRecord>());
      const MappedPage page = mapShownRecords(records, current->contacts);
      // Pages can overlap, so entries are told apart by id, within the page as well. If 10 records
      // arrive, 2 are hidden and 3 are already listed, 5 are appended and afterPage gets 10 and 5.
      QSet<QString> seen;
      for (const HistoryItem& item : current->items) seen.insert(item.id);
      HistoryAndContactsData next = *current;
      int fresh = 0;
      for (qsizetype i = 0; i < page.items.size(); ++i) {
        if (seen.contains(page.items[i].id)) continue;
        seen.insert(page.items[i].id);
        next.items.append(page.items[i]);
        next.records.append(page.records[i]);
        ++fresh;
      }
      const HistoryPaging::Outcome outcome = _paging.afterPage(int(records.size()), fresh, start);
      next.reachedEnd = outcome.reachedEnd;
      another = outcome.loadAnother;
      setState(HistoryState::data(std::move(next)));
    }
  } catch (...) {
    // The list and its reachedEnd stay as they were, so a later call can ask for the page again.
    printFailure("[HistoryAndContactsNotifier.loadMore] Error: ", std::current_exception());
  }
  // A loadMore of a newer sign-in may have put its own generation here meanwhile, and that mark
  // must stay.
  if (_loadingMoreFor == generation) _loadingMoreFor.reset();
  if (another) queueLoadMore();
}

void HistoryAndContactsNotifier::queueLoadMore() {
  if (_disposed) return;
  // Runs after the current page has cleared its flag.
  std::weak_ptr<HistoryAndContactsNotifier> weak = weak_from_this();
  // Going through the timer lets this loadMore finish first instead of nesting the next one in it,
  // and gives build and dispose something to cancel.
  _queuedLoadMore.start(std::chrono::milliseconds(0), [weak] {
    if (auto self = weak.lock()) fireAndForget(self->loadMore(), QStringLiteral("HistoryAndContactsNotifier.loadMore"));
  });
}

// Every kind other than invite is mapped as a call.
HistoryItem HistoryAndContactsNotifier::mapRecord(const HistoryRecord& record, const QList<ContactInfo>& contacts) {
  return record.kind == vcapp::HistoryRecordKind::invite ? inviteItem(record) : callItem(record, contacts);
}

// ---- provider -----------------------------------------------------------------------

HistoryAndContactsProvider::HistoryAndContactsProvider(HistoryDependencies deps) : _deps(std::move(deps)) {}

// The registered refresh action captures this provider, so it is cleared before the provider goes.
HistoryAndContactsProvider::~HistoryAndContactsProvider() {
  if (_refreshRegistration) clearHistoryRefreshAction(_refreshRegistration);
  if (_notifier) _notifier->dispose();
}

HistoryAndContactsProvider::Watch::Watch(HistoryAndContactsProvider* provider,
                                         std::shared_ptr<HistoryAndContactsNotifier> notifier, int listener)
    : _provider(provider), _notifier(std::move(notifier)), _listener(listener) {}

// Emptying the other's provider pointer makes sure that the listener is released once, by the
// watch that now owns it. The pointer is a plain one, so the provider must outlive its watches.
HistoryAndContactsProvider::Watch::Watch(Watch&& other) noexcept
    : _provider(std::exchange(other._provider, nullptr)), _notifier(other._notifier), _listener(other._listener) {}

HistoryAndContactsProvider::Watch::~Watch() {
  if (_provider) _provider->release(_listener);
}

// The listener is added before build runs, or it would miss the states published during it. A
// watcher joining an existing notifier isn't called here with the state already held.
HistoryAndContactsProvider::Watch HistoryAndContactsProvider::watch(HistoryAndContactsNotifier::Listener onChange) {
  const bool fresh = !_notifier;
  if (fresh) _notifier = std::make_shared<HistoryAndContactsNotifier>(_deps);
  ++_watchers;
  const int listener = _notifier->listen(std::move(onChange));
  std::shared_ptr<HistoryAndContactsNotifier> notifier = _notifier;
  if (fresh) notifier->build();
  return Watch(this, notifier, listener);
}

void HistoryAndContactsProvider::release(int listener) {
  if (!_notifier) return;
  _notifier->unlisten(listener);
  // With two watchers the first release leaves one and changes nothing more; the second drops the
  // notifier, and the next watch builds a new one. A notifier that keeps itself alive stays with
  // its loaded pages even without watchers.
  if (--_watchers > 0 || _notifier->keepsAlive()) return;
  _notifier->dispose();
  _notifier.reset();
}

void HistoryAndContactsProvider::registerRefreshAction() {
  _refreshRegistration = setHistoryRefreshAction([this] { return refreshInUse(); });
}

// The local pointer keeps the notifier alive during the refresh even if its last watcher leaves.
// Without a notifier there is nothing to refresh, and none is created.
QCoro::Task<> HistoryAndContactsProvider::refreshInUse() {
  std::shared_ptr<HistoryAndContactsNotifier> notifier = _notifier;
  if (!notifier) co_return;
  QCoro::Task<> refresh = notifier->refresh();
  co_await std::move(refresh);
}

// ---- list -----------------------------------------------------------------------------

HistoryListState historyListOf(const HistoryState& state) {
  // Loading and error pass through unchanged; only data is narrowed to its items.
  return state.map([](const HistoryAndContactsData& data) { return data.items; });
}

// onChange can run before this constructor has finished, because watch builds a new notifier at
// once. It is also called when only the contacts changed, as the lists aren't compared.
HistoryListProvider::HistoryListProvider(HistoryAndContactsProvider& source, Listener onChange)
    : _watch(source.watch([onChange = std::move(onChange)](const HistoryState& state) {
        if (onChange) onChange(historyListOf(state));
      })) {}

}  // namespace app
