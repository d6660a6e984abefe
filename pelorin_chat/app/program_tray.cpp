/*
 * Creates the tray's owner as a child of the root widget and connects it to the unread count, the
 * language, the available update and the steps before exit. The constructor builds the platform,
 * then the tray on top of it, then the listeners, and finally starts an initialisation that may
 * finish later. The coroutines therefore hold guarded pointers and test them before use. Quitting
 * goes through the tray when there is one, and otherwise flushes and quits directly.
 */
#include "app/program_tray.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <memory>

#include "app/application.h"
#include "app/chat_screens.h"
#include "app/desktop_glue.h"
#include "app/quit_flush.h"
#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/files/app_folders.h"
#include "app_update_kit/update_check.h"
#include "domain/hv/hv_service.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/desktop/system_tray_platform.h"
#include "state/app_controller/app_controller.h"
#include "ui/settings/update_road.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

using L = LegacyServiceLocator;

QCoro::Task<> writeTrayFile(QString path, QByteArray bytes) {
  QCoro::Task<> writing = AtomicFileWriter::shared().write(path, std::move(bytes), AtomicFileWriter::Durability::replacedOnly);
  co_await std::move(writing);
}

// Shared by the tray, as its step before exit, and by quitProgram when there is no tray.
QCoro::Task<> flushProgramAtQuit() {
  QCoro::Task<> flushing = flushPendingWritesAtQuit(flushSavedStateAtQuit, AtomicFileWriter::shared(), appLogger());
  co_await std::move(flushing);
}

QCoro::Task<> closeProgramHv() {
  QCoro::Task<> closing = programHv().closeForExit();
  co_await std::move(closing);
}

QCoro::Task<> initTray(QPointer<desktop::DesktopTray> tray, QPointer<QWidget> root, QPointer<AppController> controller) {
  if (!tray || !root) co_return;
  const AppLocalizations& texts = AppLocalizations::of(root.data());
  // The version callback captures a copy of the texts, because the tray may call it after this
  // coroutine and its reference are gone.
  QCoro::Task<> init = tray->init(texts.trayOpen(), texts.trayQuit(),
                                  [texts](const QString& version) { return texts.trayUpdateTo(version); });
  co_await std::move(init);
  // Tested again, since each of the three may have been destroyed while the initialisation was
  // suspended.
  if (!tray || !root || !controller) co_return;
  // Read only now, so a count that changed during the wait is shown at its latest value.
  QCoro::Task<> unread = tray->updateUnread(controller->totalUnread().value());
  co_await std::move(unread);
}

QCoro::Task<> relabelTray(QPointer<desktop::DesktopTray> tray, QPointer<QWidget> root) {
  if (!tray || !root) co_return;
  const AppLocalizations& texts = AppLocalizations::of(root.data());
  QCoro::Task<> relabel = tray->updateMenu(texts.trayOpen(), texts.trayQuit(),
                                           [texts](const QString& version) { return texts.trayUpdateTo(version); });
  co_await std::move(relabel);
}

// Owns the platform and the tray (the tray goes first) and the root's wiring.
class ProgramTray : public QObject {
 public:
  ProgramTray(QWidget* root, AppController& controller) : QObject(root), _controller(&controller) {
    QPointer<QWidget> window(root->window());
    desktop::SystemTrayHost host;
    host.bringWindowToFront = [window] { return raiseProgramWindow(window); };
    host.prepareTrayMenu = prepareProgramTrayMenu;
    // Must exist before the tray, whose constructor takes a reference to it.
    _platform = desktop::makeSystemTrayPlatform(window.data(), std::move(host));

    desktop::TrayPorts ports;
    ports.clock = &L::get<Clock>();
    ports.updateAvailable = &programTrayUpdate();
    ports.closeCompanionLink = closeProgramHv;
    ports.flushBeforeExit = flushProgramAtQuit;
    ports.folder = kit::appSupportDir();
    // The folder is created before the tray gets its ports; mkpath also succeeds when the folder
    // already exists.
    QDir().mkpath(ports.folder);
    ports.writeFile = writeTrayFile;
    ports.readAsset = [](const QString& name) {
      // Assets come from the Qt resources: the name "a.png" is opened as ":/a.png". One that
      // cannot be opened gives an empty array.
      QFile asset(QStringLiteral(":/") + name);
      return asset.open(QIODevice::ReadOnly) ? asset.readAll() : QByteArray();
    };
    _tray = std::make_unique<desktop::WindowsTray>(*_platform, std::move(ports));
    _tray->setUpdateOfferAction([] { return settings::showUpdateOfferFromTray(); });

    QPointer<desktop::DesktopTray> tray(_tray.get());
    // The returned id is kept so that the destructor can remove the listener from the controller,
    // which may outlive this object.
    _unreadListener = controller.totalUnread().listen([tray](const int& count) {
      if (tray) fireAndForget(tray->updateUnread(count), QStringLiteral("DesktopTray.updateUnread"));
    });
    QPointer<QWidget> guard(root);
    // Without a localizations scope above the root, the tray keeps the labels it got at
    // initialisation.
    if (AppLocalizationsScope* scope = AppLocalizationsScope::nearest(root)) {
      connect(scope, &AppLocalizationsScope::changed, this, [tray, guard] {
        fireAndForget(relabelTray(tray, guard), QStringLiteral("DesktopTray.updateMenu"));
      });
    }
    fireAndForget(initTray(tray, guard, _controller), QStringLiteral("DesktopTray.init"));
  }

  ~ProgramTray() override {
    // The controller may have been destroyed first, and then there is nothing left to unlisten
    // from.
    if (_controller) _controller->totalUnread().unlisten(_unreadListener);
    // The tray refers to the platform, so it has to be destroyed while the platform still exists.
    _tray.reset();
    _platform.reset();
  }

 private:
  QPointer<AppController> _controller;
  std::unique_ptr<desktop::TrayPlatform> _platform;
  std::unique_ptr<desktop::WindowsTray> _tray;
  int _unreadListener = 0;
};

}  // namespace

desktop::TrayUpdateAvailable& programTrayUpdate() {
  static desktop::TrayUpdateAvailable available;
  // The update the checker found, as the tray shows it.
  static const int follow = UpdateCheck::available().listen([](const std::optional<UpdateInfo>& update) {
    available.set(update ? std::optional<desktop::TrayUpdate>(
                               desktop::TrayUpdate{update->version, update->build, update->store.has_value()})
                         : std::nullopt);
  });
  (void)follow;
  return available;
}

void installProgramTray(QWidget* root, AppController& controller) {
  // A second call while a tray exists changes nothing, and neither does a call without a root.
  if (!root || desktop::DesktopTray::instance()) return;
  // The root owns the object and deletes it, which also takes the tray down.
  new ProgramTray(root, controller);
}

QCoro::Task<> quitProgram() {
  if (desktop::DesktopTray* tray = desktop::DesktopTray::instance()) {
    QCoro::Task<> quitting = tray->quit();
    // The tray runs the quit by itself, so the direct path below must not follow it.
    co_await std::move(quitting);
    co_return;
  }
  QCoro::Task<> flushing = flushProgramAtQuit();
  // The flush has to finish before quit() ends the event loop, because pending writes may still
  // need the loop to complete.
  co_await std::move(flushing);
  QCoreApplication::quit();
}

}  // namespace app
