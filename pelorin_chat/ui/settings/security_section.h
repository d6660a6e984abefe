#pragma once
// The security section: set up, change or turn off the app-lock PIN, the
// biometric unlock, the wrong-PIN wipe threshold and the relock delay. Every
// change that makes the lock weaker asks the owner first.

#include <QWidget>
#include <qcorotask.h>

namespace app::settings {

// Whether moving from one value to the other makes the lock weaker.
// Relock: 0, 30, 60, 300, 600, never (negative), strict to weak.
bool relockWeaker(int from, int to);
// Wipe: 3, 5, 7, off (0 or less), strict to weak.
bool wipeWeaker(int from, int to);

class SecuritySection : public QWidget {
  Q_OBJECT
 public:
  explicit SecuritySection(QWidget* parent = nullptr);

  int wipeThreshold() const { return _wipeThreshold; }
  int relockSeconds() const { return _relockSeconds; }
  bool biometrics() const { return _biometrics; }
  bool pinRowsShown() const { return _pinShown; }

  QCoro::Task<> loadFlags();
  QCoro::Task<> pickRelockSeconds();
  QCoro::Task<> pickPinWipeThreshold();
  QCoro::Task<> toggleBiometrics(bool wanted);
  QCoro::Task<> enablePin();
  void changePin();
  QCoro::Task<> disablePin();

 private:
  void rebuild();
  bool pinConfigured() const;
  int _wipeThreshold = 5;
  int _relockSeconds = 60;
  bool _biometrics = false;
  bool _pinShown = false;
};

// The blocks under the section's rows.
QList<QWidget*> securityExtraSections(QWidget* context);

}  // namespace app::settings
