#pragma once
// The vocabulary of the liveness check: the step kinds, hand gestures, the
// nine face directions, the events an update answers, and the step records.
// Text forms are the ones written to the logs and used as the keys of the
// diagnostic step filter.

#include <QString>
#include <cstdint>

namespace app {

enum class LivenessStepType : std::uint8_t { turn, blink, smile, handGesture };
enum class HandGesture : std::uint8_t { openPalm, victory, fist };
enum class FaceDirection : std::uint8_t { center, n, ne, e, se, s, sw, w, nw };
enum class LivenessUpdateEvent : std::uint8_t {
  none,
  stepCompleted,
  stepSkipped,
  completed,
  failedTimeout,
  failedSuddenMove
};

QString livenessStepTypeName(LivenessStepType type);
QString handGestureName(HandGesture gesture);
// The member name ("n", "center").
QString faceDirectionName(FaceDirection direction);
// "FaceDirection." + the member name.
QString faceDirectionText(FaceDirection direction);
QString livenessUpdateEventName(LivenessUpdateEvent event);

struct LivenessStep {
  LivenessStepType type = LivenessStepType::turn;
  FaceDirection direction = FaceDirection::center;  // turn steps only
  HandGesture gesture = HandGesture::openPalm;      // hand steps only

  static LivenessStep turn(FaceDirection direction) { return {LivenessStepType::turn, direction, {}}; }
  static LivenessStep hand(HandGesture gesture) { return {LivenessStepType::handGesture, {}, gesture}; }
  static LivenessStep blink() { return {LivenessStepType::blink, {}, {}}; }
  static LivenessStep smile() { return {LivenessStepType::smile, {}, {}}; }

  // "turn(n)", "hand(openPalm)", "blink", "smile".
  QString text() const;
  bool operator==(const LivenessStep& other) const;
};

struct LivenessStepStat {
  LivenessStep step;
  qint64 elapsedMs = 0;
  bool passed = false;  // false for a skipped step
};

}  // namespace app
