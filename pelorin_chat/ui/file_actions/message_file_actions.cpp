/*
 * Runs the file actions as coroutines that prepare a file, check that the screen is still there,
 * then pass the file to a port or a system helper. Opening, copying and gallery saving work on a
 * container's decrypted content, while saving and sharing take the server's copy unless the caller
 * says the decrypted one is shown. The widget can be destroyed during a wait, so it is held in a
 * QPointer and tested again before use; a vanished screen ends an action without a message.
 * Opening a type that must not be started turns into saving it.
 */
#include "ui/file_actions/message_file_actions.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/standard_sheets.h"
#include "domain/hv/hv_helpers.h"
#include "data/file_transfer/decrypted_files_dir.h"
#include "ui/file_actions/file_names.h"
#include "utils/security/pin_guard.h"

namespace app {

namespace {

// Does nothing without a screen or a snackbar port, so callers can use it right after a wait
// without testing either.
void snackbar(const FileActionPorts& ports, QWidget* context, const QString& text) {
  if (context && ports.prep.snackbar) ports.prep.snackbar(context, text);
}

bool isMediaMeta(const FileMessageMeta& meta) {
  return meta.contentType.startsWith(QLatin1String("image/")) || meta.isVideo() ||
         FileMessageMeta::isAudioContent(meta.contentType, meta.filename);
}

// The plaintext content: a container's decrypted copy, else the file itself.
QCoro::Task<std::optional<PreparedFile>> ensureContentReady(QPointer<QWidget> context, FileActionPorts ports,
                                                            FileMessageMeta meta) {
  // Containers are recognised by their name alone; the content type plays no part here.
  if (hvLooksHvfFilename(meta.filename)) {
    QCoro::Task<std::optional<FileMessageMeta>> decrypting = ensureHvfDecrypted(context, ports.prep, meta);
    const std::optional<FileMessageMeta> plain = co_await decrypting;
    if (!plain || !context) co_return std::nullopt;
    if (std::optional<PreparedFile> file = hvPlainFile(*plain)) co_return file;
    // A decrypted copy without a local path is prepared like an ordinary file. Its upload id is
    // unchanged, so the step below finds the state seeded from memory under that id, now with the
    // plaintext's name and type.
    meta = *plain;
  }
  QCoro::Task<std::optional<PreparedFile>> preparing = ensureFileReady(context, ports.prep, meta);
  std::optional<PreparedFile> prepared = co_await preparing;
  co_return prepared;
}

// Chooses which content leaves the app. With `shownDecrypted` false a container has to go out as
// the server holds it, which is why this path uses ensureServerFileReady, where a plaintext copy
// cached for the upload is dropped first, and not ensureFileReady.
QCoro::Task<std::optional<PreparedFile>> ensureShownFileReady(QPointer<QWidget> context, FileActionPorts ports,
                                                              FileMessageMeta meta, bool shownDecrypted) {
  if (shownDecrypted) {
    QCoro::Task<std::optional<PreparedFile>> content = ensureContentReady(context, ports, meta);
    std::optional<PreparedFile> prepared = co_await content;
    co_return prepared;
  }
  QCoro::Task<std::optional<PreparedFile>> server = ensureServerFileReady(context, ports.prep, meta);
  std::optional<PreparedFile> prepared = co_await server;
  co_return prepared;
}

// Runs on a worker thread, so it takes plain values and touches neither widgets nor ports. The
// notes the copy reports go to the log with the upload id.
QString copyForSave(QString source, QString target, qint64 uploadId) {
  return kit::copyFileTo(source, target, [uploadId](const QString& note) {
    appLog(LogLabel::media, QStringLiteral("saveAs"), QStringLiteral("uploadId=%1 %2").arg(uploadId).arg(note));
  });
}

QCoro::Task<std::optional<QString>> runSaveDialog(FileActionPorts ports, QPointer<QWidget> context,
                                                  SaveDialogRequest request) {
  // A missing screen or dialog port looks like a cancelled dialog to saveFileAs, which then ends
  // without a message.
  if (!context || !ports.saveDialog) co_return std::nullopt;
  QCoro::Task<std::optional<QString>> asking = ports.saveDialog(context, request);
  std::optional<QString> chosen = co_await asking;
  co_return chosen;
}

QCoro::Task<> saveFileAs(QPointer<QWidget> context, FileActionPorts ports, PreparedFile prepared,
                         FileMessageMeta meta) {
  const QString desired = desiredExtForOpen(meta.filename, meta.contentType);
  SaveDialogRequest request;
  request.suggestedName = suggestedSaveName(meta.filename, meta.contentType, meta.uploadId);
  // `desired` includes its leading dot: ".pdf" gives the label "PDF" and the extension "pdf". When
  // it is empty, the dialog gets no filter and the name is accepted as typed.
  if (!desired.isEmpty()) {
    request.filterLabel = desired.mid(1).toUpper();
    request.filterExtension = desired.mid(1);
  }
  std::exception_ptr failure;
  try {
    QString target;
    // Repeats only when an added extension leads to an existing file. With ".pdf" desired,
    // "report" becomes "report.pdf"; if that name is free the loop ends. If it is taken, the
    // dialog opens again in the same folder suggesting "report.pdf", and accepting it there ends
    // the loop at the extension test.
    for (;;) {
      // This lambda is deliberately not a coroutine. A coroutine lambda reads its captures from
      // the closure object, which need not outlive the wait, while runSaveDialog's by-value
      // parameters live in its own frame.
      std::function<QCoro::Task<std::optional<QString>>()> dialog = [ports, context, request] {
        return runSaveDialog(ports, context, request);
      };
      QCoro::Task<std::optional<QString>> gated = BiometricPromptGate::run(std::move(dialog));
      const std::optional<QString> chosen = co_await gated;
      if (!chosen || chosen->isEmpty()) co_return;
      target = windowsPath(*chosen);
      // An extension the user typed is kept even if it differs from the desired one: "report.txt"
      // stays as it is.
      if (desired.isEmpty() || !extFromFilename(target).isEmpty()) break;
      target += desired;
      // The dialog confirmed the name as typed, not this one: a file that
      // already has this name is asked about again, in the dialog itself.
      if (!QFileInfo::exists(target)) break;
      const QFileInfo existing(target);
      request.suggestedName = existing.fileName();
      request.folder = existing.absolutePath();
    }
    QFuture<QString> copying = QtConcurrent::run(copyForSave, prepared.file, target, meta.uploadId);
    const QString saved = co_await copying;
    // Marked before the screen test, so a file whose screen closed during the copy still gets its
    // mark. The path is the one the copy returned.
    kit::systemShell().markFromInternet(saved);
    if (!context) co_return;
    const kit::FileSavedSheetTexts texts{ports.texts.fileSavedTitle, ports.texts.openFile, ports.texts.showInFolder,
                                         ports.texts.close, ports.texts.openFileFailed};
    // Judged by the chosen path, including an extension added above, not by the message's
    // filename.
    const bool openable = !isNeverOpenedFile(target);
    QCoro::Task<> sheet = ports.savedSheet ? ports.savedSheet(context, openable, target, texts)
                                           : kit::showFileSavedSheet(context, openable, target, texts);
    co_await sheet;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // Logged even when the screen is gone; only the error sheet depends on it.
  appLog(LogLabel::media, QStringLiteral("saveAs"),
         QStringLiteral("uploadId=%1 failed: %2 src=%3").arg(meta.uploadId).arg(describeException(failure), prepared.file));
  if (context && ports.errorSheet) ports.errorSheet(context, ports.texts.saveFailed, describeException(failure));
}

}  // namespace

QCoro::Task<> openFileFromMeta(QWidget* screen, FileActionPorts ports, FileMessageMeta meta) {
  QPointer<QWidget> context(screen);
  // Stays empty for ordinary files and for a decrypted copy without a local path; both are then
  // prepared inside the try block below.
  std::optional<PreparedFile> prepared;
  if (hvLooksHvfFilename(meta.filename)) {
    QCoro::Task<std::optional<FileMessageMeta>> decrypting = ensureHvfDecrypted(context, ports.prep, meta);
    const std::optional<FileMessageMeta> plain = co_await decrypting;
    if (!plain || !context) co_return;
    prepared = hvPlainFile(*plain);
    // From here on the plaintext's name and type, not the container's, decide the openable copy's
    // name, the type it is opened as and the suggested save name.
    meta = *plain;
    // The plaintext's openable copy goes where quitting and signing out delete it.
    ports.prep.tempFolder = ports.prep.decryptedFolder.isEmpty() ? decryptedFilesRunDir() : ports.prep.decryptedFolder;
  }
  std::exception_ptr failure;
  try {
    if (!prepared) {
      QCoro::Task<std::optional<PreparedFile>> preparing = ensureFileReady(context, ports.prep, meta);
      prepared = co_await preparing;
    }
    if (!prepared || !context) co_return;
    QCoro::Task<QString> copying = ensureOpenableFile(ports.prep, *prepared, meta);
    const QString copy = co_await copying;
    if (!context) co_return;
    const QString mime = openMimeType(copy, prepared->contentType);
    // Tested on the openable copy because its name has been given a proper extension, which the
    // message's filename may lack. The test must come before the system call below, since that
    // call would start the file. Saving then starts from the prepared file, not from this copy.
    if (isNeverOpenedFile(copy)) {
      QCoro::Task<> saving = saveFileAs(context, ports, *prepared, meta);
      co_await saving;
      co_return;
    }
    const kit::OpenFileResult result =
        ports.openWithSystem ? ports.openWithSystem(copy, mime) : kit::openFileWithSystem(copy, mime);
    if (result.status == kit::OpenFileStatus::done || !context) co_return;
    // With no program for the type, the share sheet is offered instead. Without a share port, or
    // with another failed status, control leaves the try block and reaches the snackbar at the
    // end.
    if (result.status == kit::OpenFileStatus::noAppToOpen && ports.share) {
      // Filled by position: path, type, subject, text, origin. The filename is the subject here
      // for media too, unlike in shareRequestFor, and the text stays empty.
      ShareRequest request{copy, mime.isEmpty() ? prepared->contentType : mime, meta.filename, {}, shareOrigin(context)};
      ports.share(context, request);
      co_return;
    }
  } catch (...) {
    failure = std::current_exception();
    qDebug().noquote() << "[openFileFromMeta] " + describeException(failure);
  }
  // Reached after an exception or a failed open; a successful open, the share fallback and the
  // save path have returned by now.
  snackbar(ports, context, ports.texts.openFileFailed);
}

QCoro::Task<> saveFileAsFromMeta(QWidget* screen, FileActionPorts ports, FileMessageMeta meta, bool shownDecrypted) {
  QPointer<QWidget> context(screen);
  QCoro::Task<std::optional<PreparedFile>> preparing = ensureShownFileReady(context, ports, meta, shownDecrypted);
  const std::optional<PreparedFile> prepared = co_await preparing;
  if (!prepared || !context) co_return;
  QCoro::Task<> saving = saveFileAs(context, ports, *prepared, meta);
  co_await saving;
}

QCoro::Task<> shareFileFromMeta(QWidget* screen, FileActionPorts ports, FileMessageMeta meta, QString caption,
                                bool shownDecrypted) {
  QPointer<QWidget> context(screen);
  QCoro::Task<std::optional<PreparedFile>> preparing = ensureShownFileReady(context, ports, meta, shownDecrypted);
  const std::optional<PreparedFile> prepared = co_await preparing;
  if (!prepared || !context) co_return;
  // Only a container's plaintext needs the folder for decrypted copies. A container shared as it
  // is remains encrypted and uses the ordinary temporary folder.
  if (shownDecrypted && hvLooksHvfFilename(meta.filename))
    ports.prep.tempFolder = ports.prep.decryptedFolder.isEmpty() ? decryptedFilesRunDir() : ports.prep.decryptedFolder;
  QCoro::Task<QString> copying = ensureOpenableFile(ports.prep, *prepared, meta);
  const QString copy = co_await copying;
  if (!context || !ports.share) co_return;
  ports.share(context, shareRequestFor(context, caption, prepared->contentType, meta, copy));
}

QCoro::Task<> copyImageToClipboardFromMeta(QWidget* screen, FileActionPorts ports, FileMessageMeta meta) {
  QPointer<QWidget> context(screen);
  QCoro::Task<std::optional<PreparedFile>> preparing = ensureContentReady(context, ports, meta);
  const std::optional<PreparedFile> prepared = co_await preparing;
  if (!prepared || !context) co_return;
  std::exception_ptr failure;
  try {
    QByteArray bytes = prepared->bytes;
    // Bytes already in memory save a read from disk. Otherwise the file is read on a worker, so a
    // large picture does not block the interface; the lambda gets the path by value and captures
    // nothing.
    if (bytes.isEmpty()) {
      QFuture<QByteArray> reading = QtConcurrent::run([](QString path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(("cannot read " + path).toStdString());
        return f.readAll();
      }, prepared->file);
      bytes = co_await reading;
    }
    if (!context) co_return;
    // A missing port is raised as an error so that it ends in the same "Failed to copy" message as
    // a failed read.
    if (!ports.setClipboard) throw std::runtime_error("no clipboard");
    ports.setClipboard(imageClipboardItem(bytes, prepared->contentType, meta.filename));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) qDebug().noquote() << "[copyImageToClipboardFromMeta] " + describeException(failure);
  // One call serves both outcomes.
  snackbar(ports, context, failure ? ports.texts.copyFailed : ports.texts.imageCopiedToClipboard);
}

QCoro::Task<> saveMediaToGalleryFromMeta(QWidget* screen, FileActionPorts ports, FileMessageMeta meta) {
  QPointer<QWidget> context(screen);
  QCoro::Task<std::optional<PreparedFile>> preparing = ensureContentReady(context, ports, meta);
  const std::optional<PreparedFile> prepared = co_await preparing;
  if (!prepared || !context) co_return;
  std::exception_ptr failure;
  try {
    // Treated like a failed save, so the user gets the error sheet instead of silence.
    if (!ports.saveToGallery) throw std::runtime_error("no gallery");
    QCoro::Task<QString> saving = ports.saveToGallery(prepared->file, meta.isVideo());
    const QString saved = co_await saving;
    // The picture or video is already in the gallery at this point; without a screen only the
    // confirmation is left out.
    if (!context) co_return;
    kit::ConfirmSheetOptions options;
    options.escDismisses = true;
    options.title = ports.texts.fileSavedTitle;
    QCoro::Task<std::optional<bool>> asking = kit::showAppConfirmBottomSheet(
        context, ports.texts.close, ports.texts.showInGallery, kit::Icon::infoOutline, ports.texts.savedToGallery, options);
    const std::optional<bool> answer = co_await asking;
    // The answer is optional: a sheet that closes without one and a false answer both leave the
    // gallery unopened.
    if (answer && *answer && ports.openGallery) ports.openGallery();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  qDebug().noquote() << "[saveMediaToGalleryFromMeta] " + describeException(failure);
  if (context && ports.errorSheet) ports.errorSheet(context, ports.texts.saveFailed, describeException(failure));
}

ShareRequest shareRequestFor(QWidget* context, const QString& caption, const QString& contentType,
                             const FileMessageMeta& meta, const QString& path) {
  ShareRequest request;
  request.path = path;
  request.mimeType = contentType;
  if (!isMediaMeta(meta) && !meta.filename.isEmpty()) request.subject = meta.filename;
  // Trimming turns a caption of blanks into an empty text, which stands for no text; " hi " is
  // sent as "hi".
  request.text = caption.trimmed();
  request.origin = shareOrigin(context);
  return request;
}

QRect shareOrigin(QWidget* context) {
  // A hidden or empty widget has no useful box to anchor to, so the window is tried next, then the
  // primary screen.
  if (context && context->isVisible() && !context->size().isEmpty())
    return QRect(context->mapToGlobal(QPoint(0, 0)), context->size());
  QWidget* window = context ? context->window() : nullptr;
  QRect area;
  if (window && !window->size().isEmpty()) {
    area = QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->geometry();
  }
  // For a window at (100, 50) sized 800 x 600 this gives the point (500, 350). With neither window
  // nor screen, `area` is a default rectangle and the result is the 1 x 1 rectangle at (0, 0).
  return QRect(area.x() + area.width() / 2, area.y() + area.height() / 2, 1, 1);
}

std::unique_ptr<QMimeData> imageClipboardItem(const QByteArray& bytes, const QString& contentType,
                                              const QString& fileName) {
  // Lowercased so that "IMAGE/JPEG" matches too; the alias "image/jpg" is put out under the
  // registered name "image/jpeg".
  const QString type = contentType.toLower();
  QString format = QStringLiteral("image/png");
  if (type == QLatin1String("image/jpeg") || type == QLatin1String("image/jpg")) format = QStringLiteral("image/jpeg");
  else if (type == QLatin1String("image/gif")) format = QStringLiteral("image/gif");
  else if (type == QLatin1String("image/webp")) format = QStringLiteral("image/webp");
  // The caller owns the item until it moves it into the clipboard port.
  auto item = std::make_unique<QMimeData>();
  item->setData(format, bytes);
  item->setObjectName(fileName);  // the suggested name travels with the item, not as a representation
  return item;
}

}  // namespace app
