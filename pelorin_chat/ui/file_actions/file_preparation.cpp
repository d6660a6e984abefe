/*
 * Gets a message's file onto the local disk and, for .hvf containers, has it decrypted over the
 * HvFileLink. waitFileReady turns the download notifications into one awaited state, prepareFrom
 * makes a file of that state, ensureServerFileReady makes sure the container was fetched and not
 * plaintext, and ensureHvfDecrypted builds on all of them. Expected failures come back as nullopt,
 * with a snackbar on the paths that are not silent. Widgets are held as QPointer and tested again
 * after a wait, as they may be gone by then. Whole-file reads and the openable copy run on pool
 * threads.
 */
#include "ui/file_actions/file_preparation.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QMimeDatabase>
#include <QPromise>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/files/app_folders.h"
#include "app_ui_kit/files/file_helpers.h"
#include "domain/hv/hv_helpers.h"
#include "ui/file_actions/file_names.h"

namespace app {

namespace {

// One wait: completes its promise once, with the first final state or the stall.
struct DownloadWait : std::enable_shared_from_this<DownloadWait> {
  // Held by reference, so the downloads and the clock must outlive the wait.
  TileDownloads& downloads;
  Clock& clock;
  qint64 uploadId;
  QPromise<DownloadedFileState> promise;
  bool finished = false;
  TimerId timer = 0;
  // The last progress seen, to tell a real step forward from a repeated notification.
  std::optional<DownloadedFileLoading> lastLoading;

  DownloadWait(TileDownloads& d, Clock& c, qint64 id) : downloads(d), clock(c), uploadId(id) {}

  void finish(DownloadedFileState state) {
    // The stall timer and a notification can both try to end the wait; the first one wins and the
    // promise gets a single result.
    if (finished) return;
    finished = true;
    clock.cancelTimer(timer);
    promise.addResult(std::move(state));
    promise.finish();
  }
  // Restarts the timeout, so it measures the time since the last progress and not the whole
  // download. The callback holds a weak pointer, so a pending timer does not keep a finished wait
  // alive.
  void armStall() {
    clock.cancelTimer(timer);
    std::weak_ptr<DownloadWait> weak = weak_from_this();
    timer = clock.startTimer(kDownloadStallTimeout, [weak] {
      if (auto w = weak.lock()) w->finish(DownloadedFileError{QStringLiteral("timeout")});
    });
  }
  void look() {
    if (finished) return;
    const std::optional<DownloadedFileState> state = downloads.stateOf(uploadId);
    // No state yet is not an error: the wait goes on and the stall timer limits it.
    if (!state) return;
    if (const auto* loading = std::get_if<DownloadedFileLoading>(&*state)) {
      // Notifications carry no upload id, so one may concern another file. Only a changed received
      // or total count restarts the timer: going from 10 to 20 bytes does, seeing 10 again does
      // not, and a stuck download still times out.
      const bool progressed = !lastLoading || lastLoading->received != loading->received ||
                              lastLoading->total != loading->total;
      if (progressed) {
        lastLoading = *loading;
        armStall();
      }
      return;
    }
    finish(*state);
  }
};

bool isFinal(const std::optional<DownloadedFileState>& state) {
  return state && !std::holds_alternative<DownloadedFileLoading>(*state);
}

// The last two values go into one arg() call, so a "%1" inside the error text is not taken for a
// placeholder.
void logMaterializeFailure(qint64 uploadId, const QString& error, bool silent) {
  appLog(LogLabel::media, QStringLiteral("materialize"),
         QStringLiteral("uploadId=%1 failed%2: %3 → invalidate").arg(uploadId).arg(silent ? " (silent)" : "", error));
}

// Turns a final state into a file on disk. With needsContext the result is dropped when the widget
// has gone in the meantime; the silent path passes a null context and false, so it keeps its
// result.
QCoro::Task<std::optional<PreparedFile>> prepareFrom(FilePreparationPorts ports, DownloadedFileState state,
                                                     FileMessageMeta meta, bool silent, QPointer<QWidget> context,
                                                     bool needsContext) {
  // Points into the state parameter, which lives in the coroutine frame and so stays valid across
  // the waits below.
  const auto* ready = std::get_if<DownloadedFileReady>(&state);
  if (!ready) {
    if (!silent && context && ports.snackbar) ports.snackbar(context, ports.fileNotReadyForShare);
    co_return std::nullopt;
  }
  // co_await is not allowed inside a catch block, so the exception is stored and dealt with after
  // it. The functions below use the same pattern.
  std::exception_ptr failure;
  QString file;
  try {
    QCoro::Task<QString> writing = materializeReadyFile(ports, *ready, meta);
    file = co_await writing;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logMaterializeFailure(meta.uploadId, describeException(failure), silent);
    QCoro::Task<> invalidating = ports.downloads->invalidate(meta.uploadId);
    co_await invalidating;
    if (!silent && context && ports.snackbar) ports.snackbar(context, ports.fileNotReadyForShare);
    co_return std::nullopt;
  }
  if (needsContext && !context) co_return std::nullopt;
  co_return PreparedFile{file, ready->contentType, ready->bytes};
}

// Copies the prepared file to its openable name; returns the path used.
QString copyForOpening(PreparedFile prepared, QString target, qint64 uploadId) {
  const QFileInfo existing(target);
  // A target of the same size is taken as the copy made earlier; the contents are not compared.
  // The upload id in its name ties it to one upload.
  if (existing.isFile() && existing.size() == QFileInfo(prepared.file).size()) return target;
  const auto note = [uploadId](const QString& n) {
    appLog(LogLabel::media, QStringLiteral("openable"), QStringLiteral("uploadId=%1 %2").arg(uploadId).arg(n));
  };
  try {
    kit::copyFileTo(prepared.file, target, note);
    return target;
  } catch (const std::exception& e) {
    appLog(LogLabel::media, QStringLiteral("openable"),
           QStringLiteral("uploadId=%1 copy → tmp failed: %2 src=%3 dst=%4")
               .arg(uploadId)
               .arg(QString::fromUtf8(e.what()), prepared.file, target));
  }
  // Reached when the copy failed. The bytes in memory are the second source, and without them the
  // prepared file itself is opened under its own name.
  if (prepared.bytes.isEmpty()) return prepared.file;
  QSaveFile out(target);
  // QSaveFile puts the target in place only on commit, so a short or failed write leaves no
  // partial file under that name.
  if (out.open(QIODevice::WriteOnly) && out.write(prepared.bytes) == prepared.bytes.size() && out.commit())
    return target;
  appLog(LogLabel::media, QStringLiteral("openable"),
         QStringLiteral("uploadId=%1 tmp write from RAM failed: %2").arg(uploadId).arg(out.errorString()));
  return prepared.file;
}

}  // namespace

QCoro::Task<DownloadedFileState> waitFileReady(TileDownloads& downloads, Clock& clock, FileMessageMeta meta) {
  const std::optional<DownloadedFileState> now = downloads.stateOf(meta.uploadId);
  // A state that is already final is returned as it is, an earlier error included, without
  // starting a new load.
  if (isFinal(now)) co_return *now;
  auto wait = std::make_shared<DownloadWait>(downloads, clock, meta.uploadId);
  wait->promise.start();
  QFuture<DownloadedFileState> done = wait->promise.future();
  // The listener holds only a weak pointer; the shared one in this coroutine's frame keeps the
  // wait alive until the end.
  std::weak_ptr<DownloadWait> weak = wait;
  const int listener = downloads.listen([weak] {
    if (auto w = weak.lock()) w->look();
  });
  // Listener and timer are both in place before the load starts, so a change reported during
  // ensureLoaded is not missed and a load that never reports still ends.
  wait->armStall();
  downloads.ensureLoaded(meta.uploadId, meta.localPath, meta.filename);
  // Reads the state once directly, in case it became final without a notification.
  wait->look();
  DownloadedFileState state = co_await done;
  clock.cancelTimer(wait->timer);
  downloads.unlisten(listener);
  co_return state;
}

QCoro::Task<QString> materializeReadyFile(FilePreparationPorts ports, DownloadedFileReady ready, FileMessageMeta meta) {
  // The recorded file may have been deleted since the download, so it is used only if it still
  // exists; otherwise the bytes in memory are written to a temporary file.
  if (ready.file && QFileInfo(*ready.file).isFile()) co_return *ready.file;
  // prepareFrom catches this and treats it like a failed write.
  if (!ports.writeBytesToTemp) throw std::runtime_error("no temporary files");
  QCoro::Task<QString> writing = ports.writeBytesToTemp(ready.bytes, ready.contentType, meta.filename, meta.uploadId);
  QString path = co_await writing;
  if (ready.file) {
    appLog(LogLabel::media, QStringLiteral("materialize"),
           QStringLiteral("uploadId=%1 cachedFile missing → tmp from RAM path=%2").arg(meta.uploadId).arg(path));
  }
  co_return path;
}

QCoro::Task<std::optional<PreparedFile>> ensureFileReady(QPointer<QWidget> context, FilePreparationPorts ports,
                                                         FileMessageMeta meta) {
  DownloadedFileState state;
  if (ports.withOverlay && context) {
    TileDownloads* downloads = ports.downloads;
    Clock* clock = ports.clock;
    // Captures pointers and a copy of meta, not references to this frame, because the overlay
    // takes over the function. waitFileReady copies meta in turn.
    std::function<QCoro::Task<DownloadedFileState>()> waiting = [downloads, clock, meta] {
      return waitFileReady(*downloads, *clock, meta);
    };
    QCoro::Task<DownloadedFileState> overlaid = ports.withOverlay(context, std::move(waiting));
    state = co_await overlaid;
  } else {
    QCoro::Task<DownloadedFileState> plain = waitFileReady(*ports.downloads, *ports.clock, meta);
    state = co_await plain;
  }
  // A widget is needed from here on. If it has gone, or was null from the start, the result is
  // nothing even though the download was waited for.
  if (!context) co_return std::nullopt;
  QCoro::Task<std::optional<PreparedFile>> preparing = prepareFrom(ports, state, meta, false, context, true);
  std::optional<PreparedFile> prepared = co_await preparing;
  co_return prepared;
}

// Reports failures only to the log and does not depend on a widget, so it suits callers that have
// none.
QCoro::Task<std::optional<PreparedFile>> ensureFileReadySilent(FilePreparationPorts ports, FileMessageMeta meta) {
  QCoro::Task<DownloadedFileState> plain = waitFileReady(*ports.downloads, *ports.clock, meta);
  DownloadedFileState state = co_await plain;
  QCoro::Task<std::optional<PreparedFile>> preparing = prepareFrom(ports, state, meta, true, nullptr, false);
  std::optional<PreparedFile> prepared = co_await preparing;
  co_return prepared;
}

bool fileLooksHvf(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  // A file shorter than four bytes compares unequal and counts as no container, as does one that
  // cannot be opened.
  return f.read(4) == QByteArrayLiteral("HVF1");
}

QCoro::Task<std::optional<PreparedFile>> ensureServerFileReady(QPointer<QWidget> context, FilePreparationPorts ports,
                                                               FileMessageMeta meta, bool withOverlay) {
  const auto prepare = [&]() { return withOverlay ? ensureFileReady(context, ports, meta) : ensureFileReadySilent(ports, meta); };
  QCoro::Task<std::optional<PreparedFile>> first = prepare();
  std::optional<PreparedFile> prepared = co_await first;
  // The name is tested first, so the contents are read only for files that claim to be containers.
  if (!prepared || !hvLooksHvfFilename(meta.filename)) co_return prepared;
  QFuture<bool> testing = QtConcurrent::run(fileLooksHvf, prepared->file);
  const bool container = co_await testing;
  if (container) co_return prepared;
  appLog(LogLabel::media, QStringLiteral("serverFile"),
         QStringLiteral("uploadId=%1 cache holds plaintext, not .hvf → re-download").arg(meta.uploadId));
  // ensureHvfDecrypted hands decrypted bytes to seedFromMemory under the same upload id, so the
  // entry may hold plaintext where the container is wanted. It is dropped and fetched once more;
  // the second result is not tested here, which rules out an endless loop.
  QCoro::Task<> invalidating = ports.downloads->invalidate(meta.uploadId);
  co_await invalidating;
  if (!context && withOverlay) co_return std::nullopt;
  QCoro::Task<std::optional<PreparedFile>> again = prepare();
  std::optional<PreparedFile> second = co_await again;
  co_return second;
}

// The upload id and the other fields stay those of the message; only the name, type, size and path
// are those of the decrypted copy.
FileMessageMeta hvDecryptedFileMeta(const FileMessageMeta& meta, const HvDecryptedFile& file) {
  FileMessageMeta plain = meta;
  plain.filename = file.name;
  plain.contentType = file.contentType;
  plain.filesize = file.size;
  plain.localPath = file.path;
  return plain;
}

// Only looks into the cache and starts no decryption. With secret mode off the container's own
// meta is returned even if a decrypted copy is cached.
FileMessageMeta hvFileMetaAsShown(const HvService* service, const FileMessageMeta& meta, bool secretModeOn) {
  if (!secretModeOn || !service || !hvLooksHvfFilename(meta.filename)) return meta;
  const std::optional<HvDecryptedFile> cached = service->cachedFileDecrypt(QString::number(meta.uploadId));
  return cached ? hvDecryptedFileMeta(meta, *cached) : meta;
}

std::optional<PreparedFile> hvPlainFile(const FileMessageMeta& meta) {
  if (meta.localPath.isEmpty()) return std::nullopt;
  // The bytes stay empty, so users of the result such as copyForOpening have only the path to work
  // from.
  return PreparedFile{meta.localPath, meta.contentType, {}};
}

namespace {

QByteArray readWhole(QString path) {
  QFile f(path);
  // Thrown on a pool thread; the future carries it to the coroutine that awaits the read.
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(("cannot read " + path).toStdString());
  return f.readAll();
}

QCoro::Task<HvDecryptedFile> decryptOnLink(HvFileLink* link, QString path, qint64 uploadId) {
  QCoro::Task<HvDecryptedFile> decrypting = link->decryptFile(path, uploadId);
  HvDecryptedFile file = co_await decrypting;
  co_return file;
}

QCoro::Task<HvDecryptedFile> decryptUnderOverlay(QWidget* context, HvFileLink* link, QString path, qint64 uploadId) {
  std::function<QCoro::Task<HvDecryptedFile>()> run = [link, path, uploadId] { return decryptOnLink(link, path, uploadId); };
  QCoro::Task<HvDecryptedFile> overlaid = kit::runWithLoadingOverlay<HvDecryptedFile>(context, std::move(run));
  HvDecryptedFile file = co_await overlaid;
  co_return file;
}

QCoro::Task<> launchCompanion(HvFileLink* link) {
  QCoro::Task<bool> launching = link->launchApp();
  // The outcome is not needed, since decryption does not wait for the launch and reports its own
  // errors.
  const bool started = co_await launching;
  Q_UNUSED(started);
}

void showHvError(QPointer<QWidget> context, const FilePreparationPorts& ports, std::exception_ptr error) {
  if (!context || !ports.snackbar) return;
  ports.snackbar(context, ports.hvErrorText ? ports.hvErrorText(error) : describeException(error));
}

}  // namespace

QCoro::Task<std::optional<FileMessageMeta>> ensureHvfDecrypted(QPointer<QWidget> context, FilePreparationPorts ports,
                                                               FileMessageMeta meta, bool showErrors, bool withOverlay) {
  HvFileLink* link = ports.hv;
  if (!hvLooksHvfFilename(meta.filename) || !link) co_return std::nullopt;
  // Comes before the pairing test, so a file that is already decrypted stays available without a
  // token and without a widget.
  if (const std::optional<HvDecryptedFile> cached = link->cachedFileDecrypt(meta.uploadId))
    co_return hvDecryptedFileMeta(meta, *cached);
  if (!link->hasPairingToken()) co_return std::nullopt;
  QCoro::Task<std::optional<PreparedFile>> serving = ensureServerFileReady(context, ports, meta, withOverlay);
  const std::optional<PreparedFile> server = co_await serving;
  if (!server || !context) co_return std::nullopt;
  // Tested here again because ensureServerFileReady returns its second download unchecked.
  QFuture<bool> testing = QtConcurrent::run(fileLooksHvf, server->file);
  const bool container = co_await testing;
  if (!context) co_return std::nullopt;
  if (!container) {
    if (showErrors) {
      showHvError(context, ports,
                  std::make_exception_ptr(HvIpcError(QStringLiteral("bad_request"),
                                                     QStringLiteral("cannot decrypt: Not a .hvf file"))));
    }
    co_return std::nullopt;
  }
  std::exception_ptr failure;
  std::optional<HvDecryptedFile> decrypted;
  try {
    QCoro::Task<HvDecryptedFile> decrypting = withOverlay && context
                                                  ? decryptUnderOverlay(context, link, server->file, meta.uploadId)
                                                  : decryptOnLink(link, server->file, meta.uploadId);
    decrypted = co_await decrypting;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    qDebug().noquote() << "[ensureHvfDecrypted] " + describeException(failure);
    if (showErrors && context) {
      showHvError(context, ports, failure);
      bool locked = false;
      // Rethrown only to find out its type. The answer goes into a flag because showWindow has to
      // be awaited outside the catch block.
      try {
        std::rethrow_exception(failure);
      } catch (const HvIpcError& e) {
        locked = e.code() == QLatin1String("locked");
      } catch (...) {
      }
      if (locked) {
        QCoro::Task<> showing = link->showWindow();
        co_await showing;
      }
    }
    co_return std::nullopt;
  }
  // Empty files and those above the limit are not read into memory; for them the result rests on
  // the decrypted file alone.
  if (decrypted->size > 0 && decrypted->size <= kMaxSeededDecryptBytes && ports.seedFromMemory) {
    std::exception_ptr seedFailure;
    try {
      QFuture<QByteArray> reading = QtConcurrent::run(readWhole, decrypted->path);
      QByteArray bytes = co_await reading;
      QCoro::Task<> seeding = ports.seedFromMemory(meta.uploadId, bytes, decrypted->contentType, decrypted->name);
      co_await seeding;
    } catch (...) {
      seedFailure = std::current_exception();
    }
    // A failed seed is only logged, because the decrypted file is already on disk and the result
    // still holds.
    if (seedFailure) qDebug().noquote() << "[ensureHvfDecrypted] seed failed: " + describeException(seedFailure);
  }
  if (!context) co_return std::nullopt;
  co_return hvDecryptedFileMeta(meta, *decrypted);
}

QCoro::Task<> hvfDecryptTap(QPointer<QWidget> context, FilePreparationPorts ports, FileMessageMeta meta) {
  HvFileLink* link = ports.hv;
  if (!link) co_return;
  // The launch is not awaited, so decryption starts in parallel with it. Without a pairing token
  // nothing is launched, and ensureHvfDecrypted then has only its cache to offer.
  if (link->hasPairingToken() && !link->isRunning())
    fireAndForget(launchCompanion(link), QStringLiteral("hvfDecryptTap/launchApp"));
  QCoro::Task<std::optional<FileMessageMeta>> decrypting = ensureHvfDecrypted(context, ports, meta, true, true);
  const std::optional<FileMessageMeta> done = co_await decrypting;
  Q_UNUSED(done);
}

QCoro::Task<std::optional<QByteArray>> loadMessageFileBytes(FilePreparationPorts ports, FileMessageMeta meta) {
  QCoro::Task<std::optional<PreparedFile>> preparing = ensureFileReadySilent(ports, meta);
  const std::optional<PreparedFile> prepared = co_await preparing;
  if (!prepared) co_return std::nullopt;
  // Empty bytes can mean an empty file or one that is not held in memory; both cases go on to read
  // the disk. A read that fails there throws, while a failed download gives nullopt.
  if (!prepared->bytes.isEmpty()) co_return prepared->bytes;
  QFuture<QByteArray> reading = QtConcurrent::run(readWhole, prepared->file);
  QByteArray bytes = co_await reading;
  co_return bytes;
}

QCoro::Task<QString> ensureOpenableFile(FilePreparationPorts ports, PreparedFile prepared, FileMessageMeta meta) {
  const QString folder = ports.tempFolder.isEmpty() ? kit::appTempDir() : ports.tempFolder;
  QString target;
  try {
    target = pathInsideFolder(folder, openableCopyName(meta.filename, prepared.contentType, meta.uploadId));
  } catch (const std::exception&) {
    // With no valid target name the prepared file is opened where it is, without a copy.
    co_return prepared.file;
  }
  QFuture<QString> copying = QtConcurrent::run(copyForOpening, prepared, target, meta.uploadId);
  QString path = co_await copying;
  // The mark goes on the openable copy, whether new or reused. When copyForOpening fell back to
  // the prepared file, that file is left as it is.
  if (path == target) kit::systemShell().markFromInternet(path);
  co_return path;
}

QString openMimeType(const QString& path, const QString& preparedType) {
  const QString octet = QStringLiteral("application/octet-stream");
  const QList<QMimeType> byName = QMimeDatabase().mimeTypesForFileName(path);
  // The generic octet-stream type says nothing useful, so it counts as no answer from the name and
  // from the prepared type alike. "a-7.pdf" gives application/pdf; a name without a known
  // extension falls back to the prepared type, and failing that the result is empty.
  if (!byName.isEmpty() && byName.first().name() != octet) return byName.first().name();
  if (!preparedType.isEmpty() && preparedType != octet) return preparedType;
  return {};
}

}  // namespace app
