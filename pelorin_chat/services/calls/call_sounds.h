#pragma once
// The sounds of a call: the caller's connecting beeps and ringback
// (`CallRingback`), the tone played once when a connected call ends
// (`CallEndTone`), and the player they (and the incoming-call screen) play
// through. The assets are compiled in (":/assets/sounds/..."). Every player
// failure is caught and written to the audio-route log; none reaches the
// caller. UI thread only; the beep wait and the tone's give-up run on the Clock.

#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>
#include <qcorotask.h>

#include "services/calls/done_signal.h"

namespace app {

class Clock;
class MediaPlayer;
class CallEndSoundService;

// A new player of a compiled-in sound asset ("assets/sounds/…"). Audio
// interruptions are not handled by the players of this desktop platform.
std::shared_ptr<MediaPlayer> createCallRingtonePlayer(const QString& asset);

// Closes a player without waiting: stop, then release; failures ignored.
void closeCallPlayer(std::shared_ptr<MediaPlayer> player);

// The caller's sounds of one outgoing call attempt: the connecting beeps
// while the room is made, then the looping ringback from 2050 ms. A beep that
// is sounding when the ringback takes over ends first; `stop` wins over any
// pending load or wait, and nothing sounds after it.
class CallRingback : public std::enable_shared_from_this<CallRingback> {
 public:
  static constexpr const char* kConnectingAsset = "assets/sounds/call-connecting.wav";
  static constexpr const char* kRingingAsset = "assets/sounds/vci.mp3";
  static constexpr std::chrono::milliseconds kRingingFrom{2050};
  // The connecting file's two beeps per loop.
  static constexpr std::chrono::milliseconds kBeepStarts[2] = {std::chrono::milliseconds(0), std::chrono::milliseconds(600)};
  static constexpr std::chrono::milliseconds kBeepLength{120};

  // The call-stream flag is only logged here. No clock: the registry's.
  explicit CallRingback(bool callStream = false, Clock* clock = nullptr);
  virtual ~CallRingback();

  // How long a beep sounding at position p still lasts (zero in a pause).
  static std::chrono::milliseconds beepRemainder(std::chrono::milliseconds position);

  QCoro::Task<> playConnecting();
  QCoro::Task<> play();
  // Stops and releases every player; idempotent.
  virtual void stop();

  bool started() const { return _started; }
  bool stopped() const { return _stopped; }
  // Signalled when every player is released; none before stop.
  std::shared_ptr<DoneSignal> closing() const { return _closing; }
  // The players made and not closed yet (tests).
  size_t openPlayers() const { return _players.size(); }

 private:
  struct Load {
    DoneSignal done;
    std::shared_ptr<MediaPlayer> player;
  };
  Clock& clock() const;
  QCoro::Task<std::shared_ptr<MediaPlayer>> _load(QString asset, std::optional<std::chrono::milliseconds> from);
  void _startRingingLoad();
  static QCoro::Task<> _runRingingLoad(std::shared_ptr<CallRingback> self, std::shared_ptr<Load> load);
  void _start(const std::shared_ptr<MediaPlayer>& player, const QString& kind);
  static QCoro::Task<> _startPlayback(std::shared_ptr<CallRingback> self, std::shared_ptr<MediaPlayer> player, QString kind);
  void _dropPlayer(const std::shared_ptr<MediaPlayer>& player);

  bool _callStream;
  Clock* _clock;
  std::vector<std::shared_ptr<MediaPlayer>> _players;
  std::shared_ptr<MediaPlayer> _connecting;
  std::shared_ptr<Load> _ringingLoad;
  bool _started = false;
  bool _stopped = false;
  std::shared_ptr<DoneSignal> _closing;
};

// The running end-tone playback of the process (the latest), signalled when
// it completes; none while no end tone plays. Releasing the call audio waits for it.
std::shared_ptr<DoneSignal> pendingEndTonePlayback();

// The tone of one call's end: prepared ahead, played at most once (the tone
// disposes itself after playing), given up after 2500 ms without an end.
class CallEndTone : public std::enable_shared_from_this<CallEndTone> {
 public:
  static constexpr std::chrono::milliseconds kGiveUp{2500};

  // No service: the process-wide one; no clock: the registry's.
  explicit CallEndTone(bool callStream, CallEndSoundService* service = nullptr, Clock* clock = nullptr);
  ~CallEndTone();

  // Loads the chosen tone ahead; repeated calls give the same pending load.
  std::shared_ptr<DoneSignal> prepare();
  // Plays the chosen tone once; the signal comes when it finished, failed or was given up.
  std::shared_ptr<DoneSignal> play();
  void dispose();

  bool disposed() const { return _disposed; }
  const std::optional<QString>& loadedAsset() const { return _loadedAsset; }

 private:
  CallEndSoundService& service() const;
  Clock& clock() const;
  QCoro::Task<> _load();
  static QCoro::Task<> _runPrepare(std::shared_ptr<CallEndTone> self, std::shared_ptr<DoneSignal> done);
  static QCoro::Task<> _playback(std::shared_ptr<CallEndTone> self, std::shared_ptr<DoneSignal> done);

  bool _callStream;
  CallEndSoundService* _service;
  Clock* _clock;
  std::shared_ptr<MediaPlayer> _player;
  std::optional<QString> _loadedAsset;
  std::shared_ptr<DoneSignal> _preparation;
  bool _disposed = false;
};

}  // namespace app
