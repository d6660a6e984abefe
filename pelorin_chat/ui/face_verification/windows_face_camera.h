#pragma once
// The application's side of the host's face camera: the method channel
// "pelorin/face_camera" and the event channel "pelorin/face_camera/detections".
// WindowsFaceCamera runs face mode (detections, stills, the analysis switches,
// the embedding request), WindowsQrScanner QR mode (decoded texts, the
// decoding region), WindowsCamera the camera list, the chosen camera and the
// host's capture log. No call is retried and none throws: a failure is a
// console line and a neutral result. UI thread only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "ui/face_verification/face_camera_records.h"

namespace engine {
class BinaryMessenger;
class EventStreamListener;
class MethodChannel;
}  // namespace engine

namespace app {

class PreferenceStore;

inline constexpr char kFaceCameraMethodChannel[] = "pelorin/face_camera";
inline constexpr char kFaceCameraEventChannel[] = "pelorin/face_camera/detections";

// One call on a channel: its reply, or a thrown std::runtime_error with the
// platform error ("PlatformException(code, message)") or the missing handler.
QCoro::Task<engine::EncodableValue> invokeChannelMethod(engine::MethodChannel& channel, std::string method,
                                                        engine::EncodableValue arguments);

// What the two camera classes share: the channels, the one subscription to the
// events (made by the first start that is answered, kept until stop or
// dispose) and the no-stream signal.
class WindowsCameraClient : public QObject {
  Q_OBJECT
 public:
  ~WindowsCameraClient() override;
  // Cancels the subscription (not awaited) and ends the signals; the host's
  // camera is not stopped (callers stop first).
  void dispose();
  bool listening() const;

 signals:
  // True: the camera delivers no frames; false: frames arrive.
  void noStream(bool value);

 protected:
  WindowsCameraClient(engine::BinaryMessenger& messenger, QString tag, QString streamError, QObject* parent);
  // The call's reply, or none after the console line "[tag] what error: ...".
  QCoro::Task<std::optional<engine::EncodableValue>> call(std::string method, engine::EncodableValue arguments,
                                                          QString what);
  void listenOnce();
  // Ends the subscription first (no event after it), then asks the host to stop.
  QCoro::Task<> stopCamera();
  virtual void onEvent(const engine::EncodableMap& event) = 0;
  bool disposed() const { return _disposed; }

 private:
  QString _tag;
  QString _streamError;
  std::unique_ptr<engine::MethodChannel> _channel;
  std::unique_ptr<engine::EventStreamListener> _events;
  bool _disposed = false;
};

class WindowsFaceCamera : public WindowsCameraClient {
  Q_OBJECT
 public:
  explicit WindowsFaceCamera(engine::BinaryMessenger& messenger, QObject* parent = nullptr);

  // The host's default face mode, on that camera when the id is not empty.
  QCoro::Task<std::optional<WinCameraInfo>> start(std::optional<QString> deviceId = std::nullopt);
  QCoro::Task<> stop();
  QCoro::Task<std::optional<WinPicture>> takePicture();
  QCoro::Task<bool> requestEmbedding();
  QCoro::Task<> setActiveModels(bool emotion, bool eye, bool hand);

 signals:
  void detections(const app::FaceDetectionResult& result);

 private:
  void onEvent(const engine::EncodableMap& event) override;
  FaceAngleSmoothing _smoothing;  // survives a stop
};

class WindowsQrScanner : public WindowsCameraClient {
  Q_OBJECT
 public:
  explicit WindowsQrScanner(engine::BinaryMessenger& messenger, QObject* parent = nullptr);

  // True when the host answered a texture and a frame size of at least 1 x 1.
  QCoro::Task<bool> start(std::optional<QString> deviceId = std::nullopt);
  QCoro::Task<> stop();
  // The decoding region as fractions of the frame.
  QCoro::Task<> setRoi(double w, double h);

  int textureId() const { return _textureId; }
  int width() const { return _width; }
  int height() const { return _height; }
  std::optional<QString> deviceId() const { return _deviceId; }

 signals:
  // A decoded text that is not blank, as the host sent it.
  void codes(const QString& text);

 private:
  void onEvent(const engine::EncodableMap& event) override;
  int _textureId = -1;
  int _width = 0;
  int _height = 0;
  std::optional<QString> _deviceId;
};

class WindowsCamera {
 public:
  static QCoro::Task<QList<WindowsCameraDevice>> listDevices(engine::BinaryMessenger& messenger);
  static QCoro::Task<QString> getLog(engine::BinaryMessenger& messenger);
  // The preference "winCameraDeviceId": written when the id is not empty,
  // removed otherwise.
  static QCoro::Task<> saveDeviceId(PreferenceStore& preferences, std::optional<QString> id);
  // The stored camera; none when absent, empty or unreadable.
  static std::optional<QString> savedDeviceId(const PreferenceStore& preferences);
};

}  // namespace app
