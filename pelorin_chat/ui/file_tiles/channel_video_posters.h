#pragma once
// Video posters of the program: JPEG frames made by the host's poster service
// (the "pelorin_chat/video_poster" channel) and pictures captured from a live
// frame, kept as files named after the upload id in one cache folder.

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <memory>

#include "ui/file_tiles/file_tile_ports.h"

namespace engine {
class BinaryMessenger;
class MethodChannel;
}  // namespace engine

namespace app {

class ChannelVideoPosterCache : public QObject, public VideoPosterCache {
 public:
  ChannelVideoPosterCache(engine::BinaryMessenger& messenger, QString folder, QObject* parent = nullptr);
  ~ChannelVideoPosterCache() override;

  QCoro::Task<std::optional<VideoPoster>> readCached(qint64 uploadId) override;
  QCoro::Task<std::optional<VideoPoster>> ensurePoster(qint64 uploadId, QString videoFile) override;
  QCoro::Task<std::optional<VideoPoster>> savePosterBytes(QByteArray bytes, qint64 uploadId) override;

 private:
  QString fileOf(qint64 uploadId, const char* extension) const;
  QString _folder;
  std::unique_ptr<engine::MethodChannel> _channel;
  // The running poster jobs by upload id; concurrent callers share one.
  QHash<qint64, QFuture<bool>> _jobs;
};

// The program's poster cache (none until the host's messenger is known).
VideoPosterCache* programVideoPosterCache();
void setProgramVideoPosterCache(std::shared_ptr<VideoPosterCache> cache);

}  // namespace app
