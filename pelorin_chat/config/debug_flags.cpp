/*
 * Ties the switches to their preference keys through one table of boolean flags, with the set of
 * steps and the repeat count handled beside it. load() fills the observables from the store it is
 * given, while the setters write to the store registered in the service locator. A boolean setter
 * finds its key by the address of its observable. A failed write reaches the awaiting caller with
 * the observable already changed.
 */
#include "config/debug_flags.h"

#include <QStringList>

#include "app_core_kit/preference_store.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {
namespace {

struct BoolFlag {
  Observable<bool>* value;
  const char* key;
  bool fallback;
};

// A new boolean switch needs a row here: load(), resetForTests() and the setters' key lookup all
// go through this table. The fallback has to agree with the initial value in the class, which
// holds until load() runs.
const BoolFlag kBoolFlags[] = {
    {&DebugFlags::composerSystemMenuButton, "debug_composer_system_menu_button", false},
    {&DebugFlags::walletsAvailable, "debug_show_wallet_tab", false},
    {&DebugFlags::walletHugeBalance, "debug_wallet_huge_balance", false},
    {&DebugFlags::livenessDiagnostic, "debug_liveness_diagnostic", false},
    {&DebugFlags::disableSignalR, "debug_disable_signalr", false},
    {&DebugFlags::disableSocketIo, "debug_disable_socket_io", false},
    {&DebugFlags::composerGeometryDebug, "debug_composer_geometry", false},
    {&DebugFlags::pushShowAll, "debug_push_show_all", false},
    {&DebugFlags::deltaSync, "debug_delta_sync_v1", true},
};

const QString kStepsKey = QStringLiteral("debug_liveness_diagnostic_steps");
const QString kRepeatsKey = QStringLiteral("debug_liveness_diagnostic_repeats");

QCoro::Task<> setBool(Observable<bool>& flag, const char* key, bool value) {
  flag.set(value);
  co_await LegacyServiceLocator::get<PreferenceStore>().setBool(QString::fromLatin1(key), value);
}

const BoolFlag& flagOf(const Observable<bool>& value) {
  for (const auto& f : kBoolFlags) {
    // Compares addresses, not values, since several flags hold the same bool.
    if (f.value == &value) return f;
  }
  return kBoolFlags[0];
}

QCoro::Task<> setFlag(Observable<bool>& flag, bool value) { return setBool(flag, flagOf(flag).key, value); }

}  // namespace

void DebugFlags::load(const PreferenceStore& prefs) {
  for (const auto& f : kBoolFlags) f.value->set(prefs.getBool(QString::fromLatin1(f.key)).value_or(f.fallback));
  const auto steps = prefs.getStringList(kStepsKey);
  // A stored empty list counts as no list and gives none; duplicate names collapse in the set.
  livenessDiagnosticSteps.set(steps && !steps->isEmpty() ? std::optional(QSet<QString>(steps->begin(), steps->end()))
                                                         : std::nullopt);
  livenessDiagnosticRepeats.set(int(prefs.getInt(kRepeatsKey).value_or(10)));
}

QCoro::Task<> DebugFlags::setComposerSystemMenuButton(bool v) { return setFlag(composerSystemMenuButton, v); }
QCoro::Task<> DebugFlags::setWalletsAvailable(bool v) { return setFlag(walletsAvailable, v); }
QCoro::Task<> DebugFlags::setWalletHugeBalance(bool v) { return setFlag(walletHugeBalance, v); }
QCoro::Task<> DebugFlags::setLivenessDiagnostic(bool v) { return setFlag(livenessDiagnostic, v); }
QCoro::Task<> DebugFlags::setDisableSignalR(bool v) { return setFlag(disableSignalR, v); }
QCoro::Task<> DebugFlags::setDisableSocketIo(bool v) { return setFlag(disableSocketIo, v); }
QCoro::Task<> DebugFlags::setComposerGeometryDebug(bool v) { return setFlag(composerGeometryDebug, v); }
QCoro::Task<> DebugFlags::setPushShowAll(bool v) { return setFlag(pushShowAll, v); }
QCoro::Task<> DebugFlags::setDeltaSync(bool v) { return setFlag(deltaSync, v); }

QCoro::Task<> DebugFlags::setLivenessDiagnosticSteps(std::optional<QSet<QString>> steps) {
  // Turns an empty set into none before listeners see it, matching what load() gives once the key
  // is removed.
  if (steps && steps->isEmpty()) steps.reset();
  livenessDiagnosticSteps.set(steps);
  auto& prefs = LegacyServiceLocator::get<PreferenceStore>();
  if (!steps) {
    co_await prefs.remove(kStepsKey);
    co_return;
  }
  // A QSet has no fixed order; sorting stores the same list for the same steps.
  QStringList names(steps->begin(), steps->end());
  names.sort();
  co_await prefs.setStringList(kStepsKey, names);
}

QCoro::Task<> DebugFlags::setLivenessDiagnosticRepeats(int value) {
  livenessDiagnosticRepeats.set(value);
  co_await LegacyServiceLocator::get<PreferenceStore>().setInt(kRepeatsKey, value);
}

// Leaves the preference store alone, so a later load() brings stored values back.
void DebugFlags::resetForTests() {
  for (const auto& f : kBoolFlags) f.value->set(f.fallback);
  livenessDiagnosticSteps.set(std::nullopt);
  livenessDiagnosticRepeats.set(10);
}

}  // namespace app
