/*
 * Plays no audio: a command notes itself in the shared log first, and play, pause, stop and seek
 * then emit the matching change at once. load() checks the script in the order throw, hang, later
 * report, and then answers. The factory's players share its script, log and clock.
 */
#include "fake_audio_player.h"

#include <stdexcept>

namespace app::test {

using std::chrono::milliseconds;

QCoro::Task<std::optional<milliseconds>> FakeAudioPlayer::load(QString path) {
  note("load " + path);
  if (_script.loadThrows) throw std::runtime_error("unreadable file");
  if (_script.loadHangs) {
    const bool ignored = co_await _never;
    (void)ignored;
    co_return std::nullopt;
  }
  if (const auto later = _script.reportsAfter) {
    // Armed before the answer returns: with 300 ms and 2500 ms, loadAnswers comes back now and the
    // 2500 ms duration 300 ms later.
    _report.start(later->first, [this, d = later->second] { emit durationChanged(d); });
  }
  co_return _script.loadAnswers;
}

QCoro::Task<> FakeAudioPlayer::play() {
  note("play");
  emit stateChanged({true, AudioProcessingState::ready});
  co_return;
}

QCoro::Task<> FakeAudioPlayer::pause() {
  note("pause");
  emit stateChanged({false, AudioProcessingState::ready});
  co_return;
}

QCoro::Task<> FakeAudioPlayer::stop() {
  note("stop");
  emit stateChanged({false, AudioProcessingState::idle});
  co_return;
}

QCoro::Task<> FakeAudioPlayer::seek(milliseconds position) {
  note(QStringLiteral("seek %1").arg(position.count()));
  emit positionChanged(position);
  co_return;
}

QCoro::Task<> FakeAudioPlayer::setSpeed(double speed) {
  note(QStringLiteral("speed %1").arg(speed));
  co_return;
}

QCoro::Task<> FakeAudioPlayer::dispose() {
  note("dispose");
  _never.complete(false);  // as a real player's disposal ends a pending load
  emit durationEnded();
  co_return;
}

AudioPlayerFactory FakeAudioPlayers::factory() {
  return [this]() -> std::unique_ptr<AudioPlayer> {
    auto player = std::make_unique<FakeAudioPlayer>(script, log, clock, QStringLiteral("player%1").arg(made.size() + 1));
    // Added after the name was built from the old size, so numbering starts at 1.
    made.push_back(player.get());
    return player;
  };
}

}  // namespace app::test
