#pragma once
// WalletNotifier holds the wallet's state for the signed-in account: the
// cached document at once, then the server's state in the background; older
// pages of operations, read marks and invoice rejections on request.
// WalletProvider owns at most one notifier and disposes it when nobody
// watches; the next watcher builds it again from the cache.
//
// Every fetch carries a generation and only the newest one started
// publishes (an older refresh that ends later is dropped, not saved); a page
// of older operations merges into the value current when it lands. Every
// step checks after each wait that its build is still the current one of a
// live notifier, and otherwise ends without publishing anything.

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "app_core_kit/observable.h"
#include "state/async_value.h"
#include "state/wallet/wallet_cache.h"
#include "state/wallet/wallet_calls.h"
#include "vc_app_api/vc_app_api.h"

namespace app {

class PreferenceStore;

using WalletAsyncState = AsyncValue<WalletState>;

struct WalletDependencies {
  vcapp::VcAppApi* api = nullptr;
  PreferenceStore* preferences = nullptr;
  Clock* clock = nullptr;
  Observable<bool>* signedIn = nullptr;    // isLoggedIn of AppData
  Observable<int>* resyncEpoch = nullptr;  // optional: the realtime resync counter
  WalletProcessCaches* caches = &walletProcessCaches();
  WalletConsole console = writeToDebugConsole;
  // The user's text for a nonzero result code; getApiErrorMessageByCode when empty.
  std::function<QCoro::Task<QString>(int code)> errorText;
};

class WalletNotifier : public std::enable_shared_from_this<WalletNotifier> {
 public:
  // A failed build is tried again this many times, 200 ms after the failure,
  // each wait twice the last, at most 6.4 s.
  static constexpr int kBuildRetries = 10;
  static std::chrono::milliseconds retryDelay(int attempt);

  explicit WalletNotifier(WalletDependencies deps);
  ~WalletNotifier();
  WalletNotifier(const WalletNotifier&) = delete;
  WalletNotifier& operator=(const WalletNotifier&) = delete;

  const WalletAsyncState& state() const { return _state; }
  using Listener = std::function<void(const WalletAsyncState&)>;
  int listen(Listener listener);
  void unlisten(int id);

  // The empty state while signed out; else the cached state and a refresh
  // over it, or without a cache the loading form until the first fetch ends.
  // Runs again whenever the signed-in flag changes.
  void build();
  // Fetches everything; publishes the value or the failure.
  QCoro::Task<> refresh();
  QCoro::Task<> loadOlderOperations();
  QCoro::Task<> markOperationRead(qint64 id);
  QCoro::Task<> markOperationsRead(QList<qint64> ids);
  // Rejects each invoice, then refreshes.
  QCoro::Task<> rejectInvoices(QList<qint64> ids);

  bool isDisposed() const { return _disposed; }
  void dispose();

 private:
  struct Fetched;
  QCoro::Task<> runBuild(quint64 build);
  QCoro::Task<> refreshOverCache(quint64 build);
  // What a failed fetch leaves: a console line (background refreshes), the
  // failed form (refresh), or the failed form and a later attempt (build).
  enum class OnFailure { consoleLine, failedForm, failedFormAndRetry };
  QCoro::Task<> fetchAndPublish(quint64 build, OnFailure onFailure);
  QCoro::Task<Fetched> fetch(std::optional<WalletState> previous);
  // The fetched state over the value current now, published and saved when
  // the fetch is the newest one of its build; false when dropped.
  bool publishFetched(quint64 build, quint64 fetch, const Fetched& fetched);
  void publish(WalletAsyncState state);
  void publishValue(const WalletState& value);  // and saves it
  void scheduleRetry(quint64 build);
  bool signedIn() const { return _deps.signedIn && _deps.signedIn->value(); }
  bool alive(quint64 build) const { return !_disposed && build == _build; }
  const WalletState* value() const { return _state.dataOrNull(); }
  void printFailure(const QString& prefix, std::exception_ptr error) const;

  WalletDependencies _deps;
  WalletAsyncState _state = WalletAsyncState::loading();
  std::map<int, Listener> _listeners;
  int _nextListener = 0;
  int _signedInListener = 0;
  int _resyncListener = 0;
  quint64 _build = 0;           // one per build
  quint64 _fetchesStarted = 0;  // the generation of the newest fetch
  std::optional<quint64> _pageFor;  // the build whose page of older operations is on its way
  int _retries = 0;
  ScopedTimer _retry;
  bool _disposed = false;
};

class WalletProvider {
 public:
  explicit WalletProvider(WalletDependencies deps);
  ~WalletProvider();
  WalletProvider(const WalletProvider&) = delete;
  WalletProvider& operator=(const WalletProvider&) = delete;

  class Watch {
   public:
    Watch(Watch&& other) noexcept;
    Watch& operator=(Watch&&) = delete;
    ~Watch();
    WalletNotifier& notifier() const { return *_notifier; }
    const WalletAsyncState& state() const { return _notifier->state(); }

   private:
    friend class WalletProvider;
    Watch(WalletProvider* provider, std::shared_ptr<WalletNotifier> notifier, int listener);
    WalletProvider* _provider;
    std::shared_ptr<WalletNotifier> _notifier;
    int _listener;
  };

  // Watches the wallet (building it when nobody held it); onChange runs on
  // every new state.
  Watch watch(WalletNotifier::Listener onChange = {});
  std::shared_ptr<WalletNotifier> notifier() const { return _notifier; }

 private:
  void release(int listener);

  WalletDependencies _deps;
  std::shared_ptr<WalletNotifier> _notifier;
  int _watchers = 0;
};

}  // namespace app
