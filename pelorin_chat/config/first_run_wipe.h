#pragma once
// Clears secrets that an earlier installation left in secure storage: on a
// fresh installation (an empty preference store) every listed key is deleted
// before any sign-in state is read.

#include <QStringList>
#include <qcorotask.h>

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
};

}  // namespace app
