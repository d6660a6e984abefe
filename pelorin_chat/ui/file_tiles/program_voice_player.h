#pragma once
// The voice bubbles' player in the running program: the app-wide voice
// playback controller (audioPlaybackProvider) as the tiles' VoicePlayer.

#include "ui/file_tiles/file_tile_ports.h"

namespace app {

class AudioPlaybackController;

class ControllerVoicePlayer : public VoicePlayer {
 public:
  explicit ControllerVoicePlayer(AudioPlaybackController& controller);
  ~ControllerVoicePlayer() override;
  Observable<VoicePlaybackState>& state() override { return _state; }
  QCoro::Task<> playFile(QString path, qint64 key) override;
  void pause() override;
  void cycleSpeed() override;
  void ensureDurationProbed(const QString& path, qint64 key) override;

 private:
  AudioPlaybackController& _controller;
  Observable<VoicePlaybackState> _state;
  int _listener = 0;
};

// The program's one adaptor; none while no voice playback is installed.
VoicePlayer* programVoicePlayer();

}  // namespace app
