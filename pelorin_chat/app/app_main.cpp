// The application's entry point, called by the engine once it is started:
// runs the start-up body, whose last step shows the bootstrap view (splash,
// then the application once the deferred initialisation has ended).

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QWidget>

#include "app/app_bootstrap.h"
#include "app/application.h"
#include "app/call_stack_setup.h"
#include "app/deep_links.h"
#include "app/desktop_glue.h"
#include "app/face_camera_setup.h"
#include "app/model_text_lookup.h"
#include "app/root_view.h"
#include "app/service_platform.h"
#include "app/startup_work.h"
#include "app/update_check_setup.h"
#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "engine/app_entry.h"
#include "services/gst/media_test_devices.h"
#include "state/message_push/message_push_registration.h"
#include "utils/registry/legacy_service_locator.h"

extern "C" __attribute__((visibility("default"))) int pelorin_app_main(engine::AppEntryContext* context) {
  auto* view = static_cast<QWidget*>(context->rootView);
  if (!view) return 1;
  app::installModelTextLookup();
  QCoreApplication::setApplicationVersion(QStringLiteral(PELORIN_APP_VERSION));
  app::installUncaughtErrorHandler();
  app::setHostMessenger(context->messenger);
  app::setDesktopGlueMessenger(context->messenger);
  app::setUpdateCheckMessenger(context->messenger);
  app::setProgramFaceCamera(context);
  app::installDeepLinks(context);
  // The registry's services (and the network managers, sockets and threads
  // they hold) go while the application object still exists, once the
  // window's widgets are gone: left to the exit handlers, a network thread
  // ending then tore down TLS state that was already destroyed.
  qAddPostRoutine([] { app::LegacyServiceLocator::reset(); });
  context->shutdown = [] {
    app::setHostMessenger(nullptr);
    app::setDesktopGlueMessenger(nullptr);
    app::setUpdateCheckMessenger(nullptr);
    app::setProgramFaceCamera(nullptr);
    app::uninstallDeepLinks();
    // The window goes after every other quit too (its close with the tray
    // off, a stop signal): what waits to be written is written first.
    app::flushSavedStateAtQuit();
    app::AtomicFileWriter::shared().flushAll();
    app::appLogFlushBlocking();
  };
  // The first-run wipe and the boot preferences read these stores before the
  // registry is filled.
  app::registerPlatformStores(app::ServicePlatform::desktop());
  app::registerProgramLifecycle();
  // Deployments for tests run on test cameras and a test microphone.
  app::gst::applyMediaTestDevicesSetting();

  auto* bootstrap = new app::AppBootstrap([](QWidget* parent) { return app::buildApplication(parent); }, view);
  bootstrap->hide();

  // The engine view (and the bootstrap with it) can go away while a step waits.
  QPointer<app::AppBootstrap> guard(bootstrap);
  app::StartupHooks hooks;
  // The host puts the view into its window once the engine has started.
  QPointer<QWidget> engineView(view);
  hooks.initDesktopWindowState = [engineView] { return app::initProgramWindowState(engineView); };
  hooks.registerWindowsUrlScheme = app::registerProgramUrlScheme;
  hooks.loadDesktopTraySettings = app::loadProgramTraySettings;
  hooks.runApp = [guard] {
    if (!guard) return;
    guard->show();
    app::StartupHooks deferred;
    deferred.finishPendingPinWipe = app::finishPendingWipeAtStart;
    deferred.registerCallServices = app::registerProgramCallStack;
    deferred.installVoipPushHandler = app::installVoipPushChannel;
    deferred.initMessagePush = [] {
      app::PelMessagePushImpl* chain = app::messagePush();
      return chain ? chain->init() : app::nothingToDo();
    };
    app::fireAndForget(app::runDeferredInit(app::appStartupDispatcher(deferred),
                                            [guard] {
                                              if (guard) guard->setReady();
                                            }),
                       QStringLiteral("bootstrap/deferredInit"));
  };
  app::fireAndForget(app::runStartupSteps(app::startupBodySteps(), app::appStartupDispatcher(hooks)),
                     QStringLiteral("startup"));
  return 0;
}
