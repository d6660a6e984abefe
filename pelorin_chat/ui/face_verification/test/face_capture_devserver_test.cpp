// The face screen's capture against the devserver: the face mode over a
// fake host camera with its capture on the real face-control client ends
// with fx-alice's token, and for fx-dana with the face-password request of
// its task that her face password completes.

#include "auth/test/sign_in_devserver_fixture.h"
#include "channel_testing/channel_harness.h"
#include "ui/face_verification/face_mode/face_capture_flow.h"
#include "ui/face_verification/test/devserver_camera.h"
#include "ui/face_verification/test/fake_camera_host.h"
#include "ui/sign_in/face_password_ui.h"
#include "ui/sign_in/test/face_password_test_support.h"

namespace app {
namespace {

using devtest::await;

// The face screen's capture on the real face-control client: the face mode
// over a fake host camera (its stills the PNG above), its own fake clock,
// the liveness part handed over as a passed challenge.
class FaceScreenCaptureTest : public devtest::SignInDevserverTest {
 protected:
  FaceScreenCaptureTest() { host.answer = answerCamera; }
  ~FaceScreenCaptureTest() override {
    flow.reset();
    state.reset();
    turn();
  }

  void turn() {
    host.runner.RunPending();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    faceClock.advance(std::chrono::milliseconds(10));
  }

  // A real run of the face screen to its result (or its error sheet).
  std::optional<FaceVerificationResult> verify() {
    FaceModeServices s;
    s.clock = &faceClock;
    s.messenger = &host.messenger();
    s.cameraConsent = [] { return WindowsPermissionState::granted; };
    s.handOver = [this](FaceHandOver h) { flow->onHandOver(h); };
    s.cameraStarted = [this](bool started) { flow->onCameraStarted(started); };
    const auto quiet = [](const QString&) {};
    s.print = s.challengeLog = s.faceDirLog = s.faceAppLog = quiet;
    FaceModeParams params;
    params.meta = QList<SignInNameAndValue>{{u"use-final-flash"_qs, u"false"_qs, 0}};
    state = std::make_unique<FaceModeState>(params, s);
    FaceCaptureServices c;
    c.faceControl = FaceControlPort::of(std::make_shared<FaceControlApi>());
    c.close = [this](std::optional<FaceVerificationResult> r) { closed.push_back(r); };
    c.showErrorSheet = [this](QString message) -> QCoro::Task<> {
      errors << message;
      co_return;
    };
    c.activationLog = [](const QString&, const QString&) {};
    flow = std::make_unique<FaceCaptureFlow>(*state, c, nullptr);  // no view: the test plays the sheets
    state->setLayoutSize(QSizeF(400, 800));
    state->initState();
    devtest::spinUntil([&] {
      turn();
      return flow->task().has_value() || !errors.isEmpty();
    });
    flow->onHandOver(FaceHandOver::challengeCompleted);
    devtest::spinUntil([&] {
      turn();
      return !closed.empty() || !errors.isEmpty();
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    return closed.empty() ? std::nullopt : closed.front();
  }

  testing_support::FakeClock faceClock;
  face_camera_test::FakeCameraHost host;
  std::unique_ptr<FaceModeState> state;
  std::unique_ptr<FaceCaptureFlow> flow;
  std::vector<std::optional<FaceVerificationResult>> closed;
  QStringList errors;
};

TEST_F(FaceScreenCaptureTest, theFaceWayEndsWithATokenOrForDanaWithTheFacePasswordOfItsTask) {
  signInUrl(QStringLiteral("face"));
  const std::optional<FaceVerificationResult> alice = verify();
  ASSERT_TRUE(alice);
  const auto* token = std::get_if<FaceVerificationToken>(&*alice);
  ASSERT_TRUE(token);
  ASSERT_TRUE(flow->task() && flow->task()->task);
  EXPECT_EQ(token->taskId, flow->task()->task->id);
  const QList<QJsonObject> uploads = callsOf(QStringLiteral("FaceControlUpload"));
  ASSERT_EQ(uploads.size(), 1);
  EXPECT_EQ(uploads[0]["width"].toInt(), 500);  // the normalised photo, not the still
  EXPECT_EQ(calls(QStringLiteral("SSO_CheckFaceControlTask")), 0);
  await(repo->activate(token->userId, false));
  EXPECT_EQ(await(repo->getAuthId()), QString("fx-alice"));

  // Dana's face is recognised, but her account asks for its face password.
  flow.reset();
  state.reset();
  closed.clear();
  signInUrl(QStringLiteral("face"));
  script({{"operation", "SSO_SendFaceControlDataList"}, {"account", "fx-dana"}});
  const std::optional<FaceVerificationResult> dana = verify();
  ASSERT_TRUE(dana);
  const auto* needs = std::get_if<FaceVerificationNeedsPassword>(&*dana);
  ASSERT_TRUE(needs);
  EXPECT_EQ(needs->taskId, flow->task()->task->id);
  const QString danaToken = await(FxFacePasswordApi().check(QStringLiteral("dana-face-1")));
  await(repo->activate(danaToken, false));
  EXPECT_EQ(await(repo->getAuthId()), QString("fx-dana"));
  FaceAuthPhotoSlot::last.reset();
}

}  // namespace
}  // namespace app
