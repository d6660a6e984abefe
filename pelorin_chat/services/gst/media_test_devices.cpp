/*
 * Turns one deployment setting into process-wide test devices. The setting's text goes through the
 * camera kit's parser, the resulting virtual cameras are mapped to this layer's own test sources
 * and installed, and for two plain values the microphone is switched as well. The default test
 * cameras take the same mapping.
 */
#include "services/gst/media_test_devices.h"

#include "config/app_settings.h"
#include "gst_camera_kit/gst_cameras.h"

namespace app::gst {

namespace {

constexpr AppSetting kMediaTestDevices{gst_camera::kMediaTestDevicesKey, gst_camera::kMediaTestDevicesVariable, ""};

// The switch has no default, so a compiler can warn about an unhandled kind; `moving` leaves it
// and shares the final return.
CameraTestSource::Kind appKind(gst_camera::TestCameraKind kind) {
  switch (kind) {
    case gst_camera::TestCameraKind::failsToOpen: return CameraTestSource::Kind::failsToOpen;
    case gst_camera::TestCameraKind::errorsAfterStart: return CameraTestSource::Kind::errorsAfterStart;
    case gst_camera::TestCameraKind::picture: return CameraTestSource::Kind::picture;
    case gst_camera::TestCameraKind::neverDelivers: return CameraTestSource::Kind::neverDelivers;
    case gst_camera::TestCameraKind::moving: break;
  }
  return CameraTestSource::Kind::moving;
}

QList<CameraTestSource> testSourcesOf(const std::vector<gst_camera::VirtualCamera>& cameras) {
  QList<CameraTestSource> sources;
  for (const gst_camera::VirtualCamera& camera : cameras) {
    // Needs at least one mode per camera, and only the first counts: modes 1280x720 and 640x480
    // offer 1280x720 alone.
    const gst_camera::CameraMode& mode = camera.modes.front();
    sources << CameraTestSource{.kind = appKind(camera.kind),
                                .name = QString::fromStdString(camera.name),
                                .size = QSize(mode.width, mode.height),
                                .picture = QString::fromStdString(camera.file)};
  }
  return sources;
}

}  // namespace

QList<CameraTestSource> programTestCameras() { return testSourcesOf(gst_camera::DefaultTestCameras()); }

bool applyMediaTestDevicesSetting() {
  const QString value = appSetting(kMediaTestDevices).trimmed();
  const auto cameras = gst_camera::ParseMediaTestDevices(value.toStdString());
  // Text the parser turns down leaves cameras and microphone as they were.
  if (!cameras) return false;
  setCameraTestSources(testSourcesOf(*cameras));
  // "1" or "true" switches the microphone too; a list names cameras only.
  const QString lower = value.toLower();
  if (lower == QLatin1String("1") || lower == QLatin1String("true")) {
    setAudioTestSource(AudioTestSource{.kind = AudioTestSource::Kind::sine, .levelDb = -6.0});
  }
  return true;
}

}  // namespace app::gst
