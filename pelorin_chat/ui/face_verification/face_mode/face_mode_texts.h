#pragma once
// The words of the face mode: the prompt over the oval (the first rule that
// applies, and whether it pulses), the step labels, and what the interrupted
// sheet says (the reason line and the step rows).

#include <QString>
#include <vector>

#include "ui/face_verification/face_mode/face_mode_state.h"

namespace app {

class AppLocalizations;

struct FacePrompt {
  QString text;  // empty: nothing shown
  bool pulses = false;
  int rule = 0;  // the number of the rule that chose it (1 … 12)
};

FacePrompt facePrompt(const FaceModeState& state, const AppLocalizations& texts);
// The prompt of the final pause.
QString faceFinalPausePrompt(const FaceModeState& state, const AppLocalizations& texts);
// "Head turn ⬆️", "Blink 😉", "Hand gesture ✌️" …
QString livenessStepLabel(const LivenessStep& step, const AppLocalizations& texts);
// The label's two parts: the emoji (empty when the kind has none) and the name.
struct LivenessStepParts {
  QString emoji;
  QString name;
};
LivenessStepParts livenessStepParts(const LivenessStep& step, const AppLocalizations& texts);

enum class FaceStepRowKind { passed, pending, failed };
struct FaceStepRow {
  FaceStepRowKind kind = FaceStepRowKind::passed;
  QString label;
};

QString interruptionReasonText(const FaceInterruption& interruption, const AppLocalizations& texts);
std::vector<FaceStepRow> interruptionRows(const FaceInterruption& interruption, const AppLocalizations& texts);

}  // namespace app
