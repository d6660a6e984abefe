// The permissions section and the permission sheets offscreen: the status
// cells read again on a return to the foreground, a row opens its settings
// page, and which sheet each refused call medium gets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "ui/lock/test/lock_test_support.h"
#include "ui/settings/permissions_section.h"

namespace {

using app::desktop::PermissionSettingsPage;
using app::desktop::WindowsPermissionState;
using app::settings::WindowsPermissionStatus;
using app::test::waitFor;

// Fixture that replaces the process-wide permission readers and settings launcher with lambdas
// over its own fields: a test writes consent and notifications, the code under test reads them,
// and every page it opens lands in opened. The lambdas capture this, so the saved originals have
// to be put back before the fixture goes.
class PermissionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps a reference to argc and the argv pointer for as long as it lives, and
    // this one is never deleted, so all three are static.
    static int argc = 1;
    static char name[] = "permissions_section_test";
    static char* argv[] = {name};
    // Qt allows one application object per process, hence the check for an existing one.
    if (!qApp) new QApplication(argc, argv);
    kit::Motion::setReduced(true);
  }
  PermissionsTest() {
    _readers = app::desktop::permissionReaders();
    _launcher = app::desktop::permissionSettingsLauncher();
    // A permission missing from the map reads as granted, so a test names only those that differ.
    app::desktop::permissionReaders().consent = [this](const QString& c) { return consent.value(c, WindowsPermissionState::granted); };
    app::desktop::permissionReaders().notifications = [this] { return notifications; };
    app::desktop::permissionSettingsLauncher() = [this](PermissionSettingsPage page) { opened << page; };
    // The lifecycle is a singleton and keeps the state the last test left, so each test starts
    // from resumed.
    kit::AppLifecycle::instance().setState(kit::LifecycleState::resumed);
    navigator.resize(800, 700);
    // The base page: its view is the context the sheets are opened from, and it is what
    // popUntilFirst() leaves.
    navigator.push(new kit::PageRoute([](QWidget* c) { return new QWidget(c); }));
    navigator.show();
  }
  ~PermissionsTest() override {
    // Sheets still open are closed while the test's readers and launcher are in place; only then
    // do the originals return.
    navigator.popUntilFirst();
    app::desktop::permissionReaders() = _readers;
    app::desktop::permissionSettingsLauncher() = _launcher;
  }

  QMap<QString, WindowsPermissionState> consent;
  WindowsPermissionState notifications = WindowsPermissionState::granted;
  QList<PermissionSettingsPage> opened;
  kit::Navigator navigator;

 private:
  app::desktop::PermissionReaders _readers;
  app::desktop::PermissionSettingsLauncher _launcher;
};

// Finds the status cell through the object name of its row, for example PermissionRow-webcam. Null
// when there is no such row or it holds no cell.
WindowsPermissionStatus* cellOf(QWidget* page, const char* permission) {
  auto* row = page->findChild<kit::SettingsListRow*>(QStringLiteral("PermissionRow-") + QLatin1String(permission));
  return row ? row->findChild<WindowsPermissionStatus*>() : nullptr;
}

TEST_F(PermissionsTest, CellsReadAgainWhenTheUserComesBack) {
  consent[QStringLiteral("contacts")] = WindowsPermissionState::notDetermined;
  notifications = WindowsPermissionState::denied;
  QWidget page;
  // findChild() searches descendants only, so the items have to sit under page; it also deletes
  // them at the end.
  for (QWidget* item : app::settings::permissionsItems(&page)) item->setParent(&page);
  ASSERT_TRUE(cellOf(&page, "microphone"));
  EXPECT_EQ(cellOf(&page, "webcam")->text(), QStringLiteral("Allowed"));
  EXPECT_EQ(cellOf(&page, "microphone")->text(), QStringLiteral("Allowed"));
  EXPECT_EQ(cellOf(&page, "contacts")->text(), QStringLiteral("Not requested"));
  EXPECT_EQ(cellOf(&page, "notifications")->text(), QStringLiteral("Denied"));

  // The microphone is denied in the system's settings while the section is open.
  consent[QStringLiteral("microphone")] = WindowsPermissionState::denied;
  // The new value alone changes nothing on screen: the cell keeps the text of its last read until
  // the lifecycle moves.
  EXPECT_EQ(cellOf(&page, "microphone")->text(), QStringLiteral("Allowed"));
  // The state is already resumed, so it has to leave it first for the second call to count as a
  // return.
  kit::AppLifecycle::instance().setState(kit::LifecycleState::inactive);
  kit::AppLifecycle::instance().setState(kit::LifecycleState::resumed);
  EXPECT_EQ(cellOf(&page, "microphone")->text(), QStringLiteral("Denied"));
  EXPECT_EQ(cellOf(&page, "microphone")->color(), kit::ThemeData::of(&page).colors.error);

  const std::pair<const char*, PermissionSettingsPage> rows[] = {{"webcam", PermissionSettingsPage::webcam},
                                                                 {"microphone", PermissionSettingsPage::microphone},
                                                                 {"contacts", PermissionSettingsPage::contacts},
                                                                 {"notifications", PermissionSettingsPage::notifications}};
  for (const auto& [name, target] : rows) {
    auto* row = page.findChild<kit::SettingsListRow*>(QStringLiteral("PermissionRow-") + QLatin1String(name));
    // The handler is called directly, so the row needs no layout and the page is never shown. The
    // list opened grows with each pass, which is why its last entry is compared.
    row->options().onTap();
    EXPECT_EQ(opened.last(), target) << name;
  }
}

// Null while the top route is no permission sheet, which makes it usable as a wait condition: the
// base page has no label of this name.
kit::StyledLabel* sheetTitle(kit::Navigator& navigator) {
  kit::Route* top = navigator.current();
  return top && top->view() ? top->view()->findChild<kit::StyledLabel*>(QStringLiteral("PermissionSheetTitle")) : nullptr;
}

// Needs a route on top with a view. The ASSERT leaves only this helper, not the test; a missing
// button then also shows up in the caller's check of opened.
void pressOpenSettings(kit::Navigator& navigator) {
  auto* button = navigator.current()->view()->findChild<QWidget*>(QStringLiteral("PermissionSheetOpenSettings"));
  ASSERT_TRUE(button);
  QTest::mouseClick(button, Qt::LeftButton);
}

TEST_F(PermissionsTest, EachRefusedMediumGetsItsSheet) {
  struct Case {
    kit::MediaPermissionResult result;
    const char* title;
    PermissionSettingsPage page;
  };
  // With both refused the title names both devices, but the button can open one page only, and
  // that is the webcam's.
  const Case cases[] = {
      {kit::MediaPermissionResult::cameraDenied, "Camera access", PermissionSettingsPage::webcam},
      {kit::MediaPermissionResult::microphoneDenied, "Microphone access", PermissionSettingsPage::microphone},
      {kit::MediaPermissionResult::bothDenied, "Camera and microphone access", PermissionSettingsPage::webcam},
  };
  QWidget* context = navigator.current()->view();
  for (const Case& c : cases) {
    // Each pass compares the whole list, so the page opened by the pass before has to go.
    opened.clear();
    // The task ends when its sheet closes. Keeping it in a local lets the test poll isReady()
    // while the event loop runs.
    QCoro::Task<> sheet = app::settings::showMediaPermissionDeniedDialog(context, c.result);
    ASSERT_TRUE(waitFor([&] { return sheetTitle(navigator) != nullptr; })) << c.title;
    EXPECT_EQ(sheetTitle(navigator)->text(), QString::fromUtf8(c.title));
    pressOpenSettings(navigator);
    EXPECT_EQ(opened, QList<PermissionSettingsPage>{c.page}) << c.title;
    ASSERT_TRUE(waitFor([&] { return sheet.isReady(); })) << c.title << ": the sheet closes on the button";
  }
  // Granted: no sheet at all.
  QCoro::Task<> none = app::settings::showMediaPermissionDeniedDialog(context, kit::MediaPermissionResult::granted);
  // Checked without a wait: for granted the task has to be finished by the time the call returns,
  // and the base page stays the only route.
  EXPECT_TRUE(none.isReady());
  EXPECT_EQ(navigator.routes().size(), 1);
}

TEST_F(PermissionsTest, OnlyTheFaceSheetStaysOpenOnItsButton) {
  QWidget* context = navigator.current()->view();
  QCoro::Task<> face = app::settings::showFaceCameraPermissionDialog(context, true);
  ASSERT_TRUE(waitFor([&] { return sheetTitle(navigator) != nullptr; }));
  EXPECT_EQ(sheetTitle(navigator)->text(), QStringLiteral("Please allow camera access"));
  pressOpenSettings(navigator);
  EXPECT_EQ(opened, QList<PermissionSettingsPage>{PermissionSettingsPage::webcam});
  // An absence can't be waited for, so the event loop runs 50 ms to give a wrongly closing sheet
  // time to do so before the checks.
  QTest::qWait(50);
  EXPECT_FALSE(face.isReady());
  EXPECT_TRUE(sheetTitle(navigator));
  // The button left the sheet open, so it is closed from outside; that must also finish the task
  // that was waiting on it.
  navigator.popUntilFirst();
  ASSERT_TRUE(waitFor([&] { return face.isReady(); }));

  // The face sheet already recorded a webcam entry; without the clear the list below would hold
  // two and not match.
  opened.clear();
  QCoro::Task<> capture = app::settings::showCameraCapturePermissionDialog(context);
  ASSERT_TRUE(waitFor([&] { return sheetTitle(navigator) != nullptr; }));
  pressOpenSettings(navigator);
  EXPECT_EQ(opened, QList<PermissionSettingsPage>{PermissionSettingsPage::webcam});
  ASSERT_TRUE(waitFor([&] { return capture.isReady(); }));
}

}  // namespace
