// QR sign-in of a second device against the devserver: the second device
// opens a sign-in session and asks for a QR task; the QR screen of alice's
// signed-in client (real controller and SOAP client) reads the task's code
// from a test camera that shows it, closes, and the confirmation sends
// UseQrCode; the code the server answers with signs the second device in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/navigator.h"
#include "auth/auth_digest.h"
#include "auth/auth_session_call.h"
#include "auth/sign_in_api.h"
#include "config/protected_config.h"
#include "people_window.h"
#include "services/media/camera/camera_component.h"
#include "testing/in_memory_preference_store.h"
#include "ui/chat_detail_screen/devserver_test/alice_on_devserver.h"
#include "ui/people/qr_code.h"
#include "ui/people/qr_screen.h"
#include "ui/shell/shell_slots.h"
#include "ui/sign_in/qr_login_confirm.h"

namespace app::people::test {
namespace {

using devrt::spinFor;
using devrt::spinUntil;

QCoro::Task<bool> yes(QWidget*) { co_return true; }
QCoro::Task<bool> yesFor(QWidget*, QString) { co_return true; }

class QrSignInDevserver : public app::test::AliceOnDevserver {
 protected:
  void SetUp() override {
    AliceOnDevserver::SetUp();
    if (HasFatalFailure()) return;
    // The second device: a sign-in session of its own and the QR task its sign-in page shows.
    registry::put<AppActivationApi>(std::make_shared<AppActivationApi>());
    const QString session = devtest::await(openSignInSession(ProtectedConfig::appIdOrFallback(), 1, "second-device"));
    const SoapBody body = SoapBodyBuilder()
                              .text(u"caller", ProtectedConfig::appIdOrFallback())
                              .text(u"sign", ssoAppSign({session}))
                              .text(u"sessionId", session)
                              .build();
    const XmlElement reply =
        devtest::await(submitServiceEndpoint(ServiceEndpointCall{"SSO_RequestQrVerificationCode", body, {}, 1, false}));
    const XmlElement* requestId = reply.child(u"requestId");
    const XmlElement* url = reply.child(u"url");
    ASSERT_TRUE(requestId && url);
    task.requestId = requestId->text().toLongLong();
    task.url = url->text();
    ASSERT_NO_FATAL_FAILURE(alice.start(api, *clock, server));
    navigator = showPeopleWindow(window, QSize(480, 640));
  }
  void TearDown() override {
    window.reset();
    spinFor(200);
    gst::setCameraTestSources(std::nullopt);
    qrScreenDeps() = QrScreenDeps{};
    AliceOnDevserver::TearDown();
  }

  QrLoginTask task;
  QTemporaryDir dir;
  testing_support::InMemoryPreferenceStore preferences;
};

TEST_F(QrSignInDevserver, TheQrScreenConfirmsASecondDevicesSignInWhichThenSignsIn) {
  ASSERT_TRUE(task.url.startsWith("pelorin://login-request/")) << task.url.toStdString();
  // The second device's code, as a camera sees it.
  QImage frame(640, 480, QImage::Format_RGB32);
  frame.fill(Qt::white);
  const QImage code = renderQrCode(task.url, 160);
  QPainter(&frame).drawImage((640 - code.width()) / 2, (480 - code.height()) / 2, code);
  const QString picture = dir.filePath("second-device.png");
  ASSERT_TRUE(frame.save(picture));
  gst::setCameraTestSources(QList<gst::CameraTestSource>{
      gst::CameraTestSource{.kind = gst::CameraTestSource::Kind::picture, .size = QSize(640, 480), .picture = picture}});

  CameraComponent camera(*clock);
  QStringList shown;
  bool screenClosedFirst = false;
  kit::Route* route = nullptr;
  QrScreenDeps& deps = qrScreenDeps();
  deps.camera = &camera;
  deps.clock = clock.get();
  deps.preferences = &preferences;
  deps.controller = alice.controller.get();
  deps.confirmLoginRequest = [&](QWidget* context, QString link) {
    screenClosedFirst = route && !navigator->routes().contains(route);
    // The owner has a PIN and confirms; the sheets and PIN screens have their own tests.
    QrLoginConfirmServices s;
    s.askAllow = yes;
    s.ensurePinConfigured = yes;
    s.confirmOwner = yesFor;
    s.useQrCode = [this](QString uri) { return api.useQrCode(uri); };
    s.showResultMessage = [&shown](QWidget*, vcapp::ResultMessage m) -> QCoro::Task<> {
      shown << m.text.value_or(QString());
      co_return;
    };
    s.showError = [&shown](QWidget*, QString, QString message) -> QCoro::Task<> {
      shown << "error: " + message;
      co_return;
    };
    fireAndForget(confirmQrLoginRequest(context, link, s), QStringLiteral("test"));
  };
  QStringList cards;
  route = openQrScreen(navigator, [&cards](QString id) { cards << id; });

  ASSERT_TRUE(spinUntil([&] { return !shown.isEmpty(); }, 20000)) << "no confirmation after the scan";
  EXPECT_TRUE(screenClosedFirst);
  EXPECT_TRUE(cards.isEmpty());
  const QString code6 = QRegularExpression("\\b(\\d{6})\\b").match(shown.first()).captured(1);
  ASSERT_FALSE(code6.isEmpty()) << shown.join(" | ").toStdString();

  // The second device types the code: its sign-in completes with a token.
  const QrLoginValidation wrong =
      devtest::await(FxQrLoginApi().validateCode(code6 == "000000" ? "000001" : "000000", task.requestId));
  EXPECT_EQ(wrong.result, 260);
  const QrLoginValidation ok = devtest::await(FxQrLoginApi().validateCode(code6, task.requestId));
  EXPECT_TRUE(ok.ok()) << ok.result;
  EXPECT_EQ(callsOf("UseQrCode"), 1);
}

}  // namespace
}  // namespace app::people::test
