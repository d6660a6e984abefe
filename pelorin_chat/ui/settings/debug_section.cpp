/*
 * Builds the diagnostics rows and the debug section, and carries out the debug actions behind
 * them. Each switch starts from an observable flag and keeps following it, while a tap goes the
 * other way, through the flag's setter. Those listeners hold no ownership, so every subscription
 * is paired with a function that cancels it: the section runs its own in the destructor, and the
 * call reports row runs its one when destroyed. Actions run as detached coroutines that receive
 * the widget as a QPointer and show their toast only if it is still visible.
 */
#include "ui/settings/debug_section.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <stdexcept>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/observable.h"
#include "app_log_kit/app_log.h"
#include "app_log_kit/app_logger.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/settings_rows.h"
#include "config/debug_flags.h"
#include "legacy/services/session_contracts.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/calls/call_diagnostics.h"
#include "services/desktop/window_state.h"
#include "state/app_controller/app_controller.h"
#include "ui/settings/about_section.h"
#include "ui/settings/app_log_screen.h"
#include "ui/face_verification/face_verification_screen.h"
#include "ui/lock/lock_state.h"
#include "ui/settings/section_rows.h"
#include "ui/settings/settings_services.h"
#include "ui/wizard/wizard_screen.h"
#include "utils/log_accessor.h"
#include "utils/registry/legacy_service_locator.h"
#include "utils/storage/secure_storage.h"

namespace app::settings {

namespace {

using L = LegacyServiceLocator;

const LogAccessor& pushLog() {
  static const LogAccessor log(QStringLiteral("Settings"));
  return log;
}

// Keeps the row's switch on the observable's value while the row lives.
std::function<void()> follow(Observable<bool>& value, QWidget* row) {
  // The button is looked up inside the row at each change, so the row may be any widget that
  // contains one.
  QPointer<QWidget> target(row);
  const int id = value.listen([target](const bool& on) {
    if (!target) return;
    if (auto* toggle = target->findChild<QAbstractButton*>()) {
      // Without the blocker, setting the switch from code would emit its signals as a user's tap
      // does, and the setter could be called again for a value that is already stored.
      const QSignalBlocker quiet(toggle);
      toggle->setChecked(on);
    }
  });
  // The caller must run the returned function once. It refers to the observable by reference, so
  // the observable has to outlive it; the listener stays registered until then, although it does
  // nothing after the row is gone.
  return [&value, id] { value.unlisten(id); };
}

kit::SettingsListRow* actionRow(const QString& name, const QString& title, bool chevron, std::function<void()> onTap) {
  kit::SettingsListRow::Options o;
  o.title = title;
  o.showChevron = chevron;
  o.onTap = std::move(onTap);
  auto* row = new kit::SettingsListRow(o);
  row->setObjectName(name);
  return row;
}

QCoro::Task<PushEnsureResult> renewPush() {
  // An installed function takes precedence over the controller, which lets the push renewal be
  // replaced without registering one.
  if (const auto& renew = SettingsServices::installed().resubscribeToPush) {
    QCoro::Task<PushEnsureResult> renewing = renew();
    const PushEnsureResult result = co_await std::move(renewing);
    co_return result;
  }
  // With neither source there is nothing to renew. The caller treats skipped like any other result
  // but success and shows the failure text.
  if (!L::isRegistered<AppController>()) co_return PushEnsureResult::skipped;
  QCoro::Task<PushEnsureResult> renewing = L::get<AppController>().resubscribeToPush();
  const PushEnsureResult result = co_await std::move(renewing);
  co_return result;
}

// The co_return is never reached, but it makes this a coroutine: the exception is then stored in
// the task and comes out through whoever awaits it, not at the call itself. The text is taken by
// value so that it lives in the coroutine frame.
QCoro::Task<> raiseStateError(QString text) {
  throw std::logic_error(text.toStdString());
  co_return;
}

QCoro::Task<> resetWindow(QPointer<QWidget> context) {
  // Needs both the widget, for its window, and a registered preference store; without either it
  // quietly does nothing.
  if (!context || !L::isRegistered<PreferenceStore>()) co_return;
  QCoro::Task<> resetting = desktop::resetDesktopWindowToDefaults(context->window(), L::get<PreferenceStore>());
  co_await std::move(resetting);
}

// The SignalR switch: its flag saved, the push subscription renewed and
// reported while the section is still shown.
QCoro::Task<> setThenRenewPush(QCoro::Task<> setting, QPointer<QWidget> context) {
  // The setter has to finish first, so that the renewal runs with the flag already saved. If
  // saving throws, no renewal is attempted.
  co_await std::move(setting);
  if (!context || !context->isVisible()) co_return;
  QCoro::Task<> renewing = resubscribePush(context);
  co_await std::move(renewing);
}

// One row of the switch table. The observable and the setter must belong to the same flag: the
// first supplies the shown value, the second stores the tapped one, and a mixed pair would leave
// the switch out of step.
struct DebugSwitch {
  const char* name;
  QString title;
  Observable<bool>* value;
  QCoro::Task<> (*set)(bool);
};

}  // namespace

// The list may hold the call reports row, the log row, both or neither, depending on the installed
// call diagnostics and on the account's right to see logs.
QList<QWidget*> diagnosticsItems(QWidget* context, const AppData& data) {
  QList<QWidget*> rows;
  // Every user may opt into call reports; switching on explains them.
  if (CallDiagnostics* reports = SettingsServices::installed().callDiagnostics) {
    const AppLocalizations l10n = textsFor(context);
    const QString title = l10n.callDiagnosticsLabel();
    const QString explainer = l10n.callDiagnosticsSubtitle();
    // The tap handler needs the row, but the row is created with the handler already inside. This
    // shared holder is captured empty and filled right after creation; the QPointer in it turns
    // null when the row is destroyed.
    auto row = std::make_shared<QPointer<QWidget>>();
    auto* built = switchRow(QStringLiteral("DiagnosticsRow_callReports"), title, kit::Icon::none, reports->enabled.value(),
                            [reports, row, title, explainer](bool on) {
                              fireAndForget(setSwitchWithExplainer(
                                                QPointer<QWidget>(*row), kit::Icon::phone, explainer,
                                                [reports](bool value) { return reports->setEnabled(value); }, title, on),
                                            QStringLiteral("Settings/callReports"));
                            });
    *row = built;
    const std::function<void()> unlisten = follow(reports->enabled, built);
    // No object here could keep the cancelling function, so the row's own destruction triggers it.
    QObject::connect(built, &QObject::destroyed, [unlisten] { unlisten(); });
    rows << built;
  }
  // Past this point are only accounts allowed to see the log; others get what has been collected
  // so far.
  if (!data.accountCanSeeLogs()) return rows;
  AppLogger* logger = SettingsServices::installed().logger;
  // The process-wide logger stands in when the services name none. The row keeps the raw pointer,
  // so either logger must outlive it.
  if (!logger) logger = &appLogger();
  auto* toggle = new kit::SettingsSwitch(logger->enabled());
  toggle->setObjectName(QStringLiteral("DiagnosticsRow_appLog_switch"));
  // The switch is the connection's context object, so the connection ends with it. Blocking its
  // signals keeps an update from the logger from looking like a tap.
  QObject::connect(logger, &AppLogger::enabledChanged, toggle, [toggle](bool on) {
    const QSignalBlocker quiet(toggle);
    toggle->setChecked(on);
  });
  // The main area opens the log; the end area shows the switch and sets the other value.
  auto row = std::make_shared<QPointer<QWidget>>();
  kit::SettingsListRow::Options o;
  o.title = textsFor(context).appLog();
  o.trailing = toggle;
  o.splitTrailing = true;
  o.onTrailingTap = [logger] {
    // The new value is derived from the logger at the moment of the tap, not from the switch: if
    // the log is on, false is stored, and enabledChanged then moves the switch.
    fireAndForget(logger->setEnabled(!logger->enabled()), QStringLiteral("Settings/appLog switch"));
  };
  o.onTap = [row] {
    if (*row) openAppLogScreen(*row);
  };
  auto* built = new kit::SettingsListRow(o);
  built->setObjectName(QStringLiteral("DiagnosticsRow_appLog"));
  *row = built;
  rows << built;
  return rows;
}

DebugSection::DebugSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DebugSection"));
  // This object is still under construction, so the texts are resolved through the parent when
  // there is one.
  const AppLocalizations l10n = textsFor(parent ? static_cast<QObject*>(parent) : this);
  QPointer<DebugSection> self(this);
  // Makes a new guarded pointer at each tap. The handlers therefore never hold a bare pointer to
  // the section, and actions that outlast it see null.
  const auto context = [self] { return QPointer<QWidget>(self.data()); };
  QList<QWidget*> rows;
  rows << actionRow(QStringLiteral("DebugRow_resubscribePush"), l10n.resubscribePush(), false,
                    [context] { fireAndForget(resubscribePush(context()), QStringLiteral("Settings/resubscribePush")); });
  rows << actionRow(QStringLiteral("DebugRow_resetWindow"), l10n.debugResetWindowBounds(), false,
                    [context] { fireAndForget(resetWindow(context()), QStringLiteral("Settings/resetWindow")); });
  // The table lives only until the constructor returns. The tap handlers below copy the setter and
  // the name out of it, because a reference to an entry would dangle by the first tap.
  const DebugSwitch switches[] = {
      {"DebugRow_composerSystemMenu", l10n.debugComposerSystemMenu(), &DebugFlags::composerSystemMenuButton,
       &DebugFlags::setComposerSystemMenuButton},
      {"DebugRow_walletHugeBalance", l10n.debugWalletHugeBalance(), &DebugFlags::walletHugeBalance,
       &DebugFlags::setWalletHugeBalance},
      {"DebugRow_disableSignalR", l10n.debugDisableSignalR(), &DebugFlags::disableSignalR, &DebugFlags::setDisableSignalR},
      {"DebugRow_disableSocketIo", QStringLiteral("Не использовать Socket.IO"), &DebugFlags::disableSocketIo,
       &DebugFlags::setDisableSocketIo},
      {"DebugRow_deltaSync", l10n.debugDeltaSync(), &DebugFlags::deltaSync, &DebugFlags::setDeltaSync},
      {"DebugRow_composerGeometry", QStringLiteral("Границы композера (диагностика)"), &DebugFlags::composerGeometryDebug,
       &DebugFlags::setComposerGeometryDebug},
      {"DebugRow_pushShowAll", QStringLiteral("Не фильтровать пуши (диагностика)"), &DebugFlags::pushShowAll,
       &DebugFlags::setPushShowAll},
  };
  // The realtime switches' effects on the channels (closing one, the
  // resyncs) follow the flags themselves (wireRealtimeDebugSwitches); the
  // SignalR switch renews the push subscription here, with its report.
  for (const DebugSwitch& s : switches) {
    // The flag is recognised by the address of its observable, so renaming a row or changing the
    // order of the table does not affect which switch renews the push subscription.
    const bool renewsPush = s.value == &DebugFlags::disableSignalR;
    QWidget* row = switchRow(QString::fromLatin1(s.name), s.title, kit::Icon::none, s.value->value(),
                             [set = s.set, name = QString::fromLatin1(s.name), renewsPush, context](bool on) {
                               // Both branches call the setter; the first hands the resulting task
                               // on to be awaited before the renewal.
                               fireAndForget(renewsPush ? setThenRenewPush(set(on), context())
                                                        : set(on),
                                             QStringLiteral("Settings/") + name);
                             },
                             false);
    // Collected for the destructor, one function for each switch.
    _unlisten << follow(*s.value, row);
    rows << row;
  }
  rows << actionRow(QStringLiteral("DebugRow_faceAuthTest"), QStringLiteral("Face Auth: тестовый прогон"), true,
                    [context] { openFaceAuthTestScreen(context(), false); });
  rows << actionRow(QStringLiteral("DebugRow_faceAuthDiagnostics"), QStringLiteral("Face Auth: диагностика жестов"), true,
                    [context] { openFaceAuthTestScreen(context(), true); });
  rows << actionRow(QStringLiteral("DebugRow_wizard"), QStringLiteral("Визард"), true, [context] {
    if (QPointer<QWidget> c = context()) wizard::showWizardDebugMenu(c);
  });
  rows << actionRow(QStringLiteral("DebugRow_testCrash"), l10n.testCrashCrashlytics(), false,
                    [self] { if (self) triggerTestCrash(self); });
  rows << actionRow(QStringLiteral("DebugRow_testActivation"), l10n.testActivation(), false,
                    [context] { fireAndForget(corruptSecret(context()), QStringLiteral("Settings/corruptSecret")); });
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(dividedSection(rows));
}

DebugSection::~DebugSection() {
  // The flags belong to the program and outlive the section, so without this loop every section
  // opened would leave its listeners behind on them.
  for (const auto& unlisten : _unlisten) unlisten();
}

QWidget* DebugSection::rowNamed(const QString& name) const { return findChild<QWidget*>(name); }

// Serves both the resubscribe row and the SignalR switch, so the log entry is written for either.
QCoro::Task<> resubscribePush(QPointer<QWidget> context) {
  pushLog().log(LogLevel::info, QStringLiteral("Переподписаться на push: нажато"),
                {.tagName = QStringLiteral("notification")});
  QCoro::Task<PushEnsureResult> renewing = renewPush();
  const PushEnsureResult result = co_await std::move(renewing);
  // The renewal itself runs even without a widget; only the toast depends on it. Visibility is
  // checked after the wait because the user may have left the section meanwhile.
  if (!context || !context->isVisible()) co_return;
  const AppLocalizations l10n = textsFor(context);
  kit::showApplicationToast(context, result == PushEnsureResult::success ? l10n.pushResubscribed()
                                                                         : l10n.pushSubscribeFailed());
}

namespace {

QCoro::Task<> faceAuthDryRun(QPointer<QWidget> root) {
  if (!root) co_return;
  QCoro::Task<std::optional<FaceVerificationResult>> running = openOwnerFaceVerification(root, std::nullopt, true);
  co_await std::move(running);  // a dry run: its result is not used
}

}  // namespace

// Does nothing without a root navigator or while the app is locked. If no state source is
// installed, the lock is judged from the initial state.
void openFaceAuthTestScreen(QWidget* context, bool gestureDiagnostics) {
  kit::Navigator* root = context ? kit::Navigator::rootOf(context) : nullptr;
  if (!root) return;
  const SettingsServices& s = SettingsServices::installed();
  if (LockState::isAppLocked(s.state ? s.state() : AppState::initial())) return;
  // Written for both rows, not just for diagnostics, so that a plain test run after a diagnostic
  // one turns the flag off again.
  fireAndForget(DebugFlags::setLivenessDiagnostic(gestureDiagnostics), QStringLiteral("Settings/livenessDiagnostic"));
  fireAndForget(faceAuthDryRun(root), QStringLiteral("Settings/faceAuthTest"));
}

void triggerTestCrash(QWidget* context) {
  // Read now because the queued call runs later, when the widget may already be gone; the lambda
  // carries only the text.
  const QString text = textsFor(context).testCrashCrashlytics();
  // Queued on the application object, so the error is raised from the event loop after the tap
  // handler has returned, and leaving the section does not cancel it.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [text] { fireAndForget(raiseStateError(text), QStringLiteral("Settings/testCrash")); },
      Qt::QueuedConnection);
}

// Logs the action first, then overwrites the stored secret and last replaces the current session
// id. The write is awaited, so if it throws, the session id is left as it was and no toast
// appears.
QCoro::Task<> corruptSecret(QPointer<QWidget> context) {
  const QString value = QString::fromLatin1(kCorruptSecretValue);
  appLog(LogLabel::activation, QStringLiteral("Settings._corruptSecret"),
         QStringLiteral("manual debug action: writing %1 to %2").arg(value, SecureStorageImpl::kSharedSecretKey));
  if (L::isRegistered<SecureStorage>()) {
    QCoro::Task<> writing = L::get<SecureStorage>().write(SecureStorageImpl::kSharedSecretKey, value);
    co_await std::move(writing);
  }
  if (L::isRegistered<SessionProvider>()) L::get<SessionProvider>().setCurrentSessionId(QString::fromLatin1(kZeroSessionId));
  if (!context || !context->isVisible()) co_return;
  kit::showApplicationToast(context,
                            QStringLiteral("Secret и сессия испорчены. Следующий API-вызов вызовет переактивацию."),
                            kit::Icon::none, std::chrono::seconds(4));
}

}  // namespace app::settings
