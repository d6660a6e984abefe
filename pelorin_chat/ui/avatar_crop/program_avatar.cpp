// The avatar picker and crop screen in the running program: the registry's
// clock, the application's temporary folder and log, the system's file
// chooser and the camera screen; and the group details' change of picture.
#include "ui/avatar_crop/program_avatar.h"

#include <QPointer>

#include "app_log_kit/app_log.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/files/app_folders.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "ui/camera_capture/camera_capture_screen.h"
#include "ui/file_actions/upload_size_check.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

// openFile stays empty, which selects the system's chooser. The fallback clock is static because
// the returned struct keeps only a pointer to it.
AvatarCropDeps AvatarCropDeps::program() {
  using L = LegacyServiceLocator;
  static RealClock fallback;
  AvatarCropDeps d;
  d.clock = L::isRegistered<Clock>() ? &L::get<Clock>() : &fallback;
  d.tempDir = [] { return kit::appTempDir(); };
  d.log = [](const QString& title, const QString& details) { appLog(LogLabel::media, title, details); };
  d.capturePhoto = [](QWidget* context) { return captureDesktopPhoto(context); };
  return d;
}

namespace {

// The sheet and the controller may be destroyed during any wait, so both are held weakly and
// checked again before further use. The strings are taken by value and live in the coroutine.
QCoro::Task<> setGroupPicture(QPointer<QWidget> sheet, QPointer<AppController> app, QString chatId, QString file) {
  if (!sheet || !app) co_return;
  QCoro::Task<bool> checking = ensureFileFitsLimit(sheet, *app, file);
  const bool fits = co_await checking;
  if (!fits || !sheet || !app) co_return;
  // A plain function that returns the controller's task. It is not a coroutine itself, so no
  // coroutine frame of its own depends on the captures.
  std::function<QCoro::Task<ErrorText>()> op = [app, chatId, file]() -> QCoro::Task<ErrorText> {
    return app->setChatAvatar(chatId, file);
  };
  QCoro::Task<ErrorText> running = kit::runWithLoadingOverlay<ErrorText>(sheet, std::move(op));
  const ErrorText error = co_await running;
  // An empty error means success; without the sheet there is nowhere to show a failure.
  if (!error || !sheet) co_return;
  QCoro::Task<> showing = kit::showApiErrorBottomSheet(
      sheet, kit::ApiErrorSheetRequest{.message = *error, .methodName = QStringLiteral("SetChatAvatar")});
  co_await showing;
}

}  // namespace

// Completes when the source menu closes, which is before a picked file has been cropped and set.
// The callback therefore captures guarded pointers rather than the raw ones.
QCoro::Task<> changeGroupAvatar(QWidget* sheet, AppController* controller, QString chatId) {
  QPointer<QWidget> guard(sheet);
  QPointer<AppController> app(controller);
  std::function<QCoro::Task<>(QString)> picked = [guard, app, chatId](QString file) {
    return setGroupPicture(guard, app, chatId, file);
  };
  QCoro::Task<> choosing = pickAvatarSource(sheet, picked);
  co_await choosing;
}

}  // namespace app
