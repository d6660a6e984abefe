// Screenshots of the shell's screens for people to look at (splash, lock
// screen narrow and as a card, PIN set-up, default lock settings; light and
// dark, and the lock in Arabic), written to $PELORIN_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "config/boot_preferences.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/lock/lock_screen.h"
#include "ui/lock/pin_screens.h"
#include "ui/shell/startup_splash.h"
#include "utils/security/pin_store.h"
#include "utils/storage/test/foundation_fixture.h"

namespace {

class ShellScreenshots : public app::test::FoundationTest {
 protected:
  // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
  // static and not locals of this function. Only one application object may exist in a process,
  // hence the qApp test. It is deliberately left alive for the whole run.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "shell_screenshots";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
    // Set before any screen is built, so that the short settling time in shoot() is not spent on
    // animations.
    kit::Motion::setReduced(true);
  }
  ShellScreenshots() {
    // Runs before each test's body, so a PIN is already stored when the first screen is built.
    testing_support::runTask(app::PinStore::instance().savePin(QStringLiteral("1234")));
    // Without the variable the pictures go to a shell_screenshots folder under the system's
    // temporary path. mkpath creates missing parents and accepts a folder that exists.
    dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/shell_screenshots"));
    QDir().mkpath(dir);
  }

  // Shows the screen in a window of that size and theme, lets it settle, saves it.
  void shoot(const QString& name, QSize size, kit::Brightness brightness, const QString& language,
             const std::function<QWidget*(QWidget*)>& build) {
    QWidget window;
    window.resize(size);
    // Theme, texts and layout direction are put on the window before the route is pushed, so the
    // screen finds them when its builder runs.
    kit::ThemeData::install(&window, kit::ThemeData::forBrightness(brightness));
    new app::AppLocalizationsScope(&window, app::lookupAppLocalizations(app::AppLocale::fromName(language)));
    window.setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    auto* navigator = new kit::Navigator(&window);
    // The window has no layout that would stretch the navigator, so it gets the size by hand.
    navigator->resize(size);
    navigator->push(new kit::PageRoute(build));
    window.show();
    // Events are processed for a fixed 300 ms, in slices of up to 20 ms, because there is no
    // common signal that a screen has finished loading and painting.
    QDeadlineTimer settle(300);
    while (!settle.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage image = window.grab().toImage();
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    // A failed assertion here leaves shoot() only; the calling test goes on with its next picture.
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    // Something was drawn: the picture is not one flat colour.
    const QRgb corner = image.pixel(0, 0);
    bool varied = false;
    // Every seventh pixel in both directions is compared with the top left one, and the loops stop
    // at the first difference. At 420 by 800 that is at most 60 times 115, or 6900, looks.
    for (int y = 0; y < image.height() && !varied; y += 7) {
      for (int x = 0; x < image.width() && !varied; x += 7) varied = image.pixel(x, y) != corner;
    }
    EXPECT_TRUE(varied) << name.toStdString();
  }

  QString dir;
};

TEST_F(ShellScreenshots, SplashLockAndPinScreens) {
  // Five pictures for each brightness and one more after the loop make eleven files. The suffix
  // keeps the themes apart, as in lock_narrow_dark.png.
  for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
    const QString suffix = b == kit::Brightness::dark ? QStringLiteral("_dark") : QStringLiteral("_light");
    const QString bootTheme = b == kit::Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    shoot("splash" + suffix, QSize(1280, 720), b, "en", [bootTheme](QWidget* c) { return new app::StartupSplash(bootTheme, c); });
    shoot("lock_narrow" + suffix, QSize(420, 800), b, "en",
          [](QWidget* c) { return new app::LockScreen(false, {}, c); });
    shoot("lock_wide" + suffix, QSize(1280, 800), b, "en",
          [](QWidget* c) { return new app::LockScreen(false, {}, c); });
    shoot("pin_setup" + suffix, QSize(420, 800), b, "en", [](QWidget* c) { return new app::PinSetupScreen(c); });
    shoot("security_setup" + suffix, QSize(420, 800), b, "en",
          [](QWidget* c) { return new app::SecuritySetupScreen(c); });
  }
  shoot("lock_narrow_ar", QSize(420, 800), kit::Brightness::light, "ar",
        [](QWidget* c) { return new app::PinSetupScreen(c); });
}

}  // namespace
