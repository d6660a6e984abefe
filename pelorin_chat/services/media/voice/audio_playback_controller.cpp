/*
 * Plays one file at a time under an upload id, publishes its progress as state, and measures other
 * files' durations apart from that playback. Playback uses a player made at first need, whose
 * signals feed update(). A second such player works through a queue of probes one by one, while
 * measureFileDuration() makes a player for a single use. Both ways of measuring go through
 * measureDurationWithin(), where the load, the player's signals and a timer compete to settle one
 * result. Coroutines keep their own reference to the player they await, because the controller may
 * drop its own meanwhile.
 */
#include "services/media/voice/audio_playback_controller.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <cmath>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "app_core_kit/stack_trace.h"
#include "services/gst/completion.h"

namespace app {

using std::chrono::milliseconds;
using Duration = std::optional<milliseconds>;

namespace {

void console(const QString& line) { qInfo().noquote() << line; }

// Runs a started task and writes its failure after the prefix (no stack).
QCoro::Task<> logFailure(QCoro::Task<> task, QString prefix) {
  try {
    co_await std::move(task);
  } catch (...) {
    console(prefix + describeException(std::current_exception()));
  }
}

QCoro::Task<> ignoreFailure(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

// The load half of a measurement: its answer, or its failure's text and none.
QCoro::Task<> loadForMeasure(std::shared_ptr<AudioPlayer> player, QString path, std::shared_ptr<Completion<Duration>> result,
                             std::shared_ptr<QString> failure) {
  Duration loaded;
  try {
    QCoro::Task<Duration> loading = player->load(path);
    loaded = co_await std::move(loading);
  } catch (...) {
    // Once the result is settled, for instance by the timer, a late failure of the load is no
    // longer reported.
    if (!result->done()) *failure = describeException(std::current_exception());
    result->complete(std::nullopt);
    co_return;
  }
  // An answer of none or below 1 ms leaves the result open: the duration may still come by signal,
  // and the timer bounds the wait. So 0 ms keeps waiting, while 1 ms settles it.
  if (loaded && *loaded >= milliseconds(1)) result->complete(loaded);
}

QCoro::Task<> disposeInto(std::shared_ptr<AudioPlayer> player, std::shared_ptr<Completion<std::optional<QString>>> done) {
  std::optional<QString> error;
  try {
    QCoro::Task<> disposing = player->dispose();
    co_await std::move(disposing);
  } catch (...) {
    error = describeException(std::current_exception());
  }
  // Reached on success and on failure alike, with an empty value meaning success. Without it
  // disposeWithin() would wait for its timer each time.
  done->complete(error);
}

QCoro::Task<> disposeWithin(std::shared_ptr<AudioPlayer> player, Clock& clock, milliseconds limit) {
  auto disposed = std::make_shared<Completion<std::optional<QString>>>(std::nullopt);
  const TimerId timer = clock.startTimer(limit, [disposed, limit] {
    // A time-out ends only the waiting. disposeInto() holds its own reference to the player and
    // carries on with the disposal.
    disposed->complete(QStringLiteral("timed out after %1 ms").arg(limit.count()));
  });
  fireAndForget(disposeInto(player, disposed), QStringLiteral("[AudioPlayback] dispose"));
  const std::optional<QString> error = co_await *disposed;
  clock.cancelTimer(timer);
  if (error) console(QStringLiteral("[AudioPlayback] measureFileDuration dispose: ") + *error);
}

}  // namespace

AudioPlaybackState AudioPlaybackState::copyWith(const Change& c) const {
  AudioPlaybackState next = *this;
  // Fields that are absent keep their value, so an empty optional cannot ask for a reset; the
  // clear flags do that. They are applied after the values and win over them: a duration of 5000
  // ms together with clearDuration gives no duration.
  if (c.currentUploadId) next.currentUploadId = c.currentUploadId;
  if (c.clearCurrent) next.currentUploadId.reset();
  if (c.isPlaying) next.isPlaying = *c.isPlaying;
  if (c.position) next.position = *c.position;
  if (c.duration) next.duration = c.duration;
  if (c.clearDuration) next.duration.reset();
  if (c.probedDurations) next.probedDurations = *c.probedDurations;
  if (c.speed) next.speed = *c.speed;
  return next;
}

QString AudioPlaybackState::speedLabel() const {
  const QString times = QStringLiteral("\u00D7");
  // Whole speeds are shown without decimals and others with one: 2.0 reads "2×" and 1.5 reads
  // "1.5×".
  if (speed == std::floor(speed)) return QString::number(qint64(speed)) + times;
  return QString::number(speed, 'f', 1) + times;
}

QCoro::Task<Duration> measureDurationWithin(std::shared_ptr<AudioPlayer> player, QString path, Clock& clock,
                                            milliseconds limit, std::shared_ptr<QString> failure) {
  auto result = std::make_shared<Completion<Duration>>(std::nullopt);
  // The two optionals keep two cases apart: the outer one is empty until a first signal arrives,
  // the inner one is empty when a signal carried no duration.
  auto last = std::make_shared<std::optional<Duration>>();
  QObject listening;  // the listeners go with the measurement
  QObject::connect(player.get(), &AudioPlayer::durationChanged, &listening, [result, last](Duration d) {
    if (*last && **last == d) return;
    *last = d;
    if (d && *d >= milliseconds(1)) result->complete(d);
  });
  // An end without a usable duration gives none at once instead of waiting for the limit.
  QObject::connect(player.get(), &AudioPlayer::durationEnded, &listening, [result] { result->complete(std::nullopt); });
  const TimerId timer = clock.startTimer(limit, [result] { result->complete(std::nullopt); });
  // Started last, with the listeners and the timer in place, so that a duration signalled while
  // the load is being started is not missed.
  fireAndForget(loadForMeasure(player, path, result, failure), QStringLiteral("[AudioPlayback] measure"));
  const Duration measured = co_await *result;
  clock.cancelTimer(timer);
  co_return measured;
}

AudioPlaybackController::AudioPlaybackController(AudioPlaybackDeps deps, QObject* parent)
    : QObject(parent), _deps(std::move(deps)) {
  // restoreSpeed() awaits nothing and a QCoro task starts at once, so a valid stored speed is in
  // the state before the constructor returns.
  fireAndForget(restoreSpeed(), QStringLiteral("[AudioPlayback] restore speed"));
}

AudioPlaybackController::~AudioPlaybackController() { disposePlayers(); }

QCoro::Task<> AudioPlaybackController::restoreSpeed() {
  try {
    if (!_deps.preferences) co_return;
    const std::optional<QVariant> stored = _deps.preferences->value(kSpeedKey);
    bool isNumber = false;
    const double speed = stored ? stored->toDouble(&isNumber) : 0.0;
    // A missing value leaves isNumber false, and a number outside kSpeeds is dropped as well, so
    // the state does not take a speed that setSpeed() would refuse.
    if (!isNumber || !kSpeeds.contains(speed) || speed == _state.value().speed) co_return;
    update({.speed = speed});
    if (_player) fireAndForget(logFailure(_player->setSpeed(speed), QStringLiteral("[AudioPlayback] restore speed failed: ")),
                               QStringLiteral("[AudioPlayback] restore speed"));
  } catch (...) {
    console(QStringLiteral("[AudioPlayback] restore speed failed: ") + describeException(std::current_exception()));
  }
}

AudioPlayer& AudioPlaybackController::ensurePlayer() {
  if (_player) return *_player;
  _player = std::shared_ptr<AudioPlayer>(_deps.makePlayer());
  // A new player is taken to run at 1.0, so only a different speed has to be sent to it.
  if (const double speed = _state.value().speed; speed != 1.0) {
    fireAndForget(logFailure(_player->setSpeed(speed), QStringLiteral("[AudioPlayback] initial setSpeed failed: ")),
                  QStringLiteral("[AudioPlayback] initial setSpeed"));
  }
  AudioPlayer* player = _player.get();
  _playerSubscriptions << connect(player, &AudioPlayer::positionChanged, this,
                                  [this](milliseconds position) { update({.position = position}); });
  _playerSubscriptions << connect(player, &AudioPlayer::durationChanged, this, [this](Duration duration) {
    // Repeated reports are dropped. playFile() empties _lastDuration before loading, so a next
    // file of the same length is still reported.
    if (_lastDuration && *_lastDuration == duration) return;
    _lastDuration = duration;
    // An empty duration alone would mean "unchanged" to copyWith(), so losing the duration has to
    // be asked for with clearDuration.
    update({.duration = duration, .clearDuration = !duration});
  });
  _playerSubscriptions << connect(player, &AudioPlayer::stateChanged, this,
                                  [this](AudioPlayerState state) { onPlayerState(state); });
  return *_player;
}

void AudioPlaybackController::onPlayerState(AudioPlayerState state) {
  if (state.processing != AudioProcessingState::completed) {
    update({.isPlaying = state.playing});
    return;
  }
  // The end: rewound and paused, the message stays current so that it plays again from the start.
  update({.isPlaying = false, .position = milliseconds(0)});
  // The state already shows the rewind; the player follows in the background, and a failure there
  // is dropped.
  fireAndForget(ignoreFailure(_player->seek(milliseconds(0))), QStringLiteral("[AudioPlayback] rewind"));
  fireAndForget(ignoreFailure(_player->pause()), QStringLiteral("[AudioPlayback] rewind"));
}

QCoro::Task<> AudioPlaybackController::playFile(QString path, qint64 uploadId) {
  QPointer<AudioPlaybackController> self(this);
  ensurePlayer();
  std::shared_ptr<AudioPlayer> player = _player;
  // A message that is already current skips the stop and the load and goes on from where the
  // player stands. With 7 current, a call for 7 goes straight to play(), while a call for 8 loads
  // its file first.
  if (_state.value().currentUploadId != uploadId) {
    std::exception_ptr failure;
    Duration loaded;
    try {
      QCoro::Task<> stopping = player->stop();
      co_await std::move(stopping);
      _lastDuration.reset();
      QCoro::Task<Duration> loading = player->load(path);
      loaded = co_await std::move(loading);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      console(QStringLiteral("[AudioPlayback] loading the file failed: ") + describeException(failure) +
              QLatin1Char('\n') + currentStackTrace());
      std::rethrow_exception(failure);
    }
    // The controller may have been destroyed while the file was loading, and the update below
    // writes to its state.
    if (!self) co_return;
    // The duration is the new file's: the load's answer, or none until the player reports it.
    update({.currentUploadId = uploadId, .position = milliseconds(0), .duration = loaded, .clearDuration = !loaded});
  }
  std::exception_ptr failure;
  try {
    // From here on only local variables are used, so self needs no further check.
    QCoro::Task<> playing = player->play();
    co_await std::move(playing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    console(QStringLiteral("[AudioPlayback] play failed: ") + describeException(failure) + QLatin1Char('\n') +
            currentStackTrace());
    std::rethrow_exception(failure);
  }
}

QCoro::Task<> AudioPlaybackController::pause() {
  if (!_player) co_return;
  std::shared_ptr<AudioPlayer> player = _player;
  // The state is not touched here: isPlaying changes when the player reports it through
  // stateChanged.
  QCoro::Task<> pausing = player->pause();
  co_await std::move(pausing);
}

QCoro::Task<> AudioPlaybackController::stop() {
  QPointer<AudioPlaybackController> self(this);
  if (!_player) co_return;
  std::shared_ptr<AudioPlayer> player = _player;
  // A failure to stop is ignored so that the state is cleared in any case.
  QCoro::Task<> stopping = ignoreFailure(player->stop());
  co_await std::move(stopping);
  if (!self) co_return;
  // With no current id left, the next playFile() loads its file again, even for the message that
  // was just stopped.
  update({.isPlaying = false, .position = milliseconds(0), .clearCurrent = true, .clearDuration = true});
}

QCoro::Task<> AudioPlaybackController::cycleSpeed() {
  const int at = kSpeeds.indexOf(_state.value().speed);
  // Wraps round at the end: in a list of three, index 2 gives (2 + 1) % 3 = 0. A speed not in the
  // list has index -1 and so leads to the first.
  QCoro::Task<> setting = setSpeed(kSpeeds[(at + 1) % kSpeeds.size()]);
  co_await std::move(setting);
}

QCoro::Task<> AudioPlaybackController::setSpeed(double speed) {
  QPointer<AudioPlaybackController> self(this);
  if (!kSpeeds.contains(speed)) co_return;
  // The state changes before the player is asked and stays changed if the player fails, since
  // logFailure() only writes that failure to the console.
  if (speed != _state.value().speed) update({.speed = speed});
  if (_player) {
    std::shared_ptr<AudioPlayer> player = _player;
    QCoro::Task<> speeding = logFailure(player->setSpeed(speed), QStringLiteral("[AudioPlayback] setSpeed failed: "));
    co_await std::move(speeding);
    // _deps belongs to the controller, so it may be read below only while the controller still
    // exists.
    if (!self) co_return;
  }
  if (!_deps.preferences) co_return;
  QCoro::Task<> saving = ignoreFailure(_deps.preferences->setValue(kSpeedKey, speed));
  co_await std::move(saving);
}

void AudioPlaybackController::ensureDurationProbed(const QString& path, qint64 uploadId) {
  // An id stays in _requestedIds after its probe, even one that gave no duration, so calling this
  // again for the same message does not queue it twice.
  if (_state.value().probedDurations.contains(uploadId) || _requestedIds.contains(uploadId)) return;
  _requestedIds.insert(uploadId);
  _probeQueue.append({uploadId, path});
  // A drain that is already running picks up the new entry in its loop, so a second one is not
  // started.
  if (!_draining) fireAndForget(drainProbeQueue(), QStringLiteral("[AudioPlayback] probe queue"));
}

QCoro::Task<> AudioPlaybackController::drainProbeQueue() {
  QPointer<AudioPlaybackController> self(this);
  if (_draining) co_return;
  _draining = true;
  std::exception_ptr failure;
  try {
    // self is tested first, because the queue is gone once the controller is.
    while (self && !_probeQueue.isEmpty()) {
      const ProbeRequest request = _probeQueue.takeFirst();
      QCoro::Task<Duration> measuring = measureOnProbePlayer(request.path);
      const Duration measured = co_await std::move(measuring);
      // If the controller is gone, the loop condition ends the drain. If only the duration is
      // missing, the next request follows.
      if (!self || !measured) continue;
      // Read after the await, so the new entry is added to the map as it is now and not as it was
      // before measuring.
      QHash<qint64, milliseconds> probed = _state.value().probedDurations;
      probed.insert(request.uploadId, *measured);
      update({.probedDurations = probed});
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Reset after a failure too, as otherwise no later request would start a drain.
  if (self) _draining = false;
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<Duration> AudioPlaybackController::measureOnProbePlayer(QString path) {
  if (!_probePlayer) _probePlayer = std::shared_ptr<AudioPlayer>(_deps.makePlayer());
  std::shared_ptr<AudioPlayer> player = _probePlayer;
  // The same player serves one file after another, so whatever the previous probe left running is
  // stopped first. A failure to stop does not prevent the measurement.
  QCoro::Task<> stopping = ignoreFailure(player->stop());
  co_await std::move(stopping);
  // Shared because the load runs detached and can outlast the measurement when the timer settles
  // it.
  auto failure = std::make_shared<QString>();
  QCoro::Task<Duration> measuring = measureDurationWithin(player, path, *_deps.clock, kProbeLimit, failure);
  const Duration measured = co_await std::move(measuring);
  if (!failure->isEmpty())
    console(QStringLiteral("[AudioPlayback] probe duration failed: ") + *failure + QLatin1Char('\n') + currentStackTrace());
  co_return measured;
}

QCoro::Task<Duration> AudioPlaybackController::measureFileDuration(QString path) {
  // Taken before the first await, so that the rest of the coroutine needs no member of the
  // controller.
  Clock& clock = *_deps.clock;
  std::shared_ptr<AudioPlayer> player(_deps.makePlayer());
  auto failure = std::make_shared<QString>();
  QCoro::Task<Duration> measuring = measureDurationWithin(player, path, clock, kProbeLimit, failure);
  const Duration measured = co_await std::move(measuring);
  if (!failure->isEmpty())
    console(QStringLiteral("[AudioPlayback] measureFileDuration failed: ") + *failure + QLatin1Char('\n') +
            currentStackTrace());
  // Not awaited, so the caller gets its answer without waiting up to kDisposeLimit for the player
  // to close.
  fireAndForget(disposeWithin(player, clock, kDisposeLimit), QStringLiteral("[AudioPlayback] measureFileDuration dispose"));
  co_return measured;
}

void AudioPlaybackController::disposePlayers() {
  // Disconnected before disposing, so that signals sent during the disposal do not reach update();
  // the destructor also comes through here.
  for (const QMetaObject::Connection& c : std::as_const(_playerSubscriptions)) disconnect(c);
  _playerSubscriptions.clear();
  // The members are emptied before the disposals start, so calling this again finds nothing left
  // to dispose.
  for (std::shared_ptr<AudioPlayer> player : {std::exchange(_player, nullptr), std::exchange(_probePlayer, nullptr)}) {
    if (player) fireAndForget(ignoreFailure(player->dispose()), QStringLiteral("[AudioPlayback] dispose"));
  }
}

namespace {
std::function<AudioPlaybackDeps()>& installedDeps() {
  static std::function<AudioPlaybackDeps()> deps;
  return deps;
}
// A QPointer becomes null by itself when the controller is deleted, so no dangling pointer stays
// behind in this static.
QPointer<AudioPlaybackController>& programController() {
  static QPointer<AudioPlaybackController> controller;
  return controller;
}
}  // namespace

// Affects only a controller made afterwards; one that already exists keeps the dependencies it was
// built with.
void installAudioPlayback(std::function<AudioPlaybackDeps()> deps) { installedDeps() = std::move(deps); }

bool audioPlaybackInstalled() { return bool(installedDeps()); }

AudioPlaybackController& audioPlaybackProvider() {
  // The dependencies must be installed before the first call, since calling an empty std::function
  // throws std::bad_function_call. The application object becomes the parent and deletes the
  // controller with itself.
  if (!programController()) programController() = new AudioPlaybackController(installedDeps()(), QCoreApplication::instance());
  return *programController();
}

}  // namespace app
