#pragma once
// The camera component on the GStreamer media layer, addressed by integer
// camera ids: the camera list, opening at a resolution preset, the live
// preview frames, a picture written as JPEG and a video recorded as MP4
// (H.264, with AAC sound when the camera was created with audio). Every
// camera runs its own pipeline: the camera source into an appsink whose
// frames reach the UI thread as the latest preview frame; a recording is a
// second pipeline fed from the same frames, so the preview never stops.
// Failures are CameraException; errors after opening are cameraError events.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <exception>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "services/gst/video_sources.h"

namespace app {

// A failure of the camera component: a code ("CameraAccess", "NoFrame", ...) and an optional description.
struct CameraException : std::exception {
  QString code;
  std::optional<QString> description;
  CameraException(QString c, std::optional<QString> d) : code(std::move(c)), description(std::move(d)) {}
  const char* what() const noexcept override { return "camera failure"; }
  // The description, or the code when there is none.
  QString text() const { return description ? *description : code; }
};

enum class ResolutionPreset { low, medium, high };
QSize presetSize(ResolutionPreset preset);

class CameraComponent : public QObject {
  Q_OBJECT
 public:
  explicit CameraComponent(Clock& clock, QObject* parent = nullptr);
  ~CameraComponent() override;

  // The cameras, listed off the UI thread.
  QCoro::Task<QList<gst::CameraDevice>> availableCameras();
  // A new camera id (0, 1, ...); nothing opens before initialize.
  int createCamera(const gst::CameraDevice& device, ResolutionPreset preset, bool enableAudio);
  // Opens the camera; completes with the preview size at its first frame (the initialised event).
  QCoro::Task<QSize> initialize(int cameraId);
  // The newest preview frame (null before the first).
  QImage latestFrame(int cameraId) const;
  // The newest frame written as JPEG into the output folder; its path.
  QCoro::Task<QString> takePicture(int cameraId);
  QCoro::Task<> startVideoRecording(int cameraId);
  // Ends the recording; the MP4 file's path.
  QCoro::Task<QString> stopVideoRecording(int cameraId);
  // Closes the camera and a running recording (deleting that unfinished file).
  QCoro::Task<> dispose(int cameraId);

  bool isOpen(int cameraId) const;
  int cameraCount() const { return int(_cameras.size()); }
  // Where pictures and videos go (the system's temporary folder by default).
  void setOutputFolder(const QString& folder) { _folder = folder; }

  // How long opening and stopping wait before failing.
  static constexpr std::chrono::milliseconds kSettleLimit{5000};

 signals:
  // An error of an opened camera (or its recording); the camera stays until disposed.
  void cameraError(int cameraId, const QString& description);
  // A new preview frame of the camera (at most one pending at a time).
  void frameReady(int cameraId);

 private:
  struct Camera;
  Camera* find(int cameraId) const;
  Camera& get(int cameraId) const;
  void onFrame(int cameraId);
  QString outputPath(const QString& prefix, const QString& ext) const;

  Clock& _clock;
  QString _folder;
  int _nextId = 0;
  QHash<int, std::shared_ptr<Camera>> _cameras;
};

}  // namespace app
