/*
 * Builds the dispatcher that turns a step's name into running work. Its table maps names to
 * callables that take nothing and return a task: small coroutines wrap the loaders, an adapter
 * takes plain functions, and an empty task stands in where there is nothing to do. Registry
 * look-ups happen when a step runs, not when the table is built, so the order of the step tables
 * decides what is registered by then. Steps pass nothing to each other directly; they meet in the
 * registry and in shared service instances.
 */
#include "app/startup_work.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QPixmapCache>
#include <QTimer>
#include <chrono>

#include "app/hv_link_setup.h"
#include "app/update_check_setup.h"
#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "app_core_kit/stack_trace.h"
#include "app_log_kit/app_log.h"
#include "app_log_kit/crash_logger.h"
#include "app_ui_kit/files/app_folders.h"
#include "app_ui_kit/files/avatar_image_cache.h"
#include "app_ui_kit/files/location_map_preview.h"
#include "app_ui_kit/files/map_tile_cache.h"
#include "config/app_settings.h"
#include "config/boot_preferences.h"
#include "config/debug_flags.h"
#include "config/first_run_wipe.h"
#include "config/protected_config.h"
#include "data/emoji/emoji_dataset.h"
#include "data/emoji/emoji_preferences.h"
#include "data/sounds/notification_sound_service.h"
#include "domain/hv/hv_service.h"
#include "domain/push/notification_service.h"
#include "legacy/localization/localization_provider.h"
#include "legacy/server_settings.h"
#include "services/calls/call_diagnostics.h"
#include "services/calls/call_end_sound_service.h"
#include "services/calls/video_room_service.h"
#include "ui/emoji_picker/emoji_glyph_cache.h"
#include "ui/wallpaper/chat_wallpaper.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

using Work = std::function<QCoro::Task<>()>;

// An already finished task, for steps without work, for hooks left empty and as the result of
// sync.
QCoro::Task<> nothing() { co_return; }

// Takes the name by value because a coroutine keeps a reference parameter as a reference, which
// could outlive the caller's string.
QCoro::Task<> notInThisBuild(QString name) {
  appLog(LogLabel::app, QStringLiteral("startup step skipped"), name + QStringLiteral(": not part of this build"));
  co_return;
}

// Adapts a plain function to a Work. The inner lambda is no coroutine: the work runs to its end
// inside the call, so even a step in started mode, such as HvPrefs.load, is done before the next
// step is dispatched. The function must not be empty, since calling an empty std::function throws.
Work sync(std::function<void()> work) {
  return [work = std::move(work)]() -> QCoro::Task<> {
    work();
    return nothing();
  };
}

// Awaited as the first step of the body, so the settings that later steps load are read after the
// wipe has finished.
QCoro::Task<> firstRunWipe() {
  QCoro::Task<> wipe = FirstRunWipe::ensure();
  co_await std::move(wipe);
}

// Awaited ahead of runApp, so the theme is loaded before the first view is shown.
QCoro::Task<> themeBoot() {
  QCoro::Task<> load = ThemeBoot::load();
  co_await std::move(load);
}

// Comes before the replay, the "App started" entry and the loading of crash logs in the deferred
// table, each of which waits for the one before.
QCoro::Task<> ensureLogInit() {
  QCoro::Task<> init = appLogEnsureInit();
  co_await std::move(init);
}

QCoro::Task<> replayLog() {
  QCoro::Task<> replay = appLogReplayPersisted();
  co_await std::move(replay);
}

// The hook is a by-value parameter so that it stays alive in the coroutine frame while configure
// is suspended.
QCoro::Task<> configureRegistry(std::function<void()> registerCallServices) {
  QCoro::Task<> configure = LegacyServiceLocator::configure();
  co_await std::move(configure);
  // The companion link reads its token and connects from here on.
  registerHvLink();
  // Only after configure has finished, so the calls subsystem registers into a configured
  // registry. An empty hook is allowed.
  if (registerCallServices) registerCallServices();
}

// Nothing more is done with the video-room service at start; a failed look-up is only printed.
void lookUpVideoRoomService() {
  try {
    (void)LegacyServiceLocator::get<VideoRoomServiceImpl>();
  } catch (...) {
    printConsoleLine(QStringLiteral("[startup] VideoRoomService lookup failed: ") + describeException(std::current_exception()));
  }
}

QCoro::Task<> crashLogsIntoBuffer() {
  QCoro::Task<> load = crashLogger().loadCrashLogsIntoBuffer();
  co_await std::move(load);
}

// A started step: the first view does not wait for the dataset.
QCoro::Task<> loadEmojiDataset() {
  QCoro::Task<> load = EmojiDataset::instance().ensureLoaded();
  co_await std::move(load);
}

// Counted from the end of the skin tone load, not from the program's start: a load of 200 ms puts
// the drawing about 3200 ms after the step began.
constexpr std::chrono::milliseconds kEmojiPrerenderDelay{3000};

QCoro::Task<> loadSkinTone() {
  QCoro::Task<SkinTone> load = SkinToneService::instance().load();
  // A failed load throws here, and then no drawing is scheduled. The tone itself is dropped, as a
  // Work's task carries no value.
  co_await std::move(load);
  // The emoji picker's first screen is drawn on a worker, so that opening the
  // picker does not decode the colour glyphs on the UI thread; it waits until
  // the start is over, whose first screen it would take a core from.
  QTimer::singleShot(kEmojiPrerenderDelay, QCoreApplication::instance(), [] {
    // The timer's callback can't await, so the task is let go and a failure is reported under this
    // label. With the application object as its context, the timer does not fire once that object
    // is gone.
    fireAndForget(emoji_glyphs::prerenderFirstScreen(EmojiDataset::instance(), RecentEmojisService::instance(),
                                                     SkinToneService::instance()),
                  QStringLiteral("[bootstrap] emoji glyphs"));
  });
}

// The chosen new-message sound and call-end tone, read once.
QCoro::Task<> loadNotificationSound() {
  // Awaited for its completion and its failure only; the returned string is not used here.
  QCoro::Task<QString> load = NotificationSoundService::instance().load();
  co_await std::move(load);
}

QCoro::Task<> loadCallEndSound() {
  QCoro::Task<QString> load = CallEndSoundService::instance().load();
  co_await std::move(load);
}

// Whether the user switched the call reports on.
QCoro::Task<> loadCallDiagnostics() {
  QCoro::Task<> load = CallDiagnostics::instance().load();
  co_await std::move(load);
}

// The avatars' disk image cache in the support folder, trusting the
// server's CA setting like every other transfer.
void configureAvatarCache() {
  // Starts from the defaults and replaces only the TLS setting, so the other options stay as the
  // cache defines them.
  kit::AvatarImageCache::Options options = kit::AvatarImageCache::defaultOptions();
  options.ssl = serverSettings().ssl();
  kit::AvatarImageCache::configureShared(options);
}

// The location previews' tile host and the id their User-Agent names.
constexpr AppSetting kMapTileUrl{"mapTileUrlTemplate", "PELORIN_MAP_TILE_URL", "https://tile.openstreetmap.org/{z}/{x}/{y}.png"};
constexpr AppSetting kApplicationId{"applicationId", "PELORIN_APPLICATION_ID", "com.pelorin.chat"};

QCoro::Task<> warmUpMapTiles() {
  kit::MapTileSettings settings;
  settings.urlTemplate = appSetting(kMapTileUrl);
  settings.applicationId = appSetting(kApplicationId);
  settings.ssl = serverSettings().ssl();
  // The loader gets its settings before the cache starts to open. As nothing suspends earlier,
  // this has happened by the time the dispatcher returns the task.
  kit::MapTileLoader::configureShared(settings);
  QCoro::Task<> opening = kit::MapTileCache::warmUp();
  co_await std::move(opening);
}

void loadSavedLanguage() {
  const std::optional<QString> saved = LocaleNotifier::loadSavedLocale();
  // Set even when no language was saved, in which case the notifier holds an empty optional.
  LocaleNotifier::value.set(saved);
  // A provider that is not registered gives a null pointer, and dynamic_cast of null is null; a
  // provider of another type gives null too. In both cases only the notifier learns the language.
  if (auto* provider = dynamic_cast<LocalizationProviderStub*>(
          LegacyServiceLocator::isRegistered<LocalizationProvider>() ? &LegacyServiceLocator::get<LocalizationProvider>()
                                                                     : nullptr)) {
    provider->languageCode = saved;
  }
}

}  // namespace

// The two starts are nested so that they fail apart: if the provider's start throws, the banners
// are not started, while a failure of the banners is printed as their own and leaves the
// provider's success standing. Neither exception reaches the runner, so the deferred steps after
// this one still run.
QCoro::Task<> startPushMessaging(NotificationService* service, std::function<QCoro::Task<>()> initMessagePush) {
  // Without a service the banners are not started either.
  if (!service) co_return;
  try {
    QCoro::Task<> starting = service->initPushMessaging();
    co_await std::move(starting);
    printConsoleLine(QStringLiteral("[bootstrap] initPushMessaging OK (platform=windows)"));
    try {
      if (initMessagePush) {
        QCoro::Task<> initialising = initMessagePush();
        co_await std::move(initialising);
      }
      printConsoleLine(QStringLiteral("[bootstrap] PelMessagePush.init OK"));
    } catch (...) {
      printConsoleLine(QStringLiteral("[bootstrap] PelMessagePush.init error: ") +
                       describeException(std::current_exception()) + u'\n' + currentStackTrace());
    }
    // The push delivery diagnostics have nothing to report on this platform.
  } catch (...) {
    printConsoleLine(QStringLiteral("[bootstrap] initPushMessaging error: ") + describeException(std::current_exception()) +
                     u'\n' + currentStackTrace());
  }
}

// Of the hooks only runApp has to be set, as it goes to sync unchecked; each of the others may be
// empty and then does nothing.
StartupDispatcher appStartupDispatcher(StartupHooks hooks) {
  // The order of entries has no meaning here, as the step tables give the order. DebugFlags.load
  // and HvPrefs.load belong to the start-up body and read PreferenceStore from the registry, so it
  // has to be there before the deferred configure step.
  const QHash<QString, Work> work = {
      {QStringLiteral("FirstRunWipe.ensure"), firstRunWipe},
      {QStringLiteral("appLogRestoreEnabled"), sync(appLogRestoreEnabled)},
      // Qt plays media through its own back end; nothing to register.
      {QStringLiteral("videoPlayerBackend"), nothing},
      {QStringLiteral("imageCacheLimits"), sync([] {
         // The limit is in kilobytes: 200 * 1024 = 204800 KB, which is 200 MB.
         QPixmapCache::setCacheLimit(200 * 1024);
         configureAvatarCache();
       })},
      {QStringLiteral("initCrashLogPath"), sync([] { crashLogger().initCrashLogPath(); })},
      {QStringLiteral("DebugFlags.load"), sync([] { DebugFlags::load(LegacyServiceLocator::get<PreferenceStore>()); })},
      {QStringLiteral("DesktopTraySettings.load"),
       hooks.loadDesktopTraySettings ? Work(hooks.loadDesktopTraySettings) : Work(nothing)},
      {QStringLiteral("ChatWallpaperStore.load"), [] { return ChatWallpaperStore::instance().load(); }},
      {QStringLiteral("ThemeBoot.load"), themeBoot},
      {QStringLiteral("MapTileCache.warmUp"), warmUpMapTiles},
      {QStringLiteral("EmojiDataset.ensureLoaded"), loadEmojiDataset},
      {QStringLiteral("SkinToneService.load"), loadSkinTone},
      {QStringLiteral("UpdateCheck.start"), startProgramUpdateCheck},
      {QStringLiteral("NotificationSoundService.load"), loadNotificationSound},
      {QStringLiteral("CallEndSoundService.load"), loadCallEndSound},
      {QStringLiteral("CallDiagnostics.load"), loadCallDiagnostics},
      {QStringLiteral("HvPrefs.load"), sync([] { HvPrefs::load(LegacyServiceLocator::get<PreferenceStore>()); })},
      {QStringLiteral("finalDispatcherErrorHandler"), nothing},
      {QStringLiteral("runApp"), sync(hooks.runApp)},
      {QStringLiteral("finishPendingPinWipe"), hooks.finishPendingPinWipe ? Work(hooks.finishPendingPinWipe) : Work(nothing)},
      {QStringLiteral("initDesktopWindowState"), hooks.initDesktopWindowState ? Work(hooks.initDesktopWindowState) : Work(nothing)},
      {QStringLiteral("registerWindowsUrlScheme"),
       hooks.registerWindowsUrlScheme ? Work(hooks.registerWindowsUrlScheme) : Work(nothing)},
      {QStringLiteral("ProtectedConfig.initForWindows"), sync([] {
         // Caught here because this is the first deferred step: an exception that got out would
         // end the run before the registry is configured.
         try {
           ProtectedConfig::initForWindows();
         } catch (...) {
           qWarning().noquote() << "[bootstrap] ProtectedConfig:" << describeException(std::current_exception());
         }
       })},
      {QStringLiteral("LegacyServiceLocator.configure"),
       [registerCalls = hooks.registerCallServices] { return configureRegistry(registerCalls); }},
      {QStringLiteral("appLogEnsureInit"), ensureLogInit},
      {QStringLiteral("appLogReplayPersisted"), replayLog},
      {QStringLiteral("logAppStarted"),
       sync([] { appLog(LogLabel::app, QStringLiteral("App started"), QStringLiteral("unified log ready")); })},
      {QStringLiteral("loadCrashLogsIntoBuffer"), crashLogsIntoBuffer},
      {QStringLiteral("pushStart"),
       [initMessagePush = hooks.initMessagePush] {
         // The registry is asked when the step runs, after the configure step; an unregistered
         // service is passed as null, which ends the push start quietly.
         return startPushMessaging(
             LegacyServiceLocator::isRegistered<NotificationService>() ? &LegacyServiceLocator::get<NotificationService>() : nullptr,
             initMessagePush);
       }},
      {QStringLiteral("voipPushHandler"), hooks.installVoipPushHandler ? sync(hooks.installVoipPushHandler) : Work(nothing)},
      {QStringLiteral("VideoRoomService.lookup"), sync(lookUpVideoRoomService)},
      {QStringLiteral("frameworkErrorReporter"), nothing},
      {QStringLiteral("loadSavedLocale"), sync(loadSavedLanguage)},
  };
  // Holds its own copy of the table, so the dispatcher can be copied and outlive this call. It
  // only forwards the task and is no coroutine, so the name is needed just for the call.
  return [work](const QString& name) -> QCoro::Task<> {
    const auto found = work.find(name);
    // An unknown name is logged and counts as done, so it does not stop the run.
    if (found == work.end()) return notInThisBuild(name);
    // The first call fetches the stored Work, the second runs it.
    return found.value()();
  };
}

}  // namespace app
