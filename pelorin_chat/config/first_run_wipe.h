#pragma once
// Clears secrets that an earlier installation left in secure storage: on a
// fresh installation (an empty preference store) every listed key is deleted
// before any sign-in state is read.

#include <QStringList>
#include <memory>
#include <qcorotask.h>

#include "app_core_kit/serial_turns.h"
#include "utils/storage/secure_storage.h"

namespace app {

class FirstRunWipe {
 public:
  static inline const QString kMarkerKey = QStringLiteral("first_run_marker");
  // Set when a wipe could not delete every key, so that the next start wipes
  // again even though preferences were written meanwhile.
  static inline const QString kPendingKey = QStringLiteral("first_run_wipe_pending");
  static const QStringList& secureKeys();

  // Uses the registered PreferenceStore and SecureStorage. Every key is tried;
  // the marker is written only when every delete succeeded, so a failed wipe
  // runs again at the next start.
  static QCoro::Task<> ensure();
  // Whether a wipe that could not delete every key is still to be finished.
  static bool pending();
  // Finishes a pending wipe over `secure` (nothing when none is pending). A
  // key that still cannot be deleted fails it: a KeychainLockedError with a
  // message for the user when the key store is locked, else the delete's own
  // failure.
  static QCoro::Task<> finishPending(SecureStorage& secure);
};

// The secure storage the application writes through: while a first-run wipe
// is pending, a write first finishes it (and fails when it cannot), so no
// secret of this installation is written before the earlier installation's
// are gone, and the wipe never deletes a secret of this installation.
class FirstRunWipeGate : public SecureStorage {
 public:
  explicit FirstRunWipeGate(std::shared_ptr<SecureStorage> inner) : _inner(std::move(inner)) {}

  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<> write(QString key, QString value) override;
  QCoro::Task<> remove(QString key) override;

 private:
  std::shared_ptr<SecureStorage> _inner;
  SerialTurns _wipeTurns;  // one finishing pass at a time, writes waiting behind it
};

}  // namespace app
