/*
 * Turns the loosely typed maps and lists of the camera channel into typed records. Small helpers
 * look up a key and check the type, and the parsers build on them, so an absent value and one of
 * the wrong type end the same way: as none, as a default or as a skipped element. Parsing keeps no
 * state of its own; the one thing carried between events is the angle memory that the caller
 * passes to parseFaceDetection, which both reads and updates it. Use one memory per camera and
 * feed it the events in order.
 */
#include "ui/face_verification/face_camera_records.h"

#include <algorithm>

namespace app {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

const EncodableValue* entry(const EncodableMap& map, const char* key) { return engine::FindValue(map, key); }

// The pointer leads into the map itself, so it is valid only while the map lives unchanged.
template <typename T>
const T* typed(const EncodableMap& map, const char* key) {
  const EncodableValue* value = entry(map, key);
  return value ? value->Get<T>() : nullptr;
}

std::optional<double> numberAt(const EncodableMap& map, const char* key) { return channelNumber(entry(map, key)); }

std::optional<QString> textAt(const EncodableMap& map, const char* key) {
  const auto* text = typed<std::string>(map, key);
  if (!text) return std::nullopt;
  return QString::fromStdString(*text);
}

// Not a list: empty. Each element a list whose entries 0 and 1 are the x and
// y numbers; other elements (the host never sends them) are skipped.
FacePoints points(const EncodableValue* value) {
  FacePoints out;
  const auto* list = value ? value->Get<EncodableList>() : nullptr;
  if (!list) return out;
  out.reserve(qsizetype(list->size()));
  for (const EncodableValue& element : *list) {
    const auto* pair = element.Get<EncodableList>();
    // Skipped elements leave no gap, so the result can be shorter than the host's list and an
    // index need not match the host's.
    if (!pair || pair->size() < 2) continue;
    const std::optional<double> x = channelNumber(&(*pair)[0]);
    const std::optional<double> y = channelNumber(&(*pair)[1]);
    if (x && y) out.append(QPointF(*x, *y));
  }
  return out;
}

// Keeps two cases apart that points() merges: no list gives none, while an empty list gives an
// empty value.
std::optional<FacePoints> pointsIfList(const EncodableMap& map, const char* key) {
  const EncodableValue* value = entry(map, key);
  if (!value || !value->Get<EncodableList>()) return std::nullopt;
  return points(value);
}

// Exponential smoothing: with a previous value of 10, a raw 20 gives 9 + 5.5 = 14.5. Without a
// previous value the raw one passes unchanged, so the first frame does not lag.
double smoothed(double raw, std::optional<double> previous) {
  return previous ? raw * 0.45 + *previous * 0.55 : raw;
}

}  // namespace

// The codec may send a whole number as a 32-bit or a 64-bit integer, so all three kinds are tried.
// A bool or a text is not converted.
std::optional<double> channelNumber(const EncodableValue* value) {
  if (!value) return std::nullopt;
  if (const auto* d = value->Get<double>()) return *d;
  if (const auto* i = value->Get<int32_t>()) return double(*i);
  if (const auto* l = value->Get<int64_t>()) return double(*l);
  return std::nullopt;
}

QList<WindowsCameraDevice> parseCameraList(const EncodableValue& reply) {
  QList<WindowsCameraDevice> devices;
  const auto* list = reply.Get<EncodableList>();
  if (!list) return devices;
  for (const EncodableValue& element : *list) {
    const auto* map = element.Get<EncodableMap>();
    if (!map) continue;
    const std::optional<QString> id = textAt(*map, "id");
    // An id is required to name the camera, so an entry without one is dropped; a missing name
    // only falls back to the id.
    if (!id || id->isEmpty()) continue;
    const std::optional<QString> name = textAt(*map, "name");
    devices.append({*id, name && !name->isEmpty() ? *name : *id});
  }
  return devices;
}

std::optional<WinCameraInfo> parseFaceStartReply(const EncodableMap& reply) {
  const std::optional<double> texture = numberAt(reply, "textureId");
  const std::optional<double> width = numberAt(reply, "width");
  const std::optional<double> height = numberAt(reply, "height");
  if (!texture || !width || !height) return std::nullopt;
  // A missing or non-bool flag reads as not ready and does not reject the reply.
  const bool* ready = typed<bool>(reply, "detectorReady");
  return WinCameraInfo{int(*texture), int(*width), int(*height), ready && *ready, textAt(reply, "deviceId")};
}

std::optional<WinPicture> parsePictureReply(const EncodableValue& reply) {
  const auto* map = reply.Get<EncodableMap>();
  const auto* bytes = map ? typed<std::vector<uint8_t>>(*map, "bytes") : nullptr;
  if (!bytes || bytes->empty()) return std::nullopt;
  const bool* hiRes = typed<bool>(*map, "hiRes");
  // QByteArray copies the bytes here, so the picture stays valid after the reply is gone.
  return WinPicture{QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size())),
                    hiRes && *hiRes};
}

FaceDetectionResult parseFaceDetection(const EncodableMap& event, FaceAngleSmoothing& memory) {
  FaceDetectionResult result;
  // The hand lists are read before the face check, so that a hand is reported even when no face is
  // in the frame.
  result.handLandmarks = pointsIfList(event, "handLandmarks");
  result.handLandmarksFrame = pointsIfList(event, "handLandmarksFrame");
  const bool* detected = typed<bool>(event, "faceDetected");
  if (!detected || !*detected) {
    // Forgetting the angles makes the next face start from its own raw values and not blend with
    // those from before the gap.
    memory.clear();
    if (!result.handLandmarks) result.handLandmarksFrame.reset();  // the shared empty result
    return result;
  }
  result.faceDetected = true;
  if (const auto* box = typed<EncodableMap>(event, "boundingBox")) {
    // A side that is missing counts as 0 and one outside the frame is cut to its edge: -0.1
    // becomes 0 and 1.2 becomes 1.
    const auto side = [&](const char* key) { return std::clamp(numberAt(*box, key).value_or(0), 0.0, 1.0); };
    result.boundingBox = QRectF(QPointF(side("left"), side("top")), QPointF(side("right"), side("bottom")));
  }
  // Yaw alone decides whether there are angles. A missing pitch or roll counts as 0 and is still
  // smoothed, so after a pitch of 10 it gives 5.5, not 0.
  if (const std::optional<double> yaw = numberAt(event, "yaw")) {
    const FaceAngles angles{smoothed(*yaw, memory.yaw), smoothed(numberAt(event, "pitch").value_or(0), memory.pitch),
                            smoothed(numberAt(event, "roll").value_or(0), memory.roll)};
    // The smoothed values are stored, not the raw ones, so each frame builds on all the frames
    // since the last clear.
    memory = {angles.yaw, angles.pitch, angles.roll};
    result.angles = angles;
  } else {
    memory.clear();
  }
  // A contour that the host leaves out becomes an empty list, while a missing contours map leaves
  // the whole record unset.
  if (const auto* contours = typed<EncodableMap>(event, "contours")) {
    FaceContourData data;
    data.faceOval = points(entry(*contours, "faceOval"));
    data.leftEye = points(entry(*contours, "leftEye"));
    data.rightEye = points(entry(*contours, "rightEye"));
    data.upperLipTop = points(entry(*contours, "upperLipTop"));
    data.lowerLipBottom = points(entry(*contours, "lowerLipBottom"));
    data.noseBridge = points(entry(*contours, "noseBridge"));
    data.noseBottom = points(entry(*contours, "noseBottom"));
    data.leftEyebrowTop = points(entry(*contours, "leftEyebrowTop"));
    data.rightEyebrowTop = points(entry(*contours, "rightEyebrowTop"));
    result.contours = std::move(data);
  }
  // These numbers are passed on as sent, without the clamping of the box or the smoothing of the
  // angles.
  result.leftEyeOpenProbability = numberAt(event, "leftEyeOpenProbability");
  result.rightEyeOpenProbability = numberAt(event, "rightEyeOpenProbability");
  result.smilingProbability = numberAt(event, "smilingProbability");
  result.modelYaw = numberAt(event, "modelYaw");
  result.modelPitch = numberAt(event, "modelPitch");
  result.modelRoll = numberAt(event, "modelRoll");
  result.faceScore = numberAt(event, "faceScore");
  // The vector can come as a generic list or as a typed array of doubles. In the generic list an
  // entry that is not a number becomes 0 and is not skipped, since dropping it would shift the
  // later components.
  if (const auto* values = typed<EncodableList>(event, "embedding")) {
    QList<double> embedding;
    embedding.reserve(qsizetype(values->size()));
    for (const EncodableValue& value : *values) embedding.append(channelNumber(&value).value_or(0));
    result.embedding = std::move(embedding);
  } else if (const auto* doubles = typed<std::vector<double>>(event, "embedding")) {
    result.embedding = QList<double>(doubles->begin(), doubles->end());
  }
  return result;
}

QStringList qrCodesOfEvent(const EncodableMap& event) {
  QStringList codes;
  const auto* list = typed<EncodableList>(event, "qr");
  if (!list) return codes;
  for (const EncodableValue& element : *list) {
    const auto* text = element.Get<std::string>();
    if (!text) continue;
    const QString code = QString::fromStdString(*text);
    // Trimming serves only the blank test; the code is kept with its outer spaces.
    if (!code.trimmed().isEmpty()) codes.append(code);
  }
  return codes;
}

// Three outcomes: true, false, and none for an event that says nothing about the stream, which a
// caller must not read as false.
std::optional<bool> noStreamOfEvent(const EncodableMap& event) {
  const bool* value = typed<bool>(event, "noStream");
  return value ? std::optional<bool>(*value) : std::nullopt;
}

}  // namespace app
