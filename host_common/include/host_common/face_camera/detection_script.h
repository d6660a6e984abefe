#pragma once
// Test runs of the real program: scripted detection events. The variable
// PELORIN_FACE_DETECTION_SCRIPT names a JSON-lines file; while it is set the
// detect loop sends, for every analysed frame, the next scripted event in
// place of the analyzer's (the frames still come from the camera). Each line
// is one event object as the application receives it ("faceDetected",
// "yaw", "boundingBox", …); a member "frames" (1..100000) holds that event
// for as many frames and is not sent. The last event repeats; every camera
// start plays the script from its first line. Blank lines and lines
// starting with '#' are skipped. Unset (the default): no script.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/encodable_value.h"

namespace host {

inline constexpr char kFaceDetectionScriptVariable[] = "PELORIN_FACE_DETECTION_SCRIPT";

// One JSON value: objects become maps with text keys, arrays lists, whole
// numbers that fit int64 integers, other numbers doubles. None for malformed
// text, trailing text or nesting deeper than 32.
std::optional<engine::EncodableValue> ParseJsonValue(std::string_view text);

class DetectionScript {
 public:
  // The script's events; none (and the line number in `error`) when a line is not an event object.
  static std::optional<DetectionScript> Parse(std::string_view text, std::string* error = nullptr);
  // The file the variable names; none when it is unset, unreadable or malformed (logged).
  static std::optional<DetectionScript> FromEnvironment(const std::function<void(std::string_view)>& log);

  // The event for the next frame (the detect loop's thread only).
  engine::EncodableValue Next();
  // Back to the first line (a new camera run).
  void Restart() {
    index_ = 0;
    sent_ = 0;
  }
  std::size_t size() const { return events_.size(); }

 private:
  std::vector<std::pair<engine::EncodableValue, int>> events_;  // event, frames
  std::size_t index_ = 0;
  int sent_ = 0;
};

}  // namespace host
