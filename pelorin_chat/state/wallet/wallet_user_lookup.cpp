/*
 * Looks up users by FXID once per key, caches the state and tells the listeners of changes. The
 * first watch creates an entry and starts lookUp, which publishes the answer or the failure and
 * may arm the entry's timer to run itself again. The shared flag _alive lets a suspended look-up
 * notice that the provider is gone.
 */
#include "state/wallet/wallet_user_lookup.h"

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/stack_trace.h"
#include "state/wallet/wallet_calls.h"
#include "state/wallet/wallet_notifier.h"

namespace app {

// Rethrowing is how the type inside an exception_ptr is read; the pointer must not be null.
bool isFailedWalletRequest(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiError&) {
    return true;
  } catch (const WalletFetchError&) {
    return true;
  } catch (const FormatError&) {
    return true;
  } catch (const StateError&) {
    return true;
  } catch (const XmlReadError&) {
    return true;
  } catch (...) {
    return false;
  }
}

WalletUserByFxidProvider::WalletUserByFxidProvider(vcapp::VcAppApi& api, Clock& clock) : _api(api), _clock(clock) {}

WalletUserByFxidProvider::~WalletUserByFxidProvider() { *_alive = false; }

int WalletUserByFxidProvider::listen(Listener listener) {
  _listeners.emplace(++_nextListener, std::move(listener));
  return _nextListener;
}

void WalletUserByFxidProvider::unlisten(int id) { _listeners.erase(id); }

WalletUserByFxidProvider::State WalletUserByFxidProvider::watch(const QString& fxid) {
  const QString key = fxid.trimmed();
  if (key.isEmpty()) return State::data(std::nullopt);
  if (const auto found = _entries.find(key); found != _entries.end()) return found->second.state;
  // The entry exists before the look-up starts, so a second watch starts no second request. Map
  // references stay valid, so the state returned below includes an answer published at once.
  Entry& entry = _entries[key];
  entry.retry = std::make_unique<ScopedTimer>(_clock);
  fireAndForget(lookUp(key), QStringLiteral("walletUserByFxidProvider"));
  return entry.state;
}

void WalletUserByFxidProvider::publish(const QString& fxid, State state) {
  _entries[fxid].state = std::move(state);
  // Listeners are called from a copy, so one may listen or unlisten during the round.
  const auto listeners = _listeners;
  for (const auto& [id, listener] : listeners) {
    if (listener) listener(fxid, _entries[fxid].state);
  }
}

QCoro::Task<> WalletUserByFxidProvider::lookUp(QString fxid) {
  // The frame holds its own reference to the flag, readable after the provider is destroyed.
  const std::shared_ptr<bool> alive = _alive;
  std::exception_ptr failure;
  Answer answer;
  try {
    QCoro::Task<vcapp::FindUserResponse> request = codeInReply(_api.findUser(fxid));
    const vcapp::FindUserResponse reply = co_await std::move(request);
    // A nonzero result that arrives without an exception leaves the answer empty: it is published
    // as no user and not retried.
    if (reply.result == 0) answer = reply.info;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return;
  if (!failure) {
    publish(fxid, State::data(std::move(answer)));
    co_return;
  }
  publish(fxid, State::error(failure, currentStackTrace()));
  Entry& entry = _entries[fxid];
  // Other failures stay in the cache as they are. With ten retries allowed, a key gets at most
  // eleven requests.
  if (!isFailedWalletRequest(failure) || entry.retries >= WalletNotifier::kBuildRetries) co_return;
  const std::weak_ptr<bool> weak = alive;
  entry.retry->start(WalletNotifier::retryDelay(entry.retries++), [this, weak, fxid] {
    if (weak.lock()) fireAndForget(lookUp(fxid), QStringLiteral("walletUserByFxidProvider retry"));
  });
}

}  // namespace app
