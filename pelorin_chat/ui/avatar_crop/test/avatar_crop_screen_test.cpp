// The crop screen offscreen: what reaches the cropper, the cropped file's
// bytes and name, a refused picture, the resize debounce, the source menu
// and the order of its future and the delivery; screenshots light and dark.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImageReader>
#include <QPointer>
#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>

#include "app_ui_kit/menus.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "avatar_fixtures.h"
#include "testing/fake_clock.h"
#include "ui/avatar_crop/avatar_crop_screen.h"
#include "ui/avatar_crop/avatar_cropper.h"
#include "ui/avatar_crop/avatar_normalize.h"
#include "ui/camera_capture/capture_chrome.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using namespace app::test;

// The outer optional gets a value when the screen has closed; the inner one tells whether it
// closed with a file.
QCoro::Task<> keep(QCoro::Task<std::optional<QString>> task, std::optional<std::optional<QString>>* out) {
  const std::optional<QString> file = co_await task;
  *out = file;
}

QCoro::Task<> ignorePicked(QString) { co_return; }
// Its body does not matter to the menu test: passing a delete callback at all is what adds the
// third entry.
QCoro::Task<> ignoreDelete() { co_return; }

// Records whether the menu's future had completed when the file arrived.
QCoro::Task<> notePicked(QStringList* order, const bool* menuDone, QString file) {
  *order << (*menuDone ? "delivered after the menu" : "delivered before the menu");
  // These checks run inside the delivery, because the file is removed once it is over.
  EXPECT_TRUE(file.endsWith(".jpg"));
  EXPECT_TRUE(QFileInfo::exists(file)) << "the crop is there while it is delivered";
  co_return;
}

// The flag turns true only when the picker's own task has completed, which lets notePicked tell
// which came first. The flag must outlive the task.
QCoro::Task<> runMenu(bool* done, QWidget* context, std::function<QCoro::Task<>(QString)> onPicked,
                      std::function<QCoro::Task<>()> onDelete, AvatarCropDeps deps) {
  QCoro::Task<> showing = pickAvatarSource(context, onPicked, onDelete, deps);
  co_await showing;
  *done = true;
}

// Runs the real screen in a small window with a navigator, a fake clock, a temporary folder and a
// list in place of the log. The usual path is open, waitReady, apply and waitClosed, with the
// outcome arriving in result.
class CropScreenTest : public ::testing::Test {
 protected:
  // QApplication keeps referring to argc and argv, so they are static. The one instance is shared
  // by the tests and stays until the process ends.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "avatar_crop_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp) new QApplication(argc, argv);
  }
  CropScreenTest() {
    window = std::make_unique<QWidget>();
    window->resize(640, 560);
    navigator = new kit::Navigator(window.get());
    navigator->setGeometry(0, 0, 640, 560);
    // A blank first route, so that page() has a widget to serve as the context from which screens
    // and menus are opened.
    navigator->push(new kit::PageRoute([](QWidget* parent) { return new QWidget(parent); }));
    kit::ThemeData::install(window.get(), kit::ThemeData::light());
    window->show();
  }
  ~CropScreenTest() override {
    // The window goes while the clock, the folder and the log list still exist, since the screen's
    // dependencies point into this fixture.
    window.reset();
    settle();
  }
  // Deferred deletions are sent explicitly because processEvents leaves them waiting when no event
  // loop is running. Several rounds are made as one event may post another.
  static void settle() {
    for (int i = 0; i < 4; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  QWidget* page() const { return navigator->routes().first()->view(); }
  // capturePhoto is left empty. The folder named tmp is not created here, so a crop can be saved
  // only if the code under test makes it.
  AvatarCropDeps deps() {
    AvatarCropDeps d;
    d.clock = &clock;
    d.tempDir = [this] { return temp.filePath("tmp"); };
    d.log = [this](const QString& title, const QString& details) { logs << title + " | " + details; };
    d.openFile = [this](QWidget*) -> QCoro::Task<std::optional<QString>> { return chosenFile(); };
    return d;
  }
  QCoro::Task<std::optional<QString>> chosenFile() {
    const std::optional<QString> file = fileToPick;
    co_return file;
  }
  QString source(const QString& name, const QByteArray& bytes) {
    const QString path = temp.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
  }
  // The screen may be the route's own view or sit deeper inside it, as in a pop-up. Gives null
  // when the top route holds none, for example when a sheet lies above the screen.
  AvatarCropScreen* screen() const {
    kit::Route* top = navigator->current();
    if (!top || !top->view()) return nullptr;
    if (auto* s = qobject_cast<AvatarCropScreen*>(top->view())) return s;
    return top->view()->findChild<AvatarCropScreen*>();
  }
  // The task is kept in runner while the screen is open. result is not cleared here, so a test
  // that opens the screen again must reset it first, or waitClosed would return at once with the
  // old outcome.
  AvatarCropScreen* open(const QString& path) {
    runner = std::make_unique<QCoro::Task<>>(keep(showAvatarCropScreen(page(), path, deps()), &result));
    settle();
    return screen();
  }
  // Waits in real time, since decoding runs on a real worker that the fake clock does not drive.
  static bool waitReady(AvatarCropScreen* s) {
    return QTest::qWaitFor([s] { return s->cropReady(); }, 5000);
  }
  bool waitClosed() { return QTest::qWaitFor([this] { return result.has_value(); }, 5000); }
  // Takes one picture through the whole path and gives the cropped file's path, or an empty string
  // if the screen did not open, get ready, or close with a file.
  QString cropOf(const QString& name, const QByteArray& bytes) {
    result.reset();
    AvatarCropScreen* s = open(source(name, bytes));
    EXPECT_NE(s, nullptr);
    if (!s || !waitReady(s)) return {};
    QTest::mouseClick(s->applyButton(), Qt::LeftButton);
    // Saving has to be on as soon as the click returns, before the worker has delivered anything.
    EXPECT_TRUE(s->saving());
    if (!waitClosed() || !result->has_value()) return {};
    return **result;
  }

  QTemporaryDir temp;
  // Stands still until a test advances it, so the resize delay can be checked to the millisecond.
  testing_support::FakeClock clock;
  std::unique_ptr<QWidget> window;
  kit::Navigator* navigator = nullptr;
  std::optional<std::optional<QString>> result;
  std::unique_ptr<QCoro::Task<>> runner;
  QStringList logs;
  // No value acts as a chooser that was cancelled.
  std::optional<QString> fileToPick;
};

TEST_F(CropScreenTest, TheCroppedFileIsNamedAfterTheBytesItHolds) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QByteArray format;
    const char* ext;
  };
  // The second case loses its last 12 bytes and with them the end marker. It still decodes, so the
  // cropper is given a PNG, and the crop becomes a PNG although the source is named .jpg.
  const Case cases[] = {{"portrait.jpg", rotatedJpeg(), "jpeg", ".jpg"},
                        {"cut.jpg", rotatedJpeg().chopped(12), "png", ".png"},
                        {"moving.gif", twoFrameGif(), "png", ".png"},
                        {"leaf.webp", greenWebp(), "png", ".png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = cropOf(c.name, c.bytes);
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith("avatar_")) << file.toStdString();
    EXPECT_TRUE(file.endsWith(c.ext)) << file.toStdString();
    EXPECT_TRUE(file.startsWith(temp.filePath("tmp")));
    QImageReader reader(file);
    EXPECT_EQ(reader.format(), c.format);
    const QSize size = reader.size();
    EXPECT_EQ(size.width(), size.height());
    EXPECT_GT(size.width(), 0);
  }
}

// Of a 20 x 40 picture the side is 20 * 0.9 = 18, and the margins are (20 - 18) / 2 = 1 and (40 -
// 18) / 2 = 11. A stored picture that had not been turned upright would swap the two margins.
TEST_F(CropScreenTest, ACompleteJpegReachesTheCropperUnchangedAndTheFrameStartsAtNineTenths) {
  const QByteArray jpeg = rotatedJpeg();
  AvatarCropScreen* s = open(source("portrait.jpg", jpeg));
  ASSERT_TRUE(waitReady(s));
  EXPECT_EQ(s->bytes(), jpeg);
  // The picture is 20 x 40 upright: the frame is 18 pixels, centred.
  EXPECT_EQ(s->cropper()->frameInPicture(), QRectF(1, 11, 18, 18));
}

TEST_F(CropScreenTest, AnUndecodableFileClosesTheScreenAndIsLogged) {
  open(source("photo.heic", QByteArray("hello world")));
  ASSERT_TRUE(waitClosed());
  EXPECT_FALSE(result->has_value());
  ASSERT_EQ(logs.size(), 1);
  // The size is the length of "hello world" and the head shows its first four bytes in hex. The
  // text is neither JPEG nor PNG, so the failure is the one for an empty decoder result, not an
  // exception's message.
  EXPECT_EQ(logs.first(),
            "avatar crop: image is not decodable | size=11 head=68 65 6c 6c failure=decoder returned no image");
}

TEST_F(CropScreenTest, AnUnreadableFileLeavesAnEmptyScreenThatOnlyCloses) {
  open(temp.filePath("gone.png"));
  // Searched from the window because the error sheet is the top route by now, and screen() looks
  // only there.
  AvatarCropScreen* s = window->findChild<AvatarCropScreen*>();
  ASSERT_NE(s, nullptr);
  QPointer<AvatarCropScreen> alive(s);
  ASSERT_TRUE(QTest::qWaitFor([s] { return !s->loading(); }, 3000));
  settle();
  // Unlike an undecodable picture, a file that cannot be read leaves the screen open and writes no
  // log entry.
  EXPECT_FALSE(result.has_value());
  ASSERT_FALSE(alive.isNull());
  EXPECT_FALSE(s->hasBytes());
  EXPECT_EQ(s->cropper(), nullptr);
  EXPECT_FALSE(s->applyButton()->isEnabled());
  EXPECT_GT(navigator->routes().size(), 2u);  // the error sheet above the screen
  EXPECT_TRUE(logs.isEmpty());
}

TEST_F(CropScreenTest, AResizeResetsTheFrameAfterQuietAndNeverWhileSaving) {
  AvatarCropScreen* s = open(source("portrait.jpg", rotatedJpeg()));
  ASSERT_TRUE(waitReady(s));
  QPointer<AvatarCropper> first = s->cropper();
  window->resize(700, 560);
  navigator->setGeometry(0, 0, 700, 560);
  settle();
  // The second resize comes 200 ms after the first. The old cropper is still there 249 ms later,
  // 449 ms after the first resize, which shows that each resize starts the 250 ms wait again.
  clock.advance(200ms);
  window->resize(720, 560);
  navigator->setGeometry(0, 0, 720, 560);
  settle();
  clock.advance(249ms);
  EXPECT_TRUE(s->cropReady());
  EXPECT_FALSE(first.isNull());
  clock.advance(1ms);
  EXPECT_FALSE(s->cropReady());
  EXPECT_FALSE(s->applyButton()->isEnabled());
  EXPECT_TRUE(first.isNull());  // a new cropper for the new size
  ASSERT_TRUE(waitReady(s));
  EXPECT_TRUE(s->applyButton()->isEnabled());
  // While saving, a resize changes nothing.
  QPointer<AvatarCropper> second = s->cropper();
  s->onApply();
  ASSERT_TRUE(s->saving());
  window->resize(600, 560);
  navigator->setGeometry(0, 0, 600, 560);
  QCoreApplication::sendPostedEvents();
  // Long enough for a rebuild if the resize had counted. A rebuild would delete the cropper
  // together with the watcher of its running crop, and the screen would wait for a result that
  // never comes.
  clock.advance(250ms);
  EXPECT_FALSE(second.isNull());
  EXPECT_TRUE(s->cropReady());
  ASSERT_TRUE(waitClosed());
}

TEST_F(CropScreenTest, DraggingTheFrameMovesAndResizesItWithinThePicture) {
  QImage wide(400, 200, QImage::Format_RGB32);
  wide.fill(Qt::darkCyan);
  AvatarCropScreen* s = open(source("wide.png", encoded(wide, "PNG")));
  ASSERT_TRUE(waitReady(s));
  AvatarCropper* c = s->cropper();
  const QRectF start = c->frameInPicture();
  // The shorter side is 200, so the frame is 180 wide and starts at (400 - 180) / 2 = 110 and (200
  // - 180) / 2 = 10.
  EXPECT_EQ(start, QRectF(110, 10, 180, 180));
  const QPoint centre = c->frameOnScreen().center().toPoint();
  QTest::mousePress(c, Qt::LeftButton, {}, centre);
  // Far beyond the widget, so only the clamp decides where the frame stops; its size must not
  // change by that.
  QTest::mouseMove(c, centre + QPoint(-1000, 0));
  QTest::mouseRelease(c, Qt::LeftButton, {}, centre + QPoint(-1000, 0));
  EXPECT_EQ(c->frameInPicture().left(), 0);  // held inside the picture
  EXPECT_EQ(c->frameInPicture().size(), start.size());
  const QPoint corner = c->frameOnScreen().bottomRight().toPoint();
  QTest::mousePress(c, Qt::LeftButton, {}, corner);
  // The two distances shrink unevenly. The side follows the larger one that remains, so the 10
  // pixel movement sets the new size and not the 60 pixel one.
  QTest::mouseMove(c, corner - QPoint(60, 10));
  QTest::mouseRelease(c, Qt::LeftButton, {}, corner - QPoint(60, 10));
  const QRectF resized = c->frameInPicture();
  EXPECT_LT(resized.width(), start.width());
  EXPECT_EQ(resized.width(), resized.height());
  EXPECT_EQ(resized.topLeft(), QPointF(0, 10));  // the opposite corner stayed
}

TEST_F(CropScreenTest, TheSourceMenuAndTheOrderOfItsFutureAndTheDelivery) {
  for (const bool withDelete : {false, true}) {
    std::function<QCoro::Task<>()> onDelete;
    if (withDelete) onDelete = ignoreDelete;
    bool menuDone = false;
    QCoro::Task<> menu = runMenu(&menuDone, page(), ignorePicked, onDelete, deps());
    settle();
    auto* body = window->findChild<kit::AppBottomSheetMenu*>();
    ASSERT_NE(body, nullptr);
    int entries = 0;
    // The menu may hold rows that are not buttons; only those that can be chosen are counted.
    for (QWidget* row : body->rows()) entries += qobject_cast<QAbstractButton*>(row) ? 1 : 0;
    EXPECT_EQ(entries, withDelete ? 3 : 2);
    // Closing the menu without a choice must complete its task as well.
    navigator->maybePop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menuDone; }, 2000));
    settle();
  }
  // Select image: the menu's future completes, then the crop screen, then the delivery.
  fileToPick = source("portrait.jpg", rotatedJpeg());
  bool menuDone = false;
  QStringList order;
  // Hands pointers to the test's own variables to notePicked, so order and menuDone have to
  // outlive the delivery.
  std::function<QCoro::Task<>(QString)> picked = [&order, &menuDone](QString file) {
    return notePicked(&order, &menuDone, file);
  };
  QCoro::Task<> menu = runMenu(&menuDone, page(), picked, {}, deps());
  settle();
  auto* body = window->findChild<kit::AppBottomSheetMenu*>();
  ASSERT_NE(body, nullptr);
  // The first row is the image file, answered at once by fileToPick.
  QTest::mouseClick(body->rows().first(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menuDone; }, 2000));
  ASSERT_TRUE(QTest::qWaitFor([this] { return screen() != nullptr; }, 2000));
  AvatarCropScreen* s = screen();
  ASSERT_TRUE(waitReady(s));
  // Being ready to crop delivers nothing yet; the file comes only after the crop has been applied.
  EXPECT_TRUE(order.isEmpty());
  s->onApply();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !order.isEmpty(); }, 5000));
  EXPECT_EQ(order, QStringList{"delivered after the menu"});
  // Lets the picker continue after the callback, as it deletes the file only then.
  settle();
  EXPECT_TRUE(QDir(temp.filePath("tmp")).entryList(QDir::Files).isEmpty()) << "the delivered crop is removed";
}

TEST_F(CropScreenTest, Screenshots) {
  // The variable chooses where the pictures go; without it they land in a folder under the
  // system's temporary directory.
  const QString folder = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + "/avatar_crop");
  QDir().mkpath(folder);
  // A gradient: red grows from 40 to 219 across the width and green from 90 to 189 down the
  // height, so a shifted or turned picture shows in the screenshot.
  QImage picture(900, 600, QImage::Format_RGB32);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 900; ++x) picture.setPixel(x, y, qRgb(40 + x / 5, 90 + y / 6, 160));
  const QString path = source("landscape.png", encoded(picture, "PNG"));
  for (const bool dark : {false, true}) {
    kit::ThemeData::install(window.get(), dark ? kit::ThemeData::dark() : kit::ThemeData::light());
    // Needed in each round, since the first closing has already given result a value.
    result.reset();
    AvatarCropScreen* s = open(path);
    ASSERT_TRUE(waitReady(s));
    settle();
    EXPECT_TRUE(window->grab().save(folder + (dark ? "/crop_dark.png" : "/crop_light.png")));
    // Leaving without applying also completes the screen's task, which is all that waitClosed
    // looks for.
    navigator->maybePop();
    ASSERT_TRUE(waitClosed());
    settle();
  }
}

}  // namespace
}  // namespace app
