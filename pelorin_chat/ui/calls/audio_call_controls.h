#pragma once
// The settings rows under an audio call (minimise; microphone, audio output,
// invite, share) in the dark theme, and the sheet that picks the audio output.

#include <QAbstractButton>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_ui_kit/paint.h"

namespace kit {
class SettingsListRow;
}

namespace app {
class AppLocalizations;
}

namespace app::calls {

// An audio output as the controls show it (the call's router gives them):
// equal by id only.
enum class AudioOutputKind { earpiece, speaker, bluetooth, wired };
struct AudioOutput {
  QString id;
  QString name;
  AudioOutputKind kind = AudioOutputKind::speaker;
  bool operator==(const AudioOutput& other) const { return id == other.id; }
};
// The name, or the localized kind when it is empty.
QString audioOutputLabel(const AudioOutput& output, const AppLocalizations& l10n);
kit::Icon audioOutputIcon(AudioOutputKind kind);

class AudioCallControlsList : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    bool microphoneOn = true;
    QList<AudioOutput> outputs;
    std::optional<AudioOutput> current;
    std::optional<AudioOutput> pending;  // an output change under way
    std::function<void()> toggleMicrophone;
    std::function<void()> pickOutput;
    std::function<void()> invite;
    std::function<void()> shareLink;
    std::function<void()> minimise;
  };
  explicit AudioCallControlsList(Inputs inputs, QWidget* parent = nullptr);
  void setInputs(Inputs inputs);
  kit::SettingsListRow* minimiseRow() const { return _minimise; }
  kit::SettingsListRow* outputRow() const { return _output; }
  QAbstractButton* microphoneSwitch() const { return _micSwitch; }
  // The output row offers the picker: more than one output and no change pending.
  bool outputPickable() const;

 private:
  void build();
  Inputs _in;
  QWidget* _body = nullptr;
  kit::SettingsListRow* _minimise = nullptr;
  kit::SettingsListRow* _output = nullptr;
  QAbstractButton* _micSwitch = nullptr;
};

// Shows the output picker through the application's sheet policy; completes
// with the chosen output, or none when dismissed.
QCoro::Task<std::optional<AudioOutput>> showCallAudioOutputSheet(QWidget* context, QList<AudioOutput> outputs,
                                                                 std::optional<AudioOutput> current);
// The sheet's body (one row per output, the current one checked); a tap
// closes the sheet's route with the row's index.
QWidget* callAudioOutputSheetBody(const QList<AudioOutput>& outputs, const std::optional<AudioOutput>& current,
                                  QWidget* context);

}  // namespace app::calls
