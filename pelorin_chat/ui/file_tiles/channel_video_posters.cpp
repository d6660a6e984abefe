/*
 * Finds, makes and stores one poster picture per upload id, with disk reads and writes mostly on
 * worker threads. ensurePoster puts a shared future into _jobs and starts runJob, which calls
 * generate; that looks for the file, asks the host through extract when it is missing, and probes
 * the result. readCached and savePosterBytes go straight to a worker and do not consult _jobs.
 * Each path ends in posterAt, so a returned poster is a file that was found on disk. The
 * coroutines that use members after a suspension check a QPointer first.
 */
#include "ui/file_tiles/channel_video_posters.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QPromise>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "engine/method_channel.h"

namespace app {

namespace {


QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The picture's size from its header (pixels are not decoded); none below 1 by 1.
std::optional<QSize> probeSize(const QString& file) {
  try {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error(in.errorString().toStdString());
    QByteArray bytes = in.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The reader gets a buffer and no file name, so the ".jpg" ending cannot suggest a format and
    // the content decides.
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // An unreadable header gives an invalid size of -1 by -1, which fails this test as 0 by 0
    // would.
    if (size.width() >= 1 && size.height() >= 1) return size;
    return std::nullopt;
  } catch (const std::exception& e) {
    printConsoleLine(QStringLiteral("[VideoPosterCache] probe size failed: ") + errorText(e));
    return std::nullopt;
  }
}

// The poster at file when it exists, with its probed size (0 by 0 when unreadable).
std::optional<VideoPoster> posterAt(QString file) {
  if (!QFileInfo(file).isFile()) return std::nullopt;
  const std::optional<QSize> size = probeSize(file);
  return VideoPoster{file, size ? size->width() : 0, size ? size->height() : 0};
}

QCoro::Task<std::optional<VideoPoster>> posterOffThread(QString file) {
  QFuture<std::optional<VideoPoster>> probing = QtConcurrent::run(&posterAt, file);
  std::optional<VideoPoster> poster = co_await probing;
  co_return poster;
}

struct FilesThere {
  bool poster = false;
  bool video = false;
};

// Both files are looked up in one trip to the worker; an empty video path counts as no video.
FilesThere filesThere(QString poster, QString video) {
  return {QFileInfo(poster).isFile(), !video.isEmpty() && QFileInfo(video).isFile()};
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failed write leaves an
// earlier poster as it was and readers do not meet half a picture.
std::optional<VideoPoster> savePoster(QByteArray bytes, QString file) {
  QDir().mkpath(QFileInfo(file).absolutePath());
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
    throw std::runtime_error(("cannot write " + file + ": " + out.errorString()).toStdString());
  return posterAt(file);
}

// A function-local static, created at first use, so it does not depend on the start-up order of
// other globals.
std::shared_ptr<VideoPosterCache>& shared() {
  static std::shared_ptr<VideoPosterCache> cache;
  return cache;
}

}  // namespace

// The pointer is borrowed: the next setProgramVideoPosterCache call may destroy the cache behind
// it.
VideoPosterCache* programVideoPosterCache() { return shared().get(); }
void setProgramVideoPosterCache(std::shared_ptr<VideoPosterCache> cache) { shared() = std::move(cache); }

ChannelVideoPosterCache::ChannelVideoPosterCache(engine::BinaryMessenger& messenger, std::function<QString()> folder,
                                                 QObject* parent)
    : QObject(parent), _folderLookup(std::move(folder)),
      _channel(std::make_unique<engine::MethodChannel>(messenger, "pelorin_chat/video_poster")) {}

// Defined here, where engine::MethodChannel is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
ChannelVideoPosterCache::~ChannelVideoPosterCache() = default;

QString ChannelVideoPosterCache::posterFile(qint64 uploadId) {
  // The looked-up folder is remembered even when it is empty, so later calls throw without asking
  // again. Callers run this before handing the path to a worker, which keeps _folder off the
  // worker threads.
  if (!_folder) _folder = _folderLookup ? _folderLookup() : QString();
  if (_folder->isEmpty()) throw std::runtime_error("no media cache folder");
  return *_folder + QStringLiteral("/p-%1.jpg").arg(uploadId);
}

QCoro::Task<std::optional<VideoPoster>> ChannelVideoPosterCache::readCached(qint64 uploadId) {
  std::optional<VideoPoster> poster;
  if (uploadId == 0) co_return poster;
  try {
    // posterFile may throw, so it is called inside the try: a missing folder becomes a log line
    // and no poster.
    QCoro::Task<std::optional<VideoPoster>> probing = posterOffThread(posterFile(uploadId));
    poster = co_await std::move(probing);
  } catch (const std::exception& e) {
    printConsoleLine(QStringLiteral("[VideoPosterCache] readCached(%1) failed: %2").arg(uploadId).arg(errorText(e)));
  }
  co_return poster;
}

QCoro::Task<std::optional<VideoPoster>> ChannelVideoPosterCache::savePosterBytes(QByteArray bytes, qint64 uploadId) {
  std::optional<VideoPoster> poster;
  if (uploadId == 0 || bytes.isEmpty()) co_return poster;
  try {
    QFuture<std::optional<VideoPoster>> saving = QtConcurrent::run(&savePoster, bytes, posterFile(uploadId));
    poster = co_await saving;
  } catch (const std::exception& e) {
    printConsoleLine(QStringLiteral("[VideoPosterCache] savePosterBytes(%1) failed: %2").arg(uploadId).arg(errorText(e)));
  }
  co_return poster;
}

// The first caller for an id starts the job; callers that come while it runs wait for the same
// future, and their videoFile is not used.
QCoro::Task<std::optional<VideoPoster>> ChannelVideoPosterCache::ensurePoster(qint64 uploadId, QString videoFile) {
  std::optional<VideoPoster> none;
  if (uploadId == 0) co_return none;
  QFuture<std::optional<VideoPoster>> job = _jobs.value(uploadId);
  if (!_jobs.contains(uploadId)) {
    auto promise = std::make_shared<QPromise<std::optional<VideoPoster>>>();
    promise->start();
    job = promise->future();
    // Stored before runJob starts. The coroutine runs at once until it first suspends, and if it
    // ended there its remove would come before the insert and leave a finished job in the map.
    _jobs.insert(uploadId, job);
    fireAndForget(runJob(QPointer<ChannelVideoPosterCache>(this), promise, uploadId, videoFile), QStringLiteral("VideoPosterCache.ensurePoster"));
  }
  std::optional<VideoPoster> poster = co_await job;
  co_return poster;
}

// Static, with a weak self, so that it can outlive the cache. Whether generate returns, throws or
// is skipped because the cache is gone, the promise then gets a result and the waiters go on.
QCoro::Task<> ChannelVideoPosterCache::runJob(QPointer<ChannelVideoPosterCache> self, Promise promise, qint64 uploadId,
                                              QString videoFile) {
  std::optional<VideoPoster> poster;
  try {
    if (self) {
      QCoro::Task<std::optional<VideoPoster>> making = self->generate(uploadId, videoFile);
      poster = co_await std::move(making);
    }
  } catch (...) {
    printConsoleLine(QStringLiteral("[VideoPosterCache] generate(%1) failed").arg(uploadId));
  }
  // Removed before the promise finishes, so a waiter that asks again on waking starts a new job. A
  // failure is therefore not remembered.
  if (self) self->_jobs.remove(uploadId);
  promise->addResult(poster);
  promise->finish();
}

QCoro::Task<std::optional<VideoPoster>> ChannelVideoPosterCache::generate(qint64 uploadId, QString videoFile) {
  QPointer self(this);
  std::optional<VideoPoster> none;
  try {
    const QString dest = posterFile(uploadId);
    QFuture<FilesThere> looking = QtConcurrent::run(&filesThere, dest, videoFile);
    const FilesThere there = co_await looking;
    // The cache may have been destroyed while the worker looked; extract needs its channel, so
    // stop here.
    if (!self) co_return none;
    if (!there.poster) {
      if (!there.video) co_return none;
      QDir().mkpath(QFileInfo(dest).absolutePath());
      QCoro::Task<std::optional<QString>> asking = extract(videoFile, dest);
      const std::optional<QString> error = co_await std::move(asking);
      // The host's error text is thrown so that it reaches the same log line as the other
      // failures.
      if (error) throw std::runtime_error(error->toStdString());
    }
    QCoro::Task<std::optional<VideoPoster>> probing = posterOffThread(dest);
    std::optional<VideoPoster> poster = co_await std::move(probing);
    co_return poster;
  } catch (const std::exception& e) {
    printConsoleLine(QStringLiteral("[VideoPosterCache] generate(%1) failed: %2").arg(uploadId).arg(errorText(e)));
  }
  co_return none;
}

// Turns the channel's callbacks into something to await. The three callbacks share the promise
// through finish, so it lives until the reply arrives. Success gives none, an error gives "code:
// message", and a host without the method gives a fixed text.
QCoro::Task<std::optional<QString>> ChannelVideoPosterCache::extract(QString videoFile, QString dest) {
  auto promise = std::make_shared<QPromise<std::optional<QString>>>();
  promise->start();
  QFuture<std::optional<QString>> answered = promise->future();
  const auto finish = [promise](std::optional<QString> error) {
    promise->addResult(error);
    promise->finish();
  };
  engine::EncodableMap args{{"src", videoFile.toStdString()}, {"dest", dest.toStdString()},
                            {"maxWidth", int32_t(720)}, {"quality", int32_t(80)}};
  _channel->InvokeMethod(
      "extract", engine::EncodableValue(args),
      std::make_unique<engine::MethodResultFunctions>(
          [finish](const engine::EncodableValue&) { finish(std::nullopt); },
          [finish](const std::string& code, const std::string& message, const engine::EncodableValue&) {
            finish(QString::fromStdString(code + ": " + message));
          },
          [finish] { finish(QStringLiteral("the host has no poster service")); }));
  std::optional<QString> error = co_await answered;
  co_return error;
}

}  // namespace app
