/*
 * Deletes a fixed list of secrets when the preference store shows a fresh installation, and keeps
 * the outcome in two preferences: a marker once the matter is settled, a pending key while a pass
 * has failed. ensure() does not throw for a failed delete, so the start goes on; FirstRunWipeGate
 * then repeats the pass before it lets a write through. ensure() has to run before other code
 * writes a preference, because an empty store is its sign of a fresh installation.
 */
#include "config/first_run_wipe.h"


#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {
namespace {


// The first failure of a pass, none when every key was deleted (a task
// cannot give an exception_ptr as its value).
struct Pass {
  std::exception_ptr failure;
};

// Tries every key.
QCoro::Task<Pass> deleteAll(SecureStorage& secure) {
  Pass pass;
  for (const QString& key : FirstRunWipe::secureKeys()) {
    std::exception_ptr failure;
    try {
      co_await secure.remove(key);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      printConsoleLine(QStringLiteral("[FirstRunWipe] delete ") + key + QStringLiteral(" failed: ") +
              describeException(failure));
      // Later failures are printed but not kept; throwForUser() gets the first.
      if (!pass.failure) pass.failure = failure;
    }
  }
  co_return pass;
}

QCoro::Task<> markDone(PreferenceStore& prefs) {
  // The marker goes in first: if the removal then fails, the pending key stays and the next write
  // through the gate repeats the pass.
  co_await prefs.setBool(FirstRunWipe::kMarkerKey, true);
  if (prefs.contains(FirstRunWipe::kPendingKey)) co_await prefs.remove(FirstRunWipe::kPendingKey);
}

[[noreturn]] void throwForUser(std::exception_ptr failure) {
  static const QString locked = QStringLiteral(
      "The system key store is locked, so the secrets of an earlier installation cannot be removed yet. "
      "Unlock it and try again.");
  try {
    std::rethrow_exception(failure);
  } catch (const SecretStoreError& e) {
    // Of the SecretStoreError kinds only locked gets the user's message; the others are rethrown
    // unchanged.
    if (e.kind == SecretStoreError::Kind::locked) throw KeychainLockedError(locked);
    throw;
  } catch (const KeychainLockedError&) {
    throw KeychainLockedError(locked);
  }
}

}  // namespace

const QStringList& FirstRunWipe::secureKeys() {
  static const QStringList keys{"pelorin_ss",     "app_pin_hash", "app_pin_salt",
                                "app_pin_length", "hv_ipc_token", "hv_launch_path"};
  return keys;
}

bool FirstRunWipe::pending() {
  // Without a registered store nothing counts as pending, so the gate writes straight away.
  if (!LegacyServiceLocator::isRegistered<PreferenceStore>()) return false;
  return LegacyServiceLocator::get<PreferenceStore>().getBool(kPendingKey).value_or(false);
}

QCoro::Task<> FirstRunWipe::ensure() {
  auto& prefs = LegacyServiceLocator::get<PreferenceStore>();
  if (prefs.getBool(kMarkerKey).value_or(false)) co_return;
  // Preferences without a marker or a pending key mean an upgrade: nothing is deleted and just the
  // marker is written.
  if (prefs.keys().isEmpty() || pending()) {
    const Pass pass = co_await deleteAll(LegacyServiceLocator::get<SecureStorage>());
    if (pass.failure) {
      // This write makes the store non-empty, so from now on the pending key alone leads the next
      // start into the wipe.
      co_await prefs.setBool(kPendingKey, true);
      co_return;
    }
    printConsoleLine(QStringLiteral("[FirstRunWipe] fresh install: secure storage wiped"));
  }
  co_await markDone(prefs);
}

QCoro::Task<> FirstRunWipe::finishPending(SecureStorage& secure) {
  // Checked again here because a write that queued behind another pass may find the work done when
  // its turn comes.
  if (!pending()) co_return;
  const Pass pass = co_await deleteAll(secure);
  if (pass.failure) throwForUser(pass.failure);
  printConsoleLine(QStringLiteral("[FirstRunWipe] pending wipe finished"));
  co_await markDone(LegacyServiceLocator::get<PreferenceStore>());
}

QCoro::Task<std::optional<QString>> FirstRunWipeGate::read(QString key) {
  std::optional<QString> value = co_await _inner->read(key);
  co_return value;
}

QCoro::Task<> FirstRunWipeGate::write(QString key, QString value) {
  if (FirstRunWipe::pending()) {
    // Writes that arrive during a finishing pass wait for it; once it has
    // finished they find nothing pending and write straight away.
    std::function<QCoro::Task<>()> finish = [inner = _inner] { return FirstRunWipe::finishPending(*inner); };
    QCoro::Task<> inTurn = _wipeTurns.run(std::move(finish));
    co_await std::move(inTurn);
  }
  co_await _inner->write(key, value);
}

QCoro::Task<> FirstRunWipeGate::remove(QString key) { co_await _inner->remove(key); }

}  // namespace app
