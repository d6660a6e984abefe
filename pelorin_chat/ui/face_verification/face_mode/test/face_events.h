#pragma once
// Scripted detection events of the host's face camera channel: one face
// (angles, box, probabilities, hand points) as the event the host sends, and
// a player that answers a running challenge's current step (a turn, a blink,
// a smile, a hand gesture, the final pause with its blink) until the attempt
// hands over or ends. The box geometry is that of a 400 x 800 view over a
// 1280 x 720 camera; a centred face is centred in any view.

#include <QList>
#include <QPointF>
#include <chrono>
#include <functional>
#include <optional>

#include "engine/encodable_value.h"
#include "channel_testing/channel_harness.h"
#include "ui/face_verification/face_mode/face_mode_state.h"

namespace face_mode_test {

using namespace std::chrono_literals;

// One scripted detection event.
struct Face {
  double yaw = 0, pitch = 0;            // sent as the model's angles
  double offset = 0;                    // the box centre's horizontal distance from the oval centre, in radii
  double left = -1;                     // a box left edge instead (frame fraction)
  std::optional<double> score = 0.95;
  std::optional<double> eyes, smile;
  std::optional<QList<QPointF>> hand, handFrame;
  std::optional<QList<double>> embedding;
  bool detected = true;
};

// The 21 points of a hand: wrist, then per finger joints and tips; extended
// fingers reach twice as far as curled ones.
inline QList<QPointF> handPoints(std::optional<app::HandGesture> gesture, QPointF wrist = {0.5, 0.9}, double size = 0.1) {
  using app::HandGesture;
  bool extended[4] = {false, false, false, false};
  if (gesture == HandGesture::openPalm) extended[0] = extended[1] = extended[2] = extended[3] = true;
  if (gesture == HandGesture::victory) extended[0] = extended[1] = true;
  QList<QPointF> points(21, wrist);
  for (int f = 0; f < 4; ++f) {
    const double x = wrist.x() + (f - 1.5) * size * 0.3;
    points[5 + 4 * f] = QPointF(x, wrist.y() - size * 0.5);  // base
    points[6 + 4 * f] = QPointF(x, wrist.y() - size);        // joint
    points[7 + 4 * f] = QPointF(x, wrist.y() - size * (extended[f] ? 1.6 : 0.9));
    points[8 + 4 * f] = QPointF(x, wrist.y() - size * (extended[f] ? 2.2 : 0.7));  // tip
  }
  return points;
}

// The model angles that turn the face towards the direction.
inline Face toward(app::FaceDirection direction) {
  using app::FaceDirection;
  Face f;
  if (direction == FaceDirection::e) f.yaw = 22;
  if (direction == FaceDirection::w) f.yaw = -22;
  if (direction == FaceDirection::n) f.pitch = 22;   // the detector's pitch points south
  if (direction == FaceDirection::s) f.pitch = -22;
  return f;
}

inline engine::EncodableValue pointList(const QList<QPointF>& points) {
  engine::EncodableList out;
  for (const QPointF& p : points) {
    out.push_back(engine::EncodableValue(engine::EncodableList{engine::EncodableValue(p.x()), engine::EncodableValue(p.y())}));
  }
  return engine::EncodableValue(out);
}

// The event the host's detect loop sends for the face.
inline engine::EncodableMap faceEvent(const Face& f) {
  using engine::EncodableValue;
  engine::EncodableMap event;
  event[EncodableValue("faceDetected")] = EncodableValue(f.detected);
  if (f.detected) {
    event[EncodableValue("yaw")] = EncodableValue(f.yaw);
    event[EncodableValue("pitch")] = EncodableValue(f.pitch);
    event[EncodableValue("modelYaw")] = EncodableValue(f.yaw);
    event[EncodableValue("modelPitch")] = EncodableValue(f.pitch);
    event[EncodableValue("modelRoll")] = EncodableValue(0.0);
    // The frame's x for a view x: the scaled camera rectangle spans -20 … 420.
    const double cx = 0.5 + f.offset * 123.75 / 440.0;
    const double left = f.left >= 0 ? f.left : cx - 0.08;
    const double right = f.left >= 0 ? 0.8 : cx + 0.08;  // a wide box whose centre stays in the oval
    event[EncodableValue("boundingBox")] =
        EncodableValue(channel_testing::Args({{"left", left}, {"top", 0.35}, {"right", right}, {"bottom", 0.65}}));
    if (f.score) event[EncodableValue("faceScore")] = EncodableValue(*f.score);
    if (f.eyes) {
      event[EncodableValue("leftEyeOpenProbability")] = EncodableValue(*f.eyes);
      event[EncodableValue("rightEyeOpenProbability")] = EncodableValue(*f.eyes);
    }
    if (f.smile) event[EncodableValue("smilingProbability")] = EncodableValue(*f.smile);
    if (f.embedding) {
      engine::EncodableList values;
      for (double v : *f.embedding) values.push_back(EncodableValue(v));
      event[EncodableValue("embedding")] = EncodableValue(values);
    }
  }
  if (f.hand) event[EncodableValue("handLandmarks")] = pointList(*f.hand);
  if (f.handFrame) event[EncodableValue("handLandmarksFrame")] = pointList(*f.handFrame);
  return event;
}

// Answers the challenge of a face mode's state: `send` delivers one event
// after the pause (advancing the test's clock), `ended` says the attempt
// ended (an interruption or the hand-over).
struct ChallengePlayer {
  std::function<void(const Face&, std::chrono::milliseconds after)> send;
  std::function<bool()> ended;

  // Plays the current step until it completes or the attempt ends.
  void playStep(const app::FaceModeState& state) const {
    using app::LivenessStepType;
    const size_t steps = state.challenge().stepStats().size();
    for (int frame = 0; state.challenge().stepStats().size() == steps && !ended() && frame < 400; ++frame) {
      const app::FaceLivenessChallenge& ch = state.challenge();
      Face f;
      f.eyes = 0.9;
      f.smile = 0.5;
      const std::optional<app::LivenessStep> step = ch.currentStep();
      if (!step || ch.recentering || ch.inFinalPause) {
        send(f, 50ms);
      } else if (step->type == LivenessStepType::turn) {
        send(frame < 2 || ch.turnReturnPending() ? f : toward(step->direction), 40ms);
      } else if (step->type == LivenessStepType::blink) {
        f.eyes = blinkPattern(frame);
        send(f, 33ms);
      } else if (step->type == LivenessStepType::smile) {
        f.smile = frame < 3 ? 0.1 : 0.9;
        send(f, 33ms);
      } else {
        f.hand = handPoints(step->gesture);
        send(f, 100ms);
      }
    }
  }
  // A straight face until the re-centring after a step is over.
  void recentre(const app::FaceModeState& state) const {
    for (int i = 0; i < 40 && state.challenge().recentering && !ended(); ++i) send(Face{.eyes = 0.9, .smile = 0.5}, 100ms);
  }
  // Plays steps and re-centring until the final pause (or an end).
  void playUntilFinalPause(const app::FaceModeState& state) const {
    for (int i = 0; i < 10 && !state.challenge().inFinalPause && !ended(); ++i) {
      playStep(state);
      recentre(state);
    }
  }
  // The whole challenge: the steps, then the final pause held (blinking when
  // it asks for the blink) until the hand-over.
  void playToHandOver(const app::FaceModeState& state) const {
    playUntilFinalPause(state);
    for (int frame = 0; frame < 120 && !ended(); ++frame) {
      Face f{.eyes = 0.9, .smile = 0.5};
      if (state.challenge().finalBlinkPending()) f.eyes = blinkPattern(frame);
      send(f, state.challenge().finalBlinkPending() ? 33ms : 50ms);
    }
  }

  static double blinkPattern(int frame) {
    static constexpr double pattern[] = {0.9, 0.9, 0.3, 0.3, 0.9, 0.9};
    return pattern[frame % 6];
  }
};

}  // namespace face_mode_test
