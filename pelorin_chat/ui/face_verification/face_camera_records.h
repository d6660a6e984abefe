#pragma once
// The records of the host's face camera as the application reads them from
// the channel's maps: cameras, the start reply, still pictures, and one
// detection of face mode (face_detection_result.h) with its smoothed head angles. The readers never
// throw: a value of the wrong type counts as absent.

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <optional>

#include "engine/encodable_value.h"
#include "ui/face_verification/face_detection_result.h"

namespace app {

struct WindowsCameraDevice {
  QString id;    // the camera's symbolic link, never empty
  QString name;  // the friendly name, or the id
  bool operator==(const WindowsCameraDevice&) const = default;
};

struct WinCameraInfo {
  int textureId = -1;
  int width = 0;
  int height = 0;
  bool detectorReady = false;
  std::optional<QString> deviceId;  // the camera the host opened
};

struct WinPicture {
  QByteArray bytes;  // the encoded picture (PNG), never empty
  bool hiRes = false;
};

using FacePoints = QList<QPointF>;  // fractions of the frame's width and height

// The previous smoothed angles of one camera's detections.
struct FaceAngleSmoothing {
  std::optional<double> yaw, pitch, roll;
  void clear() { *this = {}; }
};

// A number of the standard codec (integer or double); none otherwise.
std::optional<double> channelNumber(const engine::EncodableValue* value);

// The cameras of a "listDevices" reply: maps with a non-empty text "id".
QList<WindowsCameraDevice> parseCameraList(const engine::EncodableValue& reply);
// A face-mode start reply; none when "textureId", "width" or "height" is not a number.
std::optional<WinCameraInfo> parseFaceStartReply(const engine::EncodableMap& reply);
// A "takePicture" reply; none without bytes.
std::optional<WinPicture> parsePictureReply(const engine::EncodableValue& reply);
// A face-mode event map into a detection, smoothing its angles against the memory.
FaceDetectionResult parseFaceDetection(const engine::EncodableMap& event, FaceAngleSmoothing& memory);
// The texts of a QR event ("qr") that are not blank, unchanged and in order.
QStringList qrCodesOfEvent(const engine::EncodableMap& event);
// The bool of a stream-state event ("noStream"); none when it has no bool there.
std::optional<bool> noStreamOfEvent(const engine::EncodableMap& event);

}  // namespace app

Q_DECLARE_METATYPE(app::FaceDetectionResult)
