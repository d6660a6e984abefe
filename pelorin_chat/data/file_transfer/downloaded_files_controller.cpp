/*
 * Moves each attachment through loading, ready and failed, and publishes each change as a new map.
 * ensureLoaded registers a numbered job and starts load, which falls through its sources until one
 * delivers; finish stores the result only while that job number is still registered, so dropping a
 * job needs no cancellation. Seeding and noteMediaSize write entries without a job. File reads run
 * on workers that return plain values, and the coroutines check that the controller still exists
 * after a wait before they touch its map, jobs or cache.
 */
#include "data/file_transfer/downloaded_files_controller.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <filesystem>
#include <qcorofuture.h>

#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/text_exception.h"
#include "app_log_kit/app_log.h"
#include "data/file_transfer/file_downloader_service.h"
#include "data/file_transfer/media_persistent_cache.h"
#include "data/file_transfer/transfer_support.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {


void loadLog(const QString& details) { appLog(LogLabel::media, QStringLiteral("ensureLoaded"), details); }

struct Size {
  std::optional<int> width;
  std::optional<int> height;
};

// The natural size from the encoded header only; none for other types.
Size probe(QIODevice& device, const QString& contentType) {
  if (!contentType.startsWith(QLatin1String("image/"))) return {};
  QImageReader reader(&device);
  const QSize size = reader.size();
  if (size.width() >= 1 && size.height() >= 1) return {size.width(), size.height()};
  // UnknownError is also what the reader reports when no error was recorded, so only a named
  // failure is logged.
  if (reader.error() != QImageReader::UnknownError) {
    printConsoleLine(QStringLiteral("[DownloadedFiles] probe image size failed: ") + reader.errorString());
  }
  return {};
}

Size probeBytes(const QByteArray& bytes, const QString& contentType) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return probe(buffer, contentType);
}

// What a worker read from a file on disk.
struct FileRead {
  // readLocalFile sets this for a file that exists even when it cannot be opened, so a missing
  // file stays distinct from an unreadable one. readTypedFile sets it only after opening, and
  // reports a missing file through error.
  bool found = false;
  QString error;  // a failure, when not empty
  QString contentType;
  qint64 size = 0;
  QByteArray bytes;
  Size natural;
};

// A local file: its type from the first 12 bytes, its bytes by the memory
// rule, a picture's size.
FileRead readLocalFile(QString path, QString fileName) {
  FileRead out;
  QFile file(path);
  if (!file.exists()) return out;
  out.found = true;
  if (!file.open(QIODevice::ReadOnly)) {
    out.error = file.errorString();
    return out;
  }
  out.size = file.size();
  const QByteArray head = file.read(12);
  static const QMimeDatabase db;
  QMimeType type = db.mimeTypeForFileNameAndData(path, head);
  // The path's own name may say nothing about the type, so when name and content give only the
  // default type, the extension of the message's file name decides.
  if (type.isDefault()) type = db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  out.contentType = type.isValid() && !type.isDefault() ? type.name() : kOctetStreamType;
  file.seek(0);
  if (DownloadedFilesController::keepBytesInRam(out.size, out.contentType)) out.bytes = file.readAll();
  file.seek(0);
  // Empty bytes mean the memory rule left the content on disk, or the file is empty; the header is
  // then read from the file itself, which is why it was rewound just before.
  out.natural = out.bytes.isEmpty() ? probe(file, out.contentType) : probeBytes(out.bytes, out.contentType);
  return out;
}

// A file whose type is known (a cache entry, a finished download); probes
// the size only when asked.
FileRead readTypedFile(QString path, QString contentType, bool probeSize) {
  FileRead out;
  QFile file(path);
  out.contentType = contentType;
  if (!file.open(QIODevice::ReadOnly)) {
    out.error = file.errorString();
    return out;
  }
  out.found = true;
  out.size = file.size();
  if (DownloadedFilesController::keepBytesInRam(out.size, contentType)) out.bytes = file.readAll();
  if (probeSize) {
    file.seek(0);
    out.natural = out.bytes.isEmpty() ? probe(file, contentType) : probeBytes(out.bytes, contentType);
  }
  return out;
}

// Runs on a worker and writes through error, so the caller must keep that string alive until the
// future has finished.
QByteArray readWhole(QString path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *error = file.errorString();
    return {};
  }
  return file.readAll();
}

QString textForm(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const TextError& e) {
    return e.toString();
  } catch (...) {
    return describeException(std::current_exception());
  }
}

}  // namespace

DownloadedFilesController::DownloadedFilesController(MediaPersistentCache& cache, FileDownloaderService& downloader,
                                                     QObject* parent)
    : QObject(parent), _cache(cache), _downloader(downloader), _states(std::make_shared<const DownloadedFilesMap>()) {}

// Pictures are kept whatever their size; other types up to and including kMaxBytesInRam. A video
// of 16777216 bytes is kept, one of 16777217 is served from disk.
bool DownloadedFilesController::keepBytesInRam(qint64 size, const QString& contentType) {
  return contentType.startsWith(QLatin1String("image/")) || size <= kMaxBytesInRam;
}

// The prefix tests come before the file system is touched, so a share name is refused without
// contacting its host. symlink_status does not follow a link in the last part of the path, so a
// link to a regular file is refused, as are folders and missing files.
bool DownloadedFilesController::isReadableLocalPath(const QString& path) {
  if (path.isEmpty()) return false;
  // UNC shares and the device namespaces ("\\.\", "\\?\") in either slash.
  if (path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//")) ||
      path.startsWith(QLatin1String("\\/")) || path.startsWith(QLatin1String("/\\"))) {
    return false;
  }
  if (!QDir::isAbsolutePath(path)) return false;
  std::error_code error;
  const auto status = std::filesystem::symlink_status(std::filesystem::path(path.toStdU16String()), error);
  return !error && std::filesystem::is_regular_file(status);
}

std::optional<DownloadedFileState> DownloadedFilesController::stateOf(qint64 uploadId) const {
  const auto it = map().constFind(uploadId);
  if (it == map().cend()) return std::nullopt;
  return *it;
}

// Changes a copy and then swaps it in, so a map a listener already holds never changes under it.
// The state is taken by value because the caller's may come from the map being replaced.
void DownloadedFilesController::setEntry(qint64 uploadId, DownloadedFileState state) {
  auto next = std::make_shared<DownloadedFilesMap>(map());
  next->insert(uploadId, std::move(state));
  _states.set(std::move(next));
}

void DownloadedFilesController::removeEntry(qint64 uploadId) {
  if (!map().contains(uploadId)) return;
  auto next = std::make_shared<DownloadedFilesMap>(map());
  next->remove(uploadId);
  _states.set(std::move(next));
}

void DownloadedFilesController::ensureLoaded(qint64 uploadId, const QString& localPath, const QString& fileName) {
  // Loading and ready entries end the call here, which lets views call this repeatedly. A failed
  // entry goes on, so asking again is the retry.
  if (const auto state = stateOf(uploadId); state && !std::holds_alternative<DownloadedFileError>(*state)) return;
  setEntry(uploadId, DownloadedFileLoading{});
  // One job per id: a load while one runs joins it (the entry above is the
  // job's); an invalidate or a clear drops the job, which then neither
  // commits nor changes the entry.
  if (_jobs.contains(uploadId)) return;
  const quint64 job = ++_lastJob;
  _jobs.insert(uploadId, job);
  loadLog(QStringLiteral("uploadId=%1 start").arg(uploadId));
  fireAndForget(load(uploadId, localPath, fileName, job), QStringLiteral("DownloadedFiles.ensureLoaded"));
}

// A missing id yields 0 from value(), and job numbers start at 1 because _lastJob is raised before
// use. A dropped job therefore never matches, nor does an older job once a newer one has taken the
// id.
bool DownloadedFilesController::current(qint64 uploadId, quint64 job) const { return _jobs.value(uploadId) == job; }

void DownloadedFilesController::finish(qint64 uploadId, quint64 job, DownloadedFileState state) {
  if (!current(uploadId, job)) return;
  _jobs.remove(uploadId);
  setEntry(uploadId, std::move(state));
}

// Arguments are taken by value because the coroutine outlives the caller's strings. A source that
// fails is logged and the next one is tried, so only a network failure ends in an error entry.
QCoro::Task<> DownloadedFilesController::load(qint64 uploadId, QString localPath, QString fileName, quint64 job) {
  QPointer<DownloadedFilesController> self(this);
  if (!localPath.isEmpty() && !isReadableLocalPath(localPath)) {
    printConsoleLine(QStringLiteral("[DownloadedFiles] local path of %1 is not a local regular file; not read").arg(uploadId));
  } else if (!localPath.isEmpty()) {
    QFuture<FileRead> reading = QtConcurrent::run(&readLocalFile, localPath, fileName);
    const FileRead local = co_await reading;
    if (!self) co_return;
    if (local.found && local.error.isEmpty()) {
      loadLog(QStringLiteral("uploadId=%1 local-hit bytes=%2 type=%3 path=%4")
                  .arg(uploadId)
                  .arg(local.bytes.size())
                  .arg(local.contentType, localPath));
      finish(uploadId, job, DownloadedFileReady{local.bytes, local.contentType, localPath, local.natural.width, local.natural.height});
      co_return;
    }
    if (!local.error.isEmpty()) {
      printConsoleLine(QStringLiteral("[DownloadedFiles] local read failed for %1: %2").arg(uploadId).arg(local.error));
    }
  }
  if (const std::optional<CachedMediaFile> hit = _cache.read(uploadId)) {
    // An entry stored without both dimensions is probed now. The result is written back to the
    // cache below, so that the next load can skip the probe.
    const bool needsSize = (!hit->width || !hit->height) && hit->contentType.startsWith(QLatin1String("image/"));
    QFuture<FileRead> reading = QtConcurrent::run(&readTypedFile, hit->file, hit->contentType, needsSize);
    const FileRead cached = co_await reading;
    if (!self) co_return;
    if (cached.error.isEmpty()) {
      loadLog(QStringLiteral("uploadId=%1 cache-hit bytes=%2").arg(uploadId).arg(cached.size));
      Size natural{hit->width, hit->height};
      if (needsSize && cached.natural.width && cached.natural.height) {
        natural = cached.natural;
        _cache.updateNaturalSize(uploadId, *natural.width, *natural.height);
      }
      finish(uploadId, job, DownloadedFileReady{cached.bytes, hit->contentType, hit->file, natural.width, natural.height});
      co_return;
    }
    printConsoleLine(QStringLiteral("[DownloadedFiles] disk read failed for %1: %2").arg(uploadId).arg(cached.error));
  }
  // The local and cache steps leave it to finish to discard a dropped job's result, but a download
  // costs traffic, so it is not started for one.
  if (!current(uploadId, job)) co_return;
  QCoro::Task<> fetching = loadFromNetwork(uploadId, fileName, job);
  co_await std::move(fetching);
}

QCoro::Task<> DownloadedFilesController::loadFromNetwork(qint64 uploadId, QString fileName, quint64 job) {
  QPointer<DownloadedFilesController> self(this);
  loadLog(QStringLiteral("uploadId=%1 network-start").arg(uploadId));
  std::optional<DownloadedFileState> outcome;
  try {
    const QString part = _cache.partFile(uploadId, job);
    // Shared between copies of the callback, so the first-progress line is logged once per job
    // even when the downloader makes a second attempt.
    auto first = std::make_shared<bool>(true);
    FileDownloaderService::Progress progress = [this, self, uploadId, job, first](qint64 received, qint64 total) {
      if (!self || !current(uploadId, job)) return;
      if (*first) {
        *first = false;
        appLog(LogLabel::media, QStringLiteral("progress"),
               QStringLiteral("uploadId=%1 first received=%2 total=%3").arg(uploadId).arg(received).arg(total));
      }
      onNetworkProgress(uploadId, received, total);
    };
    QCoro::Task<DownloadedFile> downloading = _downloader.downloadByUploadId(uploadId, part, progress);
    const DownloadedFile downloaded = co_await std::move(downloading);
    if (!self) co_return;
    if (!current(uploadId, job)) {
      // Dropped while it ran: its file is neither committed nor served.
      QFile::remove(part);
      co_return;
    }
    // Read before the commit, because the commit stores the natural size found here and the bytes
    // decide whether a failed commit can be survived.
    QFuture<FileRead> reading = QtConcurrent::run(&readTypedFile, part, downloaded.contentType, true);
    const FileRead got = co_await reading;
    if (!self) co_return;
    if (!got.error.isEmpty()) throw FileTransferException(-1, QStringLiteral("Download read failed: ") + got.error);
    loadLog(QStringLiteral("uploadId=%1 network-done bytes=%2 ram=%3 type=%4")
                .arg(uploadId)
                .arg(got.size)
                .arg(got.bytes.size())
                .arg(downloaded.contentType));
    std::optional<QString> file;
    // The job may also have been dropped during the read, so it is checked again before anything
    // enters the cache.
    if (!current(uploadId, job)) {
      QFile::remove(part);
      co_return;
    }
    try {
      QCoro::Task<CachedMediaFile> committing =
          _cache.commitPart(part, downloaded.contentType, got.natural.width, got.natural.height, fileName, uploadId);
      const CachedMediaFile committed = co_await std::move(committing);
      file = committed.file;
    } catch (const std::exception& e) {
      printConsoleLine(QStringLiteral("[DownloadedFiles] cache commit failed for %1: %2").arg(uploadId).arg(QString::fromUtf8(e.what())));
      // Without a cache file the entry can still be served from memory. A picture whose commit
      // fails becomes ready with no file, while a 200 MB video has no bytes in memory, so the
      // exception goes to the outer handler and the entry becomes an error.
      if (got.bytes.isEmpty()) throw;
    }
    if (!self) co_return;
    outcome = DownloadedFileReady{got.bytes, downloaded.contentType, file, got.natural.width, got.natural.height};
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    appLogError(LogLabel::media, QStringLiteral("ensureLoaded uploadId=%1 FAILED").arg(uploadId), error);
    outcome = DownloadedFileError{textForm(error)};
  }
  if (!self) co_return;
  finish(uploadId, job, *outcome);
}

// Publishes only when the whole percent changes, since each change copies the map. With a total of
// 10000000, going from 1500000 to 1550000 stays at 15 and is dropped; 1600000 gives 16 and is
// published. The first report compares with -1, so even 0 percent gets through. An unknown total
// arrives as -1 and changes nothing.
void DownloadedFilesController::onNetworkProgress(qint64 uploadId, qint64 received, qint64 total) {
  if (total <= 0) return;
  const auto state = stateOf(uploadId);
  if (!state || !std::holds_alternative<DownloadedFileLoading>(*state)) return;
  const DownloadedFileLoading& current = std::get<DownloadedFileLoading>(*state);
  const qint64 oldPercent = current.total < 1 ? -1 : current.received * 100 / current.total;
  const qint64 newPercent = received * 100 / total;
  if (oldPercent == newPercent) return;
  setEntry(uploadId, DownloadedFileLoading{received, total});
}

QCoro::Task<std::optional<QByteArray>> DownloadedFilesController::seedFromLocalFile(qint64 uploadId, QString path,
                                                                                    QString contentType,
                                                                                    std::optional<int> width,
                                                                                    std::optional<int> height,
                                                                                    QString fileName) {
  QPointer<DownloadedFilesController> self(this);
  const QFileInfo info(path);
  if (!info.isFile() || info.size() < 1) {
    if (!info.exists()) printConsoleLine(QStringLiteral("[DownloadedFiles] seed source missing for %1: no such file").arg(uploadId));
    co_return std::nullopt;
  }
  const bool media = contentType.startsWith(QLatin1String("image/")) || contentType.startsWith(QLatin1String("video/"));
  // Narrower than keepBytesInRam: a picture above the limit takes the disk route here, and so does
  // a small document. The memory route measures the size from the bytes, so the given width and
  // height serve only the disk copy.
  if (media && info.size() <= kMaxBytesInRam) {
    QString error;
    QFuture<QByteArray> reading = QtConcurrent::run(&readWhole, path, &error);
    QByteArray bytes = co_await reading;
    if (!self) co_return std::nullopt;
    if (error.isEmpty()) {
      QCoro::Task<> seeding = seedFromLocalBytes(uploadId, bytes, contentType, fileName, true, false);
      co_await std::move(seeding);
      co_return bytes;
    }
    printConsoleLine(QStringLiteral("[DownloadedFiles] seed RAM read failed for %1: %2").arg(uploadId).arg(error));
  }
  try {
    // Fills the cache without setting an entry, so the id gets its state from a later
    // ensureLoaded. A failed copy is only logged and the caller gets no bytes either way.
    QCoro::Task<CachedMediaFile> copying = _cache.writeFromFile(path, contentType, width, height, fileName, uploadId);
    co_await std::move(copying);
  } catch (const std::exception& e) {
    printConsoleLine(QStringLiteral("[DownloadedFiles] seed disk copy failed for %1: %2").arg(uploadId).arg(QString::fromUtf8(e.what())));
  }
  co_return std::nullopt;
}

QCoro::Task<> DownloadedFilesController::seedFromLocalBytes(qint64 uploadId, QByteArray bytes, QString contentType,
                                                            QString fileName, bool persist, bool replace) {
  QPointer<DownloadedFilesController> self(this);
  // Without replace a ready entry wins and nothing is written to disk. A loading or failed entry
  // is overwritten in both cases.
  if (!replace) {
    if (const auto state = stateOf(uploadId); state && std::holds_alternative<DownloadedFileReady>(*state)) co_return;
  }
  const Size natural = probeBytes(bytes, contentType);
  std::optional<QString> file;
  if (persist) {
    try {
      QCoro::Task<CachedMediaFile> writing = _cache.write(bytes, contentType, natural.width, natural.height, fileName, uploadId);
      const CachedMediaFile written = co_await std::move(writing);
      file = written.file;
    } catch (const std::exception& e) {
      printConsoleLine(QStringLiteral("[DownloadedFiles] seed disk write failed for %1: %2").arg(uploadId).arg(QString::fromUtf8(e.what())));
    }
    // Needed only after the disk write, the one place where this coroutine waits. A failed write
    // still leads to a ready entry, with bytes but no file.
    if (!self) co_return;
  }
  setEntry(uploadId, DownloadedFileReady{bytes, contentType, file, natural.width, natural.height});
}

// Lets a size learned later reach entries that probe cannot measure, such as videos. An unchanged
// size returns early, so listeners are not told and the cache is not written for nothing.
void DownloadedFilesController::noteMediaSize(qint64 uploadId, int width, int height) {
  if (width <= 0 || height <= 0) return;
  const auto state = stateOf(uploadId);
  if (!state || !std::holds_alternative<DownloadedFileReady>(*state)) return;
  DownloadedFileReady ready = std::get<DownloadedFileReady>(*state);
  if (ready.width == width && ready.height == height) return;
  ready.width = width;
  ready.height = height;
  setEntry(uploadId, std::move(ready));
  _cache.updateNaturalSize(uploadId, width, height);
}

// The job goes first, so a load still running can no longer set the entry that is removed next.
// Nothing is awaited; the co_return is what makes this a coroutine.
QCoro::Task<> DownloadedFilesController::invalidate(qint64 uploadId) {
  _jobs.remove(uploadId);
  removeEntry(uploadId);
  _cache.evict(uploadId);
  co_return;
}

QCoro::Task<> DownloadedFilesController::clearAll() {
  // Jobs and entries are emptied before the first wait, so listeners see the empty map at once and
  // running loads cannot refill it with their results.
  _jobs.clear();
  _states.set(std::make_shared<const DownloadedFilesMap>());
  // The deletions run on a worker; a failure to list the folder reaches the caller.
  MediaPersistentCache cache(_cache.folder());
  // The worker gets its own cache object for the same folder, so it shares none with this thread.
  // Its failure travels back as text and is thrown again after the wait, where only locals are
  // used and the controller may already be gone.
  QFuture<std::optional<QString>> clearing = QtConcurrent::run([cache]() mutable -> std::optional<QString> {
    try {
      cache.clearAll();
      return std::nullopt;
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
  });
  const std::optional<QString> failure = co_await clearing;
  if (failure) throw FileWriteError(*failure);
}

DownloadedFilesController& downloadedFilesProvider() { return LegacyServiceLocator::get<DownloadedFilesController>(); }

}  // namespace app
