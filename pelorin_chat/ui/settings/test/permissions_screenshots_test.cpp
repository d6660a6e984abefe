// Screenshots of the permissions section (every state shown once) and of the
// three call sheets, light and dark, written to $PELORIN_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/settings/permissions_section.h"
#include "ui/settings/settings_root.h"

using namespace app;

namespace {

// Takes pictures of the permissions section and of the call sheets over it, with the system's
// permission answers replaced by fixed ones. shoot() builds a new window for each picture, lets
// its callback open a sheet, saves the picture and closes the sheet again. settle() runs events
// for a set time and does not watch for the screen to be ready. The permission readers are
// process-wide, so the fixture keeps the previous ones and puts them back.
void settle(int ms = 400) {
  QDeadlineTimer timer(ms);
  while (!timer.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

class PermissionsScreenshots : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "permissions_screenshots";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
    kit::Motion::setReduced(true);
  }
  PermissionsScreenshots() {
    // Copied before the readers are replaced below, since the accessor gives out the shared object
    // itself.
    _readers = app::desktop::permissionReaders();
    // Microphone is denied, contacts undecided and the rest granted, so one picture shows all
    // three states.
    app::desktop::permissionReaders().consent = [](const QString& c) {
      if (c == QLatin1String("microphone")) return app::desktop::WindowsPermissionState::denied;
      if (c == QLatin1String("contacts")) return app::desktop::WindowsPermissionState::notDetermined;
      return app::desktop::WindowsPermissionState::granted;
    };
    app::desktop::permissionReaders().notifications = [] { return app::desktop::WindowsPermissionState::granted; };
  }
  ~PermissionsScreenshots() override { app::desktop::permissionReaders() = _readers; }

  // Builds the window with its navigator; `open` pushes what is shot.
  void shoot(const QString& name, kit::Brightness brightness, const std::function<void(kit::Navigator*)>& open) {
    const QString dir =
        qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/settings_shots"));
    QDir().mkpath(dir);
    QWidget window;
    window.resize(720, 640);
    kit::ThemeData::install(&window, kit::ThemeData::forBrightness(brightness));
    new AppLocalizationsScope(&window, lookupAppLocalizations(AppLocale::fromName(u"en")));
    auto* navigator = new kit::Navigator(&window);
    navigator->resize(window.size());
    // The section is the first route, so it is also what lies behind a sheet in the pictures.
    navigator->push(new kit::PageRoute(
        [](QWidget* c) { return new settings::SettingsSectionScreen(SettingsSection::permissions, c); }));
    window.show();
    // The section gets time to be built and laid out before `open` uses the current route's view.
    settle();
    open(navigator);
    settle();
    // The name and theme make the file name, as in "permissions_section_dark.png".
    const QString path = dir + QLatin1Char('/') + name + (brightness == kit::Brightness::dark ? "_dark" : "_light") + ".png";
    ASSERT_TRUE(window.grab().toImage().save(path)) << path.toStdString();
    // Closes the sheet while the window still exists, and the short wait after it lets the task
    // that opened the sheet finish before both are destroyed.
    navigator->popUntilFirst();
    settle(50);
  }

 private:
  app::desktop::PermissionReaders _readers;
};

TEST_F(PermissionsScreenshots, SectionAndCallSheets) {
  using Sheet = std::function<QCoro::Task<>(QWidget*)>;
  const std::pair<const char*, Sheet> sheets[] = {
      {"permission_sheet_camera", settings::showCameraForCallPermissionDialog},
      {"permission_sheet_microphone", settings::showMicrophonePermissionDialog},
      {"permission_sheet_camera_microphone", settings::showCameraMicrophonePermissionDialog},
  };
  for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
    // Opens nothing, so the picture shows the section alone.
    shoot(QStringLiteral("permissions_section"), brightness, [](kit::Navigator*) {});
    for (const auto& [name, open] : sheets) {
      // Declared outside shoot(), so the task object outlives the window and is still there when
      // the sheet is closed. It is optional because the task comes into being only inside the
      // callback, once there is a navigator.
      std::optional<QCoro::Task<>> running;
      shoot(QString::fromLatin1(name), brightness,
            [&running, open = open](kit::Navigator* nav) { running.emplace(open(nav->current()->view())); });
    }
  }
}

}  // namespace
