/*
 * Feeds links from four sources to one dispatcher: the start-up arguments, the host's channel,
 * links tapped in message text, and handleOutsideLink. The dispatcher decides what a link means
 * and acts through the functions that actions() gives it; the channel's calls get a similar set
 * from voipPushPorts(). Those functions look up their service when they run, so they can be handed
 * out before the services exist, and do nothing while one is missing. The messenger, the channel
 * and the dispatcher live in function-local statics. installDeepLinks must store the messenger
 * before the channel can be made, and uninstallDeepLinks clears both.
 */
#include "app/deep_links.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "app/call_stack_setup.h"
#include "app/hv_link_program.h"
#include "app/message_push_host.h"
#include "app/voip_push_handler.h"
#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/standard_sheets.h"
#include "domain/push/notification_service.h"
#include "engine/app_entry.h"
#include "engine/method_channel.h"
#include "legacy/registry_access.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "state/message_push/message_push_registration.h"
#include "ui/links/deep_link_handler.h"
#include "ui/links/link_guard.h"
#include "ui/lock/lock_state.h"
#include "ui/people/contact_details_sheet.h"
#include "ui/shell/shell_slots.h"
#include "ui/sign_in/login_screen.h"
#include "ui/use_cases/call_records.h"
#include "ui/use_cases/call_stack.h"
#include "ui/use_cases/pending_calls.h"
#include "ui/use_cases/room_links.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

// Looked up again on each call, so a clock registered later replaces the fallback for later
// callers. The fallback is static because a reference to it is handed out.
Clock& clock() {
  static RealClock fallback;
  Clock* registered = registry::find<Clock>();
  return registered ? *registered : fallback;
}

AppState currentState() { return appControllerProvider().state(); }

// The state goes in as a function, not as a value, so the wait can read it afresh instead of
// judging by the state at the start.
QCoro::Task<> waitUnlocked() {
  auto waiting = LockState::waitUntilAppUnlocked(clock(), currentState);
  co_await std::move(waiting);
}

// The navigator's page once the application is unlocked; none without one.
QCoro::Task<> openHvConnect(int version) {
  if (!appNavigator()) co_return;
  QCoro::Task<> waiting = waitUnlocked();
  co_await std::move(waiting);
  // Fetched after the wait and not before it: the page on top may have changed or gone while the
  // application was locked.
  QWidget* context = appNavigatorContext();
  if (!context) co_return;
  QCoro::Task<> opening = openHvConnectFromLink(context, version);
  co_await std::move(opening);
}

// Completes with false when there is no navigator to show the sheet on. The flag picks the label
// of the confirming button and nothing else.
QCoro::Task<bool> confirm(QString message, bool login) {
  QWidget* context = appNavigator().data();
  if (!context) co_return false;
  const AppLocalizations texts = textsFor(context);
  auto sheet = kit::showAppConfirmBottomSheet(context, texts.cancel(), login ? texts.login() : texts.ok(),
                                              kit::Icon::infoOutline, message);
  // A sheet closed without a choice gives no value, which counts as a refusal.
  const std::optional<bool> yes = co_await std::move(sheet);
  co_return yes.value_or(false);
}

// A banner's chat link opens the chat only when it is in the chat list.
QCoro::Task<> openChatOfLink(QString chatId) {
  PelMessagePushImpl* chain = messagePush();
  if (!chain) co_return;
  auto opening = chain->openChatById(chatId, true);
  co_await std::move(opening);
}

void logChatLink(QString chatId) {
  // The hook may be unset, so it is tested before the call. An unset hook and a hook without an
  // answer are both logged as "n/a".
  const std::optional<QString> state = MessagePushHost::lifecycleState ? MessagePushHost::lifecycleState() : std::nullopt;
  appLog(LogLabel::push, QStringLiteral("chat link"), QStringLiteral("chatId=%1 lifecycle=%2").arg(chatId, state.value_or(QStringLiteral("n/a"))));
}

// Runs once, when the dispatcher is made. The functions therefore capture nothing and ask for the
// state, the navigator and the services at the time of the link.
DeepLinkActions actions() {
  DeepLinkActions a;
  a.authBootstrapped = [] { return currentState().authBootstrapped(); };
  a.isLoggedIn = [] { return currentState().data().isLoggedIn; };
  a.waitUntilUnlocked = waitUnlocked;
  a.confirmReviewerSignIn = [](QString) {
    // Without a navigator the text is empty, but it isn't shown: confirm looks the navigator up
    // itself and answers false.
    QWidget* context = appNavigator().data();
    return confirm(context ? textsFor(context).loginAsLinkConfirm() : QString(), true);
  };
  // A room link is asked here once; the join that follows asks nothing more.
  a.confirmJoinRoom = [](qint64 room) { return confirmRoomLinkJoin(appNavigator().data(), room); };
  a.answerRoom = [](qint64 room) -> QCoro::Task<> {
    // The dispatcher expects a task to await, so a missing service is answered with nothingToDo()
    // and not with an error.
    if (!LegacyServiceLocator::isRegistered<CallStack>()) return nothingToDo();
    return LegacyServiceLocator::get<CallStack>().answerToVideoCall(false, room, nullptr, VideoRoomInitParams{});
  };
  // An invitation link: the server says what it is; a room it names is asked about in the join.
  a.processInviteLink = [](QString link) -> QCoro::Task<> {
    RoomLinks* links = programRoomLinks();
    if (!links) return nothingToDo();
    return links->processInviteLink(std::move(link));
  };
  a.loginWithReviewerCode = [](QString code) { LoginScreen::loginWithReviewerCode(std::move(code)); };
  a.bringToFront = bringMainWindowToFront;
  a.openHvConnect = openHvConnect;
  a.openChat = openChatOfLink;
  a.logChatLink = logChatLink;
  // Takes the callback and leaves null behind in one step, so one browser return can't run the
  // same callback twice.
  a.takePendingBrowserCallback = [] { return std::exchange(LoginScreen::pendingBrowserCallback, nullptr); };
  // A calling card opens the user sheet of its id.
  a.openUser = [](QString userId) -> QCoro::Task<> {
    QWidget* context = appNavigator().data();
    if (!context) return nothingToDo();
    return people::openUserSheetByAnyId(context, userId);
  };
  return a;
}

// Made on first use, which must come after the application object exists. It isn't deleted here,
// so uninstallDeepLinks leaves it in place and later links still reach the same one.
DeepLinkDispatcher& dispatcher() {
  static auto* instance = new DeepLinkDispatcher(clock(), actions(), LinkHosts::current(), QCoreApplication::instance());
  return *instance;
}

// After the event that carried it: the dispatcher may show sheets.
void processLinkSoon(const QString& link) {
  // The link is captured as a copy, because the caller's string may be gone when the queued call
  // runs.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [link] { dispatcher().processText(link); }, Qt::QueuedConnection);
}

// Built anew for each channel call. Where a service is absent, the functions that return a task
// give back nothingToDo() and the others simply return.
VoipPushPorts voipPushPorts() {
  VoipPushPorts p;
  p.clock = &clock();
  p.processNotification = [](PushNotification push) -> QCoro::Task<> {
    if (!LegacyServiceLocator::isRegistered<NotificationService>()) return nothingToDo();
    return LegacyServiceLocator::get<NotificationService>().processNotification(std::move(push));
  };
  p.routeLocalNotificationTap = [](QString payload) {
    if (PelMessagePushImpl* chain = messagePush()) chain->routeLocalNotificationTap(payload);
  };
  p.handleNotificationAction = [](QVariant action) -> QCoro::Task<> {
    PelMessagePushImpl* chain = messagePush();
    return chain ? chain->handleNotificationActionInMain(std::move(action)) : nothingToDo();
  };
  p.navigatorContext = appNavigatorContext;
  p.showContactDetails = people::showContactDetailsSheet;
  p.processInviteLink = [](QString link) -> QCoro::Task<> {
    RoomLinks* links = programRoomLinks();
    return links ? links->processInviteLink(std::move(link)) : nothingToDo();
  };
  // Queued, so the host's call can be answered without waiting for a confirmation sheet the link
  // may open.
  p.handleDeepLink = processLinkSoon;
  p.markPendingAccepted = CallRecords::markPendingAccepted;
  p.processPendingAcceptedCall = [](QString reason) -> QCoro::Task<> {
    PendingCallFlows* flows = pendingCallFlows();
    return flows ? flows->processPendingAcceptedCall(std::move(reason)) : nothingToDo();
  };
  p.callBack = [](QString partnerId, QString partnerName) -> QCoro::Task<> {
    RoomLinks* links = programRoomLinks();
    return links ? links->callBack(std::move(partnerId), std::move(partnerName)) : nothingToDo();
  };
  return p;
}

// Takes its arguments by value because it goes on after the channel's handler has returned; the
// result object stays in the coroutine until it is answered.
QCoro::Task<> answerVoipPushCall(std::string method, engine::EncodableValue arguments,
                                 std::unique_ptr<engine::MethodResult> result) {
  QCoro::Task<VoipPushAnswer> handling = handleVoipPushCall(voipPushPorts(), std::move(method), std::move(arguments));
  const VoipPushAnswer answer = co_await std::move(handling);
  // The host gets one reply: an error if a code is set, otherwise the value, which may be empty.
  if (answer.errorCode) result->Error(*answer.errorCode, answer.errorMessage);
  else result->Success(answer.value);
}

// Returns the slot itself, so installing and uninstalling assign through it. Null means there is
// no engine to make a channel on.
engine::BinaryMessenger*& hostMessenger() {
  static engine::BinaryMessenger* messenger = nullptr;
  return messenger;
}

std::unique_ptr<engine::MethodChannel>& channel() {
  static std::unique_ptr<engine::MethodChannel> slot;
  return slot;
}

}  // namespace

void installDeepLinks(engine::AppEntryContext* context) {
  // Links tapped in message text: "pelorin:" links come here, the rest open
  // outside once the guard lets them.
  LinkGuard::instance().setPorts({[](const QUrl& url) { QDesktopServices::openUrl(url); },
                                  [](const QUrl& url) { dispatcher().process(url); },
                                  [](QString target) {
                                    // The full target is shown.
                                    QWidget* context = appNavigator().data();
                                    return confirm(context ? textsFor(context).linkOpenConfirm(target) : QString(), false);
                                  }});
  // Has to come before installVoipPushChannel, which returns at once while the messenger is null.
  hostMessenger() = context->messenger;
  // At once rather than at its start-up step: a second start right after the
  // first frame hands its link over on this channel, and nothing would hear it.
  installVoipPushChannel();
  // The link that started the program: after the first frame.
  for (const std::string& argument : context->arguments) {
    const QString link = QString::fromStdString(argument);
    if (!link.contains(u"://")) continue;
    processLinkSoon(link);
    break;
  }
}

void installVoipPushChannel() {
  // A second call keeps the channel and its handler. After uninstallDeepLinks the messenger is
  // null, so nothing is made until installDeepLinks supplies a new one.
  if (!hostMessenger() || channel()) return;
  channel() = std::make_unique<engine::MethodChannel>(*hostMessenger(), "pelorin_chat/voip_push");
  channel()->SetMethodCallHandler([](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    // The label names the method, for example "voip_push/onDeepLink", so a failure can be told
    // from those of other calls.
    fireAndForget(answerVoipPushCall(call.method, call.arguments, std::move(result)),
                  QStringLiteral("voip_push/") + QString::fromStdString(call.method));
  });
}

void handleOutsideLink(const QString& link) { dispatcher().processText(link); }

void uninstallDeepLinks() {
  // The channel goes first because it was built on the messenger. Clearing the messenger then
  // keeps a late installVoipPushChannel from using a dead engine.
  channel().reset();
  hostMessenger() = nullptr;
}

}  // namespace app
