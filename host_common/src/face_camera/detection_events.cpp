#include "host_common/face_camera/detection_events.h"

#include <utility>

namespace host {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

EncodableValue Number(float value) { return EncodableValue(static_cast<double>(value)); }

void Put(EncodableMap& map, const char* key, EncodableValue value) { map[EncodableValue(key)] = std::move(value); }

void PutHand(EncodableMap& map, const FaceFrameResult& result) {
  if (!result.hasHand) return;
  Put(map, "handLandmarks", PointListValue(result.handLandmarks));
  Put(map, "handLandmarksFrame", PointListValue(result.handLandmarksFrame));
}

}  // namespace

EncodableValue StreamStateEvent(bool noStream) {
  return EncodableMap{{EncodableValue("noStream"), EncodableValue(noStream)}};
}

EncodableValue QrCodesEvent(const std::vector<std::string>& texts) {
  EncodableList list;
  list.reserve(texts.size());
  for (const std::string& text : texts) list.emplace_back(text);
  return EncodableMap{{EncodableValue("qr"), EncodableValue(std::move(list))}};
}

EncodableValue PointListValue(const std::vector<float>& pairs) {
  EncodableList points;
  points.reserve(pairs.size() / 2);
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    points.emplace_back(EncodableList{Number(pairs[i]), Number(pairs[i + 1])});
  }
  return EncodableValue(std::move(points));
}

EncodableValue BuildFaceDetectionEvent(const FaceFrameResult& r) {
  EncodableMap map;
  Put(map, "faceDetected", EncodableValue(r.faceDetected));
  if (!r.faceDetected) {
    PutHand(map, r);
    return EncodableValue(std::move(map));
  }
  Put(map, "faceScore", Number(r.faceScore));
  Put(map, "boundingBox", EncodableMap{{EncodableValue("left"), Number(r.left)},
                                       {EncodableValue("top"), Number(r.top)},
                                       {EncodableValue("right"), Number(r.right)},
                                       {EncodableValue("bottom"), Number(r.bottom)}});
  const std::pair<const char*, const std::vector<float>*> contours[] = {
      {"faceOval", &r.faceOval},
      {"leftEye", &r.leftEye},
      {"rightEye", &r.rightEye},
      {"upperLipTop", &r.upperLipTop},
      {"lowerLipBottom", &r.lowerLipBottom},
      {"noseBridge", &r.noseBridge},
      {"noseBottom", &r.noseBottom},
      {"leftEyebrowTop", &r.leftEyebrowTop},
      {"rightEyebrowTop", &r.rightEyebrowTop},
  };
  EncodableMap contourMap;
  for (const auto& [key, points] : contours) contourMap[EncodableValue(key)] = PointListValue(*points);
  Put(map, "contours", EncodableValue(std::move(contourMap)));
  if (r.hasAngles) {
    Put(map, "yaw", Number(r.yaw));
    Put(map, "pitch", Number(r.pitch));
    Put(map, "roll", Number(r.roll));
  }
  if (r.hasEyes) {
    Put(map, "leftEyeOpenProbability", Number(r.leftEyeOpenProbability));
    Put(map, "rightEyeOpenProbability", Number(r.rightEyeOpenProbability));
  }
  if (r.hasModelAngles) {
    Put(map, "modelYaw", Number(r.modelYaw));
    Put(map, "modelPitch", Number(r.modelPitch));
    Put(map, "modelRoll", Number(r.modelRoll));
  }
  if (r.hasSmile) Put(map, "smilingProbability", Number(r.smilingProbability));
  PutHand(map, r);
  if (r.hasEmbedding) {
    EncodableList values;
    values.reserve(r.embedding.size());
    for (float value : r.embedding) values.push_back(Number(value));
    Put(map, "embedding", EncodableValue(std::move(values)));
  }
  return EncodableValue(std::move(map));
}

}  // namespace host
