#pragma once
// The owner confirmation and the PIN screens: setting a PIN (create, repeat,
// then the default lock settings), changing it, confirming the owner before a
// sensitive action, requiring a PIN first, and the labels of the lock
// settings.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

namespace kit {
class PinPadScaffold;
}

namespace app {

class AppLocalizations;
class LocalAuthentication;

// What the PIN screens need of the application; set once by the root view.
struct PinScreenHooks {
  static inline std::function<bool()> pinConfigured;
  static inline std::function<void(bool)> setPinConfigured;
  static inline std::function<void()> unlockApp;
  // The operating system's biometric check; none where the platform has none.
  static inline LocalAuthentication* localAuth = nullptr;
  // The desktop's left pane exists (the wide home): confirmations open as a card.
  static inline std::function<bool()> leftPaneShown;
  // The background behind the sign-in frame's card.
  static inline std::function<QWidget*()> buildBackground;
};

QString relockLabel(const AppLocalizations& l10n, int seconds);
QString pinWipeLabel(const AppLocalizations& l10n, int threshold);
// The single-choice sheets of the two lock settings, the current value
// marked; nothing when dismissed.
QCoro::Task<std::optional<int>> chooseRelockSeconds(QWidget* context, int current);
QCoro::Task<std::optional<int>> choosePinWipeThreshold(QWidget* context, int current);

// Asks for biometrics when allowed, else (or when they fail) for the PIN.
QCoro::Task<bool> confirmOwner(QPointer<QWidget> context, QString reason);
// True when a PIN exists or the user has just set one up through the flow.
QCoro::Task<bool> ensurePinConfigured(QPointer<QWidget> context, std::optional<QString> message = std::nullopt);
// Opens the set-up flow on the root navigator; true only through "Done".
QCoro::Task<bool> runPinSetupFlow(QPointer<QWidget> context);

class PinSetupScreen : public QWidget {
  Q_OBJECT
 public:
  explicit PinSetupScreen(QWidget* parent = nullptr);
  bool repeatStep() const { return _first.has_value(); }
  kit::PinPadScaffold* scaffold() const { return _scaffold; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<bool> onCompleted(QString pin);
  QCoro::Task<> finish(QString pin);
  void refresh();
  kit::PinPadScaffold* _scaffold;
  int _length = 4;
  std::optional<QString> _first;
};

class SecuritySetupScreen : public QWidget {
  Q_OBJECT
 public:
  explicit SecuritySetupScreen(QWidget* parent = nullptr);
  int wipeThreshold() const { return _wipeThreshold; }
  int relockSeconds() const { return _relockSeconds; }
  // The rows' choices, as a tap on them offers.
  QCoro::Task<> chooseWipeThreshold();
  QCoro::Task<> chooseRelockDelay();
  void done();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> load();
  void rebuildRows();
  QWidget* _content;
  int _wipeThreshold = 5;
  int _relockSeconds = 60;
};

class ChangePinScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Step { current, fresh, confirm };
  explicit ChangePinScreen(QWidget* parent = nullptr);
  Step step() const { return _step; }
  kit::PinPadScaffold* scaffold() const { return _scaffold; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<bool> onCompleted(QString pin);
  QCoro::Task<> loadLength();
  void refresh();
  kit::PinPadScaffold* _scaffold;
  Step _step = Step::current;
  int _storedLength = 4;
  int _newLength = 4;
  std::optional<QString> _firstNew;
};

}  // namespace app
