#pragma once
// The tiles' video player on the program's media player: a thumbnail player
// started with the shared start-up routine (15 s limit, unsupported on any
// failure), primed to its first frame, and retired in the background once the
// tile lets it go.

#include <QImage>
#include <QMetaObject>
#include <QVideoFrame>
#include <memory>

#include "services/media/player/media_player.h"
#include "ui/file_tiles/file_tile_ports.h"

namespace app {

class Clock;

class MediaThumbPlayer final : public VideoThumbPlayer {
 public:
  MediaThumbPlayer(std::shared_ptr<MediaPlayer> controller, Clock& clock);
  ~MediaThumbPlayer() override;
  MediaThumbPlayer(const MediaThumbPlayer&) = delete;
  MediaThumbPlayer& operator=(const MediaThumbPlayer&) = delete;

  QSize naturalSize() const override;
  qreal aspectRatio() const override;
  void setLooping(bool looping) override;
  QCoro::Task<> renderFirstFrame() override;
  QImage currentFrame() const override;

  MediaPlayer& controller() const { return *_controller; }

 private:
  std::shared_ptr<MediaPlayer> _controller;
  Clock& _clock;
  QMetaObject::Connection _frames;
  QVideoFrame _frame;
  mutable QImage _image;
  mutable bool _imageStale = false;
};

class MediaThumbPlayers final : public VideoPlayerFactory {
 public:
  explicit MediaThumbPlayers(Clock& clock) : _clock(clock) {}
  QCoro::Task<VideoThumbInitResult> initVideoController(QString file) override;

 private:
  Clock& _clock;
};

}  // namespace app
