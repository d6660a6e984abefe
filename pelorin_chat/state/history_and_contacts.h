#pragma once
// The state behind the History tab: the server's call and invitation history,
// newest first, paged backwards in time, with the contact list fetched
// together with the first page and the History cache shown while the server
// is asked.
//
// HistoryAndContactsProvider owns at most one HistoryAndContactsNotifier.
// Watching it builds the notifier; when the last watch ends the notifier is
// disposed, unless a build made while signed in asked to keep it alive. A
// disposed notifier publishes nothing more: every coroutine checks
// isDisposed() after each co_await. Every result is tagged with the sign-in
// generation it was asked for (one per build, so per change of the signed-in
// flag) and dropped, neither published, saved nor handed on, once that
// generation is no longer current; a newer sign-in never joins an older
// request.

#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "app_core_kit/observable.h"
#include "legacy/utils/single_flight.h"
#include "models/history_item.h"
#include "state/async_value.h"
#include "state/history_tab.h"
#include "vc_app_api/vc_app_api.h"

namespace app {

class AppRepository;

struct HistoryAndContactsData {
  QList<vcapp::ContactInfo> contacts;  // fetched with the first page
  QList<HistoryItem> items;            // the entries shown, in server order
  QList<vcapp::HistoryRecord> records; // the server records behind them
  bool reachedEnd = false;             // no further page is to be requested
};
using HistoryState = AsyncValue<HistoryAndContactsData>;

// What the History state reads and calls.
struct HistoryDependencies {
  vcapp::VcAppApi* api = nullptr;
  AppRepository* repository = nullptr;
  Clock* clock = nullptr;
  // The signed-in flag of the saved state (isLoggedIn of AppData).
  Observable<bool>* signedIn = nullptr;
  // Stores the fetched contacts as the account's app contacts
  // (AppController.syncPelorinContactsFromList); may be empty.
  std::function<void(const QList<vcapp::ContactInfo>&)> syncContacts;
};

class HistoryAndContactsNotifier : public std::enable_shared_from_this<HistoryAndContactsNotifier> {
 public:
  static constexpr int kFirstPageSize = 20;

  // Made by HistoryAndContactsProvider; build() starts it.
  explicit HistoryAndContactsNotifier(HistoryDependencies deps);
  ~HistoryAndContactsNotifier();
  HistoryAndContactsNotifier(const HistoryAndContactsNotifier&) = delete;
  HistoryAndContactsNotifier& operator=(const HistoryAndContactsNotifier&) = delete;

  const HistoryState& state() const { return _state; }
  using Listener = std::function<void(const HistoryState&)>;
  int listen(Listener listener);
  void unlisten(int id);

  // Builds the state: the empty data when signed out, else the cached entries
  // at once and then the first page. Runs again whenever the signed-in flag
  // changes.
  void build();
  // Reloads the first page (only while in use and signed in).
  QCoro::Task<> refresh();
  // Appends the next older page.
  QCoro::Task<> loadMore();

  bool keepsAlive() const { return _keepAlive; }
  bool isDisposed() const { return _disposed; }
  void dispose();

  // A server record as a History entry; contacts give names and avatars.
  static HistoryItem mapRecord(const vcapp::HistoryRecord& record, const QList<vcapp::ContactInfo>& contacts);

 private:
  QCoro::Task<> runBuild(quint64 generation);
  QCoro::Task<HistoryAndContactsData> fetchAndMap(quint64 generation);
  QCoro::Task<HistoryAndContactsData> doFetchAndMap(quint64 generation);
  void setState(HistoryState state);
  bool signedIn() const { return _deps.signedIn && _deps.signedIn->value(); }
  // A result asked for in that generation may still be published.
  bool isCurrent(quint64 generation) const { return !_disposed && generation == _generation; }
  void queueLoadMore();

  HistoryDependencies _deps;
  HistoryState _state = HistoryState::loading();
  std::map<int, Listener> _listeners;
  int _nextListener = 0;
  int _signedInListener = 0;
  quint64 _generation = 0;  // the sign-in generation: one per build
  bool _keepAlive = false;
  bool _disposed = false;
  // The first-page fetch shared by the callers of one generation.
  std::shared_ptr<SingleFlight<HistoryAndContactsData>> _inflightFetch;
  quint64 _inflightGeneration = 0;
  std::optional<quint64> _loadingMoreFor;  // the generation of the running loadMore
  HistoryPaging _paging;  // the step-back cursor and the count of fruitless pages
  ScopedTimer _queuedLoadMore;
};

class HistoryAndContactsProvider {
 public:
  explicit HistoryAndContactsProvider(HistoryDependencies deps);
  ~HistoryAndContactsProvider();
  HistoryAndContactsProvider(const HistoryAndContactsProvider&) = delete;
  HistoryAndContactsProvider& operator=(const HistoryAndContactsProvider&) = delete;

  // One watcher: keeps the notifier in use while it lives.
  class Watch {
   public:
    Watch(Watch&& other) noexcept;
    Watch& operator=(Watch&&) = delete;
    ~Watch();
    HistoryAndContactsNotifier& notifier() const { return *_notifier; }
    const HistoryState& state() const { return _notifier->state(); }

   private:
    friend class HistoryAndContactsProvider;
    Watch(HistoryAndContactsProvider* provider, std::shared_ptr<HistoryAndContactsNotifier> notifier, int listener);
    HistoryAndContactsProvider* _provider;
    std::shared_ptr<HistoryAndContactsNotifier> _notifier;
    int _listener;
  };

  // Watches the History state (building it when nobody held it); onChange
  // runs on every new state.
  Watch watch(HistoryAndContactsNotifier::Listener onChange = {});
  // The notifier in use, or null.
  std::shared_ptr<HistoryAndContactsNotifier> notifier() const { return _notifier; }

  // The History refresh action of the root of the application: refreshes
  // the notifier in use, if any (requestHistoryRefresh runs it). The action
  // is removed again when this provider goes away, unless another has been
  // registered since.
  void registerRefreshAction();

 private:
  void release(int listener);
  QCoro::Task<> refreshInUse();

  HistoryDependencies _deps;
  std::shared_ptr<HistoryAndContactsNotifier> _notifier;
  int _watchers = 0;
  quint64 _refreshRegistration = 0;  // 0: none
};

// ---- the list the tab shows ----------------------------------------------------

using HistoryListState = AsyncValue<QList<HistoryItem>>;
// Loading, the error, or the data's entries.
HistoryListState historyListOf(const HistoryState& state);

// The derived list for one watcher; it watches the History state while it
// lives and is disposed with it.
class HistoryListProvider {
 public:
  using Listener = std::function<void(const HistoryListState&)>;
  explicit HistoryListProvider(HistoryAndContactsProvider& source, Listener onChange = {});
  HistoryListState value() const { return historyListOf(_watch.state()); }

 private:
  HistoryAndContactsProvider::Watch _watch;
};

}  // namespace app
