/*
 * Adapts the app's audio playback controller to the voice player the tiles use. Commands are
 * passed on to the controller, and each state it publishes is converted whole and set as the
 * tiles' state, so the tiles never read the controller directly.
 */
#include "ui/file_tiles/program_voice_player.h"

#include "app_core_kit/fire_and_forget.h"
#include "services/media/voice/audio_playback_controller.h"

namespace app {

namespace {
VoicePlaybackState tileStateOf(const AudioPlaybackState& s) {
  VoicePlaybackState v;
  v.currentKey = s.currentUploadId;
  v.playing = s.isPlaying;
  v.position = s.position;
  v.duration = s.duration;
  for (auto it = s.probedDurations.cbegin(); it != s.probedDurations.cend(); ++it) v.probedMs.insert(it.key(), it->count());
  v.speed = s.speed;
  return v;
}
}  // namespace

ControllerVoicePlayer::ControllerVoicePlayer(AudioPlaybackController& controller)
    : _controller(controller), _state(tileStateOf(controller.state().value())) {
  _listener = controller.state().listen([this](const AudioPlaybackState& s) { _state.set(tileStateOf(s)); });
}

// The listener captures this object, so it must be removed before the object goes.
ControllerVoicePlayer::~ControllerVoicePlayer() { _controller.state().unlisten(_listener); }

QCoro::Task<> ControllerVoicePlayer::playFile(QString path, qint64 key) { return _controller.playFile(std::move(path), key); }

void ControllerVoicePlayer::pause() { fireAndForget(_controller.pause(), QStringLiteral("[AudioPlayback] pause")); }

void ControllerVoicePlayer::cycleSpeed() { fireAndForget(_controller.cycleSpeed(), QStringLiteral("[AudioPlayback] cycleSpeed")); }

void ControllerVoicePlayer::ensureDurationProbed(const QString& path, qint64 key) {
  _controller.ensureDurationProbed(path, key);
}

VoicePlayer* programVoicePlayer() {
  // Checked on each call, ahead of the static: null is returned until playback is installed, and a
  // later call can still build the one shared player.
  if (!audioPlaybackInstalled()) return nullptr;
  static ControllerVoicePlayer player(audioPlaybackProvider());
  return &player;
}

}  // namespace app
