/*
 * Pins the order of the program's start and what happens when a step is slow or fails. The step
 * lists are compared by name, then run through runStartupSteps with a recording dispatcher that
 * can hold chosen steps open, which separates the awaited steps from those that are merely
 * started. The push start is run against a provider that succeeds or throws, and its printed lines
 * are read back from stderr. The coroutines are resumed by hand, so no test depends on timing.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "app/startup.h"
#include "app/startup_work.h"
#include "app_core_kit/text_exception.h"
#include "domain/push/notification_service.h"
#include "testing/qt_test_support.h"

namespace {

// A dispatcher that records each step's start and end; the steps named in
// `held` wait until release() is called.
struct RecordingSteps {
  QStringList events;
  QStringList held;
  // Handles do not own their coroutines. The task objects do, so a handle here is valid only while
  // its task's frame is alive.
  std::vector<std::coroutine_handle<>> waiting;

  struct Hold {
    RecordingSteps* steps;
    // Answering false makes the awaiting step suspend, and await_suspend then files its handle for
    // releaseAll().
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { steps->waiting.push_back(h); }
    void await_resume() const noexcept {}
  };
  void releaseAll() {
    // The list is taken over before anything is resumed, since a resumed coroutine can run on into
    // another held step that pushes its own handle. Resuming straight from the member would change
    // it during the loop; this way the new handle waits for the next call.
    auto handles = std::move(waiting);
    waiting.clear();
    for (auto h : handles) h.resume();
  }
};

// The name is taken by value because it is used again after the suspension, when a caller's
// temporary would be gone. The steps pointer is not protected like that: the recorder must outlive
// every held step.
QCoro::Task<> recordStep(RecordingSteps* steps, QString name) {
  steps->events << "start " + name;
  if (steps->held.contains(name)) {
    RecordingSteps::Hold hold{steps};
    co_await hold;
  }
  steps->events << "end " + name;
}

QStringList names(const QList<app::StartupStep>& steps) {
  QStringList out;
  for (const auto& s : steps) out << s.name;
  return out;
}

TEST(StartupOrder, TheBodyRunsItsStepsInTheFixedOrder) {
  // The whole list is compared, so an added, missing or swapped step fails the test. A deliberate
  // change of the start order has to be made here too.
  EXPECT_EQ(names(app::startupBodySteps()),
            (QStringList{"FirstRunWipe.ensure", "appLogRestoreEnabled", "initDesktopWindowState", "videoPlayerBackend",
                         "imageCacheLimits", "initCrashLogPath", "registerWindowsUrlScheme", "DebugFlags.load",
                         "DesktopTraySettings.load", "ChatWallpaperStore.load", "ThemeBoot.load", "MapTileCache.warmUp",
                         "EmojiDataset.ensureLoaded", "SkinToneService.load", "NotificationSoundService.load",
                         "CallEndSoundService.load", "UpdateCheck.start", "HvPrefs.load", "CallDiagnostics.load",
                         "finalDispatcherErrorHandler", "runApp"}));
  EXPECT_EQ(names(app::deferredInitSteps()),
            (QStringList{"ProtectedConfig.initForWindows", "LegacyServiceLocator.configure", "appLogEnsureInit",
                         "appLogReplayPersisted", "logAppStarted", "loadCrashLogsIntoBuffer", "pushStart",
                         "voipPushHandler", "VideoRoomService.lookup", "frameworkErrorReporter", "loadSavedLocale",
                         "finishPendingPinWipe"}));
}

TEST(StartupOrder, AwaitedStepsBlockTheNextAndStartedOnesDoNot) {
  testing_support::ensureCoreApp();
  RecordingSteps steps;
  // A slow awaited step and a started step that never ends by itself.
  steps.held = {"FirstRunWipe.ensure", "registerWindowsUrlScheme"};
  bool done = false;
  // The lambda captures nothing and gets pointers as arguments. The closure is a temporary that
  // ends with this statement while its coroutine is still suspended, so captures would dangle;
  // parameters are kept in the coroutine's own frame.
  auto body = [](RecordingSteps* steps, bool* done) -> QCoro::Task<> {
    QCoro::Task<> run = app::runStartupSteps(app::startupBodySteps(),
                                             [steps](const QString& name) { return recordStep(steps, name); });
    co_await std::move(run);
    *done = true;
  }(&steps, &done);
  // The tasks begin running when they are called, without an event loop, so the first step has
  // already started and is held.
  EXPECT_EQ(steps.events, QStringList{"start FirstRunWipe.ensure"});  // nothing runs before the wipe ends
  // Resuming the wipe carries the body through to runApp within this one call. On the way the
  // URL-scheme step files a new handle, which stays held until the second release.
  steps.releaseAll();
  ASSERT_TRUE(done);  // the URL-scheme registration was only started
  // indexOf gives -1 for a missing entry, which is how the next line shows that the registration
  // had not ended although the later steps had.
  const qsizetype registration = steps.events.indexOf("start registerWindowsUrlScheme");
  EXPECT_EQ(steps.events.indexOf("end registerWindowsUrlScheme"), -1);
  EXPECT_LT(steps.events.indexOf("end initCrashLogPath"), registration);
  EXPECT_GT(steps.events.indexOf("start DebugFlags.load"), registration);
  EXPECT_EQ(steps.events.last(), "end runApp");
  // Lets the started step finish while the recorder is still alive.
  steps.releaseAll();
  EXPECT_TRUE(steps.events.contains("end registerWindowsUrlScheme"));
}

// The push start on a provider that starts, and on one that fails (the
// desktop's); a failing banner start does not stop the rest.
struct PushProvider : app::NotificationService {
  // Unset means that the provider starts; a text is thrown as the error. Since initPushMessaging
  // is a coroutine, the error reaches whoever awaits the task.
  std::optional<QString> failure;
  QCoro::Task<> processNotification(app::PushNotification) override { co_return; }
  QCoro::Task<> initPushMessaging() override {
    if (failure) throw app::TextError(*failure);
    co_return;
  }
};

TEST(StartupPush, TheBannersStartOnlyAfterTheProviderAndFailuresArePrinted) {
  struct Case {
    std::optional<QString> providerFailure;
    bool bannersFail;
    std::vector<std::string> printed;
    bool bannersStarted;
  };
  // In the second row the banners count as started although they fail, because the provider came
  // up first. In the third the provider's error is the only line expected and the banner start is
  // not called.
  const std::vector<Case> cases = {
      {std::nullopt, false, {"[bootstrap] initPushMessaging OK (platform=windows)", "[bootstrap] PelMessagePush.init OK"}, true},
      {std::nullopt, true, {"[bootstrap] initPushMessaging OK (platform=windows)", "[bootstrap] PelMessagePush.init error: banners"}, true},
      {QStringLiteral("Unsupported ecosystem!"), false, {"[bootstrap] initPushMessaging error: Unsupported ecosystem!"}, false},
  };
  for (const Case& c : cases) {
    PushProvider provider;
    provider.failure = c.providerFailure;
    bool bannersStarted = false;
    // Capturing by reference works here because the lambda is a named local that outlives the
    // runTask call below.
    auto banners = [&]() -> QCoro::Task<> {
      bannersStarted = true;
      if (c.bannersFail) throw app::TextError(QStringLiteral("banners"));
      co_return;
    };
    testing::internal::CaptureStderr();
    testing_support::runTask(app::startPushMessaging(&provider, banners));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(bannersStarted, c.bannersStarted);
    // Each search begins where the previous line was found, so the lines must appear in the given
    // order. After a miss the position is npos, and the searches that follow fail as well.
    size_t at = 0;
    for (const std::string& line : c.printed) {
      at = printed.find(line, at);
      EXPECT_NE(at, std::string::npos) << line << " in " << printed;
    }
    if (c.providerFailure) {
      EXPECT_EQ(printed.find("OK"), std::string::npos) << printed;
    }
  }
}

}  // namespace
