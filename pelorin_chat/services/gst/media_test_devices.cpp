#include "services/gst/media_test_devices.h"

#include "config/app_settings.h"

namespace app::gst {

namespace {

constexpr AppSetting kMediaTestDevices{"mediaTestDevices", "PELORIN_MEDIA_TEST_DEVICES", ""};

}  // namespace

QList<CameraTestSource> programTestCameras() {
  QList<CameraTestSource> cameras;
  for (int i = 1; i <= 3; ++i) {
    cameras << CameraTestSource{.kind = CameraTestSource::Kind::moving, .name = QStringLiteral("Test camera %1").arg(i)};
  }
  cameras << CameraTestSource{.kind = CameraTestSource::Kind::neverDelivers, .name = QStringLiteral("Silent test camera")};
  return cameras;
}

bool applyMediaTestDevicesSetting() {
  const QString value = appSetting(kMediaTestDevices).trimmed().toLower();
  if (value != QLatin1String("1") && value != QLatin1String("true")) return false;
  setCameraTestSources(programTestCameras());
  setAudioTestSource(AudioTestSource{.kind = AudioTestSource::Kind::sine, .levelDb = -6.0});
  return true;
}

}  // namespace app::gst
