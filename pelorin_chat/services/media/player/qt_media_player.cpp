/*
 * Mirrors a QMediaPlayer, its audio output and its video sink into the MediaPlayerValue that
 * listeners see. initialize() waits for the plug-in warm-up, builds the Qt objects on first use,
 * sets the source and suspends until loadSettled(). The signals connected in build() copy the
 * value, change the copy and pass it to setValue(), so playing and the final duration come from
 * the back end and not from the commands. _settled marks whether the current load has had its
 * answer; a status, an error or dispose() can give it. Once _disposed is set, initialize() throws
 * and no command reaches the Qt objects.
 */
#include "qt_media_player.h"

#include <QAudioOutput>
#include <QDebug>
#include <QElapsedTimer>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>
#include <qcorosignal.h>
#include <utility>

#include "app_core_kit/text_exception.h"
#ifdef Q_OS_LINUX
#include "services/gst/gst_media.h"
#endif

namespace app {

namespace {
// At the end: within this much of the duration, and for this long without an end reported.
constexpr qint64 kEndSlackMs = 60;
constexpr std::chrono::milliseconds kEndNeverReportedAfter{750};
}  // namespace

namespace {

// Qt reads this variable when its multimedia back end is first loaded, so it has to be set before
// the first QMediaPlayer exists; that is why both the warm-up and build() come through here. A
// value already in the environment wins.
void chooseBackend() {
#ifdef Q_OS_LINUX
  if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
#endif
}

}  // namespace

QFuture<void> warmPlaybackBackend() {
  static QFuture<void> warming;
  static bool asked = false;
  // The first call finds false and goes on; later ones get the stored future. Where no worker is
  // started, that is a default-made QFuture, which already counts as finished, so waiting for it
  // ends at once. The two statics have no lock, which is why calls belong on one thread.
  if (std::exchange(asked, true)) return warming;
#ifdef Q_OS_LINUX
  chooseBackend();
  // The choice is made just above, so an unset variable reads as gstreamer here, and only a
  // different back end named in the environment skips the warm-up.
  if (qEnvironmentVariable("QT_MEDIA_BACKEND") != QStringLiteral("gstreamer")) return warming;
  // What the GStreamer back end's playback pipeline and the files people send need.
  warming = QtConcurrent::run([] {
    QElapsedTimer timer;
    timer.start();
    const int loaded = gst::loadElementFactories({"uridecodebin", "decodebin", "urisourcebin", "typefind", "filesrc", "qtdemux",
                               "matroskademux", "h264parse", "h265parse", "avdec_h264", "avdec_h265", "vp8dec",
                               "vp9dec", "avdec_aac", "vorbisdec", "opusdec", "mpegaudioparse", "avdec_mp3",
                               "queue", "multiqueue", "input-selector", "tee", "identity", "capsfilter",
                               "videoconvert", "videoscale", "audioconvert", "audioresample", "volume",
                               "appsink", "autoaudiosink", "pulsesink", "fakesink"});
    qInfo().noquote() << QStringLiteral("[media] playback back end warmed: %1 plug-in features in %2 ms")
                             .arg(loaded)
                             .arg(timer.elapsed());
  });
#endif
  return warming;
}

QtMediaPlayer::QtMediaPlayer(QString path, QObject* parent) : MediaPlayer(std::move(path), parent) {}

// After dispose() the steps may run a second time: the QPointers are null once the event loop has
// deleted the objects, and until then a repeated deleteLater() still leads to one deletion.
QtMediaPlayer::~QtMediaPlayer() { teardown(); }

void QtMediaPlayer::build() {
  chooseBackend();
  _player = new QMediaPlayer(this);
  _audio = new QAudioOutput(this);
  _sink = new QVideoSink(this);
  _player->setAudioOutput(_audio);
  _player->setVideoSink(_sink);
  // Volume, looping and speed set before initialize() had no Qt object to go to and were only kept
  // in the value; they are applied here. A setVolume(0.3) on a new player takes effect at this
  // point.
  _audio->setVolume(float(value().volume));
  _player->setLoops(value().looping ? QMediaPlayer::Infinite : QMediaPlayer::Once);
  if (value().speed != 1.0) _player->setPlaybackRate(value().speed);

  // The status travels as an int because the header only forward-declares QMediaPlayer and so
  // cannot name its nested enum.
  connect(_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
    onMediaStatus(int(status));
  });
  connect(_player, &QMediaPlayer::errorOccurred, this,
          [this](QMediaPlayer::Error, const QString& text) { onError(text); });
  connect(_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
    MediaPlayerValue next = value();
    next.playing = state == QMediaPlayer::PlayingState;
    // Only a start clears the end flag. The stop that goes with the end of the media must leave
    // completed as it is, or listeners would lose it.
    if (next.playing) next.completed = false;
    setValue(next);
  });
  connect(_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
    MediaPlayerValue next = value();
    next.position = std::chrono::milliseconds(position);
    setValue(next);
    watchForAnEndNeverReported(position);
  });
  _endWatch.setSingleShot(true);
  _endWatch.setInterval(kEndNeverReportedAfter);
  connect(&_endWatch, &QTimer::timeout, this, [this] { endNeverReported(); });
  connect(_player, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
    MediaPlayerValue next = value();
    next.duration = std::chrono::milliseconds(duration);
    setValue(next);
  });
  connect(_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
    // The size of a real frame replaces one taken from the metadata, and the early return spares a
    // copy of the value for each further frame of the same size.
    if (!frame.isValid() || frame.size() == value().naturalSize) return;
    MediaPlayerValue next = value();
    next.naturalSize = frame.size();
    setValue(next);
  });
}

void QtMediaPlayer::onMediaStatus(int status) {
  MediaPlayerValue next = value();
  switch (QMediaPlayer::MediaStatus(status)) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
      // An error already noted keeps the file uninitialised even if the back end goes on to report
      // it as loaded.
      if (!next.errorDescription) next.initialized = true;
      if (next.naturalSize.isEmpty()) {
        const QSize size = _player->metaData().value(QMediaMetaData::Resolution).toSize();
        if (size.isValid()) next.naturalSize = size;
      }
      next.duration = std::chrono::milliseconds(_player->duration());
      break;
    case QMediaPlayer::EndOfMedia:
      next.completed = true;
      next.playing = false;
      break;
    case QMediaPlayer::InvalidMedia:
      next.initialized = false;
      // A text stored by onError() is kept; the player's own text, or a fixed one, fills in so
      // that the description is never empty.
      if (!next.errorDescription) {
        const QString text = _player->errorString();
        next.errorDescription = text.isEmpty() ? QStringLiteral("invalid media") : text;
      }
      break;
    default:
      return;
  }
  setValue(next);
  // The value is set before the signal goes out, because initialize() resumes on it and its caller
  // reads the value straight away. Statuses handled by the default branch, such as loading, never
  // settle the load.
  if (!_settled && (next.initialized || next.errorDescription || status == QMediaPlayer::EndOfMedia)) {
    _settled = true;
    emit loadSettled();
  }
}

// With a duration of 2000 ms the last stretch begins at 1940: a report of 1950 starts the timer,
// one of 1970 leaves it running, so the 750 ms count from the first, and a seek back to 1200 stops
// it. A looping player is left out since it passes the end without finishing.
void QtMediaPlayer::watchForAnEndNeverReported(qint64 position) {
  const qint64 duration = _player ? _player->duration() : 0;
  const MediaPlayerValue& v = value();
  if (!v.playing || v.looping || v.completed || duration <= 0 || position < duration - kEndSlackMs) {
    _endWatch.stop();
    return;
  }
  if (!_endWatch.isActive()) _endWatch.start();
}

void QtMediaPlayer::endNeverReported() {
  if (!_player) return;
  const MediaPlayerValue& v = value();
  // Checked again because a pause or a reported end sends no new position and so does not stop the
  // timer.
  if (!v.playing || v.completed || _player->position() < _player->duration() - kEndSlackMs) return;
  qInfo().noquote() << "[QtMediaPlayer] the end of the media was not reported: ended at" << _player->position() << "ms";
  _player->pause();
  // Copied after pause(), so that whatever state change pause() reports at once is already in it.
  MediaPlayerValue next = value();
  next.playing = false;
  next.completed = true;
  setValue(next);
}

void QtMediaPlayer::onError(const QString& text) {
  MediaPlayerValue next = value();
  next.errorDescription = text.isEmpty() ? QStringLiteral("playback error") : text;
  next.playing = false;
  // A failure during loading means the file is not playable; one after it leaves initialized set
  // and adds only the error and the stop.
  if (!_settled) next.initialized = false;
  setValue(next);
  if (!_settled) {
    _settled = true;
    emit loadSettled();
  }
}

QCoro::Task<> QtMediaPlayer::initialize() {
  if (_disposed) throw TextError(QStringLiteral("the player was disposed"));
  QPointer<QtMediaPlayer> self(this);
  if (!_player) {
    // The back end's plug-ins load with the first player, off the UI thread
    // (nothing of them is loaded before a message needs a player).
    QFuture<void> warming = warmPlaybackBackend();
    co_await warming;
    // The player may have been destroyed or disposed during the wait, so self is tested before any
    // member is touched. The second test of _player covers two initialize() calls that waited
    // together: the first builds, the other reuses its objects.
    if (!self || _disposed) co_return;
    if (!_player) build();
  }
  // Reset before setSource(), which may report a status at once. If that already settled the load,
  // the wait below is skipped, as the signal has gone by and would not come again.
  _settled = false;
  // A compiled-in resource (":/…", the sound assets) plays from its qrc address.
  const bool resource = path().startsWith(QLatin1String(":/"));
  _player->setSource(resource ? QUrl(QStringLiteral("qrc") + path()) : QUrl::fromLocalFile(path()));
  if (!_settled) {
    auto settled = qCoro(this, &QtMediaPlayer::loadSettled);
    co_await settled;
  }
  if (!self) co_return;
}

void QtMediaPlayer::teardown() {
  _endWatch.stop();
  // Qt's GStreamer player crashes when it is destroyed with its decoder still
  // in the pipeline (the decoder's pads go while the player is half gone):
  // the source is cleared first, which takes the decoder out while the player
  // is whole, and the objects are let go from the parent so that they really
  // go later, from the event loop, not with this object.
  if (_player) {
    // Disconnected first, so that stopping and clearing the source do not reach the handlers of an
    // object that may be in its destructor.
    _player->disconnect(this);
    _player->stop();
    _player->setSource(QUrl());
    _player->setVideoSink(nullptr);
    _player->setParent(nullptr);
    _player->deleteLater();
  }
  if (_sink) {
    _sink->disconnect(this);
    _sink->setParent(nullptr);
    _sink->deleteLater();
  }
  if (_audio) {
    _audio->setParent(nullptr);
    _audio->deleteLater();
  }
}

QCoro::Task<> QtMediaPlayer::dispose() {
  if (!_disposed) {
    _disposed = true;
    teardown();
    MediaPlayerValue next = value();
    next.initialized = false;
    next.playing = false;
    setValue(next);
    // An initialize() still waiting is woken and returns normally with the value not initialised.
    if (!_settled) {
      _settled = true;
      emit loadSettled();
    }
  }
  co_return;
}

QCoro::Task<> QtMediaPlayer::play() {
  if (_player && !_disposed) {
    // Only completed changes here; playing turns true when the back end reports the state.
    MediaPlayerValue next = value();
    next.completed = false;
    setValue(next);
    _player->play();
  }
  co_return;
}

QCoro::Task<> QtMediaPlayer::pause() {
  if (_player && !_disposed) _player->pause();
  co_return;
}

QCoro::Task<> QtMediaPlayer::seekTo(std::chrono::milliseconds position) {
  if (_player && !_disposed) {
    _player->setPosition(position.count());
    // The target shows at once, so a reader sees 1500 ms right after seekTo(1500ms); later reports
    // from the back end overwrite it.
    MediaPlayerValue next = value();
    next.position = position;
    next.completed = false;
    setValue(next);
  }
  co_return;
}

QCoro::Task<> QtMediaPlayer::setVolume(double volume) {
  // A request of 1.4 is stored and applied as 1.0.
  volume = std::clamp(volume, 0.0, 1.0);
  if (_audio && !_disposed) _audio->setVolume(float(volume));
  updateValue([volume](MediaPlayerValue& next) { next.volume = volume; });
  co_return;
}

QCoro::Task<> QtMediaPlayer::setLooping(bool looping) {
  if (_player && !_disposed) _player->setLoops(looping ? QMediaPlayer::Infinite : QMediaPlayer::Once);
  updateValue([looping](MediaPlayerValue& next) { next.looping = looping; });
  co_return;
}

QCoro::Task<> QtMediaPlayer::setPlaybackSpeed(double speed) {
  if (_player && !_disposed) _player->setPlaybackRate(speed);
  updateValue([speed](MediaPlayerValue& next) { next.speed = speed; });
  co_return;
}

// Also null until build() has run, so a viewer has to ask after initialize().
QVideoSink* QtMediaPlayer::videoSink() const { return _disposed ? nullptr : _sink.data(); }

}  // namespace app
