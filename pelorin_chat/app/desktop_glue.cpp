/*
 * Connects the host's channels to the share intake, the tray and the main window.
 * setDesktopGlueMessenger fills one static set of channels, and the functions below look them up
 * there at the time of use; call() turns a host reply into a task that can be awaited.
 * installDesktopGlue then gives the share intake its environment and starts it from a queued call.
 * The messenger must be set before that queued call runs, because a subscription made without a
 * listener receives nothing.
 */
#include "app/desktop_glue.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPromise>
#include <coroutine>
#include <memory>
#include <qcorofuture.h>

#include "app/deep_links.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "services/desktop/desktop_tray.h"
#include "services/desktop/send_to.h"
#include "services/desktop/url_scheme.h"
#include "services/desktop/window_state.h"
#include "services/desktop/windows_permissions.h"
#include "state/app_controller/app_controller.h"
#include "ui/links/link_guard.h"
#include "ui/people/share_target_picker.h"
#include "ui/settings/permissions_section.h"
#include "ui/share/share_intake.h"
#include "ui/shell/shell_slots.h"
#include "utils/links/pelorin_links.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

using L = LegacyServiceLocator;

// The three pointers are null before a messenger is set and again after a null one, so users must
// check them or go through call(), which does.
struct HostChannels {
  std::unique_ptr<engine::MethodChannel> shareReceiver;
  std::unique_ptr<engine::EventStreamListener> shareMedia;
  std::unique_ptr<engine::MethodChannel> systemInfo;
};

HostChannels& channels() {
  static HostChannels slot;
  return slot;
}

// One method call on a host channel, as a task: the answer, or the platform
// error as an exception.
QCoro::Task<engine::EncodableValue> call(engine::MethodChannel* channel, std::string method) {
  // Thrown inside the coroutine, so the caller meets it when awaiting the task, just like an error
  // from the host.
  if (!channel) throw std::runtime_error("MissingPluginException(no host channel)");
  // Shared because the reply handlers each hold a copy of "done", while a QPromise can't be
  // copied. It also keeps the promise alive until the host replies.
  auto promise = std::make_shared<QPromise<engine::EncodableValue>>();
  QFuture<engine::EncodableValue> answer = promise->future();
  // Started before the method is invoked, so a reply that comes at once finds a running promise.
  promise->start();
  // Carries a failure past the promise, which delivers just a value. Both failure handlers write a
  // text with a fixed prefix, so an empty string can only mean success. Code "denied" with message
  // "no access" becomes "PlatformException(denied, no access)".
  auto error = std::make_shared<std::string>();
  auto done = [promise](engine::EncodableValue value) {
    promise->addResult(std::move(value));
    promise->finish();
  };
  channel->InvokeMethod(method, engine::EncodableValue(),
                        std::make_unique<engine::MethodResultFunctions>(
                            [done](const engine::EncodableValue& v) { done(v); },
                            [done, error](const std::string& code, const std::string& message, const engine::EncodableValue&) {
                              *error = "PlatformException(" + code + ", " + message + ")";
                              done(engine::EncodableValue());
                            },
                            [done, error, method] {
                              *error = "MissingPluginException(" + method + ")";
                              done(engine::EncodableValue());
                            }));
  engine::EncodableValue value = co_await answer;
  if (!error->empty()) throw std::runtime_error(*error);
  co_return value;
}

// An answer that isn't a string, such as null when nothing was shared, gives no value. A channel
// failure is thrown to the caller instead, so the two can be told apart.
QCoro::Task<std::optional<QString>> getInitialMedia() {
  QCoro::Task<engine::EncodableValue> asking = call(channels().shareReceiver.get(), "getInitialMedia");
  const engine::EncodableValue value = co_await std::move(asking);
  if (const auto* text = value.Get<std::string>()) co_return QString::fromStdString(*text);
  co_return std::nullopt;
}

QCoro::Task<> resetShareReceiver() {
  QCoro::Task<engine::EncodableValue> asking = call(channels().shareReceiver.get(), "reset");
  co_await std::move(asking);
}

// A "windows_system_info" method that answers whether our window is the foreground one.
QCoro::Task<bool> askHostForeground(std::string method) {
  QCoro::Task<engine::EncodableValue> asking = call(channels().systemInfo.get(), std::move(method));
  const engine::EncodableValue value = co_await std::move(asking);
  const bool* foreground = value.Get<bool>();
  // An answer of another type counts as false; a failed call has already thrown by this point.
  co_return foreground && *foreground;
}

QCoro::Task<bool> hostBringToFront() { return askHostForeground("bringToFront"); }

// Returns the function that ends the subscription. Without a listener that function does nothing,
// and no error is reported.
std::function<void()> subscribeShareMedia(std::function<void(QString)> onPayload, std::function<void(QString)> onError) {
  engine::EventStreamListener* media = channels().shareMedia.get();
  if (!media) return [] {};
  media->Listen(
      engine::EncodableValue(),
      [onPayload](const engine::EncodableValue& event) {
        // Events that aren't strings are dropped silently.
        if (const auto* text = event.Get<std::string>()) onPayload(QString::fromStdString(*text));
      },
      [onError](const std::string& code, const std::string& message) {
        onError(QString::fromStdString("PlatformException(" + code + ", " + message + ")"));
      });
  return [] {
    // Looks the listener up again instead of keeping the pointer from above, because
    // setDesktopGlueMessenger may have destroyed or replaced it since.
    if (channels().shareMedia) channels().shareMedia->Cancel();
  };
}

// The people screens' share-target picker (it closes the one still open).
kit::Route* openSharePicker(QWidget* context, const QList<SharedMediaItem>& items) {
  // The intake and the picker have separate item types, so the fields are copied across one by
  // one; a field added to one type has to be added here too.
  QList<people::SharedItem> shared;
  shared.reserve(items.size());
  for (const SharedMediaItem& item : items) shared << people::SharedItem{item.path, item.type, item.mimeType, item.message};
  people::ShareTargetPickerScreen* screen = people::openShareTargetPicker(context, shared);
  // Null tells the intake that no picker was opened.
  return screen ? kit::Route::of(screen) : nullptr;
}

ShareIntakeEnvironment shareEnvironment(AppController& controller) {
  // The environment can outlive the controller. The guarded pointer then turns null, and the state
  // is reported as the initial one.
  QPointer<AppController> owner(&controller);
  ShareIntakeEnvironment e;
  // Looked up right here, unlike the state and the navigator, so the clock must be registered
  // before installDesktopGlue is called.
  e.clock = &L::get<Clock>();
  e.state = [owner] { return owner ? owner->state() : AppState::initial(); };
  e.lifecycle = [] { return kit::AppLifecycle::instance().state(); };
  e.navigatorContext = []() -> QWidget* { return appNavigator().data(); };
  e.handleDeepLink = [](QString link) { handleOutsideLink(link); };
  e.extractLink = [](const QString& text) { return extractPelorinLink(text); };
  e.getInitialMedia = getInitialMedia;
  e.reset = resetShareReceiver;
  e.subscribeMedia = subscribeShareMedia;
  e.openPicker = openSharePicker;
  e.showMessageBar = [](QWidget* context, QString text) { kit::showApplicationToast(context, text); };
  return e;
}

QCoro::Task<> flushShares() {
  QCoro::Task<> flushing = ShareIntake::instance().tryFlushPending();
  co_await std::move(flushing);
}

}  // namespace

// Called with a messenger when the engine is there and with null to drop all the channels. The
// link functions set at the end don't depend on the messenger and are the same in both cases.
void setDesktopGlueMessenger(engine::BinaryMessenger* messenger) {
  HostChannels& c = channels();
  // The old listener goes before anything else is replaced, so it doesn't stay on the former
  // messenger while the new channels are made.
  c.shareMedia.reset();
  c.shareReceiver = messenger ? std::make_unique<engine::MethodChannel>(*messenger, "pelorin_chat/share_receiver") : nullptr;
  c.shareMedia =
      messenger ? std::make_unique<engine::EventStreamListener>(*messenger, "pelorin_chat/share_receiver/media") : nullptr;
  c.systemInfo =
      messenger ? std::make_unique<engine::MethodChannel>(*messenger, "pelorin_chat/windows_system_info") : nullptr;
  // Links given to openLinkExternally: the system's handler, or the app's guard.
  desktop::ExternalLinkPorts& links = desktop::externalLinkPorts();
  links.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  links.guardOpen = [](QString link) { return LinkGuard::instance().open(std::move(link)); };
  links.toast = [](QWidget* context, QString text) { kit::showApplicationToast(context, text); };
}

// Resumes the awaiting coroutine from a posted task: after the host has put
// the engine's view into its window.
struct NextEventLoopTurn {
  // Not ready even if the view is already placed, so an await really gives the event loop a turn.
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    // Queued and not direct: a direct call would resume the coroutine inside its own suspension,
    // before the host's pending work had run.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
  }
  void await_resume() const noexcept {}
};

QCoro::Task<> initProgramWindowState(QPointer<QWidget> view) {
  // A view without a parent isn't in the host's window yet, and window() would return the view
  // itself. One turn later it should give the top-level window whose bounds are to be kept.
  if (view && !view->parentWidget()) {
    NextEventLoopTurn turn;
    co_await turn;
  }
  // Checked again after the turn, as the view may have been destroyed in the meantime. This also
  // covers a null view passed in by the caller.
  if (!view) co_return;
  // Repeating animations pause while this window is hidden (in the tray).
  kit::WindowVisibility::instance().setWindow(view->window());
  QCoro::Task<> init = desktop::initDesktopWindowState(view->window(), L::get<PreferenceStore>(), L::get<Clock>());
  co_await std::move(init);
}

QCoro::Task<> registerProgramUrlScheme() {
  QCoro::Task<> registering = desktop::registerWindowsUrlScheme();
  co_await std::move(registering);
}

// Loads synchronously and is finished on return; it is a coroutine just to fit the start-up steps,
// which are tasks.
QCoro::Task<> loadProgramTraySettings() {
  desktop::DesktopTraySettings::load(L::get<PreferenceStore>());
  co_return;
}

// The root is the context of both connections and of the queued start, so they end with it and
// don't fire for a root that is gone.
void installDesktopGlue(QWidget* root, AppController& controller) {
  // An error sheet for a refused camera or microphone shows the permission sheet.
  kit::feedbackHooks().showMediaPermissionDenied = [](QWidget* context, kit::MediaPermissionResult result) {
    return settings::showMediaPermissionDeniedDialog(context, result);
  };
  ShareIntake& intake = ShareIntake::instance();
  // Must precede startListening below, which works with the functions given here.
  intake.configure(shareEnvironment(controller));
  // Sign-in and unlock flush at once.
  QObject::connect(&controller, &AppController::stateChanged, root, [] {
    // Posted, so the flush runs after the other receivers of this change and not in the middle of
    // it. The flush itself decides whether anything is pending; this runs on state changes of any
    // kind.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { fireAndForget(flushShares(), QStringLiteral("ShareIntake/tryFlushPending")); },
        Qt::QueuedConnection);
  });
  QObject::connect(&kit::AppLifecycle::instance(), &kit::AppLifecycle::stateChanged, root, [](kit::LifecycleState state) {
    // Other lifecycle changes are ignored, since the notice concerns a return to the window.
    if (state == kit::LifecycleState::resumed) ShareIntake::instance().maybeShowPreparingForResume();
  });
  // After the root's first frame.
  QMetaObject::invokeMethod(root, [] {
    ShareIntake::instance().startListening();
    fireAndForget(desktop::WindowsSendTo::ensureShortcut(), QStringLiteral("WindowsSendTo.ensureShortcut"));
  }, Qt::QueuedConnection);
}

// For callers that can't await; raiseProgramWindow does the same work as a task, and there a
// failure reaches the caller.
void bringProgramWindowToFront(QWidget* window) {
  fireAndForget(desktop::bringWindowToFront(window, hostBringToFront), QStringLiteral("bringWindowToFront"));
}

QCoro::Task<> raiseProgramWindow(QPointer<QWidget> window) {
  QCoro::Task<> raising = desktop::bringWindowToFront(window.data(), hostBringToFront);
  co_await std::move(raising);
}

// True if the host reports our window as the foreground one once the menu is prepared.
QCoro::Task<bool> prepareProgramTrayMenu() { return askHostForeground("prepareTrayMenu"); }

}  // namespace app
