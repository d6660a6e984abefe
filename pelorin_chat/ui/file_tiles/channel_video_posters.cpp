#include "ui/file_tiles/channel_video_posters.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QImageReader>
#include <QPointer>
#include <QPromise>
#include <QSaveFile>
#include <qcorofuture.h>

#include "engine/method_channel.h"

namespace app {

namespace {

std::optional<VideoPoster> posterAt(const QString& file) {
  if (!QFileInfo(file).isFile()) return std::nullopt;
  const QSize size = QImageReader(file).size();
  return VideoPoster{file, std::max(0, size.width()), std::max(0, size.height())};
}

std::shared_ptr<VideoPosterCache>& shared() {
  static std::shared_ptr<VideoPosterCache> cache;
  return cache;
}

}  // namespace

VideoPosterCache* programVideoPosterCache() { return shared().get(); }
void setProgramVideoPosterCache(std::shared_ptr<VideoPosterCache> cache) { shared() = std::move(cache); }

ChannelVideoPosterCache::ChannelVideoPosterCache(engine::BinaryMessenger& messenger, QString folder, QObject* parent)
    : QObject(parent), _folder(std::move(folder)),
      _channel(std::make_unique<engine::MethodChannel>(messenger, "pelorin_chat/video_poster")) {
  QDir().mkpath(_folder);
}

ChannelVideoPosterCache::~ChannelVideoPosterCache() = default;

QString ChannelVideoPosterCache::fileOf(qint64 uploadId, const char* extension) const {
  return _folder + QStringLiteral("/%1.").arg(uploadId) + QLatin1String(extension);
}

QCoro::Task<std::optional<VideoPoster>> ChannelVideoPosterCache::readCached(qint64 uploadId) {
  std::optional<VideoPoster> poster;
  if (uploadId > 0) poster = posterAt(fileOf(uploadId, "png"));
  if (uploadId > 0 && !poster) poster = posterAt(fileOf(uploadId, "jpg"));
  co_return poster;
}

QCoro::Task<std::optional<VideoPoster>> ChannelVideoPosterCache::ensurePoster(qint64 uploadId, QString videoFile) {
  std::optional<VideoPoster> none;
  if (uploadId <= 0) co_return none;
  const QString dest = fileOf(uploadId, "jpg");
  QFuture<bool> done = _jobs.value(uploadId);
  if (!_jobs.contains(uploadId)) {
    // Made once: a poster the service wrote before is the answer.
    if (std::optional<VideoPoster> made = posterAt(dest)) co_return made;
    auto promise = std::make_shared<QPromise<bool>>();
    done = promise->future();
    promise->start();
    _jobs.insert(uploadId, done);
    engine::EncodableMap args{{"src", videoFile.toStdString()}, {"dest", dest.toStdString()},
                              {"maxWidth", int32_t(720)}, {"quality", int32_t(80)}};
    // The job ends (and a later call may start a new one) when the service answers.
    const auto finish = [promise, uploadId, self = QPointer<ChannelVideoPosterCache>(this)](bool ok) {
      if (self) self->_jobs.remove(uploadId);
      promise->addResult(ok);
      promise->finish();
    };
    _channel->InvokeMethod("extract", engine::EncodableValue(args),
                           std::make_unique<engine::MethodResultFunctions>(
                               [finish](const engine::EncodableValue&) { finish(true); },
                               [finish](const std::string&, const std::string&, const engine::EncodableValue&) {
                                 finish(false);
                               },
                               [finish] { finish(false); }));
  }
  const bool ok = co_await done;
  if (!ok) co_return none;
  std::optional<VideoPoster> poster = posterAt(dest);
  co_return poster;
}

QCoro::Task<std::optional<VideoPoster>> ChannelVideoPosterCache::savePosterBytes(QByteArray bytes, qint64 uploadId) {
  std::optional<VideoPoster> poster;
  if (uploadId <= 0 || bytes.isEmpty()) co_return poster;
  const QString file = fileOf(uploadId, "png");
  QSaveFile out(file);
  if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit()) poster = posterAt(file);
  co_return poster;
}

}  // namespace app
