#pragma once
// The full-screen PIN lock: the gate's first screen after a start with a PIN
// set (unlocking tells the state owner), or a route pushed over everything by
// the away relock (unlocking pops it; Esc and back cannot). It counts itself
// in the process-wide lock-screen count while it exists.

#include <QWidget>
#include <functional>
#include <qcorotask.h>

namespace kit {
class PinPadScaffold;
}

namespace app {

class LocalAuthentication;

struct LockScreenServices {
  // The gate lock's unlock: AppController.unlockApp.
  std::function<void()> unlockApp;
  // Switches secret mode off in every chat (once per lock screen).
  std::function<void(QString reason)> resetHvEncryptionToggles;
  // The operating system's biometric check; none where the platform has none.
  LocalAuthentication* localAuth = nullptr;
  // The background behind the card on wide windows.
  std::function<QWidget*()> buildBackground;
};

class LockScreen : public QWidget {
  Q_OBJECT
 public:
  LockScreen(bool pushedAsRoute, LockScreenServices services, QWidget* parent = nullptr);
  ~LockScreen() override;

  bool pushedAsRoute() const { return _pushedAsRoute; }
  bool biometricsOffered() const { return _biometricsEnabled; }
  int pinLength() const { return _pinLength; }
  kit::PinPadScaffold* scaffold() const { return _scaffold; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QCoro::Task<bool> onPinCompleted(QString pin);
  QCoro::Task<> loadFacts();
  QCoro::Task<> tryBiometrics();
  void unlock();
  void applyPadOptions();

  bool _pushedAsRoute;
  LockScreenServices _services;
  kit::PinPadScaffold* _scaffold;
  bool _biometricsEnabled = false;
  bool _biometricRetryPending = false;
  bool _padEmptyingAfterRejection = false;
  int _pinLength = 4;
};

}  // namespace app
