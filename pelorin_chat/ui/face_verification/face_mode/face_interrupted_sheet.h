#pragma once
// The interrupted sheet of the face mode: an error icon, "Verification
// interrupted", the reason line, the step rows (passed, pending, failed) and
// "Continue", which closes it.

#include <QColor>
#include <QRectF>
#include <QWidget>
#include <qcorotask.h>

#include "ui/face_verification/face_mode/face_mode_texts.h"

class QPainter;

namespace app {

// An outlined circle with a check, a cross or an exclamation mark: the sheet's
// icons and the done overlay's tick.
enum class FaceRoundMark { check, cross, alert };
void paintFaceRoundMark(QPainter& painter, const QRectF& box, const QColor& color, FaceRoundMark mark);

// The sheet's body; the button closes the route that holds it.
QWidget* buildInterruptedSheetBody(const FaceInterruption& interruption, const AppLocalizations& texts);
// Shows it with the app's sheet policy above the context; completes when it closes.
QCoro::Task<> showInterruptedSheet(QWidget* context, FaceInterruption interruption);

}  // namespace app
