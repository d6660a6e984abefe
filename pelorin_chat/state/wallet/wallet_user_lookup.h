#pragma once
// Who is behind an FXID, for the avatars of operations and invoices. Each
// trimmed FXID's answer is kept for the life of the provider (one per
// process); a blank FXID is no user without a call. A look-up that fails
// with a failed request is tried again on the wallet's build schedule, and
// shows the failed form meanwhile.

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "state/async_value.h"
#include "vc_app_api/vc_app_api.h"

namespace app {

class WalletUserByFxidProvider {
 public:
  using Answer = std::optional<vcapp::UserInfo>;
  using State = AsyncValue<Answer>;
  using Listener = std::function<void(const QString& fxid, const State& state)>;

  WalletUserByFxidProvider(vcapp::VcAppApi& api, Clock& clock);
  ~WalletUserByFxidProvider();
  WalletUserByFxidProvider(const WalletUserByFxidProvider&) = delete;
  WalletUserByFxidProvider& operator=(const WalletUserByFxidProvider&) = delete;

  // The state for the FXID now; the first ask starts its look-up.
  State watch(const QString& fxid);
  // Told of every new state of any FXID (by its trimmed text).
  int listen(Listener listener);
  void unlisten(int id);

 private:
  struct Entry {
    State state = State::loading();
    int retries = 0;
    std::unique_ptr<ScopedTimer> retry;
  };
  QCoro::Task<> lookUp(QString fxid);
  void publish(const QString& fxid, State state);

  vcapp::VcAppApi& _api;
  Clock& _clock;
  std::map<QString, Entry> _entries;
  std::map<int, Listener> _listeners;
  int _nextListener = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace app
