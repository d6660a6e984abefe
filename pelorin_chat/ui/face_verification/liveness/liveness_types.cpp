/*
 * Turns the liveness enum values and step records into fixed text and compares steps. The step
 * text is built from the name functions, so a renamed gesture or direction also changes the keys
 * that select diagnostic steps. A value outside its enum gives a null string rather than an error.
 */
#include "ui/face_verification/liveness/liveness_types.h"

namespace app {

QString livenessStepTypeName(LivenessStepType type) {
  switch (type) {
    case LivenessStepType::turn: return QStringLiteral("turn");
    case LivenessStepType::blink: return QStringLiteral("blink");
    case LivenessStepType::smile: return QStringLiteral("smile");
    case LivenessStepType::handGesture: return QStringLiteral("handGesture");
  }
  // Reached only by a value cast from outside the enum. With no default case, compilers can warn
  // when a new enumerator has no name here.
  return {};
}

QString handGestureName(HandGesture gesture) {
  switch (gesture) {
    case HandGesture::openPalm: return QStringLiteral("openPalm");
    case HandGesture::victory: return QStringLiteral("victory");
    case HandGesture::fist: return QStringLiteral("fist");
  }
  return {};
}

QString faceDirectionName(FaceDirection direction) {
  switch (direction) {
    case FaceDirection::center: return QStringLiteral("center");
    case FaceDirection::n: return QStringLiteral("n");
    case FaceDirection::ne: return QStringLiteral("ne");
    case FaceDirection::e: return QStringLiteral("e");
    case FaceDirection::se: return QStringLiteral("se");
    case FaceDirection::s: return QStringLiteral("s");
    case FaceDirection::sw: return QStringLiteral("sw");
    case FaceDirection::w: return QStringLiteral("w");
    case FaceDirection::nw: return QStringLiteral("nw");
  }
  return {};
}

QString faceDirectionText(FaceDirection direction) {
  return QStringLiteral("FaceDirection.") + faceDirectionName(direction);
}

QString livenessUpdateEventName(LivenessUpdateEvent event) {
  switch (event) {
    case LivenessUpdateEvent::none: return QStringLiteral("none");
    case LivenessUpdateEvent::stepCompleted: return QStringLiteral("stepCompleted");
    case LivenessUpdateEvent::stepSkipped: return QStringLiteral("stepSkipped");
    case LivenessUpdateEvent::completed: return QStringLiteral("completed");
    case LivenessUpdateEvent::failedTimeout: return QStringLiteral("failedTimeout");
    case LivenessUpdateEvent::failedSuddenMove: return QStringLiteral("failedSuddenMove");
  }
  return {};
}

// Turn and hand steps put their detail in brackets, and the hand form starts with "hand", not with
// the type name "handGesture". Blink and smile are the bare type name.
QString LivenessStep::text() const {
  switch (type) {
    case LivenessStepType::turn: return QStringLiteral("turn(") + faceDirectionName(direction) + QLatin1Char(')');
    case LivenessStepType::handGesture: return QStringLiteral("hand(") + handGestureName(gesture) + QLatin1Char(')');
    case LivenessStepType::blink:
    case LivenessStepType::smile: return livenessStepTypeName(type);
  }
  return {};
}

// Only the field that belongs to the step type is compared. Two blink steps are equal whatever
// their direction and gesture hold, while turn(n) and turn(e) differ.
bool LivenessStep::operator==(const LivenessStep& other) const {
  if (type != other.type) return false;
  if (type == LivenessStepType::turn) return direction == other.direction;
  if (type == LivenessStepType::handGesture) return gesture == other.gesture;
  return true;
}

}  // namespace app
