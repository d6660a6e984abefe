/*
 * Builds the root widget and ties it to the program's global hooks. Published states go through
 * applyState, which updates theme, text scale and gate and replaces the first screen only when the
 * gate's screen changes. Application state changes and an application-wide event filter feed the
 * RelockController, whose callbacks read the state afresh and push the lock route. The same filter
 * sends key presses to the Esc chain or the global shortcuts. The destructor takes back the hooks
 * that would outlive the view.
 */
#include "app/root_view.h"

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>

#include "app/relock_controller.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/auth_frame.h"
#include "app_ui_kit/keyboard.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/overlay_stacking.h"
#include "app_ui_kit/rich_text/text_span.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/sheets.h"
#include "config/boot_preferences.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/lock/lock_state.h"
#include "ui/shell/shell_slots.h"
#include "ui/shell/startup_splash.h"
#include "ui/shell/theme_keys.h"
#include "utils/chat_text_scaler.h"
#include "utils/emoji_font.h"
#include "utils/registry/legacy_service_locator.h"
#include "utils/security/pin_guard.h"
#include "utils/security/security_flags.h"

namespace app {

namespace {

// The coroutine holds its own QPointer, so a view that has been destroyed reads as not focused.
QCoro::Task<bool> windowHasFocus(QPointer<QWidget> view) {
  co_return view && view->window()->isActiveWindow();
}

QCoro::Task<int> storedRelockSeconds() {
  auto read = SecurityFlags::relockSeconds();
  const int seconds = co_await read;
  co_return seconds;
}

AppLifecycleState lifecycleOf(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive:
      return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
      return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
      return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
      return AppLifecycleState::paused;
  }
  // Reached only for a value outside the enum; RelockController then treats it as away.
  return AppLifecycleState::inactive;
}

class QtApplicationLifecycle : public AppLifecycle {
 public:
  std::optional<AppLifecycleState> state() const override {
    if (!qApp) return std::nullopt;
    return lifecycleOf(QGuiApplication::applicationState());
  }
};

kit::LifecycleState kitLifecycleOf(AppLifecycleState state) {
  switch (state) {
    case AppLifecycleState::resumed:
      return kit::LifecycleState::resumed;
    case AppLifecycleState::inactive:
      return kit::LifecycleState::inactive;
    case AppLifecycleState::hidden:
      return kit::LifecycleState::hidden;
    case AppLifecycleState::paused:
      return kit::LifecycleState::paused;
    case AppLifecycleState::detached:
      return kit::LifecycleState::detached;
  }
  return kit::LifecycleState::unknown;
}

}  // namespace

void registerProgramLifecycle() {
  LegacyServiceLocator::registerIfAbsent<AppLifecycle>([] { return std::make_shared<QtApplicationLifecycle>(); });
}

RootView::RootView(RootViewServices services, QWidget* parent)
    : QWidget(parent), _services(std::move(services)), _navigator(new kit::Navigator(this)), _content(_navigator) {
  setObjectName(QStringLiteral("RootView"));
  _navigator->setObjectName(QStringLiteral("RootNavigator"));
  if (_services.wrapContent) {
    if (QWidget* wrapper = _services.wrapContent(_navigator, this)) _content = wrapper;
  }

  RelockEnvironment env;
  // The clock must be registered before the view is built and outlive the controller, whose
  // destructor cancels its timers there.
  env.clock = &LegacyServiceLocator::get<Clock>();
  // While the gate shows the PIN lock, appUnlocked is false, so the relock does not put a second
  // lock screen over it.
  env.relockApplicable = [this] {
    const AppState state = _services.state();
    return state.data().isLoggedIn && state.pinConfigured() && state.appUnlocked();
  };
  env.lockScreensVisible = [] { return LockState::visibleCount().value(); };
  env.callInProgress = [this] { return _services.callInProgress && _services.callInProgress(); };
  env.openSystemPrompts = [] { return BiometricPromptGate::activeCount(); };
  env.relockSeconds = storedRelockSeconds;
  env.windowFocused = [self = QPointer<QWidget>(this)] { return windowHasFocus(self); };
  env.lifecycleState = []() -> std::optional<AppLifecycleState> {
    if (!qApp) return std::nullopt;
    return lifecycleOf(QGuiApplication::applicationState());
  };
  env.pushLockScreen = [this] { pushRelockScreen(); };
  // Must exist before the connection and the event filter below, which use it unchecked. As a
  // child it is deleted after _services is gone, so its destructor must not call the callbacks
  // that capture this.
  _relock = new RelockController(std::move(env), this);

  BiometricPromptGate::onReleased = [relock = QPointer<RelockController>(_relock)] {
    if (relock) relock->onPromptsReleased();
  };
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    const AppLifecycleState lifecycle = lifecycleOf(state);
    appLog(LogLabel::push, QStringLiteral("#75641 lifecycle"), QStringLiteral("state=") + lifecycleStateName(lifecycle));
    kit::AppLifecycle::instance().setState(kitLifecycleOf(lifecycle));
    _relock->onLifecycleState(lifecycle);
    if (_services.lifecycleChanged) {
      _services.lifecycleChanged(lifecycle, _services.callInProgress && _services.callInProgress());
    }
  });
  // Installed on the application because key presses go to the focused widget and activation goes
  // to the window, neither of which need be this view.
  qApp->installEventFilter(this);
  // Popup menus and near-caller sheets open at the press that opened them.
  kit::LastPointerPosition::install(this);
  // Where the keyboard is while it moves the focus.
  kit::FocusRing::install(window());
  kit::setEmojiFontFamilies(emojiFontFallback());
  kit::setTextSymbolFontFamilies(textSymbolFontFallback());

  appNavigator() = _navigator;
  // The scope has to be there before applyLanguage, which updates one it finds but makes none;
  // English stands until then. It is tied to the present window, so the view should already sit in
  // its final one.
  new AppLocalizationsScope(window(), lookupAppLocalizations(AppLocale::fromName(u"en")));
  applyLanguage(LocaleNotifier::value.value());
  setGlobalL10nContext(_navigator);
  _localeListener = LocaleNotifier::value.listen([this](const std::optional<QString>& code) { applyLanguage(code); });

  _services.onStateChanged(this, [this] { applyState(_services.state()); });
  // The subscription reports later states only, so the first screen comes from this call.
  applyState(_services.state());
}

void RootView::applyLanguage(const std::optional<QString>& savedCode) {
  const QString code = resolveAppLocale(savedCode);
  if (AppLocalizationsScope* scope = AppLocalizationsScope::nearest(window())) {
    scope->setLocalizations(lookupAppLocalizations(AppLocale::fromName(code)));
  }
  // Just the exact codes "ar" and "fa" mirror the window; another right-to-left language has to be
  // added here. The left-to-right case is set explicitly so that switching from "ar" to "en" turns
  // the window back.
  const bool rtl = code == QLatin1String("ar") || code == QLatin1String("fa");
  window()->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
}

RootView::~RootView() {
  LocaleNotifier::value.unlisten(_localeListener);
  // The navigator is deleted with the view's children right after this, so the global context must
  // let go of it first. appNavigator() needs no reset, as its QPointer clears itself.
  setGlobalL10nContext(nullptr);
  qApp->removeEventFilter(this);
  BiometricPromptGate::onReleased = nullptr;
}

// No layout manages the content, so the navigator or its wrapper gets its size here.
void RootView::resizeEvent(QResizeEvent*) { _content->setGeometry(rect()); }

void RootView::applyState(const AppState& state) {
  const QString themeKey = effectiveThemeKey(state, ThemeBoot::value.value());
  const kit::Brightness brightness = brightnessForThemeKey(themeKey, platformPrefersDark());
  // _brightness is empty at first, so the first state installs a theme; later, two theme keys of
  // equal brightness change nothing.
  if (brightness != _brightness) {
    _brightness = brightness;
    kit::ThemeData::install(window(), kit::ThemeData::forBrightness(brightness));
    if (_services.setWindowDark) _services.setWindowDark(brightness == kit::Brightness::dark);
  }

  // The application text scale for every screen (the chat screen puts its own over it).
  kit::installTextScaler(window(), appRootTextScaler(state.data().textScale));

  const RootGateDecision decision = decideRootGate(state);
  if (decision.label != _lastGateLabel) {
    _lastGateLabel = decision.label;
    appLog(LogLabel::push, QStringLiteral("#75641 gate"), rootGateLogDetails(decision, state));
    // A slot called directly from here still reads the previous shownScreen(), which changes
    // further down.
    emit gateChanged(decision.label);
  }
  // States are published often; leaving here keeps the current first screen, and what the user has
  // done on it, alive.
  if (_shown == decision.screen) return;
  // Recorded before the route is replaced, so a state published while the new screen is being
  // built does not replace it again.
  _shown = decision.screen;
  const RootGateScreen screen = decision.screen;
  auto* route = new kit::PageRoute([this, screen](QWidget* context) { return buildFirstScreen(screen, context); });
  route->name = decision.label;
  _navigator->replaceFirst(route);
}

QWidget* RootView::buildFirstScreen(RootGateScreen screen, QWidget* context) {
  switch (screen) {
    case RootGateScreen::splash:
      return new StartupSplash(ThemeBoot::value.value(), context);
    case RootGateScreen::login:
      return _services.buildLogin(context);
    case RootGateScreen::home:
      return _services.buildHome(context);
    case RootGateScreen::pinLock:
      return _services.buildPinLock(context);
  }
  return nullptr;
}

void RootView::pushRelockScreen() {
  auto* route = new kit::PageRoute([this](QWidget* context) { return _services.buildRelock(context); });
  route->name = QStringLiteral("relock");
  // Sheets and overlays that flows open while it is up go beneath it.
  kit::keepOnTop(route);
  // Keeps the maybePop of handleEscape from closing the lock.
  route->addPopBlocker(this);
  _navigator->push(route);
  qInfo().noquote() << "[Lock] relocked";
}

bool RootView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window()) {
    if (event->type() == QEvent::WindowActivate) _relock->onPresent();
    if (event->type() == QEvent::WindowDeactivate) _relock->onAway();
  }
  // Qt hands a press to the native window object first, which is no widget and is skipped here;
  // this also makes the cast below valid. An ignored press then climbs from the focused widget
  // through its parents, and the filter sees it at each step. Shortcuts match at the first step,
  // ahead of the focused control, while Esc waits for the window.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Esc reaches the root only when the focused control did not take it.
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && watched == window()) {
      handleEscape();
      return true;
    }
    // Without the repeat check, holding Control+Shift+Z would keep switching the theme.
    if (!key->isAutoRepeat() && static_cast<QWidget*>(watched)->window() == window() &&
        handleGlobalKey(key->key(), key->modifiers())) {
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void RootView::handleEscape() {
  if (ShellSlots::activeChatEscHandler && ShellSlots::activeChatEscHandler()) return;
  // Esc ends here even when maybePop refuses, so the panes beneath a route that stays open do not
  // react.
  if (_navigator->canPop()) {
    _navigator->maybePop();
    return;
  }
  if (kit::AuthFlowHost::maybePop()) return;
  if (ShellSlots::leftPaneMaybePop && ShellSlots::leftPaneMaybePop()) return;
  if (ShellSlots::chatPaneMaybePop && ShellSlots::chatPaneMaybePop()) return;
  if (ShellSlots::homeRootEscHandler) ShellSlots::homeRootEscHandler();
}

// Returned by reference so that the RootView constructor can set it; it reads null before that and
// after the navigator is gone.
QPointer<kit::Navigator>& appNavigator() {
  static QPointer<kit::Navigator> navigator;
  return navigator;
}

QWidget* appNavigatorContext() {
  kit::Navigator* navigator = appNavigator().data();
  return navigator && navigator->current() ? navigator->current()->view() : nullptr;
}

bool RootView::handleGlobalKey(int key, Qt::KeyboardModifiers modifiers) {
  // The slots run inside eventFilter, and Qt does not support exceptions leaving an event handler.
  // After a failure the key counts as unhandled and travels on.
  try {
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    // Taken even when no setThemeMode is given; the two shortcuts below let the key through while
    // their slot is empty.
    if (control && shift && key == Qt::Key_Z) {
      const AppState state = _services.state();
      if (_services.setThemeMode) _services.setThemeMode(nextThemeKey(state.data().themeMode, platformPrefersDark()));
      return true;
    }
    if (control && !shift && key == Qt::Key_R && ShellSlots::homeTabRefresh) {
      ShellSlots::homeTabRefresh();
      return true;
    }
    if (control && !shift && key == Qt::Key_Comma && ShellSlots::openAppSettings) {
      ShellSlots::openAppSettings();
      return true;
    }
  } catch (...) {
    qInfo().noquote() << "[Shortcut] error:" << describeException(std::current_exception());
  }
  return false;
}

}  // namespace app
