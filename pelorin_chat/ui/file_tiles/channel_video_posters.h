#pragma once
// Video posters of the program: one picture per video upload id, "p-<id>.jpg"
// in the media cache's folder, made by the host's poster service (the
// "pelorin_chat/video_poster" channel) or saved from a frame a video view
// captured (stored as given, so posters are decoded by their content). One
// job per id runs at a time and its callers share it. Sizes come from the
// picture's header, read on a worker. Failures write a debug line and give
// none.

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <functional>
#include <memory>

#include "ui/file_tiles/file_tile_ports.h"

namespace engine {
class BinaryMessenger;
class MethodChannel;
}  // namespace engine

namespace app {

class ChannelVideoPosterCache : public QObject, public VideoPosterCache {
 public:
  // folder is looked up at first use, once per run; empty: no posters this run.
  ChannelVideoPosterCache(engine::BinaryMessenger& messenger, std::function<QString()> folder, QObject* parent = nullptr);
  ~ChannelVideoPosterCache() override;

  QCoro::Task<std::optional<VideoPoster>> readCached(qint64 uploadId) override;
  QCoro::Task<std::optional<VideoPoster>> ensurePoster(qint64 uploadId, QString videoFile) override;
  QCoro::Task<std::optional<VideoPoster>> savePosterBytes(QByteArray bytes, qint64 uploadId) override;

  // How many jobs run now.
  int jobsInFlight() const { return int(_jobs.size()); }

 private:
  using Promise = std::shared_ptr<QPromise<std::optional<VideoPoster>>>;
  // The poster's path; throws when the folder cannot be had.
  QString posterFile(qint64 uploadId);
  static QCoro::Task<> runJob(QPointer<ChannelVideoPosterCache> self, Promise promise, qint64 uploadId, QString videoFile);
  QCoro::Task<std::optional<VideoPoster>> generate(qint64 uploadId, QString videoFile);
  // The service's answer: none on success, else the error's text.
  QCoro::Task<std::optional<QString>> extract(QString videoFile, QString dest);

  std::function<QString()> _folderLookup;
  std::optional<QString> _folder;
  std::unique_ptr<engine::MethodChannel> _channel;
  QHash<qint64, QFuture<std::optional<VideoPoster>>> _jobs;
};

// The program's poster cache (none until the host's messenger is known).
VideoPosterCache* programVideoPosterCache();
void setProgramVideoPosterCache(std::shared_ptr<VideoPosterCache> cache);

}  // namespace app
