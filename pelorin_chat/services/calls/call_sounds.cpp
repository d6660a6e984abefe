/*
 * Plays the waiting sounds of a call and its end tone. The ringback loops a connecting sound while
 * the ringing one loads, changes over between beeps and is silenced for good by `stop`. The end
 * tone is loaded ahead by `prepare`, played once by `play`, and signals when it is over; a
 * process-wide slot lets others wait for it. Both start coroutines that hold their object through
 * shared_from_this, so the objects must be owned by a shared_ptr. A failed load or playback is
 * logged.
 */
#include "services/calls/call_sounds.h"

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "services/calls/call_end_sound_service.h"
#include "services/media/player/media_player.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

using std::chrono::milliseconds;

void soundLog(const QString& text) { appLog(LogLabel::audioRoute, text); }

QString flagText(bool flag) { return flag ? QStringLiteral("true") : QStringLiteral("false"); }

// Two separate tries, so that a failing pause does not keep the player from being disposed. The
// shared pointer is taken by value to keep the player until then.
QCoro::Task<> closeQuietly(std::shared_ptr<MediaPlayer> player) {
  try {
    QCoro::Task<> pausing = player->pause();
    co_await std::move(pausing);
  } catch (...) {
  }
  try {
    QCoro::Task<> disposing = player->dispose();
    co_await std::move(disposing);
  } catch (...) {
  }
}

QCoro::Task<> closeAll(std::vector<std::shared_ptr<MediaPlayer>> players, std::shared_ptr<DoneSignal> closed) {
  for (std::shared_ptr<MediaPlayer>& player : players) {
    QCoro::Task<> closing = closeQuietly(player);
    co_await std::move(closing);
  }
  closed->signal();
}

// The process-wide slot of the running end tone.
std::shared_ptr<DoneSignal>& endToneSlot() {
  static std::shared_ptr<DoneSignal> slot;
  return slot;
}

// "0:00:02.500000"
QString durationText(milliseconds d) {
  const qint64 us = d.count() * 1000;
  return QStringLiteral("%1:%2:%3.%4")
      .arg(us / 3'600'000'000)
      .arg((us / 60'000'000) % 60, 2, 10, QLatin1Char('0'))
      .arg((us / 1'000'000) % 60, 2, 10, QLatin1Char('0'))
      .arg(us % 1'000'000, 6, 10, QLatin1Char('0'));
}

}  // namespace

// The prefix makes this a path into the Qt resources. `CallEndTone::_load` compares a player's
// path with the same form, so the two have to change together.
std::shared_ptr<MediaPlayer> createCallRingtonePlayer(const QString& asset) {
  return MediaPlayers::create(QStringLiteral(":/") + asset);
}

void closeCallPlayer(std::shared_ptr<MediaPlayer> player) {
  if (player) fireAndForget(closeQuietly(std::move(player)), QStringLiteral("CallSounds/close"));
}

// ---- ringback ----

CallRingback::CallRingback(bool callStream, Clock* clock) : _callStream(callStream), _clock(clock) {}

CallRingback::~CallRingback() = default;

Clock& CallRingback::clock() const { return _clock ? *_clock : LegacyServiceLocator::get<Clock>(); }

// How much of the running beep is left, or 0 in the silence between beeps. If a beep started at
// 1000 ms and lasted 400 ms, position 1100 would give 300, and position 1400 would give 0, as the
// end does not count.
milliseconds CallRingback::beepRemainder(milliseconds position) {
  for (milliseconds start : kBeepStarts) {
    if (start <= position && position < start + kBeepLength) return start + kBeepLength - position;
  }
  return milliseconds(0);
}

QCoro::Task<std::shared_ptr<MediaPlayer>> CallRingback::_load(QString asset, std::optional<milliseconds> from) {
  std::shared_ptr<MediaPlayer> player = createCallRingtonePlayer(asset);
  // Listed before the first wait, so that `stop` can close a player that is still loading.
  _players.push_back(player);
  try {
    QCoro::Task<> opening = player->initialize();
    co_await std::move(opening);
    if (!player->value().initialized) {
      throw std::runtime_error(player->value().errorDescription.value_or(QStringLiteral("not playable")).toStdString());
    }
    if (from) {
      QCoro::Task<> seeking = player->seekTo(*from);
      co_await std::move(seeking);
    }
    QCoro::Task<> looping = player->setLooping(true);
    co_await std::move(looping);
  } catch (...) {
    if (!_stopped) {
      soundLog(QStringLiteral("call ringback: load ") + asset + QStringLiteral(" failed: ") +
               describeException(std::current_exception()));
    }
    co_return std::shared_ptr<MediaPlayer>();
  }
  co_return player;
}

void CallRingback::_startRingingLoad() {
  if (_ringingLoad) return;
  _ringingLoad = std::make_shared<Load>();
  fireAndForget(_runRingingLoad(shared_from_this(), _ringingLoad), QStringLiteral("CallRingback/load"));
}

QCoro::Task<> CallRingback::_runRingingLoad(std::shared_ptr<CallRingback> self, std::shared_ptr<Load> load) {
  QCoro::Task<std::shared_ptr<MediaPlayer>> loading = self->_load(QString::fromLatin1(kRingingAsset), kRingingFrom);
  load->player = co_await std::move(loading);
  load->done.signal();
}

void CallRingback::_start(const std::shared_ptr<MediaPlayer>& player, const QString& kind) {
  soundLog(QStringLiteral("call ringback: ") + kind + QStringLiteral(" callStream=") + flagText(_callStream));
  fireAndForget(_startPlayback(shared_from_this(), player, kind), QStringLiteral("CallRingback/start"));
}

QCoro::Task<> CallRingback::_startPlayback(std::shared_ptr<CallRingback> self, std::shared_ptr<MediaPlayer> player,
                                           QString kind) {
  try {
    QCoro::Task<> playing = player->play();
    co_await std::move(playing);
  } catch (...) {
    if (!self->_stopped) {
      soundLog(QStringLiteral("call ringback: ") + kind + QStringLiteral(" failed: ") +
               describeException(std::current_exception()));
    }
  }
}

void CallRingback::_dropPlayer(const std::shared_ptr<MediaPlayer>& player) {
  std::erase(_players, player);
  closeCallPlayer(player);
}

QCoro::Task<> CallRingback::playConnecting() {
  if (_started || _stopped) co_return;
  std::shared_ptr<CallRingback> self = shared_from_this();
  _startRingingLoad();
  QCoro::Task<std::shared_ptr<MediaPlayer>> loading = _load(QString::fromLatin1(kConnectingAsset), std::nullopt);
  std::shared_ptr<MediaPlayer> player = co_await std::move(loading);
  // `play` or `stop` may have run during the load; the connecting sound must then stay silent. The
  // player is still in `_players`, where `stop` finds it.
  if (!player || _started || _stopped) co_return;
  _connecting = player;
  _start(player, QStringLiteral("connecting"));
}

QCoro::Task<> CallRingback::play() {
  if (_started || _stopped) co_return;
  // Set before any wait: it turns a second call away and keeps a connecting sound that is still
  // loading from starting over the ringing.
  _started = true;
  std::shared_ptr<CallRingback> self = shared_from_this();
  _startRingingLoad();
  std::shared_ptr<Load> load = _ringingLoad;
  // Points at the signal but shares ownership of the whole `Load`, so the signal cannot vanish
  // while it is awaited.
  DoneSignal::Awaiter loaded{std::shared_ptr<DoneSignal>(load, &load->done)};
  co_await loaded;
  if (_stopped) co_return;
  if (std::shared_ptr<MediaPlayer> connecting = _connecting) {
    // Lets a beep that is sounding finish; the connecting player goes on during the sleep and is
    // closed after it.
    const milliseconds remainder = beepRemainder(connecting->value().position);
    if (remainder > milliseconds(0)) {
      co_await clock().sleep(remainder);
      if (_stopped) co_return;
    }
    _connecting.reset();
    _dropPlayer(connecting);
  }
  if (load->player) _start(load->player, QStringLiteral("ringing"));
}

void CallRingback::stop() {
  if (_stopped) return;
  _stopped = true;
  soundLog(QStringLiteral("call ringback: stop"));
  // Takes the whole list out, including players still loading. Waiting coroutines see `_stopped`
  // when they resume and start nothing.
  std::vector<std::shared_ptr<MediaPlayer>> players = std::exchange(_players, {});
  _connecting.reset();
  _closing = std::make_shared<DoneSignal>();
  fireAndForget(closeAll(std::move(players), _closing), QStringLiteral("CallRingback/stop"));
}

// ---- end tone ----

std::shared_ptr<DoneSignal> pendingEndTonePlayback() { return endToneSlot(); }

CallEndTone::CallEndTone(bool callStream, CallEndSoundService* service, Clock* clock)
    : _callStream(callStream), _service(service), _clock(clock) {}

CallEndTone::~CallEndTone() { dispose(); }

CallEndSoundService& CallEndTone::service() const { return _service ? *_service : CallEndSoundService::instance(); }

Clock& CallEndTone::clock() const { return _clock ? *_clock : LegacyServiceLocator::get<Clock>(); }

QCoro::Task<> CallEndTone::_load() {
  const std::optional<CallEndSound> sound = CallEndSoundService::soundByKey(service().currentKey());
  if (!sound || _disposed) co_return;
  try {
    // A player is made for one file: a new choice gets a new player.
    if (_player && _player->path() != QStringLiteral(":/") + sound->asset) {
      closeCallPlayer(std::exchange(_player, nullptr));
    }
    if (!_player) _player = createCallRingtonePlayer(sound->asset);
    std::shared_ptr<MediaPlayer> player = _player;
    QCoro::Task<> opening = player->initialize();
    co_await std::move(opening);
    if (!player->value().initialized) {
      throw std::runtime_error(player->value().errorDescription.value_or(QStringLiteral("not playable")).toStdString());
    }
    // Set only after a successful load; `_playback` takes it as the sign that `_player` can play
    // this sound.
    _loadedAsset = sound->asset;
  } catch (...) {
    soundLog(QStringLiteral("call end signal: load failed: ") + describeException(std::current_exception()));
  }
}

// Later calls get the signal of the first, which also comes when the load failed.
std::shared_ptr<DoneSignal> CallEndTone::prepare() {
  if (!_preparation) {
    _preparation = std::make_shared<DoneSignal>();
    fireAndForget(_runPrepare(shared_from_this(), _preparation), QStringLiteral("CallEndTone/prepare"));
  }
  return _preparation;
}

QCoro::Task<> CallEndTone::_runPrepare(std::shared_ptr<CallEndTone> self, std::shared_ptr<DoneSignal> done) {
  QCoro::Task<> loading = self->_load();
  co_await std::move(loading);
  done->signal();
}

std::shared_ptr<DoneSignal> CallEndTone::play() {
  auto done = std::make_shared<DoneSignal>();
  // The slot is filled before the coroutine starts: with the sound off, `_playback` can finish
  // within this call and empties the slot itself, and filling it later would leave a finished
  // signal behind.
  endToneSlot() = done;
  fireAndForget(_playback(shared_from_this(), done), QStringLiteral("CallEndTone/play"));
  return done;
}

QCoro::Task<> CallEndTone::_playback(std::shared_ptr<CallEndTone> self, std::shared_ptr<DoneSignal> done) {
  const std::optional<CallEndSound> sound = self->service().currentSound();
  if (!sound) {
    soundLog(QStringLiteral("call end signal: off in settings"));
  } else {
    if (std::shared_ptr<DoneSignal> preparation = self->_preparation) {
      DoneSignal::Awaiter prepared{preparation};
      co_await prepared;
    }
    // True without `prepare`, after a failed load, or when the choice changed since: the sound is
    // then loaded now.
    if (self->_loadedAsset != sound->asset) {
      QCoro::Task<> loading = self->_load();
      co_await std::move(loading);
    }
    std::shared_ptr<MediaPlayer> player = self->_player;
    if (player && self->_loadedAsset == sound->asset && !self->_disposed) {
      soundLog(QStringLiteral("call end signal: play ") + sound->asset + QStringLiteral(" callStream=") +
               flagText(self->_callStream));
      // The first completed state, or the give-up.
      auto ended = std::make_shared<DoneSignal>();
      auto timedOut = std::make_shared<bool>(false);
      auto failure = std::make_shared<std::optional<QString>>();
      // Added before `play`, so an early end is not missed. It takes a raw pointer because the
      // player keeps the listener, and a shared one would tie the player to itself; the local
      // `player` outlives the listener.
      const MediaPlayer::ListenerId listening = player->addListener([player = player.get(), ended, failure] {
        if (ended->done()) return;
        if (player->value().errorDescription) *failure = player->value().errorDescription;
        if (player->value().completed || *failure) ended->signal();
      });
      Clock& clock = self->clock();
      // The wait below ends even if the player reports neither an end nor an error. Whichever of
      // listener and timer comes first wins, as the other then finds `ended` done.
      const TimerId giveUp = clock.startTimer(kGiveUp, [ended, timedOut] {
        if (ended->done()) return;
        *timedOut = true;
        ended->signal();
      });
      try {
        QCoro::Task<> playing = player->play();
        co_await std::move(playing);
      } catch (...) {
        soundLog(QStringLiteral("call end signal: play failed: ") + describeException(std::current_exception()));
      }
      DoneSignal::Awaiter finished{ended};
      co_await finished;
      clock.cancelTimer(giveUp);
      player->removeListener(listening);
      if (*timedOut) soundLog(QStringLiteral("call end signal: no end in ") + durationText(kGiveUp));
      if (*failure) soundLog(QStringLiteral("call end signal: failed: ") + **failure);
    }
  }
  self->dispose();
  // A newer tone may have taken the slot, which must then stay. Emptied before the signal, so
  // whoever wakes on it no longer finds this tone pending.
  if (endToneSlot() == done) endToneSlot().reset();
  done->signal();
}

// Called from the destructor too, so it uses nothing that needs a shared_ptr; closing goes on in
// the background with the player alone.
void CallEndTone::dispose() {
  if (_disposed) return;
  _disposed = true;
  closeCallPlayer(std::exchange(_player, nullptr));
}

}  // namespace app
