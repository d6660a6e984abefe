// The image viewer offscreen: loading and showing the picture, closing on a
// download error, the top bar and the secondary click with and without
// actions, the keys, sharing, and swipe-back only at the initial scale.
#include <QMouseEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "app_ui_kit/navigator.h"
#include "testing/hostile_pictures.h"
#include "ui/file_actions/desktop_viewer_shortcuts.h"
#include "ui/media_viewers/viewer_chrome.h"
#include "ui/media_viewers/zoomable_image_view.h"
#include "viewer_fixture.h"

namespace app::test {
namespace {

// Drives the image viewer through the fake ports of ViewerFixture, which record what the viewer
// asks for in lists such as saves, shares and menus. The tests compare those lists.
class FullscreenImageScreenTest : public ViewerFixture {
 protected:
  // The upload id 41 ties everything together: downloads are set under it, and the recorded loads,
  // saves and temporary copies are checked against it.
  FileMessageMeta meta = fileMeta(QStringLiteral("card.png"), QStringLiteral("image/png"), 41);

  // Reports the file as ready with its bytes but without a local path, so sharing it has to go
  // through a temporary copy.
  void makeReady(QSize size = QSize(1600, 1200)) {
    downloads.set(41, DownloadedFileReady{testPictureBytes(size), QStringLiteral("image/png"), std::nullopt, {}, {}});
  }
  // The full picture is not there as soon as the bytes are, so this runs the event loop until it
  // is, for five seconds at most. The result must be asserted before the view's size or scale is
  // checked.
  static bool waitShown(FullscreenImageScreen* screen) {
    return QTest::qWaitFor([screen] { return screen->imageView()->hasFullImage(); }, 5000);
  }
  // A press of the right button from a device of the given kind.
  static void secondaryPress(QWidget* target, const QPointingDevice* device) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    // The event is built by hand because the device it comes from decides whether a menu may open,
    // and QTest's mouse helpers offer no pointer type to choose.
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier, device);
    QApplication::sendEvent(target, &press);
  }
  // Moves through the midpoint first, so the target sees a movement in steps and not one jump:
  // from (100, 300) to (400, 310) it passes (250, 305). The release follows 400 ms after the last
  // move.
  static void drag(QWidget* target, QPoint from, QPoint to) {
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    QTest::mouseMove(target, (from + to) / 2);
    QTest::mouseMove(target, to);
    QTest::mouseRelease(target, Qt::LeftButton, {}, to, 400);
  }
};

TEST_F(FullscreenImageScreenTest, LoadsAfterTheFirstFrameThenShowsTheFittedPicture) {
  auto* screen = openImage(meta, std::nullopt);
  ASSERT_TRUE(screen);
  // The load is asked for by the viewer itself, exactly once, while the fake still has no state
  // for the file.
  EXPECT_EQ(downloads.loads, QList<qint64>({41}));
  EXPECT_TRUE(screen->spinnerShown());
  makeReady();
  ASSERT_TRUE(waitShown(screen));
  EXPECT_FALSE(screen->spinnerShown());
  ZoomableImageView* view = screen->imageView();
  EXPECT_EQ(view->fullSize(), QSize(1600, 1200));
  // The smaller ratio wins, so the whole picture fits: a view of 800 by 900 would give min(0.5,
  // 0.75) = 0.5.
  EXPECT_DOUBLE_EQ(view->fitScale(), std::min(view->width() / 1600.0, view->height() / 1200.0));
  EXPECT_TRUE(view->atInitialScale());
  // At the fit a frame comes from the preview decoded at the view's size.
  view->repaint();
  EXPECT_LE(view->lastFrameSourceWidth(), view->width());
  // The wheel zooms up to five times the fit, and back to the fit at the least.
  for (int i = 0; i < 20; ++i) {
    // An angle delta of 120 is one notch of an ordinary wheel. Twenty notches are more than enough
    // to reach the limit, so the check below also proves that further notches do not pass it.
    QWheelEvent wheel(QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
  }
  EXPECT_DOUBLE_EQ(view->zoom(), ZoomableImageView::kMaxZoom);
  view->repaint();
  EXPECT_EQ(view->lastFrameSourceWidth(), 1600) << "zoomed in, frames come from the full picture";
  // From 5.0, seven steps lead to about 1.05 and the eighth would give 0.84, which is held at 1.
  // The remaining steps show that the zoom stays there.
  for (int i = 0; i < 20; ++i) view->zoomTo(view->zoom() / 1.25, QPointF(100, 100));
  EXPECT_TRUE(view->atInitialScale());
}

TEST_F(FullscreenImageScreenTest, ADownloadErrorClosesTheViewerWithItsMessage) {
  auto* screen = openImage(meta, std::nullopt);
  ASSERT_TRUE(screen);
  downloads.set(41, DownloadedFileError{QStringLiteral("HTTP 404: gone")});
  // The viewer closes through the event loop, so the error and the closed route are checked after
  // settling.
  settle();
  EXPECT_EQ(errors, QStringList({"HTTP 404: gone"}));
  EXPECT_FALSE(viewerOpen());
}

TEST_F(FullscreenImageScreenTest, WithoutActionsNoMoreButtonNoMenuButCtrlSSaves) {
  auto* screen = openImage(meta, std::nullopt);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->moreButton(), nullptr);
  EXPECT_TRUE(screen->backButton()->isVisible());
  // The press comes from the primary pointing device, normally the mouse, so it is the absence of
  // actions and not the kind of pointer that keeps the menu shut.
  secondaryPress(screen->imageView(), QPointingDevice::primaryPointingDevice());
  EXPECT_TRUE(menus.isEmpty());

  // Delete and Ctrl+P need an action from the record and must do nothing here. Ctrl+S falls back
  // to the saveAs port, which needs just the file's meta. The viewer has to stay open through all
  // three.
  QTest::keyClick(screen, Qt::Key_Delete);
  QTest::keyClick(screen, Qt::Key_P, Qt::ControlModifier);
  QTest::keyClick(screen, Qt::Key_S, Qt::ControlModifier);
  settle();
  ASSERT_EQ(saves.size(), 1);
  EXPECT_EQ(saves[0].uploadId, 41);
  EXPECT_EQ(deletes, 0);
  EXPECT_EQ(prints, 0);
  EXPECT_TRUE(viewerOpen());
}

TEST_F(FullscreenImageScreenTest, WithActionsTheMenuOpensFromMoreAndFromAMouseOnly) {
  auto* screen = openImage(meta, actionsRecord());
  ASSERT_TRUE(screen);
  ASSERT_NE(screen->moreButton(), nullptr);
  EXPECT_GT(screen->moreButton()->x(), screen->width() / 2);

  // Both devices live on the stack, and the events sent below refer to them, so they must outlast
  // the presses and the settling.
  QPointingDevice pen(QStringLiteral("pen"), 9001, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                      QInputDevice::Capability::Position, 1, 3);
  QPointingDevice touch(QStringLiteral("touch"), 9002, QInputDevice::DeviceType::TouchScreen,
                        QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0);
  secondaryPress(screen->imageView(), &pen);
  secondaryPress(screen->imageView(), &touch);
  // Settling before the check gives a menu that opens late the chance to show up; without it the
  // empty list would prove little.
  settle();
  EXPECT_TRUE(menus.isEmpty());

  secondaryPress(screen->imageView(), QPointingDevice::primaryPointingDevice());
  QTest::mouseClick(screen->moreButton(), Qt::LeftButton);
  settle();
  // One menu from the mouse press and one from the more button. Both routes must work, as a single
  // entry would not tell which of them failed.
  ASSERT_EQ(menus.size(), 2);
  EXPECT_TRUE(menus[0].showShortcutHints);
  EXPECT_TRUE(menus[0].onMedia);
  EXPECT_TRUE(menus[0].onShare);

  // The keys: Ctrl+P prints; Delete deletes and the confirmed delete closes the viewer.
  QTest::keyClick(screen, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(prints, 1);
  QTest::keyClick(screen, Qt::Key_Delete);
  settle();
  EXPECT_EQ(deletes, 1);
  EXPECT_FALSE(viewerOpen());
}

TEST_F(FullscreenImageScreenTest, ShareWaitsForTheFileThenHandsOnATemporaryCopy) {
  auto* screen = openImage(meta, actionsRecord());
  ASSERT_TRUE(screen);
  // Nothing is ready yet, so the share ends with the snack bar text and must not leave a request
  // behind that is carried out later.
  testing_support::runTask(screen->share());
  EXPECT_EQ(snacks, QStringList({"File is still loading"}));
  EXPECT_TRUE(shares.isEmpty());

  makeReady(QSize(64, 48));
  // Sharing needs the bytes and not the decoded picture, so the test does not wait for the view to
  // show it.
  testing_support::runTask(screen->share());
  ASSERT_EQ(shares.size(), 1);
  // The copy is recorded under the upload id. The list holds one entry, so the share before the
  // file was ready wrote nothing.
  EXPECT_EQ(tempWrites, QList<qint64>({41}));
  EXPECT_TRUE(shares[0].path.endsWith(QStringLiteral("tt-41.bin")));
  EXPECT_EQ(shares[0].mimeType, QStringLiteral("image/png"));
  EXPECT_EQ(shares[0].text, QStringLiteral("caption of the file"));
  EXPECT_TRUE(shares[0].subject.isEmpty()) << "pictures are shared without a subject";
}

TEST_F(FullscreenImageScreenTest, SwipeClosesAtTheInitialScaleAndPansAZoomedPicture) {
  auto* screen = openImage(meta, std::nullopt);
  ASSERT_TRUE(screen);
  makeReady();
  ASSERT_TRUE(waitShown(screen));
  ZoomableImageView* view = screen->imageView();

  // Zooms about the middle of the view, which leaves the picture wider than the fit on both sides
  // and gives the drag below room to pan.
  view->zoomTo(3.0, QPointF(view->width() / 2.0, view->height() / 2.0));
  EXPECT_FALSE(screen->swipeBackActive());
  const QRectF before = view->imageRect();
  drag(view, QPoint(100, 300), QPoint(400, 310));
  EXPECT_TRUE(viewerOpen());
  // The pointer travels 300 pixels to the right. Asking for just over 200 leaves room for the
  // distance that is used up before a drag is recognised.
  EXPECT_GT(view->imageRect().left(), before.left() + 200);

  view->zoomTo(1.0, QPointF(view->width() / 2.0, view->height() / 2.0));
  EXPECT_TRUE(screen->swipeBackActive());
  // The very same drag as before, so the scale alone decides between panning and closing.
  drag(view, QPoint(100, 300), QPoint(400, 310));
  settle();
  EXPECT_FALSE(viewerOpen());
}

TEST_F(FullscreenImageScreenTest, BackButtonCloses) {
  auto* screen = openImage(meta, std::nullopt);
  ASSERT_TRUE(screen);
  QTest::mouseClick(screen->backButton(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(viewerOpen());
}

}  // namespace
}  // namespace app::test

namespace app::test {
namespace {

// The viewer's and the gallery's decode in a child with 1 GiB of address
// space to spare, at the view's size and whole.
TEST(ViewerPictures, HostilePicturesAreRefusedWithoutTheirMemory) {
  // Without a working limit the child could take as much memory as it liked, and its report would
  // say nothing.
  if (!testing_support::kAddressSpaceLimitWorks) GTEST_SKIP() << "no address-space limit under the sanitizer";
  constexpr qint64 kMiB = 1 << 20;
  for (const auto& [name, bytes] : testing_support::hostileJpegs())
    for (QSize size : {QSize(1920, 1080), QSize()}) {
      // Each picture and size gets a child of its own, so a crash or a failed allocation ends that
      // child alone and arrives here as a missing report.
      const std::optional<std::string> report = testing_support::runUnderAddressSpaceLimit(1024 * kMiB, [&] {
        testing_support::RssGrowth growth;
        QSize full;
        const QImage image = decodePicture(bytes, size, &full);
        std::string out = image.isNull() ? "refused" : "decoded";
        // The suffix makes the text differ from "refused", so a picture that is turned down only
        // after the memory has grown fails as well: growth of 200 MiB gives "refused after 200
        // MiB".
        if (growth.bytes() > 64 * kMiB) out += " after " + std::to_string(growth.bytes() / kMiB) + " MiB";
        return out;
      });
      EXPECT_EQ(report.value_or("the child died"), "refused") << name << " at " << size.width();
    }
  // Decoded in the test process itself, without the limit, so only the refusal is checked here and
  // not the memory it took.
  const QByteArray bomb = testing_support::craftedJpeg(512, 512, 3, true, 1000);
  EXPECT_TRUE(decodePicture(bomb, QSize(1920, 1080)).isNull());
}

}  // namespace
}  // namespace app::test
