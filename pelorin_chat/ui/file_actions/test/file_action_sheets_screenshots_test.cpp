// Screenshots of the file sheets (saved, saved program, empty file, too large),
// light and dark, over a window, written to $PELORIN_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app_ui_kit/files/file_helpers.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/file_actions/upload_size_check.h"

using namespace app;

namespace {

// Keeps going until the time is up, not just until the queue is empty, so timers that fire within
// that span are handled too.
void settle(int ms = 400) {
  QDeadlineTimer timer(ms);
  while (!timer.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The file over.bin is 1001 bytes, one more than this allows.
QCoro::Task<std::optional<qint64>> limitOf1000() { co_return 1000; }

class FileActionSheetsScreenshots : public ::testing::Test {
 protected:
  // QApplication keeps references to argc and argv for its whole life, so they are static. Reduced
  // motion keeps a picture from catching a sheet halfway through its animation.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "file_action_sheets_screenshots";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
    kit::Motion::setReduced(true);
  }

  QString fileOf(const QString& name, qint64 size) {
    const QString path = _files.filePath(name);
    QFile f(path);
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
    return path;
  }

  // Builds the window with its navigator, opens a sheet over its page, saves
  // the window and returns the sheet's texts.
  QStringList shoot(const QString& name, kit::Brightness brightness, const std::function<QCoro::Task<>(QWidget*)>& open) {
    const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/file_actions"));
    QDir().mkpath(dir);
    QWidget window;
    window.resize(720, 640);
    kit::ThemeData::install(&window, kit::ThemeData::forBrightness(brightness));
    // Fixed to English because the test compares some titles with literal English text.
    new AppLocalizationsScope(&window, lookupAppLocalizations(AppLocale::fromName(u"en")));
    auto* navigator = new kit::Navigator(&window);
    navigator->resize(window.size());
    navigator->push(new kit::PageRoute([](QWidget*) { return new QWidget; }));
    window.show();
    settle();
    // The task stays suspended while its sheet is up, so it is held here until the sheet has been
    // closed. Declared after the window, it is also destroyed before it.
    std::optional<QCoro::Task<>> running;
    running.emplace(open(navigator->current()->view()));
    settle();
    // For example saved_sheet_dark.png, so the light and dark runs do not overwrite each other.
    const QString path = dir + QLatin1Char('/') + name + (brightness == kit::Brightness::dark ? "_dark" : "_light") + ".png";
    EXPECT_TRUE(window.grab().toImage().save(path)) << path.toStdString();
    QStringList texts;
    // Two routes mean the page and a sheet above it. If no sheet opened, the list stays empty and
    // the caller's text checks fail, instead of reading the page's labels.
    if (navigator->routes().size() == 2 && navigator->current()->view()) {
      for (const kit::StyledLabel* label : navigator->current()->view()->findChildren<kit::StyledLabel*>()) texts << label->text();
    }
    // Closing the sheet lets its task run to the end; the short settle handles the events this
    // causes before the window goes.
    navigator->popUntilFirst();
    settle(50);
    return texts;
  }

  QTemporaryDir _files;
};

// Turns the check's bool task into the plain task that shoot() takes. The answer is dropped, as
// only the sheet matters, and the ports live in this coroutine until the check is done.
QCoro::Task<> sizeCheck(QWidget* context, QString path) {
  UploadSizeCheckPorts ports;
  ports.uploadMaxBytes = limitOf1000;
  QCoro::Task<bool> checking = ensureFileFitsLimit(context, ports, path);
  co_await std::move(checking);
}

// The sizes choose the sheets: 0 bytes gives the empty one, 1001 bytes against a limit of 1000 the
// too large one. The 900-byte files go straight to the saved sheet without a size check.
TEST_F(FileActionSheetsScreenshots, SavedEmptyAndTooLargeSheetsShowTheirTitles) {
  ASSERT_TRUE(_files.isValid());
  const AppLocalizations t = lookupAppLocalizations(AppLocale::fromName(u"en"));
  const kit::FileSavedSheetTexts saved{t.fileSavedTitle(), t.openFile(), t.showInFolder(), t.close(), t.openFileFailed()};
  const QString pdf = fileOf("offer-v3.pdf", 900);
  const QString program = fileOf("setup.exe", 900);
  const QString empty = fileOf("empty.bin", 0);
  const QString over = fileOf("over.bin", 1001);
  for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
    shoot("saved_sheet", brightness, [&](QWidget* c) { return kit::showFileSavedSheet(c, true, pdf, saved); });
    shoot("saved_sheet_program", brightness, [&](QWidget* c) { return kit::showFileSavedSheet(c, false, program, saved); });
    const QStringList emptyTexts = shoot("empty_file_sheet", brightness, [&](QWidget* c) { return sizeCheck(c, empty); });
    EXPECT_TRUE(emptyTexts.contains(QStringLiteral("File is empty or unavailable"))) << emptyTexts.join('|').toStdString();
    EXPECT_TRUE(emptyTexts.contains(t.fileEmptyBody())) << emptyTexts.join('|').toStdString();
    const QStringList overTexts = shoot("too_large_sheet", brightness, [&](QWidget* c) { return sizeCheck(c, over); });
    EXPECT_TRUE(overTexts.contains(QStringLiteral("File too large"))) << overTexts.join('|').toStdString();
    EXPECT_TRUE(overTexts.contains(QStringLiteral("Maximum file size is 1000 B"))) << overTexts.join('|').toStdString();
  }
}

}  // namespace
