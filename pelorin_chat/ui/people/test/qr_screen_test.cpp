// The QR screen over the controller's account: codes from a test camera that
// shows a picture of a code, the scan lock of the show page, the unknown-code
// notice, login requests, the own code, the camera choice, image files and
// screenshots.
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>

#include "people_screens_fixture.h"
#include "services/media/camera/camera_component.h"
#include "testing/in_memory_preference_store.h"
#include "ui/people/qr_screen.h"
#include "utils/links/pelorin_links.h"

namespace app::people::test {
namespace {

using gst::CameraTestSource;
using testing_support::runTask;

class QrScreens : public PeopleScreens {
 protected:
  // The camera component is built on the fixture's clock, the same one that open() hands to the
  // screen.
  void SetUp() override { camera = std::make_unique<CameraComponent>(*clock); }
  void TearDown() override {
    // The window goes first, while the camera, clock and preferences its screen was given still
    // exist. Pumping then lets pending events run before the test sources and dependencies are
    // taken away.
    window.reset();
    pump(100);
    gst::setCameraTestSources(std::nullopt);
    // The dependencies are shared by the whole process and point into this fixture, so leaving
    // them set would give the next test dangling pointers.
    qrScreenDeps() = QrScreenDeps{};
  }
  // A camera frame of that size, white, with the code of the text in its centre.
  QString framePicture(const QString& text, QSize size = QSize(640, 480), int code = 160) {
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(Qt::white);
    const QImage qr = renderQrCode(text, code);
    QPainter(&frame).drawImage((size.width() - qr.width()) / 2, (size.height() - qr.height()) / 2, qr);
    // The counter gives each frame its own file, so a second picture in the same test does not
    // overwrite the first.
    const QString path = dir.filePath(QStringLiteral("frame%1.png").arg(++pictures));
    EXPECT_TRUE(frame.save(path));
    return path;
  }
  void useCameras(QList<CameraTestSource> cameras) { gst::setCameraTestSources(cameras); }
  QrScreen* open(bool withCamera = true, QSize size = QSize(480, 640), kit::Brightness brightness = kit::Brightness::light) {
    // A test that needs other account data starts the controller itself before calling this;
    // otherwise an account with one contact, bob, is used.
    if (!controller) startWith({contact("bob", "Bob")});
    kit::Navigator* nav = openWindow(brightness, size);
    QrScreenDeps& d = qrScreenDeps();
    // Without a camera the screen reports failure at once, and a test can hand codes to
    // handleCameraCode with no frames arriving in between.
    d.camera = withCamera ? camera.get() : nullptr;
    d.clock = clock.get();
    d.preferences = &preferences;
    d.controller = controller.get();
    d.rootContext = [nav]() -> QWidget* { return nav; };
    d.confirmLoginRequest = [this, nav](QWidget*, QString link) {
      confirmed << link;
      // Recorded inside the callback because the order is what counts: checked later, the route
      // would be gone in either order.
      screenGoneAtConfirm = !nav->routes().contains(route);
    };
    d.showToast = [this](QWidget*, QString text) { toasts << text; };
    // Reads picked at the time of the call, so a test can change the file between two openings.
    // The path is passed by value into the coroutine, which therefore keeps its own copy.
    d.pickImageFile = [this](QWidget*, QString) -> QCoro::Task<std::optional<QString>> { return pickedFile(picked); };
    route = openQrScreen(nav, [this](QString id) { cards << id; });
    pump(50);
    return window->findChild<QrScreen*>();
  }
  static QCoro::Task<std::optional<QString>> pickedFile(std::optional<QString> path) { co_return path; }

  QString card(const QString& id) const { return pelorinCallingCardUniversalUrl(id); }

  QTemporaryDir dir;
  int pictures = 0;
  std::unique_ptr<CameraComponent> camera;
  testing_support::InMemoryPreferenceStore preferences;
  kit::Route* route = nullptr;
  QStringList cards, confirmed, toasts;
  bool screenGoneAtConfirm = false;
  std::optional<QString> picked;
};

// Camera frames arrive in real time, not on the fixture's clock, so this polls while running the
// event loop. The condition is checked once more after the deadline, in case the last round of
// events fulfilled it.
bool waitFor(const std::function<bool()>& done, int ms = 8000) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    if (done()) return true;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return done();
}

TEST_F(QrScreens, ACallingCardFromTheCameraGoesToTheCallerOnceAndTheScreenStays) {
  useCameras({CameraTestSource{.kind = CameraTestSource::Kind::picture, .name = "Desk camera", .size = QSize(640, 480),
                               .picture = framePicture(card("bob"))}});
  QrScreen* s = open();
  ASSERT_TRUE(s);
  ASSERT_TRUE(waitFor([&] { return !cards.isEmpty(); })) << "no code read from the camera";
  EXPECT_EQ(cards, QStringList{"bob"});
  // The 240 px window of a 480 x 640 screen covered by a 640 x 480 frame: 180 px of the frame.
  EXPECT_NEAR(s->sentScanWindow().width, 180.0 / 640, 1e-6);
  // Covering scales by the larger ratio, max(480/640, 640/480) = 4/3, and 240 / (4/3) = 180. The
  // window is sent as a share of each side, so the same 180 px is 0.28125 of the width but 0.375
  // of the height.
  EXPECT_NEAR(s->sentScanWindow().height, 180.0 / 480, 1e-6);
  EXPECT_EQ(s->textureId() >= 0, true);
  EXPECT_TRUE(s->streamSeen());
  EXPECT_FALSE(s->spinner()->isVisible());
  EXPECT_FALSE(s->cameraLabel()->isVisible()) << "one camera: no label";
  // The camera in use is saved even though nobody chose it; "test:0" is the first test source.
  EXPECT_EQ(preferences.getString("winCameraDeviceId"), std::optional<QString>("test:0"));
  // Later codes are ignored; the screen stays open for the caller.
  s->handleCameraCode(card("carl"));
  pump(300);
  EXPECT_EQ(cards, QStringList{"bob"});
  EXPECT_TRUE(window->findChild<QrScreen*>());
}

TEST_F(QrScreens, TheShowPageLocksScanningUntilTheScanPageIsBack) {
  QrScreen* s = open(false);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->failed());
  EXPECT_TRUE(s->noStreamNotice()->isVisible());
  s->chooseMode(QrMode::show);
  EXPECT_EQ(s->page(), 5001);
  EXPECT_TRUE(s->scanLocked());
  EXPECT_FALSE(s->noStreamNotice()->isVisible()) << "the notice belongs to the scan page";
  s->handleCameraCode(card("bob"));
  pump();
  // A code that arrives while scanning is locked is dropped, not kept for later: the card has to
  // be handed in again after the return to the scan page.
  EXPECT_TRUE(cards.isEmpty());
  // A swipe on to the next page (5002) is the scan page again.
  s->settleOnPage(5002);
  EXPECT_EQ(s->mode(), QrMode::scan);
  EXPECT_FALSE(s->scanLocked());
  s->handleCameraCode(card("bob"));
  pump();
  EXPECT_EQ(cards, QStringList{"bob"});
}

TEST_F(QrScreens, UnknownProductCodesGiveOneNoticeASecondAndScanningResumesAfter900ms) {
  QrScreen* s = open(false);
  ASSERT_TRUE(s);
  // Two separate times run from here: the scan lock ends after 900 ms, and the next notice is
  // allowed after 1000 ms.
  s->handleCameraCode("pelorin://nothing-known");
  s->handleCameraCode("PELORIN://nothing-known");
  EXPECT_EQ(toasts, QStringList{"Unknown QR"});
  EXPECT_TRUE(s->scanLocked());
  s->handleCameraCode("some other text");  // not our scheme: silent
  clock->advance(std::chrono::milliseconds(899));
  EXPECT_TRUE(s->scanLocked());
  clock->advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(s->scanLocked());
  s->handleCameraCode("pelorin://nothing-known");  // within the second of the first notice
  // At 900 ms scanning is open but the notice is still held back. This silent code must not hold
  // up the one at 1000 ms, which does give the second notice.
  EXPECT_EQ(toasts.size(), 1);
  clock->advance(std::chrono::milliseconds(100));
  s->handleCameraCode("pelorin://nothing-known");
  EXPECT_EQ(toasts.size(), 2);
  // The second notice locked scanning again at 1000 ms, so the card is accepted from 1900 ms on.
  clock->advance(std::chrono::milliseconds(900));
  s->handleCameraCode(card("bob"));
  pump();
  EXPECT_EQ(cards, QStringList{"bob"});
}

TEST_F(QrScreens, ALoginRequestClosesTheScreenBeforeItsConfirmationStarts) {
  QrScreen* s = open(false);
  ASSERT_TRUE(s);
  s->handleCameraCode("  pelorin://login-request/K1 \n");
  ASSERT_TRUE(waitFor([&] { return !confirmed.isEmpty(); }, 2000));
  // The space and line break around the scanned text are removed before the link is passed on.
  EXPECT_EQ(confirmed, QStringList{"pelorin://login-request/K1"});
  EXPECT_TRUE(screenGoneAtConfirm);
  EXPECT_TRUE(cards.isEmpty());
}

TEST_F(QrScreens, TheOwnCodeUsesTheQrIdElseTheAccountIdAndItsSizeFollowsTheHeight) {
  AppData d = signedIn();
  // With no QR id the own link falls back to the account id, "acc-1". The account is started
  // before open(), which would otherwise start its default one.
  d.accountQrId.clear();
  start(d);
  QrScreen* s = open(false);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ownLink(), card("acc-1"));
  peopleApi.SetAccountName.answer = [](const QString&) { return vcapp::SetAccountNameResponse{}; };
  runTask(controller->setAccountName("Renamed"));
  pump();
  EXPECT_EQ(s->findChild<QLabel*>("QrOwnName")->text(), "Renamed") << "the name follows the account";
  // Decodes the pixmap the label really shows, so the drawn code is tested and not just the link
  // behind it.
  EXPECT_EQ(decodeQrImage(s->findChild<QLabel*>("QrOwnCode")->pixmap().toImage()), std::optional<QString>(card("acc-1")));
  struct Case {
    double available;
    int size;
  };
  // The size is the available height less 194, held between 120 and 220: 315 gives 121, 380 gives
  // 186, 200 would give 6 and is raised to 120, and 900 is cut to 220.
  for (const Case& c : {Case{200, 120}, Case{314, 120}, Case{315, 121}, Case{380, 186}, Case{414, 220}, Case{900, 220}})
    EXPECT_EQ(qrShowCodeSize(c.available), c.size) << c.available;
}

TEST_F(QrScreens, TwoCamerasShowTheChosenNameAndChoosingItAgainDoesNotRestart) {
  const QString blank = framePicture("nothing of ours");
  useCameras({CameraTestSource{.kind = CameraTestSource::Kind::picture, .name = "Front", .size = QSize(320, 240), .picture = blank},
              CameraTestSource{.kind = CameraTestSource::Kind::picture, .name = "Back", .size = QSize(320, 240), .picture = blank}});
  // Saved before the screen opens, since the stored id decides which camera it starts with:
  // "test:1" is the second source, "Back".
  runTask(preferences.setString("winCameraDeviceId", "test:1"));
  QrScreen* s = open();
  ASSERT_TRUE(s);
  ASSERT_TRUE(waitFor([&] { return s->cameraCount() == 2 && !s->cameraName().isEmpty(); }));
  EXPECT_EQ(s->cameraName(), "Back");
  EXPECT_TRUE(s->cameraLabel()->isVisible());
  // Kept only to compare addresses: the same scanner means the camera was not restarted, another
  // one means it was.
  QrCameraScanner* first = s->scanner();
  runTask(s->switchCamera("test:1"));
  EXPECT_EQ(s->scanner(), first);
  runTask(s->switchCamera("test:0"));
  ASSERT_TRUE(waitFor([&] { return s->textureId() >= 0 && s->cameraName() == "Front"; }));
  EXPECT_NE(s->scanner(), first);
  EXPECT_EQ(preferences.getString("winCameraDeviceId"), std::optional<QString>("test:0"));
}

TEST_F(QrScreens, ACameraThatDoesNotOpenShowsTheNoticeAndItsLogCopies) {
  useCameras({CameraTestSource{.kind = CameraTestSource::Kind::failsToOpen}});
  QrScreen* s = open();
  ASSERT_TRUE(s);
  ASSERT_TRUE(waitFor([&] { return s->failed(); }));
  EXPECT_TRUE(s->noStreamNotice()->isVisible());
  EXPECT_FALSE(s->spinner()->isVisible());
  runTask(s->copyCameraLog());
  const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
  ASSERT_GE(lines.size(), 6);
  EXPECT_EQ(lines.mid(0, 5), (QStringList{"--- QR screen camera log ---", "saved deviceId: <none>",
                                          "effective deviceId: <none>", "textureId: -1, failed: true",
                                          "--- native capture log ---"}));
  EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("start failed")) << lines.join('\n').toStdString();
  EXPECT_EQ(toasts.last(), "Camera log copied");
  shot("qr_screen_no_camera_light");
}

TEST_F(QrScreens, ImageFilesCancelledNotFoundUnknownAndACard) {
  QrScreen* s = open(false);
  ASSERT_TRUE(s);
  // No path stands for a cancelled dialog, which gives no notice and leaves the button usable
  // again.
  picked.reset();
  runTask(s->openImageFile());
  EXPECT_FALSE(s->picking());
  EXPECT_TRUE(s->actions()->imageButton()->isEnabled());
  EXPECT_TRUE(toasts.isEmpty());
  QImage blank(300, 300, QImage::Format_RGB32);
  blank.fill(Qt::white);
  picked = dir.filePath("blank.png");
  blank.save(*picked);
  runTask(s->openImageFile());
  picked = dir.filePath("text.png");
  renderQrCode("plain words", 300).save(*picked);
  runTask(s->openImageFile());
  // A picture without a code and a code that is not ours get different notices. Plain text is
  // silent from the camera but reported here, since the user picked this file on purpose.
  EXPECT_EQ(toasts, (QStringList{"No QR code found in the image", "Unknown QR"}));
  picked = dir.filePath("card.png");
  renderQrCode(card("bob"), 300).save(*picked);
  runTask(s->openImageFile());
  pump();
  EXPECT_EQ(cards, QStringList{"bob"});
  EXPECT_TRUE(s->scanLocked());
}

TEST_F(QrScreens, Screenshots) {
  for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
    const QString suffix = brightness == kit::Brightness::light ? "light" : "dark";
    // The picture holds a code the screen ignores, so no card is opened and scanning goes on while
    // the shot is taken.
    useCameras({CameraTestSource{.kind = CameraTestSource::Kind::picture, .size = QSize(640, 480),
                                 .picture = framePicture("a code that is none of ours")}});
    QrScreen* s = open(true, QSize(480, 720), brightness);
    ASSERT_TRUE(s);
    ASSERT_TRUE(waitFor([&] { return s->streamSeen(); }));
    shot("qr_screen_scan_" + suffix);
    s->chooseMode(QrMode::show);
    pump(300);
    shot("qr_screen_show_" + suffix);
    // The window is closed before the next round, so that the dark screen opens in a new one; the
    // controller stays and is used again.
    window.reset();
    pump(100);
  }
}

}  // namespace
}  // namespace app::people::test
