#pragma once
// An audio player for logic tests: it notes every command in a shared log,
// answers load() as the factory's script says at that moment (a duration, none, a failure, or never) and
// reports durations, positions and the end only when the test says so.

#include <QStringList>
#include <memory>
#include <vector>

#include "app_core_kit/clock.h"
#include "services/gst/completion.h"
#include "services/media/voice/audio_player.h"

namespace app::test {

class FakeAudioPlayer : public AudioPlayer {
  Q_OBJECT
 public:
  struct Script {
    std::optional<std::chrono::milliseconds> loadAnswers = std::chrono::milliseconds(3000);
    bool loadThrows = false;
    bool loadHangs = false;
    // A duration reported this long after the load (on the clock).
    std::optional<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> reportsAfter;
  };
  FakeAudioPlayer(const Script& script, QStringList& log, Clock& clock, QString name)
      : _script(script), _log(log), _clock(clock), _name(std::move(name)) {}

  QCoro::Task<std::optional<std::chrono::milliseconds>> load(QString path) override;
  QCoro::Task<> play() override;
  QCoro::Task<> pause() override;
  QCoro::Task<> stop() override;
  QCoro::Task<> seek(std::chrono::milliseconds position) override;
  QCoro::Task<> setSpeed(double speed) override;
  QCoro::Task<> dispose() override;

  void reportPosition(std::chrono::milliseconds p) { emit positionChanged(p); }
  void reportDuration(std::optional<std::chrono::milliseconds> d) { emit durationChanged(d); }
  void reportCompleted() { emit stateChanged({false, AudioProcessingState::completed}); }

 private:
  void note(const QString& what) { _log << _name + ' ' + what; }
  const Script& _script;  // the factory's, read at each load
  QStringList& _log;
  Clock& _clock;
  QString _name;
  ScopedTimer _report{_clock};
  Completion<bool> _never{false};
};

// Makes FakeAudioPlayers named "player1", "player2", ... with the script.
struct FakeAudioPlayers {
  explicit FakeAudioPlayers(Clock& clock) : clock(clock) {}
  AudioPlayerFactory factory();
  Clock& clock;
  FakeAudioPlayer::Script script;
  QStringList log;
  std::vector<FakeAudioPlayer*> made;  // owned by the controller
};

}  // namespace app::test
