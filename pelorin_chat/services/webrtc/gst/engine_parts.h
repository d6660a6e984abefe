#pragma once
// The engine's objects on GStreamer, shared by its sources.

#include <QList>
#include <QPointer>
#include <QString>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "services/gst/gst_media.h"
#include "services/webrtc/gst/track_feed.h"
#include "services/webrtc/webrtc_engine.h"

namespace app::webrtc::gstengine {

QString newId(const char* prefix);

// Where remote audio plays: the selected output's device (empty: the default).
class AudioOutput {
 public:
  QString device() const;
  void setDevice(const QString& device);
  // Plays a remote audio track until the returned handle goes.
  std::shared_ptr<void> play(const std::shared_ptr<TrackFeed>& feed);

 private:
  struct Player;
  mutable std::mutex _lock;
  QString _device;
  std::vector<std::weak_ptr<Player>> _players;
};

class Track : public MediaStreamTrack {
 public:
  // A local track owns its source pipeline; a remote one lives in its connection's.
  Track(QString kind, QString label, std::shared_ptr<TrackFeed> feed, std::unique_ptr<gst::MediaPipeline> source,
        MediaTrackSettings settings);
  ~Track() override;

  QString id() const override { return _id; }
  QString kind() const override { return _kind; }
  QString label() const override { return _label; }
  bool enabled() const override;
  void setEnabled(bool enabled) override;
  void stop() override;
  bool ended() const override { return _ended; }
  MediaTrackSettings settings() const override { return _settings; }

  const std::shared_ptr<TrackFeed>& feed() const { return _feed; }
  // A remote track whose connection closed.
  void endRemote() { _ended = true; }
  void setSize(int width, int height) {
    _settings.width = width;
    _settings.height = height;
  }

 private:
  QString _id;
  QString _kind;
  QString _label;
  std::shared_ptr<TrackFeed> _feed;
  std::unique_ptr<gst::MediaPipeline> _source;
  MediaTrackSettings _settings;
  bool _ended = false;
};

class Stream : public MediaStream {
 public:
  explicit Stream(QString id = newId("stream")) : _id(std::move(id)) {}
  QString id() const override { return _id; }
  QList<TrackPtr> getTracks() const override;
  void addTrack(TrackPtr track) override;
  void removeTrack(const TrackPtr& track) override;
  void dispose() override { _disposed = true; _tracks.clear(); }

 private:
  QString _id;
  QList<TrackPtr> _tracks;
  bool _disposed = false;
};

}  // namespace app::webrtc::gstengine
