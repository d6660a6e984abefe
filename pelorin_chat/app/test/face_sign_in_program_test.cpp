// The sign-in's face way end to end in process: the real login screen in the
// root view, the real face screen over a fake host camera answered by a
// scripted detection stream, fx-alice's token, home; and the owner's face
// check of a face-password recovery, whose task the reset check and the reset
// carry.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>

#include "app/root_view.h"
#include "app_ui_kit/auth_frame.h"
#include "app_ui_kit/forms.h"
#include "auth/test/sign_in_devserver_fixture.h"
#include "ui/face_verification/face_mode/face_camera_modes.h"
#include "ui/face_verification/face_mode/face_capture_flow.h"
#include "ui/face_verification/face_mode/face_mode_view.h"
#include "ui/face_verification/face_mode/test/face_events.h"
#include "ui/face_verification/test/devserver_camera.h"
#include "ui/face_verification/test/fake_camera_host.h"
#include "ui/sign_in/face_password_ui.h"
#include "ui/sign_in/login_screen.h"
#include "ui/sign_in/test/face_password_test_support.h"

namespace app {
namespace {

using devtest::await;

// The signed-in account's password operations on the messenger service, as
// the state owner calls them.
QCoro::Task<> checkPasswordReset(std::optional<QString> taskId) {
  auto call = registry::get<vcapp::VcAppApi>().checkAccountPasswordReset(std::move(taskId));
  co_await std::move(call);
}
QCoro::Task<> resetPassword(QString newPassword, QString taskId) {
  auto call = registry::get<vcapp::VcAppApi>().resetAccountPassword(std::move(taskId), std::move(newPassword));
  co_await std::move(call);
}
// The owner's face check, its result kept for the test.
QCoro::Task<std::optional<FaceVerificationResult>> ownerCheck(QWidget* context, QString title,
                                                              std::optional<FaceVerificationResult>* seen) {
  auto opening = openOwnerFaceVerification(context, std::move(title));
  std::optional<FaceVerificationResult> result = co_await std::move(opening);
  *seen = result;
  co_return result;
}
QCoro::Task<> recover(QWidget* context, FacePasswordAccount account, std::optional<bool>* saved) {
  auto recovery = runFacePasswordRecovery(context, std::move(account), false);
  *saved = co_await std::move(recovery);
}

// The face screen in the program's shape: the root view over a state that
// the login screen's commit signs in, its login screen on the real registry
// services, and the program's face screen (the desktop camera modes over the
// fake host camera, a FakeClock, a seeded challenge) on the real face-control
// client.
class ProgramFaceScreenTest : public devtest::SignInDevserverTest {
 protected:
  void SetUp() override {
    SignInDevserverTest::SetUp();
    host.answer = answerCamera;
    DesktopFaceCameraPlatform platform;
    platform.messenger = &host.messenger();
    platform.clock = [this]() -> Clock& { return faceClock; };
    platform.random = &random;
    modes = std::make_unique<DesktopFaceCameraModes>(std::move(platform));
    setProgramFaceCameraModes(modes.get());

    RootViewServices services;
    services.state = [this] { return appState; };
    services.onStateChanged = [this](QObject* receiver, std::function<void()> changed) {
      listeners.push_back({receiver, std::move(changed)});
    };
    services.buildLogin = [this](QWidget* context) -> QWidget* {
      SignInServices signIn = SignInServices::fromRegistry();
      signIn.faceVerification = showFaceVerificationScreen;
      signIn.loginWithAuth = [this](LoginFacts facts) -> QCoro::Task<> {
        committed = facts;
        AppData data = appState.data();
        data.isLoggedIn = true;
        publish(appState.copyWith({.data = data}));
        co_return;
      };
      signIn.isLoggedIn = [this] { return appState.data().isLoggedIn; };
      signIn.print = [this](QString line) { printed << line; };
      return new kit::AuthFlowHost([signIn](QWidget* c) { return new LoginScreen(signIn, c); }, nullptr, context);
    };
    services.buildHome = [](QWidget* context) -> QWidget* {
      auto* home = new QLabel(QStringLiteral("home"), context);
      home->setObjectName(QStringLiteral("home"));
      return home;
    };
    const auto none = [](QWidget*) -> QWidget* { return nullptr; };
    services.buildPinLock = services.buildRelock = none;
    window = std::make_unique<QWidget>();
    window->resize(480, 860);
    root = new RootView(std::move(services), window.get());
    root->resize(480, 860);
    window->show();
    publish(appState.copyWith({.authBootstrapped = true}));
  }
  void TearDown() override {
    window.reset();
    host.settle();
    setProgramFaceCameraModes(nullptr);
    FaceAuthPhotoSlot::last.reset();
    devtest::settleRequests(registry::get<SoapClient>());
    SignInDevserverTest::TearDown();
  }

  void publish(AppState next) {
    appState = std::move(next);
    for (const auto& [receiver, changed] : listeners) {
      if (receiver) changed();
    }
  }
  // Runs the host's messages, Qt's events and the network in real time, with
  // the face screen's clock 10 ms on per turn; true once done.
  bool pumpUntil(const std::function<bool()>& done, int ms = 20000) {
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
      host.settle();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      faceClock.advance(std::chrono::milliseconds(10));
    }
    return done();
  }
  template <class W>
  W* shown(const QString& name = {}) const {
    for (W* w : window->findChildren<W*>(name)) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }
  QAbstractButton* providerTile(const QString& title) const {
    for (auto* tile : window->findChildren<QAbstractButton*>(QStringLiteral("ProviderTile"))) {
      if (tile->isVisible() && tile->text() == title) return tile;
    }
    return nullptr;
  }

  // The shown face screen's capture once its camera start has created the face-control task.
  FaceCaptureFlow* faceTaskCreated() {
    FaceCaptureFlow* flow = nullptr;
    EXPECT_TRUE(pumpUntil([&] {
      FaceModeView* view = shown<FaceModeView>();
      flow = view ? view->findChild<FaceCaptureFlow*>() : nullptr;
      return flow && flow->task() && flow->task()->task;
    }));
    return flow && flow->task() && flow->task()->task ? flow : nullptr;
  }
  // A scripted face answers the shown face screen's challenge up to the hand-over.
  void passChallenge() {
    FaceModeView* view = shown<FaceModeView>();
    ASSERT_TRUE(view);
    FaceModeState& state = view->state();
    ASSERT_EQ(state.state(), FaceScreenState::camera);
    ASSERT_TRUE(host.sink);
    const face_mode_test::ChallengePlayer player{
        [&](const face_mode_test::Face& f, std::chrono::milliseconds after) {
          faceClock.advance(after);
          host.sink->Success(engine::EncodableValue(face_mode_test::faceEvent(f)));
          host.settle();
        },
        [&] { return state.livenessDone() || state.sheetOpen() || state.state() != FaceScreenState::camera; }};
    player.playToHandOver(state);
    ASSERT_TRUE(state.livenessDone()) << "interrupted: " << state.sheetOpen();
    EXPECT_GE(state.challenge().stepStats().size(), 2u);
  }

  testing_support::FakeClock faceClock;
  QRandomGenerator random{7};
  face_camera_test::FakeCameraHost host;
  std::unique_ptr<DesktopFaceCameraModes> modes;
  AppState appState = AppState::initial();
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> listeners;
  std::optional<LoginFacts> committed;
  QStringList printed;
  std::unique_ptr<QWidget> window;
  RootView* root = nullptr;
};

TEST_F(ProgramFaceScreenTest, LogInWithYourFacePassesTheChallengeAndAlicesTokenReachesHome) {
  ASSERT_TRUE(pumpUntil([&] { return shown<LoginScreen>() != nullptr; }));
  EXPECT_EQ(root->shownScreen(), RootGateScreen::login);
  shown<LoginScreen>()->button()->click();
  QAbstractButton* face = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (face = providerTile(QStringLiteral("Your face"))) != nullptr; }));
  face->click();

  // The face screen's camera starts and its start creates the face-control
  // task; a scripted face passes the challenge.
  FaceCaptureFlow* flow = faceTaskCreated();
  ASSERT_TRUE(flow);
  const QString taskId = flow->task()->task->id;
  passChallenge();

  // The still is normalised and uploaded into the task, the face is
  // recognised, the screen closes with the token and the sign-in ends at home.
  ASSERT_TRUE(pumpUntil([&] { return root->shownScreen() == RootGateScreen::home; }, 30000))
      << printed.join(u'\n').toStdString();
  EXPECT_TRUE(printed.contains(u"[LoginScreen] Face screen returned: mounted=true result=1"_qs))
      << printed.join(u'\n').toStdString();  // result 1: FaceVerificationToken
  const QList<QJsonObject> uploads = callsOf(QStringLiteral("FaceControlUpload"));
  ASSERT_EQ(uploads.size(), 1);
  EXPECT_EQ(uploads[0]["taskId"].toString(), taskId);
  EXPECT_EQ(uploads[0]["width"].toInt(), 500);
  EXPECT_EQ(calls(QStringLiteral("SSO_SendFaceControlDataList")), 1);
  ASSERT_TRUE(committed);
  EXPECT_EQ(committed->authId, QStringLiteral("fx-alice"));
  EXPECT_EQ(await(repo->getAuthId()), QString("fx-alice"));
  ASSERT_TRUE(pumpUntil([&] { return shown<QLabel>(QStringLiteral("home")) != nullptr; }));
  EXPECT_EQ(shown<FaceVerificationScreen>(), nullptr);
}

// A signed-in fx-dana recovers her face password: the reset check, the
// owner's face check (her face, whose account has a password: 270 with the
// task), the reset check with that task, the new password saved with it.
TEST_F(ProgramFaceScreenTest, TheOwnerCheckOfARecoveryGivesItsTaskToTheResetCheckAndTheReset) {
  ASSERT_EQ(signIn(QStringLiteral("fx-dana")), QStringLiteral("fx-dana"));
  AppData data = appState.data();
  data.isLoggedIn = true;
  publish(appState.copyWith({.data = data}));
  QLabel* home = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (home = shown<QLabel>(QStringLiteral("home"))) != nullptr; }));

  std::optional<FaceVerificationResult> ownerResult;
  FacePasswordAccount account;
  account.checkAccountPasswordReset = checkPasswordReset;
  account.resetAccountPassword = resetPassword;
  account.openOwnerFaceVerification = [&ownerResult](QWidget* context, QString title) {
    return ownerCheck(context, std::move(title), &ownerResult);
  };
  std::optional<bool> saved;
  QCoro::Task<> running = recover(home, account, &saved);

  FaceCaptureFlow* flow = faceTaskCreated();
  ASSERT_TRUE(flow);
  const QString taskId = flow->task()->task->id;
  EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("FaceVerificationClose")), nullptr);  // under its app bar
  passChallenge();

  FacePasswordForm* form = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (form = test::shownFacePasswordForm(window.get(), 0)) != nullptr; }, 30000));
  ASSERT_TRUE(ownerResult);
  const auto* needs = std::get_if<FaceVerificationNeedsPassword>(&*ownerResult);
  ASSERT_TRUE(needs);
  EXPECT_EQ(needs->taskId, taskId);
  EXPECT_FALSE(FaceAuthPhotoSlot::last);  // an owner's photo never goes to the notes
  form->passwordEdit()->setText(QStringLiteral("dana-face-2"));
  form->repeatEdit()->setText(QStringLiteral("dana-face-2"));
  form->form()->submitButton()->click();
  ASSERT_TRUE(pumpUntil([&] { return saved.has_value(); }));
  EXPECT_TRUE(*saved);

  // The devserver's record: the check without a task, then with the owner
  // check's task, and the reset with it.
  const QString taskElement = QStringLiteral("<taskId>") + taskId + QStringLiteral("</taskId>");
  const QList<QJsonObject> checks = callsOf(QStringLiteral("CheckAccountPasswordReset"));
  ASSERT_EQ(checks.size(), 2);
  EXPECT_FALSE(checks[0]["body"].toString().contains(u"<taskId>"_qs)) << checks[0]["body"].toString().toStdString();
  EXPECT_TRUE(checks[1]["body"].toString().contains(taskElement)) << checks[1]["body"].toString().toStdString();
  const QList<QJsonObject> resets = callsOf(QStringLiteral("ResetAccountPassword"));
  ASSERT_EQ(resets.size(), 1);
  EXPECT_TRUE(resets[0]["body"].toString().contains(taskElement));
  const QList<QJsonObject> uploads = callsOf(QStringLiteral("FaceControlUpload"));
  ASSERT_EQ(uploads.size(), 1);
  EXPECT_EQ(uploads[0]["taskId"].toString(), taskId);
}

}  // namespace
}  // namespace app
