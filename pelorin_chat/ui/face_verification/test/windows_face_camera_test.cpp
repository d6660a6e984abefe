// The face camera client over a host that the test plays on a real messenger
// pair: what each call sends, how replies and events become records and
// signals, the console line and neutral result of every failure, the one
// subscription and its end at stop and dispose; the camera preference; the
// camera label.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <map>

#include "app_core_kit/fire_and_forget.h"
#include "engine/binary_messenger.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/task_runner.h"
#include "channel_testing/channel_harness.h"
#include "testing/in_memory_preference_store.h"
#include "ui/face_verification/win_camera_label.h"
#include "ui/face_verification/windows_face_camera.h"

namespace {

using namespace app;
using channel_testing::Args;
using engine::EncodableList, engine::EncodableMap, engine::EncodableValue;

template <typename T>
QCoro::Task<> into(QCoro::Task<T> task, std::optional<T>* out) {
  T value = co_await std::move(task);
  *out = std::move(value);
}
QCoro::Task<> into(QCoro::Task<> task, bool* done) {
  co_await std::move(task);
  *done = true;
}

class WindowsFaceCameraTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "windows_face_camera_test";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
  }
  WindowsFaceCameraTest() {
    methods.SetMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
      calls.push_back({call.method, call.arguments});
      log.push_back(call.method);
      const auto it = replies.find(call.method);
      if (it == replies.end()) {
        result->Success();
      } else if (it->second.error) {
        result->Error(*it->second.error, "it failed");
      } else {
        result->Success(it->second.value);
      }
    });
    engine::StreamHandler handler;
    handler.onListen = [this](const EncodableValue&, std::unique_ptr<engine::EventSink> s)
        -> std::unique_ptr<engine::StreamHandlerError> {
      sink = std::move(s);
      log.push_back("listen");
      return nullptr;
    };
    handler.onCancel = [this](const EncodableValue&) -> std::unique_ptr<engine::StreamHandlerError> {
      log.push_back("cancel");
      return nullptr;
    };
    events.SetStreamHandler(std::move(handler));
  }

  // Runs what the messenger and Qt have queued, including what that queues.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      runner.RunPending();
      QCoreApplication::processEvents();
    }
  }
  bool pumpUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) settle();
    return done();
  }
  template <typename T>
  T run(QCoro::Task<T> task) {
    std::optional<T> out;
    fireAndForget(into(std::move(task), &out), QStringLiteral("test"));
    EXPECT_TRUE(pumpUntil([&] { return out.has_value(); }));
    return out ? std::move(*out) : T();
  }
  void run(QCoro::Task<> task) {
    bool done = false;
    fireAndForget(into(std::move(task), &done), QStringLiteral("test"));
    EXPECT_TRUE(pumpUntil([&] { return done; }));
  }
  void send(const EncodableValue& event) {
    ASSERT_TRUE(sink);
    sink->Success(event);
    settle();
  }
  void reply(const std::string& method, EncodableValue value) { replies[method] = {std::move(value), std::nullopt}; }
  void fail(const std::string& method, std::string code) { replies[method] = {EncodableValue(), std::move(code)}; }
  EncodableValue argumentsOf(const std::string& method) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      if (it->first == method) return it->second;
    }
    return EncodableValue("never called");
  }
  static EncodableMap faceReply() {
    return Args({{"textureId", int64_t{4}}, {"width", int32_t{640}}, {"height", int32_t{480}},
                {"detectorReady", true}, {"deviceId", "cam"}});
  }

  struct Reply {
    EncodableValue value;
    std::optional<std::string> error;
  };
  engine::QueueTaskRunner runner;
  engine::MessengerPair pair{runner};
  engine::MethodChannel methods{pair.platform(), kFaceCameraMethodChannel};
  engine::EventChannel events{pair.platform(), kFaceCameraEventChannel};
  std::unique_ptr<engine::EventSink> sink;
  std::map<std::string, Reply> replies;
  std::vector<std::pair<std::string, EncodableValue>> calls;
  std::vector<std::string> log;  // calls, listens and cancels in order
};

TEST_F(WindowsFaceCameraTest, FaceStartListensOnceAndEventsBecomeDetectionsAndStreamStates) {
  WindowsFaceCamera camera(pair.application());
  QSignalSpy detections(&camera, &WindowsFaceCamera::detections);
  QSignalSpy noStream(&camera, &WindowsFaceCamera::noStream);
  reply("start", faceReply());
  const std::optional<WinCameraInfo> info = run(camera.start(QStringLiteral("cam")));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->textureId, 4);
  EXPECT_TRUE(info->detectorReady);
  EXPECT_EQ(argumentsOf("start"), EncodableValue(Args({{"deviceId", "cam"}})));
  run(camera.start(QString()));
  EXPECT_EQ(argumentsOf("start"), EncodableValue(EncodableMap{}));  // no "mode": the host's face mode
  EXPECT_EQ(std::count(log.begin(), log.end(), "listen"), 1);

  send(Args({{"noStream", true}}));
  ASSERT_EQ(noStream.size(), 1);
  EXPECT_EQ(noStream[0][0].toBool(), true);
  EXPECT_EQ(detections.size(), 0);
  send(EncodableValue("not a map"));
  send(Args({{"noStream", "yes"}}));  // not a bool: a detection without a face
  ASSERT_EQ(detections.size(), 1);
  EXPECT_FALSE(detections[0][0].value<FaceDetectionResult>().faceDetected);
  send(Args({{"faceDetected", true}, {"yaw", 10.0}}));
  send(Args({{"faceDetected", true}, {"yaw", 10.0}}));
  ASSERT_EQ(detections.size(), 3);
  EXPECT_DOUBLE_EQ(detections[2][0].value<FaceDetectionResult>().angles->yaw, 10.0);  // 10 after 10
}

TEST_F(WindowsFaceCameraTest, StopEndsTheSubscriptionBeforeItAsksTheHost) {
  WindowsFaceCamera camera(pair.application());
  QSignalSpy detections(&camera, &WindowsFaceCamera::detections);
  reply("start", faceReply());
  ASSERT_TRUE(run(camera.start()));
  settle();  // the listen reaches the host
  engine::EventSink* old = sink.get();
  ASSERT_NE(old, nullptr);
  run(camera.stop());
  EXPECT_EQ(log, (std::vector<std::string>{"start", "listen", "cancel", "stop"}));
  EXPECT_FALSE(camera.listening());
  old->Success(EncodableValue(Args({{"faceDetected", false}})));
  settle();
  EXPECT_EQ(detections.size(), 0);
  // A later start listens again.
  ASSERT_TRUE(run(camera.start()));
  EXPECT_TRUE(camera.listening());
  settle();
  camera.dispose();
  settle();
  // Dispose ends the subscription but does not stop the host's camera (the
  // engine's listener clears an earlier subscription before a new listen).
  EXPECT_EQ(log, (std::vector<std::string>{"start", "listen", "cancel", "stop", "start", "cancel", "listen", "cancel"}));
}

TEST_F(WindowsFaceCameraTest, FailuresAreAConsoleLineAndANeutralResult) {
  WindowsFaceCamera camera(pair.application());
  struct Case {
    std::function<void()> script;
    std::function<bool()> neutral;
    std::string line;
  };
  std::vector<Case> cases{
      {[&] { fail("start", "camera_start_failed"); }, [&] { return !run(camera.start()); },
       "[WindowsFaceCamera] start error: PlatformException(camera_start_failed, it failed)"},
      {[&] { reply("start", Args({{"textureId", int64_t{4}}, {"height", int32_t{480}}})); },
       [&] { return !run(camera.start()); }, "[WindowsFaceCamera] start error: "},
      {[&] { reply("takePicture", Args({{"bytes", std::vector<uint8_t>{}}, {"width", int32_t{4}}})); },
       [&] { return !run(camera.takePicture()); }, ""},
      {[&] { fail("takePicture", "capture_failed"); }, [&] { return !run(camera.takePicture()); },
       "[WindowsFaceCamera] takePicture error: PlatformException(capture_failed, it failed)"},
      {[&] { reply("requestEmbedding", EncodableValue()); }, [&] { return !run(camera.requestEmbedding()); }, ""},
      {[&] { fail("requestEmbedding", "x"); }, [&] { return !run(camera.requestEmbedding()); },
       "[WindowsFaceCamera] requestEmbedding error: "},
  };
  for (const Case& c : cases) {
    c.script();
    ::testing::internal::CaptureStderr();
    const bool neutral = c.neutral();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(neutral) << c.line;
    if (c.line.empty()) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(err.rfind(c.line, 0), 0u) << err;
    }
  }
  EXPECT_FALSE(camera.listening());  // no start was answered
  // No host at all: the calls still end.
  methods.SetMethodCallHandler(nullptr);
  ::testing::internal::CaptureStderr();
  run(camera.setActiveModels(true, false, true));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("[WindowsFaceCamera] setActiveModels error: "),
            std::string::npos);
}

TEST_F(WindowsFaceCameraTest, PictureEmbeddingAndSwitchesSendAndReadTheirMaps) {
  WindowsFaceCamera camera(pair.application());
  reply("takePicture", Args({{"bytes", std::vector<uint8_t>{0x89, 'P'}}, {"hiRes", true}}));
  const std::optional<WinPicture> picture = run(camera.takePicture());
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->bytes, QByteArray("\x89P"));
  EXPECT_TRUE(picture->hiRes);
  reply("requestEmbedding", EncodableValue(true));
  EXPECT_TRUE(run(camera.requestEmbedding()));
  run(camera.setActiveModels(false, true, true));
  EXPECT_EQ(argumentsOf("setActiveModels"), EncodableValue(Args({{"eye", true}, {"emotion", false}, {"hand", true}})));
}

TEST_F(WindowsFaceCameraTest, QrScannerSendsQrModeAndDeliversTheTextsThatAreNotBlank) {
  WindowsQrScanner scanner(pair.application());
  QSignalSpy codes(&scanner, &WindowsQrScanner::codes);
  QSignalSpy noStream(&scanner, &WindowsQrScanner::noStream);
  reply("start", Args({{"textureId", int64_t{3}}, {"width", int32_t{0}}, {"height", int32_t{720}}}));
  EXPECT_FALSE(run(scanner.start(QStringLiteral("cam"))));
  EXPECT_EQ(argumentsOf("start"), EncodableValue(Args({{"mode", "qr"}, {"deviceId", "cam"}})));
  EXPECT_TRUE(scanner.listening());  // the subscription is made all the same
  EXPECT_EQ(scanner.textureId(), 3);
  EXPECT_EQ(scanner.height(), 720);
  reply("start", Args({{"textureId", int64_t{3}}, {"width", 1280.0}, {"height", int32_t{720}}}));
  EXPECT_TRUE(run(scanner.start()));
  EXPECT_EQ(argumentsOf("start"), EncodableValue(Args({{"mode", "qr"}})));

  send(Args({{"qr", EncodableList{"  ", "ABC ", int32_t{5}}}}));
  send(Args({{"faceDetected", true}}));
  send(Args({{"noStream", false}}));
  ASSERT_EQ(codes.size(), 1);
  EXPECT_EQ(codes[0][0].toString(), QStringLiteral("ABC "));
  ASSERT_EQ(noStream.size(), 1);
  EXPECT_EQ(noStream[0][0].toBool(), false);

  run(scanner.setRoi(0.5, 0.25));
  EXPECT_EQ(argumentsOf("setQrRoi"), EncodableValue(Args({{"w", 0.5}, {"h", 0.25}})));
  // A stream error is a line; the subscription goes on.
  ::testing::internal::CaptureStderr();
  sink->Error("decoder", "gone");
  settle();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[WindowsQrScanner] scan stream error: decoder: gone\n");
  send(Args({{"qr", EncodableList{"next"}}}));
  EXPECT_EQ(codes.size(), 2);
  scanner.dispose();
  send(Args({{"qr", EncodableList{"after dispose"}}}));
  EXPECT_EQ(codes.size(), 2);

  fail("start", "camera_start_failed");
  WindowsQrScanner failing(pair.application());
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(run(failing.start()));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[WindowsQrScanner] start error: PlatformException(camera_start_failed, it failed)\n");
  EXPECT_FALSE(failing.listening());
}

TEST_F(WindowsFaceCameraTest, CameraListLogAndTheRememberedCamera) {
  reply("listDevices", EncodableValue(EncodableList{Args({{"id", "x"}, {"name", ""}}),
                                                    Args({{"id", ""}, {"name", "y"}}), "bare"}));
  EXPECT_EQ(run(WindowsCamera::listDevices(pair.application())), (QList<WindowsCameraDevice>{{"x", "x"}}));
  fail("listDevices", "boom");
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(run(WindowsCamera::listDevices(pair.application())).isEmpty());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[WindowsCamera] listDevices error: PlatformException(boom, it failed)\n");
  reply("getLog", EncodableValue());
  EXPECT_EQ(run(WindowsCamera::getLog(pair.application())), QString());
  reply("getLog", EncodableValue("[+     0ms] start\n"));
  EXPECT_EQ(run(WindowsCamera::getLog(pair.application())), QStringLiteral("[+     0ms] start\n"));

  testing_support::InMemoryPreferenceStore preferences;
  run(WindowsCamera::saveDeviceId(preferences, QStringLiteral("\\\\?\\usb#a")));
  EXPECT_EQ(WindowsCamera::savedDeviceId(preferences), QStringLiteral("\\\\?\\usb#a"));
  EXPECT_EQ(preferences.getString(QStringLiteral("winCameraDeviceId")), QStringLiteral("\\\\?\\usb#a"));
  run(WindowsCamera::saveDeviceId(preferences, QString()));
  EXPECT_FALSE(preferences.contains(QStringLiteral("winCameraDeviceId")));
  EXPECT_EQ(WindowsCamera::savedDeviceId(preferences), std::nullopt);
  preferences.failAll = true;
  ::testing::internal::CaptureStderr();
  run(WindowsCamera::saveDeviceId(preferences, QStringLiteral("b")));
  EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("[WindowsCamera] saveDeviceId error: ", 0), 0u);
}

TEST_F(WindowsFaceCameraTest, TheCameraLabelRunsItsCallbackOnATap) {
  int taps = 0;
  WinCameraLabel label(QStringLiteral("A camera with a very long name that does not fit"), [&] { ++taps; });
  label.resize(label.sizeHint());
  EXPECT_LE(label.sizeHint().width(), 280);
  EXPECT_EQ(label.sizeHint().height(), 32);
  QImage shot(label.size(), QImage::Format_ARGB32_Premultiplied);
  shot.fill(Qt::transparent);
  label.render(&shot);
  EXPECT_GT(qAlpha(shot.pixel(shot.width() / 2, shot.height() / 2)), 0);  // the translucent pill
  QTest::mouseClick(&label, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
}

}  // namespace
