// The audio player over the program's media player (Qt Multimedia): one
// media player per loaded file, the speed carried over from file to file.
#include <QPointer>
#include <stdexcept>

#include "services/media/player/media_player.h"
#include "services/media/voice/audio_player.h"

namespace app {

namespace {

using std::chrono::milliseconds;

// Adapts a media player to the voice player's interface. load swaps in a new media player and
// listens to it; each notification runs follow, which compares the current value with the last one
// seen and emits only what changed. _media is the shared state: null means nothing is loaded, and
// a coroutine that awaits works on its own shared copy, so a load or dispose in the meantime
// cannot free the player under it.
class MediaAudioPlayer : public AudioPlayer {
 public:
  ~MediaAudioPlayer() override { release(); }

  QCoro::Task<std::optional<milliseconds>> load(QString path) override {
    QPointer<MediaAudioPlayer> self(this);
    if (_disposed) throw std::runtime_error("the player was disposed");
    release();
    std::shared_ptr<MediaPlayer> media = MediaPlayers::create(path);
    _media = media;
    // The remembered value starts from defaults again, so the new file's position and duration are
    // not compared with those of the previous file.
    _last = MediaPlayerValue{};
    _listener = media->addListener([this] { follow(); });
    emit stateChanged({false, AudioProcessingState::loading});
    QCoro::Task<> initializing = media->initialize();
    co_await std::move(initializing);
    // Another load or a dispose during the wait changes _media. This load then fails instead of
    // answering with the duration of a file that is no longer current.
    if (!self || _media != media) throw std::runtime_error("the load was replaced");
    // A failed opening is also read from the value, so initialize returning normally does not yet
    // mean the file can be played.
    if (const std::optional<QString> error = media->value().errorDescription) throw std::runtime_error(error->toStdString());
    if (!media->value().initialized) throw std::runtime_error("the file could not be opened");
    // A new media player knows nothing of a speed chosen earlier, so any speed other than 1.0 is
    // applied again.
    if (_speed != 1.0) {
      QCoro::Task<> speeding = media->setPlaybackSpeed(_speed);
      co_await std::move(speeding);
      if (!self) co_return std::nullopt;
    }
    // Publishes whatever the listener has not yet passed on; if nothing changed since, it emits
    // nothing.
    follow();
    const milliseconds duration = media->value().duration;
    // A length of zero means unknown and is answered as none, as in follow.
    co_return duration > milliseconds(0) ? std::optional<milliseconds>(duration) : std::nullopt;
  }

  QCoro::Task<> play() override {
    // Playing and seeking need a loaded file and throw without one, while pause and stop simply
    // return.
    std::shared_ptr<MediaPlayer> media = loaded();
    QCoro::Task<> playing = media->play();
    co_await std::move(playing);
  }

  QCoro::Task<> pause() override {
    std::shared_ptr<MediaPlayer> media = _media;
    if (!media) co_return;
    QCoro::Task<> pausing = media->pause();
    co_await std::move(pausing);
  }

  // Stopping is a pause followed by a return to the start. The file stays loaded, so play can
  // begin again without another load.
  QCoro::Task<> stop() override {
    std::shared_ptr<MediaPlayer> media = _media;
    if (!media) co_return;
    QCoro::Task<> pausing = media->pause();
    co_await std::move(pausing);
    QCoro::Task<> seeking = media->seekTo(milliseconds(0));
    co_await std::move(seeking);
  }

  QCoro::Task<> seek(milliseconds position) override {
    std::shared_ptr<MediaPlayer> media = loaded();
    QCoro::Task<> seeking = media->seekTo(position);
    co_await std::move(seeking);
  }

  QCoro::Task<> setSpeed(double speed) override {
    // Stored before the check for a file, so a speed set while nothing is loaded takes effect at
    // the next load.
    _speed = speed;
    std::shared_ptr<MediaPlayer> media = _media;
    if (!media) co_return;
    QCoro::Task<> speeding = media->setPlaybackSpeed(speed);
    co_await std::move(speeding);
  }

  QCoro::Task<> dispose() override {
    _disposed = true;
    // _media is emptied before anything is awaited, so calls made meanwhile find no file.
    // durationEnded is sent even if none was loaded, which releases anyone waiting for a duration.
    std::shared_ptr<MediaPlayer> media = std::exchange(_media, nullptr);
    if (media) media->removeListener(_listener);
    emit durationEnded();
    if (!media) co_return;
    QCoro::Task<> disposing = media->dispose();
    co_await std::move(disposing);
  }

 private:
  std::shared_ptr<MediaPlayer> loaded() const {
    if (!_media) throw std::runtime_error("no file is loaded");
    return _media;
  }

  // The media player's value as this player's signals.
  void follow() {
    if (!_media) return;
    const MediaPlayerValue now = _media->value();
    if (now.position != _last.position) emit positionChanged(now.position);
    if (now.duration != _last.duration) {
      emit durationChanged(now.duration > milliseconds(0) ? std::optional<milliseconds>(now.duration) : std::nullopt);
    }
    const AudioProcessingState processing = now.completed     ? AudioProcessingState::completed
                                            : now.initialized ? AudioProcessingState::ready
                                                              : AudioProcessingState::loading;
    // A file that has run to its end counts as not playing, even if the media player still says
    // so: playing and completed together become false with completed.
    const AudioPlayerState state{now.playing && !now.completed, processing};
    if (state != _lastState) {
      _lastState = state;
      emit stateChanged(state);
    }
    _last = now;
  }

  void release() {
    std::shared_ptr<MediaPlayer> media = std::exchange(_media, nullptr);
    if (!media) return;
    // The listener goes first, so disposing the old player cannot trigger follow.
    media->removeListener(_listener);
    QCoro::Task<> disposing = media->dispose();
    // Dropping a Qt player's disposal task still runs its synchronous part; the player goes with its last owner.
    (void)disposing;
  }

  std::shared_ptr<MediaPlayer> _media;
  MediaPlayer::ListenerId _listener = 0;
  MediaPlayerValue _last;
  AudioPlayerState _lastState;
  double _speed = 1.0;
  bool _disposed = false;
};

}  // namespace

std::unique_ptr<AudioPlayer> makeMediaAudioPlayer() { return std::make_unique<MediaAudioPlayer>(); }

}  // namespace app
