#pragma once
// Voice-message playback: one shared audio player for every voice message
// (starting another message stops the current one), the listening speed
// cycling through 1×, 1.5× and 2× and kept in "audio_playback_speed", a probe
// queue that measures missing durations one file at a time on a second
// player (each upload id once per run, 4 s each), and measureFileDuration on
// a throw-away player for the outbox. audioPlaybackProvider() is the
// program's one controller.

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <chrono>
#include <optional>

#include "app_core_kit/clock.h"
#include "app_core_kit/observable.h"
#include "services/media/voice/audio_player.h"

namespace app {

class PreferenceStore;

struct AudioPlaybackState {
  std::optional<qint64> currentUploadId;
  bool isPlaying = false;
  std::chrono::milliseconds position{0};
  std::optional<std::chrono::milliseconds> duration;
  QHash<qint64, std::chrono::milliseconds> probedDurations;
  double speed = 1.0;

  // Every field optional (absent = kept); the two flags clear a field whatever value is given.
  struct Change {
    std::optional<qint64> currentUploadId;
    std::optional<bool> isPlaying;
    std::optional<std::chrono::milliseconds> position;
    std::optional<std::chrono::milliseconds> duration;
    std::optional<QHash<qint64, std::chrono::milliseconds>> probedDurations;
    std::optional<double> speed;
    bool clearCurrent = false;
    bool clearDuration = false;
  };
  AudioPlaybackState copyWith(const Change& change) const;
  // "1×", "1.5×", "2×".
  QString speedLabel() const;
  bool operator==(const AudioPlaybackState&) const = default;
};

struct AudioPlaybackDeps {
  AudioPlayerFactory makePlayer;
  Clock* clock = nullptr;
  PreferenceStore* preferences = nullptr;  // optional: the speed is then not kept
};

class AudioPlaybackController : public QObject {
  Q_OBJECT
 public:
  static inline const QString kSpeedKey = QStringLiteral("audio_playback_speed");
  static inline const QList<double> kSpeeds{1.0, 1.5, 2.0};
  static constexpr std::chrono::milliseconds kProbeLimit{4000};
  static constexpr std::chrono::milliseconds kDisposeLimit{5000};

  // Builds the initial state and starts restoring the saved speed.
  explicit AudioPlaybackController(AudioPlaybackDeps deps, QObject* parent = nullptr);
  ~AudioPlaybackController() override;

  Observable<AudioPlaybackState>& state() { return _state; }

  QCoro::Task<> playFile(QString path, qint64 uploadId);
  QCoro::Task<> pause();
  QCoro::Task<> stop();
  QCoro::Task<> cycleSpeed();
  QCoro::Task<> setSpeed(double speed);
  void ensureDurationProbed(const QString& path, qint64 uploadId);
  QCoro::Task<std::optional<std::chrono::milliseconds>> measureFileDuration(QString path);

  // For tests: the probe queue is being worked off.
  bool draining() const { return _draining; }

 private:
  struct ProbeRequest {
    qint64 uploadId;
    QString path;
  };
  void update(const AudioPlaybackState::Change& change) { _state.set(_state.value().copyWith(change)); }
  QCoro::Task<> restoreSpeed();
  AudioPlayer& ensurePlayer();
  void onPlayerState(AudioPlayerState state);
  QCoro::Task<> drainProbeQueue();
  QCoro::Task<std::optional<std::chrono::milliseconds>> measureOnProbePlayer(QString path);
  void disposePlayers();

  AudioPlaybackDeps _deps;
  Observable<AudioPlaybackState> _state;
  std::shared_ptr<AudioPlayer> _player;
  QList<QMetaObject::Connection> _playerSubscriptions;
  std::optional<std::optional<std::chrono::milliseconds>> _lastDuration;  // repeats suppressed
  std::shared_ptr<AudioPlayer> _probePlayer;
  QList<ProbeRequest> _probeQueue;
  bool _draining = false;
  QSet<qint64> _requestedIds;
};

// The measurement both measuring operations share: the duration the load
// answers, else the first duration the player reports later; none when the
// duration stream ends first, after `limit`, or on a failure (its text in
// `failure`).
QCoro::Task<std::optional<std::chrono::milliseconds>> measureDurationWithin(std::shared_ptr<AudioPlayer> player,
                                                                           QString path, Clock& clock,
                                                                           std::chrono::milliseconds limit,
                                                                           std::shared_ptr<QString> failure);

// The program's controller: made on the first read from the installed deps
// (installAudioPlayback), living until the end of the process.
AudioPlaybackController& audioPlaybackProvider();
void installAudioPlayback(std::function<AudioPlaybackDeps()> deps);
bool audioPlaybackInstalled();

}  // namespace app
