/*
 * Fills a struct of callbacks with the desktop's own means (Qt dialogs and clipboard, the kit, the
 * service registry) and runs the shared file actions with it. Each action builds a fresh struct,
 * stops without a message when there is no downloads object, and otherwise moves the struct into
 * the shared coroutine and awaits it. The save dialog and the gallery copy are turned into
 * futures, so the window stays responsive while an action waits. The downloads adapter is the one
 * object kept between calls; sign-out is handled apart, by a listener on the signed-in flag.
 */
#include "ui/file_actions/program_file_actions.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPromise>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/files/app_folders.h"
#include "data/file_transfer/decrypted_files_dir.h"
#include "domain/hv/hv_helpers.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "ui/file_actions/file_names.h"
#include "ui/file_tiles/file_cache_helper.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

using L = LegacyServiceLocator;

// Shows the dialog without a nested event loop: open() returns at once, and the coroutine resumes
// when the finished handler fills the promise. Cancelling gives nullopt.
QCoro::Task<std::optional<QString>> askSavePath(QWidget* context, SaveDialogRequest request) {
  auto* dialog = new QFileDialog(context ? context->window() : nullptr);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  const QString folder = request.folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
                                                  : request.folder;
  dialog->setDirectory(folder);
  dialog->selectFile(request.suggestedName);
  // Label "PDF" and extension "pdf" give "PDF (*.pdf)". Both go into one arg call, so a "%2"
  // inside the label is not replaced by the extension.
  if (!request.filterExtension.isEmpty())
    dialog->setNameFilter(QStringLiteral("%1 (*.%2)").arg(request.filterLabel, request.filterExtension));
  // QPromise can be moved but not copied; the shared pointer lets the handler keep it alive after
  // this block has suspended.
  auto promise = std::make_shared<QPromise<std::optional<QString>>>();
  promise->start();
  QFuture<std::optional<QString>> answered = promise->future();
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, promise](int result) {
    const QStringList chosen = dialog->selectedFiles();
    promise->addResult(result == QDialog::Accepted && !chosen.isEmpty() ? std::optional(chosen.first()) : std::nullopt);
    promise->finish();
    // The handler runs inside the dialog's own signal, so deletion has to wait for the event loop.
    dialog->deleteLater();
  });
  dialog->open();
  std::optional<QString> path = co_await answered;
  co_return path;
}

// Runs on a worker thread and must not touch widgets; a failure is thrown and travels to the
// waiting coroutine through the future.
QString copyToGalleryFolder(QString path, bool video) {
  const QString folder =
      QStandardPaths::writableLocation(video ? QStandardPaths::MoviesLocation : QStandardPaths::PicturesLocation);
  if (folder.isEmpty() || !QDir().mkpath(folder)) throw std::runtime_error("no picture or video folder");
  const QFileInfo info(path);
  QString name = info.fileName();
  QString target = folder + QLatin1Char('/') + name;
  // Never overwrites: if photo.jpg exists, photo (1).jpg is tried, then photo (2).jpg. Only the
  // last suffix moves behind the number, so a.tar.gz becomes a.tar (1).gz.
  for (int n = 1; QFileInfo::exists(target); ++n)
    target = folder + QStringLiteral("/%1 (%2)%3").arg(info.completeBaseName()).arg(n).arg(
                          info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix());
  return kit::copyFileTo(path, target, [](const QString& note) { appLog(LogLabel::media, "gallery", note); });
}

QCoro::Task<QString> saveToGallery(QString path, bool video) {
  QFuture<QString> copying = QtConcurrent::run(copyToGalleryFolder, path, video);
  QString saved = co_await copying;
  co_return saved;
}

QCoro::Task<DownloadedFileState> overlaid(QWidget* context, std::function<QCoro::Task<DownloadedFileState>()> wait) {
  QCoro::Task<DownloadedFileState> running = kit::runWithLoadingOverlay<DownloadedFileState>(context, std::move(wait));
  DownloadedFileState state = co_await running;
  co_return state;
}

// Null until the controller is registered. The adapter is built at the first call after that, so
// an early null does not stick; callers borrow the pointer and must not delete it.
TileDownloads* programDownloads() {
  if (!L::isRegistered<DownloadedFilesController>()) return nullptr;
  static ControllerTileDownloads downloads(downloadedFilesProvider());
  return &downloads;
}

}  // namespace

FileActionPorts programFileActionPorts(QWidget* context) {
  const AppLocalizations t = textsFor(context);
  FileActionPorts p;
  p.prep.downloads = programDownloads();
  p.prep.clock = &L::get<Clock>();
  p.prep.writeBytesToTemp = &FileCacheHelper::writeBytesToTemp;
  p.prep.withOverlay = [](QWidget* c, std::function<QCoro::Task<DownloadedFileState>()> wait) {
    return overlaid(c, std::move(wait));
  };
  p.prep.snackbar = [](QWidget* c, const QString& text) { kit::showApplicationToast(c, text); };
  p.prep.fileNotReadyForShare = t.fileNotReadyForShare();
  // The texts are captured by value because the callback runs after this function has returned.
  p.prep.hvErrorText = [t](std::exception_ptr error) { return hvErrorMessage(t, error); };
  // The strings are matched by position, so their order must follow the members of the texts
  // struct; the compiler would not notice two swapped ones.
  p.texts = {t.fileSavedTitle(), t.openFile(),  t.showInFolder(),           t.close(),
             t.openFileFailed(), t.saveFailed(), t.copyFailed(),            t.imageCopiedToClipboard(),
             t.savedToGallery(), t.showInGallery(), t.savePermissionDenied()};
  p.saveDialog = [](QWidget* c, SaveDialogRequest r) { return askSavePath(c, std::move(r)); };
  p.share = [](QWidget*, ShareRequest r) {
    // Of the message text only the length is logged, not the words.
    appLog(LogLabel::media, QStringLiteral("share"),
           QStringLiteral("no system share sheet here: path=%1 type=%2 subject=%3 text=%4 chars")
               .arg(r.path, r.mimeType, r.subject)
               .arg(r.text.size()));
  };
  // The clipboard takes ownership of the data, hence release(); a unique_ptr still holding it
  // would delete it a second time.
  p.setClipboard = [](std::unique_ptr<QMimeData> item) { QApplication::clipboard()->setMimeData(item.release()); };
  p.saveToGallery = [](QString path, bool video) { return saveToGallery(std::move(path), video); };
  p.openGallery = [] {
    kit::openWithSystem(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
  };
  p.errorSheet = [](QWidget* c, const QString& title, const QString& error) {
    // This callback returns nothing, so the sheet's task is not awaited and the caller goes on
    // while the sheet is open.
    fireAndForget(kit::showApiErrorBottomSheet(c, {.message = error, .title = title}),
                  QStringLiteral("FileActions/errorSheet"));
  };
  return p;
}

QCoro::Task<> programOpenFile(QWidget* context, FileMessageMeta meta) {
  FileActionPorts ports = programFileActionPorts(context);
  // Has to come before the ports are moved into the action below.
  if (!ports.prep.downloads) co_return;
  QCoro::Task<> running = openFileFromMeta(context, std::move(ports), std::move(meta));
  co_await running;
}

QCoro::Task<> programSaveFileAs(QWidget* context, FileMessageMeta meta, bool shownDecrypted) {
  FileActionPorts ports = programFileActionPorts(context);
  if (!ports.prep.downloads) co_return;
  QCoro::Task<> running = saveFileAsFromMeta(context, std::move(ports), std::move(meta), shownDecrypted);
  co_await running;
}

QCoro::Task<> programShareFile(QWidget* context, FileMessageMeta meta, QString caption, bool shownDecrypted) {
  FileActionPorts ports = programFileActionPorts(context);
  if (!ports.prep.downloads) co_return;
  QCoro::Task<> running = shareFileFromMeta(context, std::move(ports), std::move(meta), std::move(caption), shownDecrypted);
  co_await running;
}

QCoro::Task<> programCopyImage(QWidget* context, FileMessageMeta meta) {
  FileActionPorts ports = programFileActionPorts(context);
  if (!ports.prep.downloads) co_return;
  QCoro::Task<> running = copyImageToClipboardFromMeta(context, std::move(ports), std::move(meta));
  co_await running;
}

QCoro::Task<> programSaveToGallery(QWidget* context, FileMessageMeta meta) {
  FileActionPorts ports = programFileActionPorts(context);
  if (!ports.prep.downloads) co_return;
  QCoro::Task<> running = saveMediaToGalleryFromMeta(context, std::move(ports), std::move(meta));
  co_await running;
}

void emptyDecryptedFilesAtSignOut(AppController& controller) {
  // Only a change to signed out acts; the lambda captures nothing, so it does not depend on the
  // controller's lifetime.
  controller.signedInFlag().listen([](const bool& signedIn) {
    if (!signedIn) emptyDecryptedFilesOfRun();
  });
}

}  // namespace app
