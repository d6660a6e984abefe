// The file helpers over real files: a move from the shared-memory mount into
// the build tree (another volume) copies, deletes the source and notes it; a
// same-volume move is a rename without notes; a block copy that fails after
// its target was opened leaves no target. The open and reveal helpers and
// the saved sheet against a recording shell, with a screenshot.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "../kit_test_support.h"
#include "app_ui_kit/files/file_helpers.h"
#include "app_ui_kit/standard_sheets.h"
#include "testing/qt_test_support.h"

using namespace kit;
using namespace kit_test;

namespace {

// The term i * 7 alone repeats every 256 bytes, so each 4096-byte block would look the same.
// Adding i / 4096 shifts every block by one: byte 0 is 0, and byte 4096 is 28672 + 1, which leaves
// 1 in the low byte. A neighbouring block written in the wrong place therefore shows up.
QByteArray pattern(qint64 size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) bytes[i] = char(i * 7 + i / 4096);
  return bytes;
}

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper and the
// calling test carries on. The QFile closes, and so flushes, on return.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A file that cannot be opened reads as empty, so comparing it with a non-empty pattern fails
// without a separate check.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Compares the device numbers from stat. If either path cannot be examined the answer is false,
// the same as for two different volumes.
bool sameDevice(const QString& a, const QString& b) {
  struct stat sa {}, sb {};
  return stat(a.toLocal8Bit().constData(), &sa) == 0 && stat(b.toLocal8Bit().constData(), &sb) == 0 &&
         sa.st_dev == sb.st_dev;
}

TEST(FileHelpers, MoveAcrossVolumesCopiesDeletesAndNotesSameVolumeRenamesQuietly) {
  QTemporaryDir shm(QStringLiteral("/dev/shm/file_helpers_XXXXXX"));
  QTemporaryDir tree(QDir::currentPath() + QStringLiteral("/file_helpers_XXXXXX"));
  ASSERT_TRUE(shm.isValid() && tree.isValid());
  // On a shared volume the rename would succeed, and the copy and its note would never happen.
  if (sameDevice(shm.path(), tree.path())) GTEST_SKIP() << "/dev/shm and the build tree share a volume";
  // 3,145,745 bytes: the odd 17 at the end leave a last block that is only partly filled.
  const QByteArray bytes = pattern(3 * 1024 * 1024 + 17);  // more than one block
  const QString source = shm.filePath("a.bin");
  writeFile(source, bytes);

  QStringList notes;
  const QString target = tree.filePath("moved.bin");
  EXPECT_EQ(moveFileTo(source, target, [&](const QString& n) { notes << n; }), target);
  EXPECT_FALSE(QFile::exists(source));
  EXPECT_EQ(readFile(target), bytes);
  ASSERT_EQ(notes.size(), 1) << notes.join('\n').toStdString();
  EXPECT_TRUE(notes[0].startsWith("moveFileTo: rename refused, copy + delete: ")) << notes[0].toStdString();

  notes.clear();
  const QString again = tree.filePath("renamed.bin");
  // Source and target are now in the same folder, so the rename works at once and nothing is
  // noted.
  moveFileTo(target, again, [&](const QString& n) { notes << n; });
  EXPECT_TRUE(notes.isEmpty());
  EXPECT_FALSE(QFile::exists(target));
  EXPECT_EQ(readFile(again), bytes);
}

// Falling back to copy and delete is for a rename refused between volumes. A missing source is a
// different error, so it reaches the caller as an exception and no note claims that a copy was
// tried.
TEST(FileHelpers, OtherMoveErrorsPassThrough) {
  QTemporaryDir dir;
  QStringList notes;
  EXPECT_THROW(moveFileTo(dir.filePath("missing"), dir.filePath("t"), [&](const QString& n) { notes << n; }),
               std::filesystem::filesystem_error);
  EXPECT_TRUE(notes.isEmpty());
}

TEST(FileHelpers, CopyFallsBackToBlocksAndAFailedBlockCopyLeavesNoTarget) {
  QTemporaryDir dir;
  // A folder is no regular file: the plain copy refuses it, the block copy
  // opens it and its target, and the first read fails.
  const QString folder = dir.filePath("folder");
  QDir().mkpath(folder);
  const QString target = dir.filePath("copy.bin");
  QStringList notes;
  EXPECT_THROW(copyFileTo(folder, target, [&](const QString& n) { notes << n; }), std::filesystem::filesystem_error);
  EXPECT_FALSE(QFile::exists(target));
  // The single note announces the switch to blocks. The failed read and the removal of the
  // half-made target add none; the caller learns of them from the exception.
  ASSERT_EQ(notes.size(), 1);
  EXPECT_TRUE(notes[0].startsWith("copyFileTo: File.copy failed, copying by blocks: "));

  // A missing source fails before any target is opened.
  notes.clear();
  EXPECT_THROW(copyFileTo(dir.filePath("missing"), target, [&](const QString& n) { notes << n; }),
               std::filesystem::filesystem_error);
  EXPECT_FALSE(QFile::exists(target));

  // A plain copy replaces an existing target without notes.
  const QByteArray bytes = pattern(5000);
  writeFile(dir.filePath("src.bin"), bytes);
  writeFile(target, "old and longer than nothing");
  notes.clear();
  copyFileTo(dir.filePath("src.bin"), target, [&](const QString& n) { notes << n; });
  EXPECT_EQ(readFile(target), bytes);
  EXPECT_TRUE(notes.isEmpty());
}

// Stands in for the desktop, so no program or file manager is started. It records each call, and
// its three flags choose the outcome a test wants to see handled.
class RecordingShell : public SystemShell {
 public:
  bool open(const QString& target, bool isUri) override {
    opened << (isUri ? "uri:" : "path:") + target;
    return openResult;
  }
  QCoro::Task<bool> selectInFileManager(QString path) override {
    // Recorded before the throw, so a failed attempt still counts as one. Since this is a
    // coroutine, the exception reaches the caller when the task is awaited.
    selected << path;
    if (selectThrows) throw std::runtime_error("no file manager");
    co_return selectResult;
  }
  QStringList opened, selected;
  bool openResult = true;
  bool selectResult = true;
  bool selectThrows = false;
};

// Installs the recording shell for one test and takes it out again even if an assertion leaves the
// test early. The destructor's body runs before the member is destroyed, so the global pointer
// never refers to a dead shell.
struct ShellScope {
  RecordingShell shell;
  ShellScope() { setSystemShellForTest(&shell); }
  ~ShellScope() { setSystemShellForTest(nullptr); }
};

TEST(FileHelpers, OpenTellsLinksFromPathsAndRevealFallsBackToTheFolder) {
  ShellScope scope;
  EXPECT_TRUE(openWithSystem("https://example.org/a?b=1"));
  // A drive letter looks like a one-letter link scheme, yet this has to be opened as a path.
  openWithSystem("C:\\x\\y.pdf");
  openWithSystem("/tmp/report.pdf");
  EXPECT_EQ(scope.shell.opened,
            QStringList({"uri:https://example.org/a?b=1", "path:C:\\x\\y.pdf", "path:/tmp/report.pdf"}));
  scope.shell.openResult = false;
  EXPECT_EQ(openFileWithSystem("/tmp/report.pdf", "application/pdf").status, OpenFileStatus::failed);

  scope.shell.opened.clear();
  // When the file manager reports that it could not select the file, the folder holding it is
  // opened instead: /tmp/some/dir for file.txt. The full path is still tried first.
  scope.shell.selectResult = false;
  testing_support::runTask(revealInFileManager("/tmp/some/dir/file.txt"));
  EXPECT_EQ(scope.shell.selected, QStringList{"/tmp/some/dir/file.txt"});
  EXPECT_EQ(scope.shell.opened, QStringList{"path:/tmp/some/dir"});
}

struct Done {
  bool done = false;
};
// Turns the end of a task into a flag the test can read without blocking. A QCoro task starts at
// once and runs on when the returned object is dropped. The flag is a shared_ptr held by value, so
// it stays valid even if the test has returned by the time the task ends.
QCoro::Task<> markDone(QCoro::Task<> task, std::shared_ptr<Done> out) {
  co_await std::move(task);
  out->done = true;
}

// Takes only buttons that are visible and carry text, so hidden buttons and those with just an
// icon are passed over.
QList<QAbstractButton*> buttonsOf(Route* route) {
  QList<QAbstractButton*> shown;
  for (QAbstractButton* b : route->view()->findChildren<QAbstractButton*>())
    if (b->isVisible() && !b->text().isEmpty()) shown << b;
  return shown;
}

// Returns null when no visible button has this text. The tests use that to prove a button is
// absent, and assert against null before most clicks.
QAbstractButton* buttonNamed(Route* route, const QString& text) {
  for (QAbstractButton* b : buttonsOf(route))
    if (b->text() == text) return b;
  return nullptr;
}

const FileSavedSheetTexts kTexts{"File saved", "Open", "Show in folder", "Close", "Failed to open file"};

// The preferred orientations are static state shared by the process. An empty list stands for no
// restriction, and ending on it leaves nothing locked for later tests.
TEST(OrientationLock, FaceCaptureAsksForPortraitOnlyAndRestoreForEvery) {
  using kit::ScreenOrientation;
  kit::OrientationLock::lockPortraitForFaceCapture();
  EXPECT_EQ(kit::OrientationLock::preferredOrientations(),
            (QList<ScreenOrientation>{ScreenOrientation::portraitUp, ScreenOrientation::portraitDown}));
  kit::OrientationLock::restoreDefault();
  EXPECT_TRUE(kit::OrientationLock::preferredOrientations().isEmpty());
}

TEST(FileSavedSheet, ButtonsEscAndAFailingReveal) {
  KitEnvironment env;
  ShellScope scope;
  TestWindow win(QSize(420, 640));
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + "/file_helpers");
  QDir().mkpath(dir);

  // Openable: Open and Show in folder; Open opens the path.
  auto done = std::make_shared<Done>();
  markDone(showFileSavedSheet(win.home, true, "/home/u/Downloads/report.pdf", kTexts), done);
  // Lets the sheet come up before the navigator is asked for its current route.
  QApplication::processEvents();
  Route* sheet = win.nav->current();
  ASSERT_NE(buttonNamed(sheet, "Open"), nullptr);
  ASSERT_NE(buttonNamed(sheet, "Show in folder"), nullptr);
  EXPECT_EQ(buttonNamed(sheet, "Close"), nullptr);
  win.window->grab().save(dir + "/file_saved_openable.png");
  click(buttonNamed(sheet, "Open"));
  EXPECT_TRUE(done->done);
  EXPECT_EQ(scope.shell.opened, QStringList{"path:/home/u/Downloads/report.pdf"});

  // Not openable: Show in folder first, Close does nothing; Esc does nothing further.
  scope.shell.opened.clear();
  // A fresh flag for every sheet, since the old one is already true and would hide a sheet that
  // never finishes.
  done = std::make_shared<Done>();
  markDone(showFileSavedSheet(win.home, false, "/home/u/Downloads/setup.exe", kTexts), done);
  QApplication::processEvents();
  sheet = win.nav->current();
  EXPECT_EQ(buttonNamed(sheet, "Open"), nullptr);
  ASSERT_NE(buttonNamed(sheet, "Close"), nullptr);
  win.window->grab().save(dir + "/file_saved_installer.png");
  // The key goes to the widget that has the focus, as a real key press would, or to the sheet
  // itself if nothing has it.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet->view(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(done->done);
  EXPECT_TRUE(scope.shell.opened.isEmpty());
  EXPECT_TRUE(scope.shell.selected.isEmpty());

  // A reveal that throws: the error sheet with the path and the dismiss label.
  scope.shell.selectThrows = true;
  done = std::make_shared<Done>();
  markDone(showFileSavedSheet(win.home, false, "/home/u/Downloads/setup.exe", kTexts), done);
  QApplication::processEvents();
  Route* saved = win.nav->current();
  click(buttonNamed(saved, "Show in folder"));
  QApplication::processEvents();
  Route* failure = win.nav->current();
  ASSERT_NE(failure, saved);
  // The saved sheet's task is still waiting for the error sheet, so it counts as done only after
  // that one is closed.
  EXPECT_FALSE(done->done);
  EXPECT_NE(buttonNamed(failure, "Close"), nullptr);
  win.window->grab().save(dir + "/file_saved_reveal_failed.png");
  click(buttonNamed(failure, "Close"));
  EXPECT_TRUE(done->done);
}

}  // namespace
