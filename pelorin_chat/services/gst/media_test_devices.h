#pragma once
// The deployment setting that switches the running program's devices to
// test sources ("mediaTestDevices" in the settings file, PELORIN_MEDIA_TEST_DEVICES
// in the environment; "1" or "true" switches): three moving-pattern cameras,
// a camera that never delivers a frame, and a sine of -6 dBFS as the
// microphone. The program tests of calls and face capture use it.

#include "services/gst/audio_sources.h"
#include "services/gst/video_sources.h"

namespace app::gst {

// The test cameras the setting switches to.
QList<CameraTestSource> programTestCameras();
// Reads the setting once at start; true when it switched the devices.
bool applyMediaTestDevicesSetting();

}  // namespace app::gst
