#pragma once
// The application's root view: the root navigator whose first screen the root
// gate chooses (splash, sign-in, home or the PIN lock), the theme of the
// saved state, and the relock over everything after the user has been away.
// A change of the gate's choice replaces only the first screen; routes pushed
// above it stay.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/root_gate.h"
#include "app_ui_kit/theme.h"
#include "services/session_contracts.h"
#include "state/app_state.h"

namespace kit {
class Navigator;
}

namespace app {

class RelockController;

// Registers the server client's application lifecycle: Qt's application state
// (an activation error asks for a new sign-in only while it reads resumed).
void registerProgramLifecycle();

// What the root view reads and calls; AppController provides it.
struct RootViewServices {
  std::function<AppState()> state;
  // Calls the function after every published state while the receiver lives.
  std::function<void(QObject* receiver, std::function<void()> changed)> onStateChanged;
  // Builders of the gate's first screens, given the root navigator.
  std::function<QWidget*(QWidget* context)> buildLogin;
  std::function<QWidget*(QWidget* context)> buildHome;
  std::function<QWidget*(QWidget* context)> buildPinLock;
  // The lock screen pushed by the relock (pushed as a route: it cannot be popped by Esc).
  std::function<QWidget*(QWidget* context)> buildRelock;
  // Stores a new theme key (Control+Shift+Z).
  std::function<void(QString themeKey)> setThemeMode;
  // Whether a call is in progress (the relock waits for its end).
  std::function<bool()> callInProgress;
  // Every lifecycle change of the application, with whether a call is active.
  std::function<void(AppLifecycleState state, bool callActive)> lifecycleChanged;
  // Tells the host the title bar's brightness (true: dark), on every change.
  std::function<void(bool dark)> setWindowDark;
  // Wraps the root navigator in what the program puts around it (the call bar's host) and
  // gives the wrapper, which the root view sizes; none: the navigator fills the view.
  std::function<QWidget*(QWidget* navigator, QWidget* parent)> wrapContent;
};

class RootView : public QWidget {
  Q_OBJECT
 public:
  RootView(RootViewServices services, QWidget* parent = nullptr);
  ~RootView() override;

  kit::Navigator* navigator() const { return _navigator; }
  std::optional<RootGateScreen> shownScreen() const { return _shown; }
  RelockController* relock() const { return _relock; }

  // Handles the global shortcuts; true when one ran.
  bool handleGlobalKey(int key, Qt::KeyboardModifiers modifiers);
  // The root Esc chain: the open chat, the root navigator, the sign-in flow,
  // the left pane, the chat pane, then the home screen's own action.
  void handleEscape();

 signals:
  void gateChanged(const QString& label);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyState(const AppState& state);
  void applyLanguage(const std::optional<QString>& savedCode);
  void pushRelockScreen();
  QWidget* buildFirstScreen(RootGateScreen screen, QWidget* context);

  RootViewServices _services;
  kit::Navigator* _navigator;
  // The navigator, or the wrapper around it.
  QWidget* _content;
  RelockController* _relock;
  std::optional<RootGateScreen> _shown;
  QString _lastGateLabel;
  std::optional<kit::Brightness> _brightness;
  int _localeListener = 0;
};

}  // namespace app
