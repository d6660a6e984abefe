/*
 * Starts a video through the shared start-up routine and wraps its controller in a player that
 * keeps the newest valid frame from the video sink. A frame becomes an image only when
 * currentFrame asks for it, and that image is reused until another frame arrives.
 */
#include "ui/file_tiles/media_thumb_players.h"

#include <QVideoSink>

#include "app_core_kit/fire_and_forget.h"
#include "services/media/player/video_startup.h"

namespace app {

MediaThumbPlayer::MediaThumbPlayer(std::shared_ptr<MediaPlayer> controller, Clock& clock)
    : _controller(std::move(controller)), _clock(clock) {
  if (QVideoSink* sink = _controller->videoSink()) {
    _frames = QObject::connect(sink, &QVideoSink::videoFrameChanged, sink, [this](const QVideoFrame& frame) {
      if (!frame.isValid()) return;
      _frame = frame;
      _imageStale = true;
    });
  }
}

MediaThumbPlayer::~MediaThumbPlayer() {
  // The connection's context is the sink, not this object, so without this a sink that lives on
  // with the controller would call a lambda whose player is gone.
  QObject::disconnect(_frames);
  retireVideoController(std::move(_controller));
}

QSize MediaThumbPlayer::naturalSize() const { return _controller->value().naturalSize; }

qreal MediaThumbPlayer::aspectRatio() const { return _controller->value().aspectRatio(); }

void MediaThumbPlayer::setLooping(bool looping) {
  fireAndForget(_controller->setLooping(looping), QStringLiteral("VideoThumb/setLooping"));
}

QCoro::Task<> MediaThumbPlayer::renderFirstFrame() {
  // The controller stays alive through the priming even when the tile drops this player.
  std::shared_ptr<MediaPlayer> controller = _controller;
  auto priming = app::renderFirstFrame(std::move(controller), _clock);
  co_await priming;
}

QImage MediaThumbPlayer::currentFrame() const {
  if (_imageStale) {
    _image = _frame.toImage();
    _imageStale = false;
  }
  return _image;
}

QCoro::Task<VideoThumbInitResult> MediaThumbPlayers::initVideoController(QString file) {
  // The factory may go while the player starts: only the clock is used afterwards.
  Clock& clock = _clock;
  auto starting = app::initVideoController(std::move(file), clock);
  VideoInitResult started = co_await starting;
  VideoThumbInitResult out;
  // Either sign of failure ends here with a reason and a null player, so a caller has to check the
  // player before using it.
  if (started.unsupported || !started.controller) {
    out.unsupportedReason = started.errorText();
    co_return out;
  }
  out.player = std::make_shared<MediaThumbPlayer>(std::move(started.controller), clock);
  co_return out;
}

}  // namespace app
