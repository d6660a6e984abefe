#pragma once
// The deployment setting that switches the running program's devices to
// test sources ("mediaTestDevices" in the settings file, PELORIN_MEDIA_TEST_DEVICES
// in the environment): "1" or "true" switches to three moving-pattern
// cameras, a camera that never delivers a frame, and a sine of -6 dBFS as the
// microphone; a list of virtual cameras (gst_camera_kit/gst_cameras.h) switches
// the cameras to those. The program tests of calls and face capture use it;
// the host's face camera reads the same setting from the environment.

#include "services/gst/audio_sources.h"
#include "services/gst/video_sources.h"

namespace app::gst {

// The test cameras the setting switches to.
QList<CameraTestSource> programTestCameras();
// Reads the setting once at start; true when it switched the devices.
bool applyMediaTestDevicesSetting();

}  // namespace app::gst
