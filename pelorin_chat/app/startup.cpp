/*
 * Holds the two ordered step tables and the runner that walks them. The runner hands each name to
 * the dispatcher and either awaits the task or lets it go, so position and mode together fix what
 * has finished before a step begins. The deferred run wraps the same runner, turning a failure
 * into a report before it calls ready.
 */
#include "app/startup.h"

#include <QDebug>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/stack_trace.h"
#include "app_log_kit/crash_logger.h"

namespace app {

// The names are keys into the dispatcher's table, so a rename has to be made in both places. Built
// on the first call; callers share one list.
const QList<StartupStep>& startupBodySteps() {
  static const QList<StartupStep> steps = {
      {QStringLiteral("FirstRunWipe.ensure"), StepMode::awaited},
      {QStringLiteral("appLogRestoreEnabled"), StepMode::awaited},
      {QStringLiteral("initDesktopWindowState"), StepMode::awaited},
      {QStringLiteral("videoPlayerBackend"), StepMode::awaited},
      {QStringLiteral("imageCacheLimits"), StepMode::awaited},
      {QStringLiteral("initCrashLogPath"), StepMode::awaited},
      {QStringLiteral("registerWindowsUrlScheme"), StepMode::started},
      {QStringLiteral("DebugFlags.load"), StepMode::awaited},
      {QStringLiteral("DesktopTraySettings.load"), StepMode::awaited},
      {QStringLiteral("ChatWallpaperStore.load"), StepMode::awaited},
      {QStringLiteral("ThemeBoot.load"), StepMode::awaited},
      {QStringLiteral("MapTileCache.warmUp"), StepMode::started},
      {QStringLiteral("EmojiDataset.ensureLoaded"), StepMode::started},
      {QStringLiteral("SkinToneService.load"), StepMode::started},
      {QStringLiteral("NotificationSoundService.load"), StepMode::started},
      {QStringLiteral("CallEndSoundService.load"), StepMode::started},
      {QStringLiteral("UpdateCheck.start"), StepMode::started},
      {QStringLiteral("HvPrefs.load"), StepMode::started},
      {QStringLiteral("CallDiagnostics.load"), StepMode::started},
      {QStringLiteral("finalDispatcherErrorHandler"), StepMode::awaited},
      {QStringLiteral("runApp"), StepMode::awaited},
  };
  return steps;
}

const QList<StartupStep>& deferredInitSteps() {
  static const QList<StartupStep> steps = {
      {QStringLiteral("ProtectedConfig.initForWindows"), StepMode::awaited},
      {QStringLiteral("LegacyServiceLocator.configure"), StepMode::awaited},
      {QStringLiteral("appLogEnsureInit"), StepMode::awaited},
      {QStringLiteral("appLogReplayPersisted"), StepMode::awaited},
      {QStringLiteral("logAppStarted"), StepMode::awaited},
      {QStringLiteral("loadCrashLogsIntoBuffer"), StepMode::awaited},
      {QStringLiteral("pushStart"), StepMode::awaited},
      {QStringLiteral("voipPushHandler"), StepMode::awaited},
      {QStringLiteral("VideoRoomService.lookup"), StepMode::awaited},
      {QStringLiteral("frameworkErrorReporter"), StepMode::awaited},
      {QStringLiteral("loadSavedLocale"), StepMode::awaited},
      {QStringLiteral("finishPendingPinWipe"), StepMode::awaited},
  };
  return steps;
}

// Both parameters are taken by value, so the list and the dispatcher live in the coroutine frame
// across every suspension.
QCoro::Task<> runStartupSteps(QList<StartupStep> steps, StartupDispatcher dispatch) {
  for (const StartupStep& step : std::as_const(steps)) {
    if (step.mode == StepMode::started) {
      // The dispatch itself runs here, up to the work's first suspension, because a QCoro task
      // starts eagerly; only the rest overlaps with later steps.
      fireAndForget(dispatch(step.name), QStringLiteral("startup/") + step.name);
      continue;
    }
    QCoro::Task<> work = dispatch(step.name);
    co_await std::move(work);
  }
}

QCoro::Task<> runDeferredInit(StartupDispatcher dispatch, std::function<void()> ready) {
  std::exception_ptr failure;
  QString stack;
  try {
    // If appLogEnsureInit throws, for example, the deferred steps after it do not run, yet ready
    // still does.
    QCoro::Task<> steps = runStartupSteps(deferredInitSteps(), dispatch);
    co_await std::move(steps);
  } catch (...) {
    failure = std::current_exception();
    // Taken inside the handler, while the exception is still being handled.
    stack = currentStackTrace();
  }
  if (failure) {
    const QString error = describeException(failure);
    qWarning().noquote() << "[bootstrap] FATAL _deferredInit error:" << error << "\n" << stack;
    // Has a handler of its own so that a crash log that can't be written does not keep ready from
    // running.
    try {
      crashLogger().saveCrashLog(error, stack);
    } catch (...) {
      qWarning().noquote() << "[bootstrap] crash log failed:" << describeException(std::current_exception());
    }
  }
  ready();
}

}  // namespace app
