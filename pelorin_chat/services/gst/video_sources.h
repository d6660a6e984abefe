#pragma once
// The cameras every capture pipeline starts with: the platform's cameras
// from the device monitor (v4l2src here, mfvideosrc on Windows), or test
// cameras that tests switch to for the whole process: a moving pattern, a
// camera that fails to open, one that posts an error after it started, one
// that shows a still PNG picture, and one that opens but never delivers a frame.
// A camera source is a bin with one "src" pad of raw BGRx video at the size
// chosen for it.

#include <QList>
#include <QSize>
#include <QString>
#include <chrono>
#include <optional>

typedef struct _GstElement GstElement;

namespace app::gst {

struct CameraTestSource {
  enum class Kind { moving, failsToOpen, errorsAfterStart, picture, neverDelivers };
  Kind kind = Kind::moving;
  QString name = QStringLiteral("Test camera");
  QSize size{1280, 720};
  // For errorsAfterStart: the stream time after which the camera posts `errorText`.
  std::chrono::milliseconds errorAfter{500};
  QString errorText = QStringLiteral("The camera was disconnected");
  // For picture: the PNG file shown on every frame (scaled to `size`).
  QString picture = {};
};

struct CameraDevice {
  QString id;    // "test:N" for test cameras, else the platform's device path or id
  QString name;  // shown to people
  QList<QSize> sizes;  // the frame sizes the device offers (empty: unknown)
};

// Switches every later camera list and source to the test cameras (none: back to the platform's).
void setCameraTestSources(std::optional<QList<CameraTestSource>> sources);

// The cameras, the first one first; may take a moment (call it off the UI thread).
QList<CameraDevice> listCameras();

// The frame size for a preset of `preferred`: that size when offered, else the
// largest offered, else `preferred` itself.
QSize chooseCaptureSize(const QList<QSize>& offered, QSize preferred);

// A new source bin (a floating reference) at the chosen size, or null with the reason in `error`.
GstElement* makeCameraSource(const CameraDevice& device, QSize preferred, QSize* chosen, QString* error);

// The device monitor's video sources that carry one of the path properties (the first found is the id).
QList<CameraDevice> monitoredCameras(const QList<const char*>& pathProperties);

// The platform's part (defined per platform).
QList<CameraDevice> listPlatformCameras();
GstElement* makePlatformCameraElement(const QString& id, QString* error);

}  // namespace app::gst
