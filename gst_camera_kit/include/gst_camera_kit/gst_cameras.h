#pragma once
// Cameras on plain GStreamer, shared by the application's camera layer and
// the host's face camera (no Qt here): the device monitor's video sources,
// the test cameras (a moving pattern, one that fails to open, one that posts
// an error after it started, a still PNG picture shown on every frame, one
// that never delivers a frame), and the deployment setting that names the
// virtual cameras a running program shows instead of the platform's.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GstElement GstElement;

namespace gst_camera {

// One mode a camera offers: a raw format ("YUY2", "NV12"...) or "MJPG".
struct CameraMode {
  int width = 0;
  int height = 0;
  int fpsNumerator = 0;
  int fpsDenominator = 1;
  std::string format;
  bool operator==(const CameraMode&) const = default;
};

struct MonitoredCamera {
  std::string path;  // the first of the path properties found
  std::string name;
  std::vector<CameraMode> modes;  // fixed sizes of its caps, in caps order (rate lists expanded)
};

void EnsureInitialized();

// A bin of the chain, linked in order, whose "src" pad is the last element's.
GstElement* BinOf(const char* name, std::initializer_list<GstElement*> chain);

// The device monitor's video sources that carry one of the path properties.
std::vector<MonitoredCamera> MonitoredCameras(const std::vector<const char*>& pathProperties);

enum class TestCameraKind { moving, failsToOpen, errorsAfterStart, picture, neverDelivers };

struct TestCameraElementSpec {
  TestCameraKind kind = TestCameraKind::moving;
  std::chrono::nanoseconds errorAfter{std::chrono::milliseconds(500)};  // errorsAfterStart
  std::string errorText = "The camera was disconnected";
  std::string picture;  // picture: a PNG file
};

// The element (a floating reference) of a test camera, or null with the reason.
GstElement* MakeTestCameraElement(const TestCameraElementSpec& spec, std::string* error);

// ---- The deployment setting -----------------------------------------------------

// "mediaTestDevices" in the settings file, PELORIN_MEDIA_TEST_DEVICES in the
// environment. "1" or "true": the program's default test devices. Otherwise a
// list of virtual cameras separated by ";", each a list of key=value fields
// separated by ",":
//   kind=pattern|picture|silent   (pattern: moving test pattern; picture: a PNG
//                                  looped; silent: opens but never delivers)
//   name=TEXT                     (shown to people)
//   modes=WxH@FPS WxH@FPS ...     (the native modes it offers, first = default)
//   file=PATH                     (picture: the PNG)
// e.g. "kind=pattern,name=Test pattern,modes=1280x720@30 640x480@30;kind=picture,name=QR,file=/tmp/qr.png"
inline constexpr char kMediaTestDevicesKey[] = "mediaTestDevices";
inline constexpr char kMediaTestDevicesVariable[] = "PELORIN_MEDIA_TEST_DEVICES";

struct VirtualCamera {
  TestCameraKind kind = TestCameraKind::moving;
  std::string name;
  std::vector<CameraMode> modes;  // never empty after parsing
  std::string file;
};

// The cameras a value names; the default set for "1"/"true"; none when the
// value switches nothing (empty, "0", "false", or no valid camera).
std::optional<std::vector<VirtualCamera>> ParseMediaTestDevices(std::string_view value);
// The default set: three moving patterns and a camera that never delivers.
std::vector<VirtualCamera> DefaultTestCameras();

}  // namespace gst_camera
