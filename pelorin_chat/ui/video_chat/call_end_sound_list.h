#pragma once
// The list from which the call-end tone is chosen: "No sound" and the five
// tones, the current choice checked; a choice goes to CallEndSoundService.

#include <QString>

#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/sound_picker/sound_picker.h"

namespace app {

class CallEndSoundService;

// "end_01" to "end_05" by name; anything else is "No sound".
QString callEndSoundLabel(const AppLocalizations& l10n, const QString& key);
QList<SoundPickerOption> callEndSoundOptions(const AppLocalizations& l10n);

class CallEndSoundList : public SoundPickerList {
  Q_OBJECT
 public:
  CallEndSoundList(const AppLocalizations& l10n, CallEndSoundService& service, QWidget* parent = nullptr);
};

}  // namespace app
