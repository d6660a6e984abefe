#pragma once
// The passkey block of the security settings: creates or deletes the
// account's passkey through the platform's passkey client and the server's
// passkey ceremonies. Hidden where the platform has no passkey client or the
// server's passkey state could not be read.

#include <QWidget>
#include <exception>
#include <optional>
#include <qcorotask.h>

#include "auth/passkey_api.h"

namespace app::settings {

// A passkey failure for the user: the information sheet with its text (none
// for a cancelled platform dialog), or the common error sheet for any other
// error; logged with the activation label as "passkey <action> failed".
QCoro::Task<> showPasskeyError(QWidget* context, std::exception_ptr error, QString action);

class PasskeySettingsSection : public QWidget {
  Q_OBJECT
 public:
  explicit PasskeySettingsSection(QWidget* parent = nullptr);
  ~PasskeySettingsSection() override;

  const std::optional<PasskeyInfo>& info() const { return _info; }
  bool busy() const { return _busy; }

  QCoro::Task<> load();
  QCoro::Task<> create();
  QCoro::Task<> remove();

 private:
  void rebuild();
  PasskeyClient* _client;
  PasskeyApi* _api;
  std::optional<QString> _origin;
  std::optional<PasskeyInfo> _info;
  bool _busy = false;
  bool _registering = false;  // the platform's registration is running
};

}  // namespace app::settings
