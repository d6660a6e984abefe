// The reviewer QR scanner over a host that the test plays on a messenger
// pair, with a fake face-control check: the region table and the region
// sent only on a change of 0.01 or more; scanned codes (not a link, the
// login-as link accepted, result 0 without a user, a refusal, codes dropped
// while a check runs); the face verification screen's mode switches over
// fake camera modes (each old body torn down before the next is built, one
// body at a time, no switch while the face flow holds the mode, a long
// press); and the screenshots of the scanner, light and dark.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTest>
#include <qcorotimer.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/theme.h"
#include "channel_testing/channel_harness.h"
#include "errors/api_error.h"
#include "services/calls/call_wakelock.h"
#include "ui/face_verification/face_mode/face_mode_view.h"
#include "ui/face_verification/face_verification_screen.h"
#include "ui/face_verification/reviewer_qr_scanner.h"
#include "ui/face_verification/test/fake_camera_host.h"

namespace {

using namespace app;
using namespace std::chrono_literals;
using channel_testing::Args;
using engine::EncodableList, engine::EncodableMap, engine::EncodableValue;

TEST(ReviewerQrRegion, TheWindowAsFractionsOfTheCoveringFrame) {
  struct Case {
    double fw, fh, vw, vh;
    std::optional<QSizeF> region;
  };
  const Case cases[] = {
      {1280, 720, 640, 360, QSizeF(0.375, 480.0 / 720)},   // scale 0.5: 480 x 480 frame pixels
      {1280, 720, 640, 720, QSizeF(240.0 / 1280, 240.0 / 720)},  // the height decides: scale 1
      {640, 480, 200, 200, QSizeF(0.9, 1.0)},              // taller than the frame: all its rows
      {4000, 4000, 8000, 8000, QSizeF(0.05, 0.05)},        // smaller than 5 %: 5 %
      {0, 720, 640, 360, std::nullopt},                    // before the scanner started
      {1280, 720, 0, 360, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<QSizeF> region = reviewerQrRegion(c.fw, c.fh, c.vw, c.vh);
    ASSERT_EQ(region.has_value(), c.region.has_value()) << c.fw << "x" << c.fh << " in " << c.vw << "x" << c.vh;
    if (!region) continue;
    EXPECT_NEAR(region->width(), c.region->width(), 1e-9) << c.fw << "x" << c.fh << " in " << c.vw << "x" << c.vh;
    EXPECT_NEAR(region->height(), c.region->height(), 1e-9) << c.fw << "x" << c.fh << " in " << c.vw << "x" << c.vh;
  }
}

struct SilentWakeLock : ScreenWakeLock {
  QCoro::Task<> enable() override { co_return; }
  QCoro::Task<> disable() override { co_return; }
};

class ReviewerQrScannerTest : public ::testing::Test, protected face_camera_test::FakeCameraHost {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "reviewer_qr_scanner_test";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
  }
  ReviewerQrScannerTest() {
    CallWakelock::setPlatform(std::make_unique<SilentWakeLock>());
    FakeCameraHost::answer = [](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
      if (call.method != "start") return result->Success();
      result->Success(EncodableValue(Args({{"textureId", int64_t{7}}, {"width", int32_t{1280}}, {"height", int32_t{720}}})));
    };
  }

  std::vector<std::pair<double, double>> roisSent() const {
    std::vector<std::pair<double, double>> out;
    for (const auto& [method, args] : calls) {
      if (method != "setQrRoi") continue;
      const auto& m = std::get<EncodableMap>(args);
      out.push_back({std::get<double>(m.at(EncodableValue("w"))), std::get<double>(m.at(EncodableValue("h")))});
    }
    return out;
  }
  // The host's decoded texts.
  void scan(const QString& text) {
    ASSERT_TRUE(sink);
    sink->Success(EncodableValue(Args({{"qr", EncodableValue(EncodableList{EncodableValue(text.toStdString())})}})));
    settle();
  }

  // A scanner view that goes at the end of a test stops its camera: the host
  // answers that call here, so its wait ends before the test does.
  void TearDown() override { settle(); }
  ~ReviewerQrScannerTest() override { CallWakelock::setPlatform(nullptr); }

  ReviewerQrScannerServices services() {
    ReviewerQrScannerServices s;
    s.messenger = &messenger();
    s.checkQrAuthCode = [this](QString code) -> QCoro::Task<CheckQrAuthCodeResponse> {
      checked << code;
      while (!gateOpen) {
        auto waiting = QCoro::sleepFor(5ms);
        co_await std::move(waiting);
      }
      if (refuse) throw BusinessApiError(260, QStringLiteral("The code is not valid"));
      co_return checkReply;
    };
    s.showErrorSheet = [this](QString message) -> QCoro::Task<> {
      sheets << message;
      co_return;
    };
    s.print = [this](const QString& line) { lines << line; };
    s.done = [this](FaceVerificationToken token) { tokens.push_back(token); };
    return s;
  }

  QStringList checked, sheets, lines;
  std::vector<FaceVerificationToken> tokens;
  CheckQrAuthCodeResponse checkReply{0, QStringLiteral("TOKEN-A")};
  bool refuse = false;
  bool gateOpen = true;
};

TEST_F(ReviewerQrScannerTest, StartsInQrModeAndSendsTheRegionOnlyWhenASideMovesByAHundredth) {
  auto owned = std::make_unique<ReviewerQrScannerView>(services());
  ReviewerQrScannerView& view = *owned;
  settle();
  EXPECT_TRUE(CallWakelock::on());  // the screen stays on while the scanner lives
  view.resize(640, 360);
  view.show();
  fireAndForget(view.start(), QStringLiteral("start"));
  ASSERT_TRUE(pumpUntil([&] { return view.textureId() == 7; }));
  EXPECT_EQ(std::get<EncodableMap>(calls.front().second).at(EncodableValue("mode")), EncodableValue("qr"));
  EXPECT_EQ(std::get<EncodableMap>(calls.front().second).count(EncodableValue("deviceId")), 0u);  // the host picks
  ASSERT_TRUE(pumpUntil([&] { return roisSent().size() == 1; }));
  EXPECT_NEAR(roisSent()[0].first, 0.375, 1e-9);
  EXPECT_NEAR(roisSent()[0].second, 2.0 / 3, 1e-9);

  view.syncRoi(642, 361);  // 0.3738 x 0.6645: less than 0.01 on both sides
  view.syncRoi(640, 360);
  settle();
  EXPECT_EQ(roisSent().size(), 1u);
  view.resize(700, 400);  // scale 0.556 (the height decides): 432 x 432 frame pixels
  ASSERT_TRUE(pumpUntil([&] { return roisSent().size() == 2; }));
  EXPECT_NEAR(roisSent()[1].first, 0.3375, 1e-9);
  EXPECT_NEAR(roisSent()[1].second, 0.6, 1e-9);

  bool tornDown = false;
  fireAndForget([](ReviewerQrScannerView& v, bool* done) -> QCoro::Task<> {
    co_await v.teardown();
    *done = true;
  }(view, &tornDown), QStringLiteral("teardown"));
  ASSERT_TRUE(pumpUntil([&] { return tornDown; }));
  EXPECT_EQ(methodsCalled().back(), "stop");
  EXPECT_EQ(view.scanner(), nullptr);
  EXPECT_EQ(view.textureId(), -1);
  EXPECT_NEAR(view.roi().width(), roisSent()[1].first, 1e-12);  // the last region stays
  owned.reset();
  settle();
  EXPECT_FALSE(CallWakelock::on());
}

TEST_F(ReviewerQrScannerTest, ScannedCodes) {
  ReviewerQrScannerView view(services());
  view.resize(640, 360);
  fireAndForget(view.start(), QStringLiteral("start"));
  ASSERT_TRUE(pumpUntil([&] { return view.textureId() == 7 && sink; }));

  // Not a login-as link: ignored, scanning goes on.
  scan(QStringLiteral("hello"));
  scan(QStringLiteral("https://example.org/page"));
  EXPECT_TRUE(checked.isEmpty());

  // Result 0 without a user id, then a refusal: a sheet each, the next code handled.
  checkReply = CheckQrAuthCodeResponse{0, std::nullopt};
  scan(QStringLiteral("pelorin://login-as?user-id=REVIEW-ALICE"));
  ASSERT_TRUE(pumpUntil([&] { return sheets.size() == 1; }));
  EXPECT_EQ(sheets[0], "Exception: SSO_CheckQrAuthCode failed: resultCode=0");
  EXPECT_TRUE(lines.contains("[FaceVerification] QR scanned, calling SSO_CheckQrAuthCode"));
  EXPECT_TRUE(lines.contains("[FaceVerification] checkQrAuthCode error: Exception: SSO_CheckQrAuthCode failed: resultCode=0\n"));
  ASSERT_TRUE(pumpUntil([&] { return !view.handling(); }));
  refuse = true;
  scan(QStringLiteral("pelorin://login-as?user-id=REVIEW-NOBODY"));
  ASSERT_TRUE(pumpUntil([&] { return sheets.size() == 2; }));
  EXPECT_EQ(sheets[1], "The code is not valid");
  ASSERT_TRUE(pumpUntil([&] { return !view.handling(); }));

  // While a check runs the host's further codes are dropped; an accepted link gives the token once.
  refuse = false;
  checkReply = CheckQrAuthCodeResponse{0, QStringLiteral("TOKEN-A")};
  gateOpen = false;
  scan(QStringLiteral("pelorin://login-as?user-id=REVIEW-ALICE"));
  scan(QStringLiteral("pelorin://login-as?user-id=REVIEW-BOB"));
  EXPECT_TRUE(view.handling());
  gateOpen = true;
  ASSERT_TRUE(pumpUntil([&] { return tokens.size() == 1; }));
  EXPECT_EQ(tokens[0].userId, "TOKEN-A");
  EXPECT_FALSE(tokens[0].taskId.has_value());
  scan(QStringLiteral("pelorin://login-as?user-id=REVIEW-BOB"));
  settle();
  EXPECT_EQ(checked, QStringList({"REVIEW-ALICE", "REVIEW-NOBODY", "REVIEW-ALICE"}));
  EXPECT_EQ(tokens.size(), 1u);
  for (const QString& line : lines) EXPECT_FALSE(line.contains("TOKEN-A")) << line.toStdString();
}

TEST_F(ReviewerQrScannerTest, ScreenshotsLightAndDark) {
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR");
  ReviewerQrScannerView view(services());
  view.resize(480, 640);
  fireAndForget(view.start(), QStringLiteral("start"));
  ASSERT_TRUE(pumpUntil([&] { return view.textureId() == 7; }));
  // A picture in place of the host's frame: a light scene with a dark square in the middle.
  QImage frame(1280, 720, QImage::Format_RGBA8888);
  frame.fill(QColor(0xB0, 0xC4, 0xD8));
  for (int y = 260; y < 460; ++y) {
    for (int x = 540; x < 740; ++x) frame.setPixelColor(x, y, ((x / 25 + y / 25) % 2) ? Qt::black : Qt::white);
  }
  view.textureView()->setFrame(frame);
  if (!dir.isEmpty()) QDir().mkpath(dir);
  for (const bool dark : {false, true}) {
    kit::ThemeData::install(&view, dark ? kit::ThemeData::dark() : kit::ThemeData::light());
    settle();
    const QImage shot = view.grab().toImage();
    // The veil darkens the edge; the window in the middle is clear.
    EXPECT_LT(qGray(shot.pixel(10, 10)), 110);
    EXPECT_GT(qGray(shot.pixel(240 - 110, 320)), 130);
    // A corner bracket in the painter's colour at the window's top-left edge.
    const QColor bracket = shot.pixelColor(240 - 120, 320 - 120 + 30);
    EXPECT_EQ(bracket.rgb(), view.overlayPainter().color.rgb());
    if (!dir.isEmpty()) shot.save(dir + (dark ? u"/reviewer_qr_scanner_dark.png"_qs : u"/reviewer_qr_scanner_light.png"_qs));
  }
}

// ---- the screen's modes ---------------------------------------------------

// Bodies that log their building and tear-down; a tear-down waits for the gate.
struct FakeModes : FaceCameraModes {
  QStringList log;
  bool gateOpen = true;
  bool holding = false;
  int alive = 0;
  int mostAlive = 0;
  QWidget* buildBody(FaceInputMode mode, const FaceVerificationOptions&, std::function<void(FaceVerificationResult)>,
                     QWidget* parent) override {
    log << QStringLiteral("build %1").arg(int(mode));
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("body%1").arg(int(mode)));
    mostAlive = std::max(mostAlive, ++alive);
    QObject::connect(body, &QObject::destroyed, [this] { --alive; });
    return body;
  }
  QCoro::Task<> teardownBody(FaceInputMode mode, QWidget*) override {
    log << QStringLiteral("teardown %1").arg(int(mode));
    while (!gateOpen) {
      auto waiting = QCoro::sleepFor(5ms);
      co_await std::move(waiting);
    }
    log << QStringLiteral("stopped %1").arg(int(mode));
  }
  bool holdsMode(FaceInputMode mode, QWidget*) const override { return holding && mode == FaceInputMode::face; }
};

TEST_F(ReviewerQrScannerTest, ModeSwitchesTearTheOldModeDownBeforeTheNextStarts) {
  FakeModes modes;
  FaceVerificationOptions options;
  options.cameraModes = &modes;
  FaceVerificationScreen screen(options);
  screen.resize(480, 720);
  screen.show();
  const auto settled = [&] {
    bool done = false;
    fireAndForget([](FaceVerificationScreen& s, bool* d) -> QCoro::Task<> {
      co_await s.settled();
      *d = true;
    }(screen, &done), QStringLiteral("settled"));
    return pumpUntil([&] { return done; });
  };
  EXPECT_EQ(modes.log, QStringList({"build 0"}));

  // face → qr → face
  screen.toggleInputMode();
  ASSERT_TRUE(settled());
  EXPECT_EQ(screen.inputMode(), FaceInputMode::qr);
  screen.toggleInputMode();
  ASSERT_TRUE(settled());
  EXPECT_EQ(screen.inputMode(), FaceInputMode::face);
  EXPECT_EQ(modes.log, QStringList({"build 0", "teardown 0", "stopped 0", "build 1", "teardown 1", "stopped 1", "build 0"}));
  EXPECT_EQ(screen.body()->objectName(), "body0");

  // Switched back while the face camera is still stopping: the face is
  // built once, after the stop, and never beside another body.
  modes.log.clear();
  modes.gateOpen = false;
  fireAndForget(screen.setInputMode(FaceInputMode::qr), QStringLiteral("to qr"));
  settle();
  EXPECT_EQ(screen.body(), nullptr);
  fireAndForget(screen.setInputMode(FaceInputMode::face), QStringLiteral("to face"));
  modes.gateOpen = true;
  ASSERT_TRUE(settled());
  EXPECT_EQ(modes.log, QStringList({"teardown 0", "stopped 0", "build 0"}));
  EXPECT_EQ(modes.mostAlive, 1);

  // No switch while the face flow is processing or done.
  modes.holding = true;
  modes.log.clear();
  screen.toggleInputMode();
  ASSERT_TRUE(settled());
  EXPECT_EQ(screen.inputMode(), FaceInputMode::face);
  EXPECT_TRUE(modes.log.isEmpty());

  // A press held on the camera view switches; a short click does not.
  modes.holding = false;
  QTest::mouseClick(screen.body(), Qt::LeftButton, {}, QPoint(100, 100));
  settle();
  EXPECT_EQ(screen.inputMode(), FaceInputMode::face);
  QTest::mousePress(screen.body(), Qt::LeftButton, {}, QPoint(100, 100));
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen.inputMode() == FaceInputMode::qr; }));
  ASSERT_TRUE(settled());
  EXPECT_EQ(screen.body()->objectName(), "body1");
}

}  // namespace
