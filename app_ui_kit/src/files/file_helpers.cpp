/*
 * Copies, moves, opens and reveals files for the UI, and asks the user for paths. Copies and moves
 * try the file system's own call first and fall back to slower steps; if the target cannot be
 * produced, an exception reaches the caller. Opening and revealing go through one SystemShell,
 * which a test can replace, and the saved-file sheet offers both actions. Sheets and dialogs are
 * coroutines, so their widgets are held in QPointer and checked again after a wait. The name
 * helpers work on text alone and do not touch the disk.
 */
#include "app_ui_kit/files/file_helpers.h"

#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QSet>
#include <QUrl>
#include <qcorosignal.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <system_error>
#include <vector>

#include "app_ui_kit/standard_sheets.h"

namespace kit {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlockBytes = 1024 * 1024;

fs::path nativePath(const QString& path) { return fs::path(path.toStdU16String()); }

QString errorText(const std::exception& e) { return QString::fromLocal8Bit(e.what()); }

void note(const FileNoteLog& log, const QString& text) {
  if (log) log(text);
}

std::FILE* openStream(const fs::path& path, bool write) {
#ifdef _WIN32
  return _wfopen(path.c_str(), write ? L"wb" : L"rb");
#else
  return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

// Some stdio failures leave errno at 0, which as an error code would read as success, so EIO takes
// its place.
[[noreturn]] void failWith(int code, const char* what, const fs::path& a, const fs::path& b) {
  throw fs::filesystem_error(what, a, b, std::error_code(code ? code : EIO, std::generic_category()));
}

struct Stream {
  std::FILE* f = nullptr;
  // Closes at most once, whichever of the copy, its failure or the destructor comes first.
  int close() {
    std::FILE* closing = std::exchange(f, nullptr);
    return closing ? std::fclose(closing) : 0;
  }
  // The result of fclose is lost here, so a writer that must know its data arrived calls close()
  // itself first.
  ~Stream() { close(); }
};

// Returns normally only after the target was flushed and closed without error. A failure after the
// target is open removes the partial file and is rethrown.
void copyByBlocks(const fs::path& from, const fs::path& to) {
  Stream in;
  in.f = openStream(from, false);
  if (!in.f) failWith(errno, "cannot open source", from, to);
  Stream out;
  out.f = openStream(to, true);
  if (!out.f) failWith(errno, "cannot open target", from, to);
  try {
    std::vector<char> block(kBlockBytes);
    for (;;) {
      const std::size_t got = std::fread(block.data(), 1, block.size(), in.f);
      // Zero is either the end of the file or a read error, and ferror tells them apart; without
      // it a broken read would pass as a shorter file. A 2.5 MiB source gives blocks of 1, 1 and
      // 0.5 MiB, then 0.
      if (got == 0) {
        if (std::ferror(in.f)) failWith(errno, "read failed", from, to);
        break;
      }
      if (std::fwrite(block.data(), 1, got, out.f) != got) failWith(errno, "write failed", from, to);
    }
    if (std::fflush(out.f) != 0) failWith(errno, "flush failed", from, to);
    // Buffered bytes can be refused as late as fclose, so its result decides whether the copy
    // succeeded.
    if (out.close() != 0) failWith(errno, "close failed", from, to);
  } catch (...) {
    // Closed before the removal because Windows does not delete a file that fopen still holds
    // open. The removal's own error is dropped so that the first one reaches the caller.
    out.close();
    std::error_code ignored;
    fs::remove(to, ignored);
    throw;
  }
}

SystemShell* g_testShell = nullptr;

}  // namespace

// Windows ignores dots and spaces at the end of a name, so they are cut before the name is judged:
// "C:\tmp\setup.exe. ." gives "setup.exe". A path that ends in a separator gives an empty string.
QString windowsFileName(const QString& pathOrName) {
  const qsizetype cut = std::max(pathOrName.lastIndexOf(QLatin1Char('/')), pathOrName.lastIndexOf(QLatin1Char('\\')));
  QString name = pathOrName.mid(cut + 1);
  while (name.endsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char('.'))) name.chop(1);
  return name;
}

QString windowsFileExtension(const QString& pathOrName) {
  const QString name = windowsFileName(pathOrName);
  // A dot at position 0 does not start an extension: ".profile" gives an empty string,
  // "Report.tar.GZ" gives ".gz".
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // The name ends in no dot, so a dot found is never its last character.
  return dot > 0 ? name.mid(dot).toLower() : QString();
}

// Expects the form windowsFileExtension returns, lower case with the leading dot: ".exe" is found,
// "exe" and ".EXE" are not.
bool isProgramExtension(const QString& ext) {
  static const QSet<QString> programs = {
      // Programs, installers and their patches, packages and installer links.
      ".exe", ".com", ".scr", ".pif", ".cpl", ".dll", ".ocx", ".sys", ".drv", ".msi", ".msp", ".mst", ".msu",
      ".msix", ".msixbundle", ".appx", ".appxbundle", ".appinstaller", ".application", ".appref-ms", ".xbap",
      ".gadget", ".apk", ".dmg", ".pkg", ".jar", ".jnlp", ".app", ".xll", ".inf", ".ins", ".isp",
      // Scripts and their hosts.
      ".bat", ".cmd", ".btm", ".vb", ".vbs", ".vbe", ".js", ".jse", ".ws", ".wsf", ".wsc", ".wsh", ".sct", ".hta",
      ".ps1", ".ps1xml", ".ps2", ".ps2xml", ".psc1", ".psc2", ".psd1", ".psm1", ".msh", ".msh1", ".msh2", ".mshxml",
      ".msh1xml", ".msh2xml", ".bas", ".csh", ".ksh", ".fxp", ".prg", ".vsmacros", ".mcf",
      // Shortcuts, shell commands and search and library links.
      ".lnk", ".url", ".website", ".scf", ".shb", ".shs", ".xnk", ".library-ms", ".search-ms", ".searchconnector-ms",
      ".settingcontent-ms", ".diagcab", ".diagcfg", ".diagpkg", ".msc", ".reg", ".job",
      // Help files and document sets that run scripts.
      ".chm", ".hlp", ".hpj", ".cnt", ".its",
      // Certificates (opening one offers to install it) and settings files.
      ".cer", ".crt", ".der", ".ops", ".prf", ".pcd",
      // Database programs.
      ".ade", ".adp", ".mad", ".maf", ".mag", ".mam", ".maq", ".mar", ".mas", ".mat", ".mau", ".mav", ".maw",
      ".mda", ".mdb", ".mde", ".mdt", ".mdw", ".mdz", ".accde", ".accdr",
      // Disk images, which mount as drives whose files skip the download mark.
      ".iso", ".img", ".vhd", ".vhdx"};
  return programs.contains(ext);
}

QString copyFileTo(const QString& source, const QString& target, const FileNoteLog& log) {
  const fs::path from = nativePath(source);
  const fs::path to = nativePath(target);
  try {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    return target;
  } catch (const fs::filesystem_error& e) {
    note(log, QStringLiteral("copyFileTo: File.copy failed, copying by blocks: ") + errorText(e));
  }
  copyByBlocks(from, to);
  return target;
}

QString moveFileTo(const QString& source, const QString& target, const FileNoteLog& log) {
  const fs::path from = nativePath(source);
  const fs::path to = nativePath(target);
  try {
    fs::rename(from, to);
    return target;
  } catch (const fs::filesystem_error& e) {
    // A rename cannot cross file systems, and only that case is worth a copy. Other errors, such
    // as a missing source, go to the caller.
    if (e.code() != std::errc::cross_device_link) throw;
    note(log, QStringLiteral("moveFileTo: rename refused, copy + delete: ") + errorText(e));
  }
  // Copying comes before removing, so if the copy throws, the source has not been removed.
  copyFileTo(source, target, log);
  try {
    fs::remove(from);
  } catch (const fs::filesystem_error& e) {
    // The target is complete by now, so the move still counts as done, and both files exist.
    note(log, QStringLiteral("moveFileTo: source left behind: ") + errorText(e));
  }
  return target;
}

// The test shell is looked up on each call, so setting it or clearing it with null takes effect at
// once. It is not owned here and must outlive its use.
SystemShell& systemShell() {
  if (g_testShell) return *g_testShell;
  static const std::unique_ptr<SystemShell> platform = makePlatformSystemShell();
  return *platform;
}

void setSystemShellForTest(SystemShell* shell) { g_testShell = shell; }

bool openWithSystem(const QString& pathOrUri) {
  const QUrl url(pathOrUri, QUrl::StrictMode);
  // A one-letter scheme is taken for a Windows drive: "C:/a.txt" parses with scheme "c" and stays
  // a path, while "https" or "mailto" makes a URI.
  const bool isUri = url.isValid() && url.scheme().size() > 1;
  return systemShell().open(pathOrUri, isUri);
}

OpenFileResult openFileWithSystem(const QString& path, const QString& /*contentType*/) {
  return {openWithSystem(path) ? OpenFileStatus::done : OpenFileStatus::failed, QString()};
}

QCoro::Task<> revealInFileManager(QString path) {
  QCoro::Task<bool> selecting = systemShell().selectInFileManager(path);
  const bool shown = co_await selecting;
  // When the file cannot be shown selected, its folder is opened instead.
  if (!shown) systemShell().open(QFileInfo(path).absolutePath(), false);
}

namespace {

QCoro::Task<> runSavedSheetAction(QPointer<QWidget> context, bool open, QString path, FileSavedSheetTexts texts) {
  // The text is carried out of the handler because C++ does not allow co_await inside a catch
  // block, and the error sheet below has to be awaited.
  QString failure;
  try {
    if (open) {
      // A refused open becomes an exception so that both actions report through the same handler.
      if (!openWithSystem(path)) throw std::runtime_error("the system did not open the file");
    } else {
      QCoro::Task<> revealing = revealInFileManager(path);
      co_await revealing;
    }
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (failure.isEmpty()) co_return;
  qDebug().noquote() << QStringLiteral("[file_saved] %1 failed: %2\n").arg(open ? "open" : "reveal", failure);
  // The widget may be gone after the wait; the failure is logged by then, but there is no place
  // left to show it.
  if (!context) co_return;
  InfoSheetOptions options;
  options.iconColor = QColor::fromRgba(0xFFDE3B3B);
  options.title = texts.openFailedTitle;
  QCoro::Task<> showing = showInfoBottomSheet(context, texts.dismissLabel, Icon::errorOutline, path, options);
  co_await showing;
}

}  // namespace

QCoro::Task<> showFileSavedSheet(QWidget* context, bool openable, QString path, FileSavedSheetTexts texts) {
  QPointer<QWidget> shown(context);
  ConfirmSheetOptions options;
  options.escDismisses = true;
  options.iconColor = QColor::fromRgba(0xFF8A96A3);
  options.title = texts.title;
  // For an openable file the two buttons are open and show in folder. Otherwise they are show in
  // folder and dismiss, which is why a false answer then leads to no action.
  const QString primary = openable ? texts.openFile : texts.showInFolder;
  const QString secondary = openable ? texts.showInFolder : texts.dismissLabel;
  QCoro::Task<std::optional<bool>> asking =
      showAppConfirmBottomSheet(context, secondary, primary, Icon::infoOutline, path, options);
  const std::optional<bool> answer = co_await asking;
  if (!answer || !shown) co_return;
  if (*answer) {
    QCoro::Task<> acting = runSavedSheetAction(shown, openable, path, texts);
    co_await acting;
  } else if (openable) {
    QCoro::Task<> acting = runSavedSheetAction(shown, false, path, texts);
    co_await acting;
  }
}

namespace {

QCoro::Task<std::optional<QString>> runFileDialog(QPointer<QFileDialog> dialog) {
  dialog->open();
  const int result = co_await qCoro(dialog.data(), &QDialog::finished);
  // The parent window may have destroyed the dialog during the wait, so the pointer is checked
  // before use.
  if (!dialog) co_return std::nullopt;
  const QStringList chosen = dialog->selectedFiles();
  // Deferred, because this code can still be running inside the dialog's own finished signal.
  dialog->deleteLater();
  if (result != QDialog::Accepted || chosen.isEmpty()) co_return std::nullopt;
  const QString path = chosen.first();
  co_return path;
}

}  // namespace

QCoro::Task<std::optional<QString>> pickSaveFile(QWidget* context, QString objectName, QString suggestedName,
                                                 QString nameFilter) {
  QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : nullptr);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setObjectName(objectName);
  dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
  // Set after the directory, so that the suggested name belongs to the download folder.
  dialog->selectFile(suggestedName);
  if (!nameFilter.isEmpty()) dialog->setNameFilter(nameFilter);
  QCoro::Task<std::optional<QString>> running = runFileDialog(dialog);
  std::optional<QString> path = co_await std::move(running);
  co_return path;
}

QCoro::Task<std::optional<QString>> pickExistingFile(QWidget* context, QString objectName, QString nameFilter) {
  QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : nullptr);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setObjectName(objectName);
  if (!nameFilter.isEmpty()) dialog->setNameFilter(nameFilter);
  QCoro::Task<std::optional<QString>> running = runFileDialog(dialog);
  std::optional<QString> path = co_await std::move(running);
  co_return path;
}

namespace {

// One list serves the whole process; empty means that no orientation is preferred.
QList<ScreenOrientation>& preferred() {
  static QList<ScreenOrientation> orientations;
  return orientations;
}

}  // namespace

void OrientationLock::restoreDefault() { preferred().clear(); }

void OrientationLock::lockPortraitForFaceCapture() {
  preferred() = {ScreenOrientation::portraitUp, ScreenOrientation::portraitDown};
}

QList<ScreenOrientation> OrientationLock::preferredOrientations() { return preferred(); }

}  // namespace kit
