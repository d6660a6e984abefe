#pragma once
// The rows that serve diagnosis: the diagnostics block at the end of the
// about screen (the application log's row for accounts that may see logs)
// and the testers' debug section (push renewal, the window reset, the debug
// switches, a test crash and a forced re-activation). Switch rows follow
// their observable values, so a change made elsewhere shows at once.

#include <QPointer>
#include <QWidget>
#include <qcorotask.h>

#include "models/app_data.h"

namespace app::settings {

// The diagnostics rows: the call reports' switch (when the service is
// installed) and the application log's row for accounts that may see logs.
QList<QWidget*> diagnosticsItems(QWidget* context, const AppData& data);

class DebugSection : public QWidget {
  Q_OBJECT
 public:
  explicit DebugSection(QWidget* parent = nullptr);
  ~DebugSection() override;
  QWidget* rowNamed(const QString& name) const;

 private:
  QList<std::function<void()>> _unlisten;
};

// Renews the push subscription and reports the outcome in a toast while the
// context is shown.
QCoro::Task<> resubscribePush(QPointer<QWidget> context);
// The owner's face verification as a dry run on the root navigator, with
// the gesture diagnostics or without; nothing while the application is locked.
void openFaceAuthTestScreen(QWidget* context, bool gestureDiagnostics);
// Raises an uncaught state error with the test-crash text from a posted task,
// for the top-level error handling.
void triggerTestCrash(QWidget* context);
// Replaces the stored activation secret and the cached session id, so that
// the next server call needs a new activation.
QCoro::Task<> corruptSecret(QPointer<QWidget> context);

inline constexpr const char* kCorruptSecretValue = "ZVLVKTFRM_WDF_COHC";
inline constexpr const char* kZeroSessionId = "00000000-0000-0000-0000-000000000000";

}  // namespace app::settings
