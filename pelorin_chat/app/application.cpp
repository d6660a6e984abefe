/*
 * Joins the controller, the service registry and the screens: buildApplication fills hooks and
 * service structs with lambdas, then creates the root view that calls them. Most lambdas that need
 * the controller hold it by QPointer and fall back to an initial state, an empty result or nothing
 * once it is gone. Work that nobody awaits goes through fireAndForget, whose failures reach the
 * reporter set by installUncaughtErrorHandler. The host's messenger comes in through
 * setHostMessenger before the application is built and is taken away again at shutdown.
 */
#include "app/application.h"

#include <QApplication>
#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <qcorofuture.h>

#include "app/chat_screens.h"
#include "app/desktop_glue.h"
#include "app/hv_link_program.h"
#include "app/message_push_host.h"
#include "app/people_screens.h"
#include "app/program_tray.h"
#include "app/relock_controller.h"
#include "app/root_view.h"
#include "app/settings_screens.h"
#include "app/sign_in_probe.h"
#include "app/typer_names.h"
#include "app/uncaught_error_triage.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "app_core_kit/stack_trace.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/app_promo.h"
#include "app_ui_kit/auth_frame.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/standard_sheets.h"
#include "config/app_settings.h"
#include "data/app_repository/app_repository.h"
#include "data/file_transfer/media_persistent_cache.h"
#include "domain/hv/hv_service.h"
#include "domain/realtime/push_filter_report.h"
#include "engine/method_channel.h"
#include "errors/api_error.h"
#include "legacy/registry_access.h"
#include "legacy/vc_app_api/vc_app_api.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/calls/call_diagnostics.h"
#include "state/app_controller/app_controller.h"
#include "state/history_tab.h"
#include "state/realtime/people_caches.h"
#include "state/realtime/realtime_chat_handlers.h"
#include "state/realtime/realtime_registration.h"
#include "state/user_info_providers.h"
#include "ui/calls/call_bar_root.h"
#include "ui/chat_detail_screen/composer/composer_spell_inputs.h"
#include "ui/chat_detail_screen/composer/glyphmend_app_promo.h"
#include "ui/chat_detail_screen/open_chat_detail.h"
#include "ui/face_verification/face_verification_screen.h"
#include "ui/file_actions/message_file_actions.h"
#include "ui/file_actions/program_file_actions.h"
#include "ui/file_tiles/channel_video_posters.h"
#include "ui/home/home_screen.h"
#include "ui/home/left_pane.h"
#include "ui/home/name_initials.h"
#include "ui/home/unsent_prompt.h"
#include "ui/lock/lock_screen.h"
#include "ui/lock/lock_state.h"
#include "ui/lock/pin_screens.h"
#include "ui/message_lines/typing_label.h"
#include "ui/settings/account_details_sheet.h"
#include "ui/settings/prompt_sheets.h"
#include "ui/settings/settings_root.h"
#include "ui/settings/settings_services.h"
#include "ui/settings/update_road.h"
#include "ui/shell/shell_slots.h"
#include "ui/sign_in/login_screen.h"
#include "ui/sign_in/qr_login_confirm.h"
#include "ui/sign_in/security_key_sheet.h"
#include "ui/sign_in/web_auth_screen.h"
#include "ui/use_cases/account_name_offer.h"
#include "ui/use_cases/account_password_offer.h"
#include "ui/use_cases/call_bookkeeping.h"
#include "ui/use_cases/call_stack.h"
#include "ui/use_cases/pending_calls.h"
#include "ui/use_cases/push_filter_report_flow.h"
#include "ui/wallpaper/chat_wallpaper_layer.h"
#include "utils/registry/legacy_service_locator.h"
#include "utils/security/pin_guard.h"

namespace app {

namespace {

// Ends without a sheet when the screen is gone or is not a widget; otherwise the task lasts as
// long as the sheet's own task, so a caller that awaits it goes on after the sheet.
QCoro::Task<> showLastAttemptWarning(QPointer<QObject> screen) {
  auto* context = qobject_cast<QWidget*>(screen.data());
  if (!context) co_return;
  const AppLocalizations l10n = textsFor(context);
  auto sheet = kit::showInfoBottomSheet(context, l10n.ok(), kit::Icon::errorOutline, l10n.lastPinAttemptWarning());
  co_await sheet;
}

QCoro::Task<bool> windowHasFocus() {
  // Qt gives null here when no window of this program is active, so a focused dialog counts just
  // as the main window does.
  QWidget* active = QApplication::activeWindow();
  co_return active != nullptr;
}

void fillLockHooks(AppController& controller) {
  // The hooks are static and outlast this call. Those that use the controller therefore hold a
  // guarded pointer and, once the controller is destroyed, answer false or do nothing.
  QPointer<AppController> owner(&controller);
  PinScreenHooks::pinConfigured = [owner] { return owner && owner->state().pinConfigured(); };
  PinScreenHooks::setPinConfigured = [owner](bool value) {
    if (owner) owner->setPinConfigured(value);
  };
  PinScreenHooks::unlockApp = [owner] {
    if (owner) owner->unlockApp();
  };
  PinScreenHooks::buildBackground = [] { return pelorinPinWallpaper(); };
  PinGuardHooks::showLastAttemptWarning = [](QObject* screen) { return showLastAttemptWarning(screen); };
  PinGuardHooks::windowFocused = windowHasFocus;
  PinGuardHooks::lifecycleResumed = []() -> std::optional<bool> {
    // The hook's type also allows for no answer, but the Qt application state gives one each time:
    // true for ApplicationActive, false for the inactive, hidden and suspended states.
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
  };
}

// Serves both the lock at start and the relock; each LockScreen gets a struct of its own, built
// when the screen is.
LockScreenServices lockServices(AppController& controller) {
  QPointer<AppController> owner(&controller);
  LockScreenServices services;
  services.unlockApp = [owner] {
    if (owner) owner->unlockApp();
  };
  services.buildBackground = [] { return pelorinPinWallpaper(); };
  // Started in the background, so the lock screen does not wait for the reset; a failure is
  // reported under the label.
  services.resetHvEncryptionToggles = [owner](QString reason) {
    if (owner) fireAndForget(owner->resetHvEncryptionToggles(reason), QStringLiteral("LockScreen/resetHvEncryptionToggles"));
  };
  return services;
}

// Built at the first call and kept for the rest of the process. Its services look up the navigator
// each time they are asked, so the handler can be created before there is a root view.
UncaughtErrorHandler& uncaughtErrorHandler() {
  static UncaughtErrorHandler handler([] {
    UncaughtErrorServices services;
    services.rootNavigator = [] { return appNavigator().data(); };
    services.handleActivationError = [](std::exception_ptr error) { handleActivationErrorInApp(error, nullptr); };
    services.afterFrame = [](std::function<void()> fn) {
      // The queued call returns at once and runs the function in a later turn of the application's
      // event loop, so it does not run inside the code that met the error.
      QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
    };
    return services;
  }());
  return handler;
}

// The host's window-theme channel ("setDark" with a truth value).
std::unique_ptr<engine::MethodChannel>& windowThemeChannel() {
  static std::unique_ptr<engine::MethodChannel> channel;
  return channel;
}

// Without a host messenger there is no channel and the value is dropped, so the root view can call
// this at any time. No handler is passed for success; an error or a host that lacks the method is
// logged and has no other effect.
void sendWindowDark(bool dark) {
  auto& channel = windowThemeChannel();
  if (!channel) return;
  channel->InvokeMethod("setDark", engine::EncodableValue(dark),
                        std::make_unique<engine::MethodResultFunctions>(
                            nullptr,
                            [](const std::string& code, const std::string& message, const engine::EncodableValue&) {
                              qInfo().noquote() << "[main] setDark failed:" << QString::fromStdString(code)
                                                << QString::fromStdString(message);
                            },
                            [] { qInfo() << "[main] setDark failed: not implemented"; }));
}

// The catch-up of the realtime layer when it runs (it allows one in 3 s),
// else the chat list alone.
QCoro::Task<> resyncChats(QPointer<AppController> owner, QString reason) {
  if (LegacyServiceLocator::isRegistered<ChatRealtime>()) {
    // The cast gives null for a ChatRealtime of another class. That case, and handlers that are
    // not attached yet, fall through to loading the chat list.
    auto* handlers = dynamic_cast<RealtimeChatHandlers*>(&LegacyServiceLocator::get<ChatRealtime>());
    if (handlers && handlers->attached()) {
      QFuture<void> done = handlers->resyncAfterWakeOrNetwork(reason);
      co_await done;
      co_return;
    }
  }
  // Tested only on this path, because the catch-up above does not use the controller.
  if (!owner) co_return;
  auto loading = owner->loadChatList();
  co_await loading;
}

// The server's session learns the UI language; the reply and any failure are ignored.
QCoro::Task<> assignSessionLocale(qint64 lcid) {
  if (!LegacyServiceLocator::isRegistered<vcapp::VcAppApi>()) co_return;
  // Caught here so that a failure ends as a log line; left to fireAndForget, it would go through
  // the uncaught-error handling.
  try {
    auto call = LegacyServiceLocator::get<vcapp::VcAppApi>().assignSessionLocale(lcid);
    co_await call;
  } catch (...) {
    qInfo().noquote() << "[Settings] AssignSessionLocale failed: " + describeException(std::current_exception());
  }
}

// Needs the registry to hold the VcAppApi. A failure is not caught here and reaches whoever awaits
// the returned task.
QCoro::Task<> deleteCallHistory() {
  // The reply's result code is not looked at.
  auto call = LegacyServiceLocator::get<vcapp::VcAppApi>().deleteHistory();
  co_await call;
}

// The signed-in account's face-password operations and the owner's face check.
FacePasswordAccount facePasswordAccount(QPointer<AppController> owner) {
  // Used by the security settings and by the password offer at home, so both run the same
  // controller methods. With the controller gone an account operation returns nothingToDo(), which
  // leaves the caller something to await.
  FacePasswordAccount a;
  a.setAccountPassword = [owner](QString newPassword, std::optional<QString> oldPassword) {
    return owner ? owner->setAccountPassword(std::move(newPassword), std::move(oldPassword)) : nothingToDo();
  };
  a.resetAccountPassword = [owner](QString newPassword, QString taskId) {
    return owner ? owner->resetAccountPassword(std::move(newPassword), std::move(taskId)) : nothingToDo();
  };
  a.checkAccountPasswordReset = [owner](std::optional<QString> taskId) {
    return owner ? owner->checkAccountPasswordReset(std::move(taskId)) : nothingToDo();
  };
  a.openOwnerFaceVerification = [](QWidget* context, QString appBarTitle) {
    return openOwnerFaceVerification(context, std::move(appBarTitle));
  };
  return a;
}

// The parameters are moved or copied into the coroutine's frame, so they stay valid while the
// setter is awaited. If the controller is gone, the task ends with nothing stored.
QCoro::Task<> storeThrough(QPointer<AppController> owner, QCoro::Task<> (AppController::*setter)(QString), QString value) {
  if (owner) co_await (owner.data()->*setter)(std::move(value));
}

// Each switch of the chat section stores through its setter in the background;
// the choice sheets await theirs.
settings::ChatSectionSetters chatSectionSetters(QPointer<AppController> owner) {
  // Makes a switch callback from a setter and a label: pasteBar(true) starts
  // setChatPasteBarEnabled(true), returns at once, and a failure is reported as
  // "Settings/pasteBar". The label is kept as a bare pointer, so it must outlive the callback, as
  // a string literal does.
  const auto background = [owner](QCoro::Task<> (AppController::*setter)(bool), const char* name) {
    return [owner, setter, name](bool on) {
      if (owner) fireAndForget((owner.data()->*setter)(on), QString::fromLatin1(name));
    };
  };
  // Hands the task back instead of starting it in the background, so the caller can wait until the
  // choice is stored and a failure reaches it.
  const auto awaited = [owner](QCoro::Task<> (AppController::*setter)(QString)) {
    return [owner, setter](QString value) { return storeThrough(owner, setter, std::move(value)); };
  };
  settings::ChatSectionSetters c;
  c.autoCapitalize = background(&AppController::setChatAutoCapitalizeEnabled, "Settings/autoCapitalize");
  c.doubleSpacePeriod = background(&AppController::setChatDoubleSpacePeriodEnabled, "Settings/doubleSpacePeriod");
  c.pasteBar = background(&AppController::setChatPasteBarEnabled, "Settings/pasteBar");
  c.uploadProgressShowBytes = background(&AppController::setUploadProgressShowBytes, "Settings/uploadProgressShowBytes");
  c.printHeaderFooter = background(&AppController::setPrintHeaderFooter, "Settings/printHeaderFooter");
  c.spellAutocorrect = background(&AppController::setSpellAutocorrectEnabled, "Settings/spellAutocorrect");
  c.emojiSuggestMode = awaited(&AppController::setEmojiSuggestMode);
  c.unreadFilterMode = awaited(&AppController::setUnreadFilterMode);
  c.chatListItemMode = awaited(&AppController::setChatListItemMode);
  c.removeSpellCustomWord = [owner](QString word) {
    if (owner) fireAndForget(owner->removeSpellCustomWord(std::move(word)), QStringLiteral("Settings/removeWord"));
  };
  return c;
}

// The sites of the maker's other apps: deployment settings (none: their rows stay inert).
constexpr AppSetting kTavrelLink{"tavrelSiteUrl", "PELORIN_TAVREL_SITE_URL", ""};
constexpr AppSetting kHushvaneLink{"hushvaneSiteUrl", "PELORIN_HUSHVANE_SITE_URL", ""};
constexpr AppSetting kCrobbetLink{"crobbetSiteUrl", "PELORIN_CROBBET_SITE_URL", ""};

// Fills the one installed SettingsServices in place. It has to run once the registry is filled,
// since the passkey client and API are looked up here a single time; one registered later would
// not reach the settings.
void installSettings(AppController& controller) {
  kit::setSisterAppLink(kit::SisterApp::tavrel, appSetting(kTavrelLink));
  kit::setSisterAppLink(kit::SisterApp::hushvaneApp, appSetting(kHushvaneLink));
  kit::setSisterAppLink(kit::SisterApp::crobbet, appSetting(kCrobbetLink));
  QPointer<AppController> owner(&controller);
  settings::SettingsServices& s = settings::SettingsServices::installed();
  // The state is asked for at each call and not captured, so a screen reads the present one; with
  // the controller gone it reads an initial state.
  s.state = [owner] { return owner ? owner->state() : AppState::initial(); };
  // The receiver is the context object of the connection: Qt drops the connection when the
  // receiver is destroyed, so the callback may use the receiver without a check of its own.
  s.onStateChanged = [owner](QObject* receiver, std::function<void()> changed) {
    if (owner) QObject::connect(owner.data(), &AppController::stateChanged, receiver, std::move(changed));
  };
  // Like the setters below that use fireAndForget, this returns before the controller's task has
  // ended. The label is what identifies the setter in the log when it fails, so each has its own.
  s.setHomeActiveTab = [owner](HomeTabId tab) {
    if (owner) fireAndForget(owner->setHomeActiveTab(tab), QStringLiteral("Settings/setHomeActiveTab"));
  };
  s.setPinConfigured = [owner](bool value) {
    if (owner) owner->setPinConfigured(value);
  };
  s.setThemeMode = [owner](QString mode) {
    if (owner) fireAndForget(owner->setThemeMode(std::move(mode)), QStringLiteral("Settings/theme"));
  };
  s.setAppBarLoadingIndicator = [owner](bool on) {
    if (owner) fireAndForget(owner->setAppBarLoadingIndicator(on), QStringLiteral("Settings/appBarSpinner"));
  };
  s.setHomeTabsOrder = [owner](QList<HomeTabId> tabs) {
    if (owner) fireAndForget(owner->setHomeTabsOrder(std::move(tabs)), QStringLiteral("Settings/tabs"));
  };
  s.setHomeProfileTabEnabled = [owner](bool on) {
    if (owner) fireAndForget(owner->setHomeProfileTabEnabled(on), QStringLiteral("Settings/profileTab"));
  };
  s.textScale = TextScalePorts::of(controller);
  s.chat = chatSectionSetters(owner);
  // The content is created without a parent, so the caller has to give it one.
  s.profilePaneContent = []() -> QWidget* {
    return new settings::AccountDetailsContent({.showSettingsChip = false, .closeBeforeQr = false, .showBadge = false},
                                               settings::AccountSheetPorts::installed());
  };
  s.openAccountSheet = [](QWidget* context) {
    fireAndForget(settings::showAccountDetailsSheet(context, true), QStringLiteral("Settings/account sheet"));
  };
  s.assignSessionLocale = [](qint64 lcid) { fireAndForget(assignSessionLocale(lcid), QStringLiteral("Settings/locale")); };
  // This one, the history deletion and the logout return their tasks, so the settings can wait for
  // the end and receive a failure, unlike the background setters above.
  s.deleteAllPelorinContacts = [owner] { return owner ? owner->deleteAllPelorinContacts() : nothingToDo(); };
  s.deleteHistory = [] { return deleteCallHistory(); };
  s.logout = [owner] { return owner ? owner->logout() : nothingToDo(); };
  s.facePassword = facePasswordAccount(owner);
  // The platform's passkey client, when the platform has one (else the
  // passkey block of the security settings stays hidden).
  s.passkeyClient = registry::find<PasskeyClient>();
  s.passkeyApi = registry::find<PasskeyApi>();
  s.callDiagnostics = &CallDiagnostics::instance();
  // The companion's rows, its pairing and the unlink when the PIN goes off.
  installHvSettings(controller);
  ShellSlots::openAppSettings = [] { settings::openAppSettingsScreen(); };
  s.quitForUpdate = quitProgram;
  // Every path becomes a share request of its own: three paths lead to three share calls in the
  // order of the list, all through the same ports and with the same MIME type.
  s.shareFiles = [](QWidget* context, QStringList paths, QString mimeType) {
    const FileActionPorts ports = programFileActionPorts(context);
    for (const QString& path : paths) ports.share(context, ShareRequest{path, mimeType, {}, {}, shareOrigin(context)});
  };
  s.rootContext = appNavigatorContext;
  SettingsEntryPoints::openSection = [](QWidget* context, SettingsSection section) {
    settings::openSettingsSection(context, section);
  };
}

// The account that receives push-filter reports (the devserver's demo
// account "frank" by default).
constexpr AppSetting kSupportAccountId{"supportAccountId", "PELORIN_SUPPORT_ACCOUNT_ID", "frank"};

// Copies the chat id and error into the report flow's own type. With the controller gone the
// result is a default-constructed one, not an error text as in the two functions below.
QCoro::Task<PushFilterReportServices::ChatOrError> supportChat(QPointer<AppController> owner, QString userId) {
  if (!owner) co_return PushFilterReportServices::ChatOrError{};
  auto opening = owner->getOrAddChat(userId);
  const ChatIdOrError chat = co_await opening;
  co_return PushFilterReportServices::ChatOrError{chat.chatId, chat.error};
}

// A controller that is gone is answered with an error text, so the flow sees a failed send and not
// an exception; otherwise the controller's own error is passed on unchanged.
QCoro::Task<ErrorText> sendReportFile(QPointer<AppController> owner, QString chatId, QString path, QString caption) {
  if (!owner) co_return ErrorText(QStringLiteral("signed out"));
  auto sending = owner->sendChatFile(chatId, path, caption);
  const ErrorText error = co_await sending;
  co_return error;
}

QCoro::Task<ErrorText> sendReportText(QPointer<AppController> owner, QString chatId, QString text) {
  if (!owner) co_return ErrorText(QStringLiteral("signed out"));
  auto sending = owner->sendMessage(chatId, text);
  const ErrorText error = co_await sending;
  co_return error;
}

// On every return to the foreground, signed in at home: the push-filter report.
void installPushFilterReport(AppController& controller) {
  QPointer<AppController> owner(&controller);
  // The controller is the context object as well, so the connection ends with it; the guarded
  // pointer is still needed by the callbacks that live on in the report flow.
  QObject::connect(&kit::AppLifecycle::instance(), &kit::AppLifecycle::stateChanged, &controller,
                   [owner](kit::LifecycleState state) {
    if (state != kit::LifecycleState::resumed || !owner || !owner->data().isLoggedIn) return;
    if (!LegacyServiceLocator::isRegistered<PushFilterReport>()) return;
    // Null when no home screen is found at the bottom of the navigator; the report is then left
    // for a later return to the foreground.
    home::HomeScreen* homeScreen = home::HomeScreen::atBottomOf(appNavigator());
    if (!homeScreen) return;
    PushFilterReportServices s;
    s.pending = [] {
      // The flow has its own Pending type, so the count and the last entry are copied over.
      const PushFilterReport::Pending p = LegacyServiceLocator::get<PushFilterReport>().pending();
      return PushFilterReportServices::Pending{p.count, p.last};
    };
    s.clear = [] { return LegacyServiceLocator::get<PushFilterReport>().clear(); };
    s.getOrAddChat = [owner](QString userId) { return supportChat(owner, std::move(userId)); };
    s.sendChatFile = [owner](QString chatId, QString path, QString caption) {
      return sendReportFile(owner, std::move(chatId), std::move(path), std::move(caption));
    };
    s.sendMessage = [owner](QString chatId, QString text) { return sendReportText(owner, std::move(chatId), std::move(text)); };
    s.logPath = [] { return getAppLogPath(); };
    // The state is passed as a callback, so the wait can see the unlock happen; a state captured
    // at its start would stay as it was.
    s.waitUntilUnlocked = [owner] {
      return LockState::waitUntilAppUnlocked(LegacyServiceLocator::get<Clock>(),
                                             [owner] { return owner ? owner->state() : AppState::initial(); });
    };
    s.supportAccountId = appSetting(kSupportAccountId);
    fireAndForget(maybeShowPushFilterReport(homeScreen, std::move(s)), QStringLiteral("PushFilterReport"));
  });
}

// The pending-call flows over the registry's call stack (registered once
// the registry is configured; before that there is nothing pending).
class ProgramVideoRooms : public VideoRoomUseCases {
 public:
  // The registry is asked in each method and nothing is cached, since the one static object is
  // used before and after the call stack is registered.
  QCoro::Task<std::optional<VideoRoomIncomingCallBrief>> takePendingAcceptedAsync() override {
    if (!LegacyServiceLocator::isRegistered<CallStack>()) co_return std::nullopt;
    co_return co_await LegacyServiceLocator::get<CallStack>().takePendingAcceptedAsync();
  }
  QCoro::Task<std::optional<QString>> takePendingBusyRoomIdAsync() override {
    if (!LegacyServiceLocator::isRegistered<CallStack>()) co_return std::nullopt;
    co_return co_await LegacyServiceLocator::get<CallStack>().takePendingBusyRoomIdAsync();
  }
  QCoro::Task<> reportBusyInvite(QString roomId) override {
    if (LegacyServiceLocator::isRegistered<CallStack>()) co_await LegacyServiceLocator::get<CallStack>().reportBusyInvite(roomId);
  }
  QCoro::Task<> answerToVideoCall(bool owned, qint64 roomId, QWidget* context, VideoRoomInitParams params) override {
    if (LegacyServiceLocator::isRegistered<CallStack>()) {
      co_await LegacyServiceLocator::get<CallStack>().answerToVideoCall(owned, roomId, context, params);
    }
  }
};

void installPendingCalls() {
  // Static because pendingCallFlows() keeps a bare pointer to the flows, which in turn are built
  // over the rooms. The rooms are declared first, so they are also destroyed last.
  static ProgramVideoRooms rooms;
  static PendingCallFlows flows(rooms, appNavigatorContext);
  pendingCallFlows() = &flows;
}

// The offers run one after the other, so their sheets do not compete: the account name, then the
// password, then the notification permission. The pending call is started first and not awaited,
// so an unanswered sheet does not hold it up.
QCoro::Task<> offersAfterFirstFrame(QPointer<AppController> owner, QPointer<QWidget> home) {
  if (!owner || !home) co_return;
  if (PendingCallFlows* calls = pendingCallFlows()) {
    fireAndForget(calls->initVideoRoomIfNeeded(home), QStringLiteral("initVideoRoomIfNeeded"));
  }
  AccountNameServices s;
  s.data = [owner] { return owner ? owner->data() : AppData{}; };
  s.now = [] { return DateTime::fromQDateTime(LegacyServiceLocator::get<Clock>().now()); };
  s.markAccountNameOffered = [owner](DateTime at) { return owner ? owner->markAccountNameOffered(at) : nothingToDo(); };
  s.setAccountName = [owner](QString name) { return owner ? owner->setAccountName(std::move(name)) : nothingToDo(); };
  auto offering = maybeOfferAccountName(home, std::move(s));
  co_await offering;
  // The name offer can stay open for long, and the controller or the home screen can go meanwhile,
  // so both are tested again before the next offer.
  if (!owner || !home) co_return;
  AccountPasswordOfferServices p;
  p.data = [owner] { return owner ? owner->data() : AppData{}; };
  p.clock = &LegacyServiceLocator::get<Clock>();
  p.accountInfoSynced = [owner] { return owner ? owner->accountInfoSynced() : nothingToDo(); };
  // Answers false when the controller is gone, so no reset offer is taken then.
  p.takePasswordResetOffer = [owner] { return owner && owner->takePasswordResetOffer(); };
  p.markAccountPasswordOffered = [owner](DateTime at) {
    return owner ? owner->markAccountPasswordOffered(at) : nothingToDo();
  };
  p.account = facePasswordAccount(owner);
  auto offeringPassword = maybeOfferAccountPassword(home, std::move(p));
  co_await offeringPassword;
  auto asking = requestNotificationPermissionIfNeeded(home);
  co_await asking;
}

// Builds a new struct for each HomeScreen. The clock and the history-sync announcement are passed
// as bare pointers, so the registry's clock and the controller must outlive the screen.
home::HomeServices homeServices(AppController& controller) {
  QPointer<AppController> owner(&controller);
  home::HomeServices s;
  s.state = [owner] { return owner ? owner->state() : AppState::initial(); };
  s.onStateChanged = [owner](QObject* receiver, std::function<void()> changed) {
    if (owner) QObject::connect(owner.data(), &AppController::stateChanged, receiver, std::move(changed));
  };
  s.setHomeActiveTab = [owner](HomeTabId tab) {
    if (owner) fireAndForget(owner->setHomeActiveTab(tab), QStringLiteral("Home/setHomeActiveTab"));
  };
  s.setHomeTabsOrder = [owner](QList<HomeTabId> tabs) {
    if (owner) fireAndForget(owner->setHomeTabsOrder(std::move(tabs)), QStringLiteral("Home/setHomeTabsOrder"));
  };
  s.setChatsListFilter = [owner](QString value) {
    if (owner) fireAndForget(owner->setChatsListFilter(std::move(value)), QStringLiteral("Home/setChatsListFilter"));
  };
  s.loadChatList = [owner] { return owner->loadChatList(); };
  s.deleteChat = [owner](QString chatId) { return owner->deleteChat(std::move(chatId)); };
  s.deleteChats = [owner](QSet<QString> ids) { return owner->deleteChats(std::move(ids)); };
  s.isOwnGroupChat = [owner](QString chatId) { return owner && owner->isOwnGroupChat(chatId); };
  s.typerNameByInternalId = typerNameLookup(owner);
  s.openChatDetail = [](QWidget* context, QString chatId) { openChatDetail(context, chatId); };
  s.buildSettingsTab = [](QWidget* parent) -> QWidget* {
    settings::AppSettingsScreen::Options options;
    options.isHomeTab = true;
    return new settings::AppSettingsScreen(options, parent);
  };
  // This runs when the tab is shown; the offer of an update is a separate callback,
  // settingsTabActivated.
  s.settingsTabShown = [owner](QWidget* home) {
    // Secret mode ends at the settings unless it is kept across chats.
    if (owner && !HvPrefs::keepModeAcrossChats) {
      fireAndForget(owner->resetHvEncryptionToggles(QStringLiteral("settings tab")),
                    QStringLiteral("Home/resetHvEncryptionToggles"));
    }
    settings::showSettingsPaneContent(home);
  };
  s.settingsTabActivated = [](QWidget* home) {
    fireAndForget(settings::maybeOfferUpdateSheet(home), QStringLiteral("Home/updateOffer"));
  };
  addPeopleToHome(s);
  s.afterFirstFrameOffers = [owner](QWidget* home) { return offersAfterFirstFrame(owner, QPointer<QWidget>(home)); };
  s.closeApplication = [] { QApplication::quit(); };
  s.loadListWidth = []() -> std::optional<double> {
    if (!LegacyServiceLocator::isRegistered<PreferenceStore>()) return std::nullopt;
    const std::optional<QVariant> v = LegacyServiceLocator::get<PreferenceStore>().value(QStringLiteral("chatPaneListWidth"));
    // Stays false unless a value is stored and reads as a number, so the 0 used for a missing
    // value does not come out as a width. A stored "320" gives 320.0; no entry, or a text such as
    // "wide", gives nullopt.
    bool ok = false;
    const double width = v ? v->toDouble(&ok) : 0;
    return ok ? std::optional<double>(width) : std::nullopt;
  };
  // Uses the same key as loadListWidth, so the two must change together. The write runs in the
  // background, and without a preference store the width is dropped.
  s.saveListWidth = [](double width) {
    if (!LegacyServiceLocator::isRegistered<PreferenceStore>()) return;
    fireAndForget(LegacyServiceLocator::get<PreferenceStore>().setValue(QStringLiteral("chatPaneListWidth"), width),
                  QStringLiteral("Home/saveListWidth"));
  };
  s.clock = &LegacyServiceLocator::get<Clock>();
  s.resync = [owner](QString reason) { return resyncChats(owner, std::move(reason)); };
  s.flushPendingHistoryRefresh = [] { return flushPendingHistoryRefresh(); };
  s.historySyncAnnounce = &controller.historySyncAnnounce();
  // Not a coroutine itself: it passes on the sheet's task. The sheet gets a pointer into the
  // controller, so the controller must live for as long as the sheet uses the status.
  s.showSyncMessagesReportSheet = [owner](QWidget* context) -> QCoro::Task<> {
    if (!owner) return nothingToDo();
    return home::showSyncMessagesReportSheet(context, &owner->historySyncStatus());
  };
  return s;
}

// Gives fireAndForget a plain task: whatever retrySendMessage returns is dropped here, while an
// exception still reaches the reporter.
QCoro::Task<> retryUnsent(QPointer<AppController> owner, QString chatId, QString id) {
  if (!owner) co_return;
  auto retrying = owner->retrySendMessage(std::move(chatId), std::move(id));
  co_await std::move(retrying);
}

// The question about each own message that failed over an hour ago, asked
// once per run over whatever screen is open.
home::UnsentMessagePrompt& unsentMessagePrompt(AppController& controller) {
  QPointer<AppController> owner(&controller);
  home::UnsentPromptDeps d;
  d.clock = &LegacyServiceLocator::get<Clock>();
  d.navigatorContext = appNavigatorContext;
  d.waitUntilUnlocked = [owner] {
    return LockState::waitUntilAppUnlocked(LegacyServiceLocator::get<Clock>(),
                                           [owner] { return owner ? owner->state() : AppState::initial(); });
  };
  d.staleFailedMessages = [owner] { return owner ? owner->staleFailedMessages() : QList<ChatMessage>(); };
  d.data = [owner] { return owner ? owner->data() : AppData{}; };
  // A retry is started in the background and the prompt goes on; deleteLocal below returns its
  // task, so the prompt can await the removal.
  d.retry = [owner](QString chatId, QString id) {
    if (owner) fireAndForget(retryUnsent(owner, std::move(chatId), std::move(id)), QStringLiteral("Unsent/retry"));
  };
  d.deleteLocal = [owner](QString chatId, QString id) {
    return owner ? owner->deleteLocalFailedMessage(std::move(chatId), std::move(id)) : nothingToDo();
  };
  // The static takes the dependencies of the first call. A later call gets the same prompt, still
  // tied to the controller it was first given, and its own dependencies are discarded.
  static home::UnsentMessagePrompt prompt(std::move(d));
  return prompt;
}

// The host's installed query of the layout tool's sister app (none until the messenger is known).
std::function<QCoro::Task<std::optional<bool>>()>& glyphmendInstalledQuery() {
  static std::function<QCoro::Task<std::optional<bool>>()> query;
  return query;
}

// Goes through the stored query at each question, so the promo, which is configured once, follows
// a messenger that is set or cleared later.
QCoro::Task<std::optional<bool>> askGlyphmendInstalled() {
  // Thrown inside the coroutine, so the exception comes out where the answer is awaited. It keeps
  // "could not ask" apart from nullopt, which is a result of the query itself.
  if (!glyphmendInstalledQuery()) throw std::runtime_error("no host messenger");
  QCoro::Task<std::optional<bool>> asking = glyphmendInstalledQuery()();
  std::optional<bool> answer = co_await std::move(asking);
  co_return answer;
}

}  // namespace

// Called with the host's messenger at the start and with null at shutdown. What is built here
// refers to the messenger, so null has to take down every one of these holders before the
// messenger goes; a channel added here needs its null branch too.
void setHostMessenger(engine::BinaryMessenger* messenger) {
  glyphmendInstalledQuery() = messenger ? GlyphmendAppPromo::hostInstalledQuery(*messenger) : nullptr;
  windowThemeChannel() = messenger ? std::make_unique<engine::MethodChannel>(*messenger, "pelorin/window_theme") : nullptr;
  // The composer's spell checking through the host's spell-check plug-in.
  setProgramSpellCheckChannel(messenger ? makeMessengerSpellCheckChannel(*messenger) : nullptr);
  // Video posters of the file tiles through the host's poster service, in the media cache's folder.
  const auto mediaCacheFolder = [] {
    // Asked for when the poster cache wants the folder, not now, because this function runs before
    // the registry is filled. Until the media cache is registered the path is empty.
    return LegacyServiceLocator::isRegistered<MediaPersistentCache>() ? LegacyServiceLocator::get<MediaPersistentCache>().folder()
                                                                      : QString();
  };
  setProgramVideoPosterCache(messenger ? std::make_shared<ChannelVideoPosterCache>(*messenger, mediaCacheFolder) : nullptr);
}

// Called by the bootstrap view once the deferred start-up work has ended. The hooks and installers
// come before the RootView, because its screens rely on them as soon as they are built; the
// installers that take the root view itself follow at the end.
QWidget* buildApplication(QWidget* parent) {
  kit::feedbackHooks().handleActivationError = [](QWidget* context, const kit::ApiErrorSource& source) {
    // Wraps the error without throwing it, since the handler takes an exception_ptr, the form in
    // which the uncaught-error handler passes its errors too. An empty message becomes nullopt, so
    // a missing text is not taken for a given one.
    handleActivationErrorInApp(std::make_exception_ptr(ActivationError(
                                   source.message.isEmpty() ? std::nullopt : std::optional<QString>(source.message),
                                   source.code ? std::optional<int>(source.code) : std::nullopt)),
                               context);
  };
  // The embedded browser of the web sign-in loads with its module when a
  // sign-in page first opens, not at start.
  AppController& controller = appControllerProvider();
  fillLockHooks(controller);
  // The promo gets bare pointers to the store and the clock, so it is left unconfigured when there
  // is no preference store.
  if (LegacyServiceLocator::isRegistered<PreferenceStore>()) {
    GlyphmendAppPromoDeps promo;
    promo.preferences = &LegacyServiceLocator::get<PreferenceStore>();
    promo.clock = &LegacyServiceLocator::get<Clock>();
    promo.askInstalled = [] { return askGlyphmendInstalled(); };
    GlyphmendAppPromo::configure(std::move(promo));
  }
  // The realtime intake follows the controller from the start (its streams
  // deliver only once a signed-in session connects the socket).
  RealtimeCallState::callInProgress = [] { return VideoRoomBookkeeping::callInProgress(); };
  attachRealtimeToController(controller);
  wireRealtimeDebugSwitches();
  installChatScreens(controller);
  home::installPaneSheetPolicy();
  home::UnsentMessagePrompt& unsent = unsentMessagePrompt(controller);
  // The handler is a static member and can hold this reference because the prompt is a
  // function-local static, not an object of this call.
  AppController::staleFailedMessagesHandler = [&unsent] {
    fireAndForget(unsent.maybePromptUnsentMessages(), QStringLiteral("Unsent/prompt"));
  };
  installSettings(controller);
  installDataSection(controller);
  // The security-key prompts of the passkey ceremonies (sign-in and settings).
  setSecurityKeyPrompter(std::make_shared<SecurityKeySheets>([]() -> QWidget* { return appNavigator().data(); }));
  installPushFilterReport(controller);
  installPeopleScreens(controller);
  installPendingCalls();
  // What was learnt about other people belongs to the account that signs out.
  clearPeopleCachesAtSignOut(controller.signedInFlag());

  RootViewServices services;
  QPointer<AppController> owner(&controller);
  services.state = [owner] { return owner ? owner->state() : AppState::initial(); };
  // Tied to the receiver's life in the same way as the callback given to the settings.
  services.onStateChanged = [owner](QObject* receiver, std::function<void()> changed) {
    if (owner) QObject::connect(owner.data(), &AppController::stateChanged, receiver, std::move(changed));
  };
  // The contact lookup follows the published contacts.
  QObject::connect(&controller, &AppController::stateChanged, &controller, [owner] {
    // Runs at each stateChanged, whatever part of the state changed, so setContacts must cope with
    // a list it already has. The lookup is filled here by the first change, not by the connection
    // itself.
    if (owner) PelorinContactLookup::instance().setContacts(owner->state().data().pelorinContacts);
  });
  services.buildLogin = [owner](QWidget* context) -> QWidget* {
    // Starts from the registry's services and then replaces the parts that need the controller or
    // a screen of this program. This happens at each build, so a login after a sign-out gets a new
    // set.
    SignInServices signIn = SignInServices::fromRegistry();
    // The lambda returns the controller's task and is not a coroutine itself, so its capture does
    // not have to outlive the call.
    signIn.loginWithAuth = [owner](LoginFacts facts) -> QCoro::Task<> {
      return owner ? owner->loginWithAuth(std::move(facts)) : nothingToDo();
    };
    signIn.setLocalAuthEnabled = [owner](bool on) -> QCoro::Task<> {
      return owner ? owner->setLocalAuthEnabled(on) : nothingToDo();
    };
    signIn.isLoggedIn = [owner] { return owner && owner->data().isLoggedIn; };
    signIn.faceVerification = showFaceVerificationScreen;
    // With the probe on, the web sign-in screen is also given beginSignInProbe; otherwise the
    // opener that came from the registry stays in place.
    if (signInProbeEnabled()) {
      signIn.openWebAuth = [](QWidget* c, QUrl url, QString scheme) {
        return showWebAuthScreen(c, std::move(url), std::move(scheme), beginSignInProbe);
      };
    }
    // The factory holds its own copy of signIn, so the host can build the login screen after this
    // function has returned.
    return new kit::AuthFlowHost([signIn](QWidget* c) { return new LoginScreen(signIn, c); }, nullptr, context);
  };
  services.buildHome = [owner](QWidget* context) -> QWidget* {
    // The services are built from a live controller, so without one there is no screen and the
    // root view gets null, as with the two lock screens below.
    if (!owner) return nullptr;
    return new home::HomeScreen(homeServices(*owner), context);
  };
  services.buildPinLock = [owner](QWidget* context) -> QWidget* {
    if (!owner) return nullptr;
    return new LockScreen(false, lockServices(*owner), context);
  };
  services.buildRelock = [owner](QWidget* context) -> QWidget* {
    if (!owner) return nullptr;
    // The first argument is what sets the two lock screens apart: true for the relock, false for
    // the lock at start.
    return new LockScreen(true, lockServices(*owner), context);
  };
  // The same controller method as in the settings, under another label, so a logged failure shows
  // which way it was called.
  services.setThemeMode = [owner](QString mode) {
    if (owner) fireAndForget(owner->setThemeMode(std::move(mode)), QStringLiteral("Shortcut/theme"));
  };
  // A live call defers the relock; its end pushes a lock that came due meanwhile.
  services.callInProgress = [] { return VideoRoomBookkeeping::callInProgress(); };
  services.lifecycleChanged = notifyRealtimeLifecycle;
  services.setWindowDark = sendWindowDark;
  // The call bar stands above the content while a minimised audio call runs.
  services.wrapContent = calls::wrapInCallBarHost;
  // The services are moved into the view here, so each callback has to be set above this line.
  auto* root = new RootView(std::move(services), parent);
  // This listener is not tied to the root view's life, so it holds the relock controller by
  // QPointer and does nothing once that is destroyed.
  VideoRoomBookkeeping::onCallInProgressChanged([relock = QPointer<RelockController>(root->relock())](bool live) {
    if (relock) relock->onCallInProgressChanged(live);
  });
  installSignInProbe(root);
  installMessagePushHost(root, controller);
  installDesktopGlue(root, controller);
  installProgramTray(root, controller);
  return root;
}

QCoro::Task<> finishPendingWipeAtStart() {
  // The controller fills the sign-out hook the wipe needs.
  appControllerProvider();
  // Any failure ends as a warning and is not passed on, so it does not break off the deferred
  // start-up that awaits this step.
  try {
    auto finish = finishPendingPinWipe();
    co_await finish;
  } catch (...) {
    // The PIN is still stored, so the gate shows the lock; the next attempt finishes the wipe.
    qWarning().noquote() << "[bootstrap] pending PIN wipe:" << describeException(std::current_exception());
  }
}

void flushSavedStateAtQuit() {
  using L = LegacyServiceLocator;
  // The controller comes before the repository, so whatever its save leaves pending there is still
  // written. Either can be missing when the program quits early, hence the checks. The shutdown
  // hook flushes the file writer after this, which covers writes queued here.
  if (L::isRegistered<AppController>()) L::get<AppController>().flushPendingSave();
  if (L::isRegistered<AppRepository>()) L::get<AppRepository>().flushPendingNow();
}

void installUncaughtErrorHandler() {
  setFireAndForgetReporter([](const QString& what, std::exception_ptr error) {
    // Logged before it is handled, because the handler is not given the label. The trace passed on
    // is taken here, in the reporter, so it shows where the failure was reported and not where it
    // was thrown.
    qWarning().noquote() << "[main]" << what << "failed:" << describeException(error);
    uncaughtErrorHandler().handle(UncaughtHandler::zone, error, currentStackTrace());
  });
}

}  // namespace app
