#pragma once
// The test switches shown to tester accounts. Each holds its default until
// load() has run; a setter changes the value first (listeners react at once)
// and then writes its "debug_" preference.

#include <QSet>
#include <QString>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/observable.h"

namespace app {

class PreferenceStore;

class DebugFlags {
 public:
  static inline Observable<bool> composerSystemMenuButton{false};
  static inline Observable<bool> walletsAvailable{false};
  static inline Observable<bool> walletHugeBalance{false};
  static inline Observable<bool> livenessDiagnostic{false};
  static inline Observable<std::optional<QSet<QString>>> livenessDiagnosticSteps{std::nullopt};
  static inline Observable<int> livenessDiagnosticRepeats{10};
  static inline Observable<bool> disableSignalR{false};
  static inline Observable<bool> disableSocketIo{false};
  static inline Observable<bool> composerGeometryDebug{false};
  static inline Observable<bool> pushShowAll{false};
  static inline Observable<bool> deltaSync{true};

  static bool signalRChannelEnabled() { return !disableSignalR.value(); }

  // Reads every switch from the preference store (failures are not caught).
  static void load(const PreferenceStore& prefs);

  static QCoro::Task<> setComposerSystemMenuButton(bool value);
  static QCoro::Task<> setWalletsAvailable(bool value);
  static QCoro::Task<> setWalletHugeBalance(bool value);
  static QCoro::Task<> setLivenessDiagnostic(bool value);
  // None or an empty set removes the key.
  static QCoro::Task<> setLivenessDiagnosticSteps(std::optional<QSet<QString>> steps);
  static QCoro::Task<> setLivenessDiagnosticRepeats(int value);
  static QCoro::Task<> setDisableSignalR(bool value);
  static QCoro::Task<> setDisableSocketIo(bool value);
  static QCoro::Task<> setComposerGeometryDebug(bool value);
  static QCoro::Task<> setPushShowAll(bool value);
  static QCoro::Task<> setDeltaSync(bool value);

  // Back to the defaults (tests).
  static void resetForTests();
};

}  // namespace app
