#pragma once
// Small file services shared by the app: robust copy and move, opening a
// file or link with the system, showing a file in the file manager, the
// sheet shown after a file was saved, and the screen-orientation request.
// The system side (open, select in the file manager) is a seam with a
// platform implementation; tests install a fake.

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

class QWidget;

namespace kit {

using FileNoteLog = std::function<void(const QString& note)>;

// Copies source to target (replacing it). When the plain copy fails with a
// file-system error, the note "copyFileTo: File.copy failed, copying by
// blocks: <error>" goes to log and the file is copied in 1 MiB blocks; a
// failing block copy deletes its partial target and rethrows. Returns target.
QString copyFileTo(const QString& source, const QString& target, const FileNoteLog& log = {});

// Renames source to target. Only the other-volume refusal of the system
// (std::errc::cross_device_link) falls back to copyFileTo and a delete of the
// source (a source that cannot be deleted is noted and left). Returns target.
QString moveFileTo(const QString& source, const QString& target, const FileNoteLog& log = {});

// The last component of a path or name as Windows names the file it
// creates: without the spaces and dots at its end ("x.exe " and "x.exe."
// both name "x.exe"). Both separators count.
QString windowsFileName(const QString& pathOrName);
// The lower-cased extension, with its dot, of windowsFileName(pathOrName)
// when its last "." is neither its first nor its last character; else empty.
QString windowsFileExtension(const QString& pathOrName);
// Types that Windows runs, installs, mounts, or hands to a script, help or
// shortcut host when opened (the types its attachment checks treat as
// dangerous, and the newer kinds of the same). ext: lower case with its dot.
// Such files are never opened with one click, and a cached copy never takes
// such an extension from a peer's name.
bool isProgramExtension(const QString& ext);

// What the system does for the open and reveal helpers.
class SystemShell {
 public:
  virtual ~SystemShell() = default;
  // Asks the system to open a link (isUri) or a local path; true when it accepted.
  virtual bool open(const QString& target, bool isUri) = 0;
  // Shows the file selected in the file manager; false when that failed.
  virtual QCoro::Task<bool> selectInFileManager(QString path) = 0;
  // Marks a copy of a file from another user as downloaded from the
  // internet (Windows' zone mark, so the system warns before running it);
  // nothing where the system has no such mark.
  virtual void markFromInternet(const QString& path) { Q_UNUSED(path); }
};

// The platform's shell unless a test installed another (nullptr restores it).
SystemShell& systemShell();
void setSystemShellForTest(SystemShell* shell);
std::unique_ptr<SystemShell> makePlatformSystemShell();

// A text whose URI scheme has more than one letter is opened as a link;
// anything else (a drive-letter path too) as a path.
bool openWithSystem(const QString& pathOrUri);

enum class OpenFileStatus { done, failed, noAppToOpen };
struct OpenFileResult {
  OpenFileStatus status = OpenFileStatus::failed;
  QString message;
};
OpenFileResult openFileWithSystem(const QString& path, const QString& contentType = {});

// The system's dialog for one existing file, over the context's window and
// without blocking (the answer arrives by signal). The dialog carries the
// object name, so tests and scripts can find it; nameFilter is Qt's
// ("Images (*.png *.jpg)"), empty for every file. None when cancelled.
QCoro::Task<std::optional<QString>> pickExistingFile(QWidget* context, QString objectName, QString nameFilter = {});
// The system's save dialog the same way, offering the suggested name in the
// downloads folder. None when cancelled.
QCoro::Task<std::optional<QString>> pickSaveFile(QWidget* context, QString objectName, QString suggestedName,
                                                 QString nameFilter = {});

// Asks the file manager to show the file; when it cannot, opens its folder.
QCoro::Task<> revealInFileManager(QString path);

struct FileSavedSheetTexts {
  QString title;
  QString openFile;
  QString showInFolder;
  QString dismissLabel;
  QString openFailedTitle;
};

// The sheet after a save: openable files offer open and show in folder,
// others show in folder and dismiss; Esc closes it without an action. A
// failing open or reveal is shown in an error sheet.
QCoro::Task<> showFileSavedSheet(QWidget* context, bool openable, QString path, FileSavedSheetTexts texts);

enum class ScreenOrientation { portraitUp, portraitDown, landscapeLeft, landscapeRight };

// The screen orientations the app asks for. Desktop windows turn with their
// screen whatever is asked, so here the request is only kept.
class OrientationLock {
 public:
  // Every orientation allowed (the empty list).
  static void restoreDefault();
  // Portrait up and portrait down only, while a face is captured.
  static void lockPortraitForFaceCapture();
  // The last request; empty: every orientation.
  static QList<ScreenOrientation> preferredOrientations();
};

}  // namespace kit
