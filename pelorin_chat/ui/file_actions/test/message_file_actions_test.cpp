// The file actions over real files and fake seams: open hands a named copy
// to the system and saves installers and programs instead; save as with its
// suggestion, one filter and the added extension; share with captions and
// subjects; the clipboard item in the picture's format; shareOrigin.
#include <gtest/gtest.h>

#include <deque>

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"
#include "ui/file_actions/message_file_actions.h"
#include "ui/file_actions/test/fake_downloads.h"
#include "utils/security/pin_guard.h"

namespace app {
namespace {

// Records the copies that got the internet mark.
class MarkingShell : public kit::SystemShell {
 public:
  bool open(const QString&, bool) override { return true; }
  QCoro::Task<bool> selectInFileManager(QString) override { co_return true; }
  void markFromInternet(const QString& path) override { marked << path; }
  // In the order of the calls; some tests compare that order too.
  QStringList marked;
};

// What the saved sheet was given: whether it may offer to open the file, and where the file was
// written.
struct Saved {
  bool openable;
  QString path;
};

// Connects each seam of the file actions to a recorder, so a test prepares a download with
// ready(), sets the answers, runs one action to its end and then reads the lists. Files are real:
// cache holds the downloads, temp the named copies and out what the user saves.
class FileActions : public ::testing::Test {
 protected:
  FileActions() {
    // The shell is set for the whole process, not through the ports, so the destructor has to take
    // it back before the member it points to is destroyed.
    kit::setSystemShellForTest(&shell);
    screen.resize(300, 200);
    ports.prep.downloads = &downloads;
    ports.prep.clock = &clock;
    ports.prep.tempFolder = temp.path();
    ports.prep.snackbar = [this](QWidget*, const QString& t) { snackbars << t; };
    // The lambda only forwards to a member coroutine. The coroutine frame then holds the request
    // and the fixture pointer itself and does not depend on the lambda object while it runs.
    ports.saveDialog = [this](QWidget*, SaveDialogRequest r) { return answerDialog(r); };
    ports.savedSheet = [this](QWidget*, bool openable, QString path, kit::FileSavedSheetTexts) {
      return recordSaved(openable, path);
    };
    ports.errorSheet = [this](QWidget*, const QString& title, const QString& error) { errors << title + ": " + error; };
    ports.share = [this](QWidget*, ShareRequest r) { shares.push_back(r); };
    // Reads openStatus at the time of the call, so a test can change the outcome between two
    // actions.
    ports.openWithSystem = [this](const QString& path, const QString& mime) {
      opened << path + " " + mime;
      return kit::OpenFileResult{openStatus, {}};
    };
  }
  ~FileActions() override { kit::setSystemShellForTest(nullptr); }
  QCoro::Task<std::optional<QString>> answerDialog(SaveDialogRequest r) {
    dialogs.push_back(r);
    // Sampled while the dialog counts as open; reading it after the action would miss a gate that
    // has already been released.
    gateDuringDialog = BiometricPromptGate::activeCount();
    std::optional<QString> answer = dialogAnswer;
    // A queued answer goes before dialogAnswer, and a queued nullopt cancels that one dialog.
    if (!queuedAnswers.empty()) {
      answer = queuedAnswers.front();
      queuedAnswers.pop_front();
    }
    // Answers are relative to the out folder, so "missing-folder/a.txt" gives a path whose folder
    // doesn't exist.
    if (answer) co_return out.filePath(*answer);
    co_return std::nullopt;
  }
  QCoro::Task<> recordSaved(bool openable, QString path) {
    saved.push_back({openable, path});
    co_return;
  }
  // A ready download of the given bytes as a file in the media folder.
  FileMessageMeta ready(qint64 id, const QString& name, const QString& type, const QByteArray& bytes) {
    // The stored file is named by the id alone (42, without an extension), so the names and
    // extensions a test sees can only come from the meta or the type.
    const QString path = cache.filePath(QString::number(id));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    // No bytes in memory, only the path: the actions have to read the file from disk.
    downloads.states.insert(id, DownloadedFileReady{{}, type, path, {}, {}});
    return metaOf(id, name, type);
  }
  static QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  MarkingShell shell;
  QWidget screen;
  testing_support::FakeClock clock;
  FakeDownloads downloads;
  QTemporaryDir temp, cache, out;
  FileActionPorts ports;
  QStringList snackbars, errors, opened;
  std::vector<SaveDialogRequest> dialogs;
  std::vector<Saved> saved;
  std::vector<ShareRequest> shares;
  // Unset means the user cancels the dialog.
  std::optional<QString> dialogAnswer;
  std::deque<std::optional<QString>> queuedAnswers;  // answered first, one per dialog
  kit::OpenFileStatus openStatus = kit::OpenFileStatus::done;
  // -1 means that no dialog was shown, which differs from a dialog shown with no gate held (0).
  int gateDuringDialog = -1;
};

TEST_F(FileActions, OpenHandsTheNamedCopyToTheSystem) {
  const FileMessageMeta meta = ready(42, "report.PDF", "application/pdf", "%PDF-1.4");
  testing_support::runTask(openFileFromMeta(&screen, ports, meta));
  EXPECT_EQ(opened, QStringList{temp.filePath("report-42.pdf") + " application/pdf"});
  // The mark goes on the named copy that the system opens, not on the stored download.
  EXPECT_EQ(shell.marked, QStringList{temp.filePath("report-42.pdf")});
  EXPECT_TRUE(dialogs.empty());
  EXPECT_TRUE(snackbars.isEmpty());

  openStatus = kit::OpenFileStatus::failed;
  // The same file again: only the answer of the system has changed.
  testing_support::runTask(openFileFromMeta(&screen, ports, meta));
  EXPECT_EQ(snackbars, QStringList{"Failed to open file"});

  // No program for it: the share sheet with the copy and the name as subject.
  openStatus = kit::OpenFileStatus::noAppToOpen;
  testing_support::runTask(openFileFromMeta(&screen, ports, meta));
  ASSERT_EQ(shares.size(), 1u);
  EXPECT_EQ(shares[0].path, temp.filePath("report-42.pdf"));
  EXPECT_EQ(shares[0].subject, "report.PDF");
}

TEST_F(FileActions, InstallersAndProgramsAreSavedNeverOpened) {
  for (const QString name : {"setup.exe", "run.bat", "tool.ps1", "disk.iso", "link.lnk"}) {
    // Cleared for each name so that the counts below are per file. The opened list is left to
    // grow, so it must stay empty through the whole loop.
    dialogs.clear();
    saved.clear();
    dialogAnswer = name;
    testing_support::runTask(openFileFromMeta(&screen, ports, ready(11, name, "application/octet-stream", "MZ")));
    EXPECT_TRUE(opened.isEmpty()) << name.toStdString();
    ASSERT_EQ(dialogs.size(), 1u) << name.toStdString();
    EXPECT_EQ(dialogs[0].suggestedName, name);
    ASSERT_EQ(saved.size(), 1u);
    // After saving, the sheet must not offer to open it either, or the refusal could be bypassed
    // with one more click.
    EXPECT_FALSE(saved[0].openable) << name.toStdString();
    EXPECT_EQ(read(saved[0].path), "MZ");
  }
}

TEST_F(FileActions, PeerNamesThatWindowsShortensAreNeverOpened) {
  // Windows drops the spaces and dots at the end of a name: these all name
  // an .exe, so the copy, the check and the mark all use the shortened name.
  const std::pair<QString, QString> cases[] = {
      {"x.exe ", "x-11.exe"},       {"x.exe.", "x-11.exe"},           {"x.exe . .", "x-11.exe"},
      {"Setup.EXE", "Setup-11.exe"}, {"invoice.pdf.exe ", "invoice.pdf-11.exe"}, {"con.scr", "_con-11.scr"},
  };
  int n = 0;
  for (const auto& [name, copy] : cases) {
    dialogs.clear();
    saved.clear();
    shell.marked.clear();
    // A new name in each round (kept-1, kept-2 and so on). Several cases end in .exe, and a
    // repeated name would meet the file of an earlier round and bring up a second dialog.
    const QString kept = QStringLiteral("kept-%1").arg(++n);
    dialogAnswer = kept;
    // The declared type is a harmless PDF, so only the name can give the program away.
    testing_support::runTask(openFileFromMeta(&screen, ports, ready(11, name, "application/pdf", "MZ")));
    EXPECT_TRUE(opened.isEmpty()) << name.toStdString();
    // The copy shows the name as it was cleaned: "x.exe " with id 11 becomes x-11.exe, and con, a
    // device name reserved by Windows, gets an underscore in front.
    EXPECT_TRUE(QFile::exists(temp.filePath(copy))) << name.toStdString();
    ASSERT_EQ(dialogs.size(), 1u) << name.toStdString();
    EXPECT_FALSE(dialogs[0].suggestedName.endsWith(' ') || dialogs[0].suggestedName.endsWith('.'));
    ASSERT_EQ(saved.size(), 1u) << name.toStdString();
    EXPECT_FALSE(saved[0].openable) << name.toStdString();
    // The answer has no extension, so the one of the cleaned name is added: invoice.pdf-11.exe
    // gives .exe from its last dot, and the fifth case is saved as kept-5.exe.
    const QString target = out.filePath(kept + copy.mid(copy.lastIndexOf('.')));
    EXPECT_EQ(saved[0].path, target);
    // Both files carry the mark, the copy in the temporary folder first and the saved file after
    // it.
    EXPECT_EQ(shell.marked, QStringList({temp.filePath(copy), target})) << name.toStdString();
  }
}

TEST_F(FileActions, SaveAsAsksAgainWhenTheAddedExtensionNamesAnExistingFile) {
  QFile old(out.filePath("holiday.jpg"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("OLD");
  // Closed before the action runs, so that the old bytes are on disk and the file is not held
  // open.
  old.close();
  const FileMessageMeta meta = ready(7, "photo", "image/jpeg", "JPEGDATA");
  // The dialog confirmed "holiday"; "holiday.jpg" exists: asked again, in
  // the folder chosen, with the full name. Cancelled: the old file stays.
  queuedAnswers = {QString("holiday"), std::nullopt};
  // The first answer "holiday" becomes "holiday.jpg" through the type. The dialog only asked about
  // the name without the extension, so writing now would replace a file the user never agreed to
  // lose.
  testing_support::runTask(saveFileAsFromMeta(&screen, ports, meta));
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].suggestedName, "holiday.jpg");
  EXPECT_EQ(dialogs[1].folder, out.path());
  EXPECT_EQ(read(out.filePath("holiday.jpg")), "OLD");
  EXPECT_TRUE(saved.empty());
  // Confirmed the second time under its full name (the dialog asked about
  // replacing it): written.
  dialogs.clear();
  queuedAnswers = {QString("holiday"), QString("holiday.jpg")};
  testing_support::runTask(saveFileAsFromMeta(&screen, ports, meta));
  // The second answer already has its extension, so nothing is added and no third dialog follows,
  // although the file exists.
  EXPECT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(read(out.filePath("holiday.jpg")), "JPEGDATA");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].path, out.filePath("holiday.jpg"));
}

TEST_F(FileActions, SaveAsSuggestsFiltersAndAddsTheExtension) {
  dialogAnswer = "holiday";  // answered without an extension
  testing_support::runTask(saveFileAsFromMeta(&screen, ports, ready(7, "photo", "image/jpeg", "JPEGDATA")));
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].suggestedName, "photo.jpg");
  EXPECT_EQ(dialogs[0].filterLabel, "JPG");
  EXPECT_EQ(dialogs[0].filterExtension, "jpg");
  // One gate is held while the dialog is open and none after the action. A gate that was not
  // released would still be counted in the next line.
  EXPECT_EQ(gateDuringDialog, 1);
  EXPECT_EQ(BiometricPromptGate::activeCount(), 0);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].path, out.filePath("holiday.jpg"));
  EXPECT_TRUE(saved[0].openable);
  EXPECT_EQ(read(out.filePath("holiday.jpg")), "JPEGDATA");
  // Only the saved file is marked: saving as makes no marked copy in the temporary folder on the
  // way.
  EXPECT_EQ(shell.marked, QStringList{out.filePath("holiday.jpg")});

  dialogs.clear();
  dialogAnswer = "blob";
  // Neither a name nor a known type: the suggestion falls back to "file" and the id, there is no
  // filter, and the answer "blob" is kept without an extension.
  testing_support::runTask(saveFileAsFromMeta(&screen, ports, ready(8, "", "application/x-unknown", "?")));
  EXPECT_EQ(dialogs[0].suggestedName, "file-8");
  EXPECT_TRUE(dialogs[0].filterLabel.isEmpty());
  EXPECT_EQ(saved.back().path, out.filePath("blob"));

  // Cancelled: nothing saved. A failing copy: the error sheet.
  dialogAnswer.reset();
  // Earlier saves are still in the list, so cancelling is checked by its size staying the same.
  const size_t before = saved.size();
  testing_support::runTask(saveFileAsFromMeta(&screen, ports, ready(9, "a.txt", "text/plain", "t")));
  EXPECT_EQ(saved.size(), before);
  dialogAnswer = "missing-folder/a.txt";
  testing_support::runTask(saveFileAsFromMeta(&screen, ports, ready(9, "a.txt", "text/plain", "t")));
  ASSERT_EQ(errors.size(), 1);
  // Only the title is compared, since the rest is the error text of the failed copy.
  EXPECT_TRUE(errors[0].startsWith("Failed to save: "));
}

TEST_F(FileActions, ADownloadErrorEndsTheActionWithTheLoadingSnackbar) {
  downloads.states.insert(5, DownloadedFileError{"HTTP 500"});
  testing_support::runTask(saveFileAsFromMeta(&screen, ports, metaOf(5, "a.pdf", "application/pdf")));
  EXPECT_TRUE(dialogs.empty());
  EXPECT_EQ(snackbars, QStringList{"File is still loading"});
  // The stored error is taken as the answer; the action does not start the download again.
  EXPECT_TRUE(downloads.loads.isEmpty());
}

TEST_F(FileActions, ShareCaptionsAndSubjects) {
  // A caption of spaces only is trimmed to nothing, so the share gets no text at all.
  testing_support::runTask(shareFileFromMeta(&screen, ports, ready(7, "photo.jpg", "image/jpeg", "J"), "   "));
  testing_support::runTask(shareFileFromMeta(&screen, ports, ready(42, "report.pdf", "application/pdf", "P"), " see "));
  ASSERT_EQ(shares.size(), 2u);
  EXPECT_EQ(shares[0].path, temp.filePath("photo-7.jpg"));
  // A picture is shared without a subject, while the PDF below gets its file name as one.
  EXPECT_TRUE(shares[0].subject.isEmpty());
  EXPECT_TRUE(shares[0].text.isEmpty());
  EXPECT_EQ(shares[1].subject, "report.pdf");
  EXPECT_EQ(shares[1].text, "see");
  EXPECT_EQ(shares[1].mimeType, "application/pdf");
}

TEST_F(FileActions, CopyImagePutsOneItemInThePicturesFormat) {
  std::vector<std::unique_ptr<QMimeData>> items;
  ports.setClipboard = [&items](std::unique_ptr<QMimeData> item) { items.push_back(std::move(item)); };
  // The type is in capitals to show that the format is lowercased. The bytes are no real JPEG, so
  // finding them unchanged means they were passed on without decoding.
  testing_support::runTask(copyImageToClipboardFromMeta(&screen, ports, ready(3, "p.jpg", "IMAGE/JPEG", "JFIFBYTES")));
  ASSERT_EQ(items.size(), 1u);
  // Exactly one format; a second one would let the receiving program choose another version of the
  // picture.
  EXPECT_EQ(items[0]->formats(), QStringList{"image/jpeg"});
  EXPECT_EQ(items[0]->data("image/jpeg"), "JFIFBYTES");
  EXPECT_EQ(snackbars, QStringList{"Image copied"});

  const std::pair<const char*, const char*> formats[] = {
      {"image/jpg", "image/jpeg"}, {"image/gif", "image/gif"}, {"image/webp", "image/webp"}, {"image/bmp", "image/png"}};
  // image/jpg is put under its standard name image/jpeg, and BMP is offered as PNG; GIF and WebP
  // keep their own format.
  for (auto [type, format] : formats) EXPECT_EQ(imageClipboardItem("b", type, "n")->formats(), QStringList{format});

  // Without a clipboard to write to, the action reports a failure instead of calling an empty
  // function.
  ports.setClipboard = nullptr;
  testing_support::runTask(copyImageToClipboardFromMeta(&screen, ports, ready(4, "q.png", "image/png", "PNG")));
  EXPECT_EQ(snackbars.last(), "Failed to copy");
}

TEST(ShareOrigin, ABoxOrTheWindowCentre) {
  QWidget window;
  window.setGeometry(100, 100, 400, 300);
  auto* child = new QWidget(&window);
  child->setGeometry(10, 20, 50, 40);
  // The window is shown and its events handled first, so that positions on the screen are settled
  // before they are compared.
  window.show();
  QCoreApplication::processEvents();
  // The box of the child in screen coordinates, with its own size of 50 by 40.
  EXPECT_EQ(shareOrigin(child), QRect(window.mapToGlobal(QPoint(10, 20)), QSize(50, 40)));
  // A hidden widget has no box on the screen to point at, so the origin becomes one pixel at the
  // centre of the window: 400 by 300 gives (200, 150).
  auto* hidden = new QWidget(&window);
  hidden->hide();
  const QRect centre = shareOrigin(hidden);
  EXPECT_EQ(centre.size(), QSize(1, 1));
  EXPECT_EQ(centre.topLeft(), window.mapToGlobal(QPoint(200, 150)));
}

}  // namespace
}  // namespace app
