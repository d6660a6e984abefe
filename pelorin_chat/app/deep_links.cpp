#include "app/deep_links.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "app/call_stack_setup.h"
#include "app/hv_link_program.h"
#include "app/message_push_host.h"
#include "app_core_kit/clock.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/standard_sheets.h"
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
#include "ui/use_cases/call_stack.h"
#include "ui/use_cases/room_links.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

Clock& clock() {
  static RealClock fallback;
  Clock* registered = registry::find<Clock>();
  return registered ? *registered : fallback;
}

AppState currentState() { return appControllerProvider().state(); }

QCoro::Task<> waitUnlocked() {
  auto waiting = LockState::waitUntilAppUnlocked(clock(), currentState);
  co_await std::move(waiting);
}

// The navigator's page once the application is unlocked; none without one.
QCoro::Task<> openHvConnect(int version) {
  if (!appNavigator()) co_return;
  QCoro::Task<> waiting = waitUnlocked();
  co_await std::move(waiting);
  kit::Navigator* navigator = appNavigator().data();
  QWidget* context = navigator && navigator->current() ? navigator->current()->view() : nullptr;
  if (!context) co_return;
  QCoro::Task<> opening = openHvConnectFromLink(context, version);
  co_await std::move(opening);
}

QCoro::Task<bool> confirm(QString message, bool login) {
  QWidget* context = appNavigator().data();
  if (!context) co_return false;
  const AppLocalizations texts = textsFor(context);
  auto sheet = kit::showAppConfirmBottomSheet(context, texts.cancel(), login ? texts.login() : texts.ok(),
                                              kit::Icon::infoOutline, message);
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
  const std::optional<QString> state = MessagePushHost::lifecycleState ? MessagePushHost::lifecycleState() : std::nullopt;
  appLog(LogLabel::push, QStringLiteral("chat link"), QStringLiteral("chatId=%1 lifecycle=%2").arg(chatId, state.value_or(QStringLiteral("n/a"))));
}

DeepLinkActions actions() {
  DeepLinkActions a;
  a.authBootstrapped = [] { return currentState().authBootstrapped(); };
  a.isLoggedIn = [] { return currentState().data().isLoggedIn; };
  a.waitUntilUnlocked = waitUnlocked;
  a.confirmReviewerSignIn = [](QString) {
    QWidget* context = appNavigator().data();
    return confirm(context ? textsFor(context).loginAsLinkConfirm() : QString(), true);
  };
  // A room link is asked here once; the join that follows asks nothing more.
  a.confirmJoinRoom = [](qint64 room) { return confirmRoomLinkJoin(appNavigator().data(), room); };
  a.answerRoom = [](qint64 room) -> QCoro::Task<> {
    if (!LegacyServiceLocator::isRegistered<CallStack>()) return []() -> QCoro::Task<> { co_return; }();
    return LegacyServiceLocator::get<CallStack>().answerToVideoCall(false, room, nullptr, VideoRoomInitParams{});
  };
  // An invitation link: the server says what it is; a room it names is asked about in the join.
  a.processInviteLink = [](QString link) -> QCoro::Task<> {
    RoomLinks* links = programRoomLinks();
    if (!links) return []() -> QCoro::Task<> { co_return; }();
    return links->processInviteLink(std::move(link));
  };
  a.loginWithReviewerCode = [](QString code) { LoginScreen::loginWithReviewerCode(std::move(code)); };
  a.bringToFront = bringMainWindowToFront;
  a.openHvConnect = openHvConnect;
  a.openChat = openChatOfLink;
  a.logChatLink = logChatLink;
  a.takePendingBrowserCallback = [] { return std::exchange(LoginScreen::pendingBrowserCallback, nullptr); };
  // A calling card opens the user sheet of its id.
  a.openUser = [](QString userId) -> QCoro::Task<> {
    QWidget* context = appNavigator().data();
    if (!context) return []() -> QCoro::Task<> { co_return; }();
    return people::openUserSheetByAnyId(context, userId);
  };
  return a;
}

DeepLinkDispatcher& dispatcher() {
  static auto* instance = new DeepLinkDispatcher(clock(), actions(), LinkHosts::current(), QCoreApplication::instance());
  return *instance;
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
  if (context->messenger) {
    channel() = std::make_unique<engine::MethodChannel>(*context->messenger, "pelorin_chat/voip_push");
    channel()->SetMethodCallHandler([](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
      if (call.method != "onDeepLink") return result->NotImplemented();
      if (const auto* text = call.arguments.Get<std::string>()) {
        const QString link = QString::fromStdString(*text);
        // After the event that carried it: the dispatcher may show sheets.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [link] { dispatcher().processText(link); },
                                  Qt::QueuedConnection);
      }
      result->Success(engine::EncodableValue());
    });
  }
  // The link that started the program: after the first frame.
  for (const std::string& argument : context->arguments) {
    const QString link = QString::fromStdString(argument);
    if (!link.contains(u"://")) continue;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [link] { dispatcher().processText(link); },
                              Qt::QueuedConnection);
    break;
  }
}

void handleOutsideLink(const QString& link) { dispatcher().processText(link); }

void uninstallDeepLinks() { channel().reset(); }

}  // namespace app
