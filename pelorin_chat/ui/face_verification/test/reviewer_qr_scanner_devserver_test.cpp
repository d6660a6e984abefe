// The reviewer scanner in process: the host's face camera plug-in on the real
// GStreamer pipeline with a virtual camera looping REVIEW-ALICE's login-as
// link, and SSO_CheckQrAuthCode against the devserver fixture. The scanned
// link signs in as fx-alice; a result 0 without a user id shows the sheet and
// the next scanned code is handled; the screen's face → scanner → face
// switches tear each camera down before the next one starts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <cstdlib>

#include "app_core_kit/fire_and_forget.h"
#include "channel_testing/channel_harness.h"
#include "gst_camera_kit/gst_cameras.h"
#include "host_common/face_camera_plugin.h"
#include "state/app_controller/devserver_test/devserver_session.h"
#include "ui/face_verification/face_mode/face_camera_modes.h"
#include "ui/face_verification/face_mode/face_mode_view.h"
#include "ui/face_verification/reviewer_qr_scanner.h"
#include "ui/face_verification/windows_face_camera.h"

namespace app {
namespace {

// The desktop modes, logging each body's building and tear-down with what
// the torn-down body still holds of its camera.
struct LoggingModes : FaceCameraModes {
  explicit LoggingModes(DesktopFaceCameraPlatform platform) : inner(std::move(platform)) {}
  QWidget* buildBody(FaceInputMode mode, const FaceVerificationOptions& options,
                     std::function<void(FaceVerificationResult)> done, QWidget* parent) override {
    log << QStringLiteral("build %1").arg(name(mode));
    return inner.buildBody(mode, options, std::move(done), parent);
  }
  // Logs "teardown" before the wait and "stopped" after it, so a body built while the old camera
  // is still stopping would show up as a "build" entry between the two.
  QCoro::Task<> teardownBody(FaceInputMode mode, QWidget* body) override {
    log << QStringLiteral("teardown %1").arg(name(mode));
    // The pointer turns null if the body is deleted during the tear-down. Then neither cast below
    // matches, released stays false and the entry gets "(camera kept)". A plain "stopped" entry
    // therefore means that the body was still there and had let go of its camera.
    QPointer<QWidget> alive(body);
    QCoro::Task<> tearing = inner.teardownBody(mode, body);
    co_await std::move(tearing);
    bool released = false;
    if (auto* face = qobject_cast<FaceModeView*>(alive.data())) released = !face->state().camera();
    if (auto* scanner = qobject_cast<ReviewerQrScannerView*>(alive.data())) released = !scanner->scanner();
    log << QStringLiteral("stopped %1%2").arg(name(mode), released ? QString() : QStringLiteral(" (camera kept)"));
  }
  bool holdsMode(FaceInputMode mode, QWidget* body) const override { return inner.holdsMode(mode, body); }
  static QString name(FaceInputMode mode) {
    return mode == FaceInputMode::face ? QStringLiteral("face") : mode == FaceInputMode::qr ? QStringLiteral("qr")
                                                                                           : QStringLiteral("qrLogin");
  }
  DesktopFaceCameraModes inner;
  QStringList log;
};

class ReviewerQrScannerDevserverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "reviewer_qr_scanner_devserver_tests";
    static char* argv[] = {name};
    // One application serves all tests of the process, so the second test finds qApp set and skips
    // this.
    if (!qApp) new QApplication(argc, argv);
    settings = installation.registerServices(QStringLiteral("qrscan"));
    ASSERT_TRUE(settings) << "devserver port file";
    // The sign-in session that the check runs in.
    const SsoProviderList list = devtest::await(fetchSsoProviders(QStringLiteral("en")));
    ASSERT_TRUE(list.host);
    const InstallationInfoModel facts = devtest::await(registry::get<InstallationInfoProvider>().getInstallationInfo());
    // Needs the host from the provider list and the installation facts, so it comes after both. It
    // uses repo, the same repository that the first test later activates the account on.
    devtest::await(repo->prepareSsoInitInfo(*list.host, facts, QStringLiteral("en"), QStringLiteral("face")));

    setenv(gst_camera::kMediaTestDevicesVariable, "kind=picture,name=QR,file=" REVIEWER_QR_PNG ",modes=1280x720@15", 1);
    host::FaceCameraEnvironment environment;
    environment.modelsFolder = "no-models-here";
    environment.cameras = host::MakePlatformCameraSystem();
    // The marshal is bound to the harness's runner, so its work moves on only while a test pumps
    // that runner.
    environment.makeMarshal = [this] { return std::make_unique<host::TaskRunnerFaceCameraMarshal>(harness.runner); };
    plugin = std::make_unique<host::FaceCameraPlugin>(harness.engine.GetRegistrarForPlugin(host::kFaceCameraChannel),
                                                       std::move(environment));
  }
  void TearDown() override {
    // Waits 200 ms with both queues running, so that answers still on their way are delivered
    // while the plug-in exists. The registry is reset last, because the line that settles the
    // requests takes the SoapClient from it.
    pumpUntil([] { return false; }, 200);
    devtest::settleRequests(registry::get<SoapClient>());
    plugin.reset();
    unsetenv(gst_camera::kMediaTestDevicesVariable);
    registry::reset();
  }

  bool pumpUntil(const std::function<bool()>& done, int ms = 15000) {
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
      harness.runner.RunPendingFor(std::chrono::milliseconds(5));
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
  }

  // The devserver's record of the scope's calls of the operation.
  int calls(const QString& operation) {
    // The API host has the form host/__scope/scope: "h:1/__scope/s" gives "h:1" and "s". The
    // control address uses the first part as its host and the second as its query.
    const QStringList hostAndScope = settings->apiHost.split(QStringLiteral("/__scope/"));
    QNetworkRequest request(QUrl(QStringLiteral("https://%1/__control/calls?scope=%2").arg(hostAndScope.value(0), hostAndScope.value(1))));
    request.setSslConfiguration(devtest::testCaSsl());
    std::unique_ptr<QNetworkReply> reply(installation.nam.get(request));
    devtest::spinUntil([&reply] { return reply->isFinished(); });
    int count = 0;
    for (const QJsonValue& call : QJsonDocument::fromJson(reply->readAll()).array()) {
      // The comparison adds 1 or 0. A reply that is not a JSON array gives an empty array and so a
      // count of 0, the same as no calls.
      count += call[QStringLiteral("operation")].toString() == operation;
    }
    return count;
  }

  // Adds a rule to the fixture's scope and waits for the reply, so the rule is in place before the
  // caller goes on. A failed assertion here leaves only this helper: the test is marked as failed
  // but continues.
  void script(const QJsonObject& rule) {
    const QStringList hostAndScope = settings->apiHost.split(QStringLiteral("/__scope/"));
    QNetworkRequest request(QUrl(QStringLiteral("https://%1/__control/script?scope=%2").arg(hostAndScope.value(0), hostAndScope.value(1))));
    request.setSslConfiguration(devtest::testCaSsl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(installation.nam.post(request, QJsonDocument(rule).toJson()));
    devtest::spinUntil([&reply] { return reply->isFinished(); });
    ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
  }

  ReviewerQrScannerServices scannerServices() {
    ReviewerQrScannerServices s;
    s.messenger = &harness.engine.applicationMessenger();
    // Returns without waiting, as if the sheet were closed at once, so the view can go on to the
    // next code.
    s.showErrorSheet = [this](QString message) -> QCoro::Task<> {
      sheets << message;
      co_return;
    };
    s.print = [this](const QString& line) { lines << line; };
    s.done = [this](FaceVerificationToken token) { tokens.push_back(token); };
    return s;
  }

  // Members are built in this order and destroyed in reverse: repo is copied from installation,
  // and plugin, which uses the harness's engine and runner, goes before harness.
  devtest::SignInInstallation installation;
  std::shared_ptr<ServerSettings> settings;
  std::shared_ptr<AuthRepositoryImpl> repo = installation.repo;
  channel_testing::ChannelHarness harness;
  std::unique_ptr<host::FaceCameraPlugin> plugin;
  QStringList sheets, lines;
  std::vector<FaceVerificationToken> tokens;
};

TEST_F(ReviewerQrScannerDevserverTest, TheScannedReviewerLinkSignsInAndAResultWithoutAUserShowsTheSheet) {
  // The first check answers result 0 without a user id; the next scanned code is checked for real.
  script({{"operation", "SSO_CheckQrAuthCode"}, {"result", 0}, {"times", 1}});
  ReviewerQrScannerView view(scannerServices());
  view.resize(640, 360);
  view.show();
  fireAndForget(view.start(), QStringLiteral("start"));
  ASSERT_TRUE(pumpUntil([&] { return !sheets.isEmpty(); })) << lines.join(u'\n').toStdString();
  EXPECT_EQ(sheets[0], "Exception: SSO_CheckQrAuthCode failed: resultCode=0");
  EXPECT_EQ(view.frameSize(), QSizeF(1280, 720));
  // The 640 x 360 view shows the 1280 x 720 frame at scale 0.5, so the window covers 480 frame
  // pixels in width: 480 / 1280 = 0.375.
  EXPECT_NEAR(view.roi().width(), 0.375, 1e-9);
  ASSERT_TRUE(pumpUntil([&] { return !tokens.empty(); })) << lines.join(u'\n').toStdString();
  // Still one sheet: the scripted rule applies once, so the next check got the fixture's own
  // answer and gave the token.
  EXPECT_EQ(sheets.size(), 1);
  EXPECT_FALSE(tokens[0].taskId.has_value());
  bool tornDown = false;
  // The lambda captures nothing and takes the view and the flag as parameters. The closure is a
  // temporary that is gone after this statement, while the coroutine may still be suspended;
  // captures would go with it, but parameters live in the coroutine's frame.
  fireAndForget([](ReviewerQrScannerView& v, bool* done) -> QCoro::Task<> {
    co_await v.teardown();  // the host's stop answers through the harness's queue
    *done = true;
  }(view, &tornDown), QStringLiteral("teardown"));
  ASSERT_TRUE(pumpUntil([&] { return tornDown; }));

  // The token's userId goes to activate first; the account name can be read only from the
  // repository afterwards.
  devtest::await(repo->activate(tokens[0].userId, false));
  EXPECT_EQ(devtest::await(repo->getAuthId()), QString("fx-alice"));
}

TEST_F(ReviewerQrScannerDevserverTest, FaceToScannerToFaceTearsEachCameraDownBeforeTheNextStarts) {
  DesktopFaceCameraPlatform platform;
  platform.messenger = &harness.engine.applicationMessenger();
  platform.clock = [this]() -> Clock& { return *installation.clock; };
  LoggingModes modes(std::move(platform));
  FaceVerificationOptions options;
  // The options hold a bare pointer, so modes is declared before the screen and outlives it.
  options.cameraModes = &modes;
  FaceVerificationScreen screen(options);
  screen.onResult = [this](FaceVerificationResult result) {
    if (const auto* token = std::get_if<FaceVerificationToken>(&result)) tokens.push_back(*token);
  };
  screen.resize(640, 480);
  screen.show();
  // False while the screen has no body or shows the scanner, as the cast then gives null. After
  // the second toggle it can therefore become true only through a newly built face body whose
  // camera has reported its info.
  const auto faceCameraRuns = [&] {
    auto* face = qobject_cast<FaceModeView*>(screen.body());
    return face && face->state().cameraInfo().has_value();
  };
  ASSERT_TRUE(pumpUntil(faceCameraRuns));

  screen.toggleInputMode();
  // The texture id is -1 without a running camera, so 0 or more shows that the scanner's camera
  // has started before the next switch is asked for.
  ASSERT_TRUE(pumpUntil([&] {
    auto* scanner = qobject_cast<ReviewerQrScannerView*>(screen.body());
    return scanner && scanner->textureId() >= 0;
  }));
  screen.toggleInputMode();
  ASSERT_TRUE(pumpUntil(faceCameraRuns));
  EXPECT_EQ(screen.inputMode(), FaceInputMode::face);
  // Each face start creates its own face-control task.
  ASSERT_TRUE(pumpUntil([&] { return calls(QStringLiteral("SSO_CreateFaceControlTask")) >= 2; }));
  // The wait above accepts two or more calls; this line then rejects a third one already recorded.
  EXPECT_EQ(calls(QStringLiteral("SSO_CreateFaceControlTask")), 2);
  // The exact list checks the order and the release together: each "stopped" comes before the next
  // "build", and an entry ending in "(camera kept)" would not match.
  EXPECT_EQ(modes.log, QStringList({"build face", "teardown face", "stopped face", "build qr", "teardown qr",
                                    "stopped qr", "build face"}));
}

}  // namespace
}  // namespace app
