// The room page offscreen over a real session on a fake room: the tile
// layouts by count, the camera-off card, the caller's waiting views and the
// self-view's reserve, back, the progress box, the farewell and the audio
// view; and the layout maths on its own.
#include <gtest/gtest.h>

#include <QTest>

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/buttons.h"
#include "room_page_fixture.h"
#include "ui/calls/audio_call_controls.h"
#include "ui/calls/call_controls.h"
#include "ui/calls/call_small_views.h"
#include "ui/calls/call_video_view.h"
#include "ui/calls/small_video.h"
#include "ui/video_chat/video_room_layout.h"

namespace {

using namespace std::chrono_literals;
using app::VideoRoomPage;
using View = app::VideoRoomPage::View;

// The helpers read page, so showPage() has to come first. They look widgets up anew on each call,
// because a change of feeds can replace them.
class VideoRoomPageTest : public ::testing::Test, public testing_support::RoomPageFixture {
 protected:
  QList<QWidget*> tiles() const { return page->tiles() ? page->tiles()->tileWidgets() : QList<QWidget*>{}; }
  // Tiles and buttons have different parents; page coordinates make their positions comparable.
  QRect inPage(QWidget* w) const { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); }
  template <class T>
  T* find(const char* name) const {
    return page->findChild<T*>(QString::fromLatin1(name));
  }
  // A missing widget counts as not shown. isVisibleTo() takes hidden parents below the page into
  // account.
  bool shown(const char* name) const {
    QWidget* w = find<QWidget>(name);
    return w && w->isVisibleTo(page);
  }
};

TEST(VideoRoomLayout, TilesByCount) {
  const QSizeF body(400, 800);
  // One: the whole body.
  EXPECT_EQ(app::roomTileLayout(1, body).tiles, QList<QRectF>{QRectF(0, 0, 400, 800)});
  // Two: stacked, 12 from the edges and 8 apart.
  EXPECT_EQ(app::roomTileLayout(2, body).tiles, (QList<QRectF>{QRectF(12, 12, 376, 384), QRectF(12, 404, 376, 384)}));
  // Five: rows of two, the odd last one across its row.
  const app::RoomTileLayout five = app::roomTileLayout(5, body);
  // 800 less two edges of 12 leaves 776; less two gaps of 8, three rows get about 253.33 each.
  const qreal rowH = (776 - 16) / 3.0;
  // 400 less the edges is 376, and two columns with a gap of 8 are 184 wide each, so the second
  // starts at 12 + 184 + 8 = 204.
  EXPECT_EQ(five.tiles[0], QRectF(12, 12, 184, rowH));
  EXPECT_EQ(five.tiles[1], QRectF(204, 12, 184, rowH));
  EXPECT_EQ(five.tiles[4], QRectF(12, 12 + 2 * (rowH + 8), 376, rowH));
  EXPECT_FALSE(five.scrolls);
  // Twelve: three columns, three rows in view, four in all.
  const app::RoomTileLayout twelve = app::roomTileLayout(12, body);
  const QSizeF cell((376 - 16) / 3.0, (776 - 16) / 3.0);
  // Index 4 is the second column of the second row: x = 12 + 120 + 8 = 140 and y is about 273.33.
  EXPECT_EQ(twelve.tiles[4], QRectF(QPointF(12 + cell.width() + 8, 12 + cell.height() + 8), cell));
  EXPECT_TRUE(twelve.scrolls);
  // Twelve tiles in three columns make four rows: 24 for the edges, four cells and three gaps come
  // to about 1061.33, more than the 800 in view.
  EXPECT_DOUBLE_EQ(twelve.contentHeight, 24 + 4 * cell.height() + 3 * 8);
}

TEST(VideoRoomLayout, CardAvatarAndReserve) {
  // With true the card starts at 48 from the top and not at 12, which leaves the minimise button
  // free. Its 9:16 shape makes it 120 by about 213.33.
  EXPECT_EQ(app::cameraOffCardRect(QSizeF(400, 800), true), QRectF(12, 48, 120, 120.0 * 16 / 9));
  EXPECT_EQ(app::cameraOffCardRect(QSizeF(400, 800), false).topLeft(), QPointF(12, 12));
  // A small tile shrinks the card, keeping its shape.
  const QRectF small = app::cameraOffCardRect(QSizeF(100, 100), false);
  // 100 less 12 at the top and bottom leaves 76, and 9:16 makes the width 42.75.
  EXPECT_DOUBLE_EQ(small.height(), 76);
  EXPECT_NEAR(small.width() / small.height(), 9.0 / 16, 1e-9);
  // The avatar grows with the tile's width: 40 at 100 wide, 92 at 180 and 120 at 500.
  EXPECT_EQ(app::audioTileAvatarSize(QSizeF(100, 300)), 40);
  EXPECT_EQ(app::audioTileAvatarSize(QSizeF(180, 300)), 92);
  EXPECT_EQ(app::audioTileAvatarSize(QSizeF(500, 300)), 120);

  app::PreviewReserveInputs in{.selfView = QSizeF(120, 213.33), .regionWidth = 400, .regionHeight = 600,
                               .bodyHeight = 700, .selfViewBottomOffset = 84};
  EXPECT_EQ(app::previewReserve(in), 0);  // beside the avatar: 400 − 132 ≥ 268
  in.regionWidth = 399;
  // One pixel less leaves 267, short of 268. The self-view begins at 700 − 84 − 213.33 = 402.67,
  // so the region's last 197.33 plus 8 are reserved, about 205.33.
  EXPECT_NEAR(app::previewReserve(in), 600 - (700 - 84 - 213.33) + 8, 1e-9);
  in.selfViewMinimised = true;
  EXPECT_EQ(app::previewReserve(in), 0);
  // The content needs 240 plus the reserve: 340 exceeds a region of 200 and scrolls, while a
  // region of 500 is simply filled.
  EXPECT_EQ(app::waitingContentHeight(200, 100), 340);
  EXPECT_EQ(app::waitingContentHeight(500, 100), 500);
}

TEST_F(VideoRoomPageTest, OneFeedFillsThePageWithItsPillBesideTheMinimiseButton) {
  makeSession(true, false);
  setFeeds(feeds(1));
  showPage();
  ASSERT_EQ(page->view(), View::tiles);
  ASSERT_EQ(tiles().size(), 1);
  EXPECT_EQ(inPage(tiles()[0]), page->rect());
  auto* video = tiles()[0]->findChild<app::calls::VideoView*>();
  ASSERT_TRUE(video);
  // The tile already covers the page, so it offers no full screen; with two feeds it does.
  EXPECT_FALSE(video->fullscreenEnabled());
  EXPECT_EQ(video->options().fit, app::calls::VideoViewFit::automatic);
  ASSERT_TRUE(page->minimizeButton() && video->namePill());
  EXPECT_EQ(inPage(page->minimizeButton()).topLeft(), QPoint(8, 0));
  // The pill starts 48 to the right of the button's left edge, so the two do not overlap.
  EXPECT_EQ(inPage(video->namePill()).left(), inPage(page->minimizeButton()).left() + 48);
  EXPECT_TRUE(page->bottomControls() && page->bottomControls()->isVisible());
  EXPECT_TRUE(page->selfView() && page->selfView()->isVisible());
}

TEST_F(VideoRoomPageTest, TwoStackThreeFillTheLastRowSevenScroll) {
  makeSession(true, false);
  setFeeds(feeds(2));
  showPage(QSize(900, 600));  // wide: still stacked, never side by side
  ASSERT_EQ(tiles().size(), 2);
  EXPECT_EQ(inPage(tiles()[0]).left(), inPage(tiles()[1]).left());
  // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the edge before
  // the gap of 8.
  EXPECT_EQ(inPage(tiles()[1]).top(), inPage(tiles()[0]).bottom() + 1 + 8);
  EXPECT_EQ(inPage(tiles()[0]).width(), 900 - 24);
  // The button sits in the first tile's corner: the tile's inset of 12 moves it from (8, 0) to
  // (20, 12).
  EXPECT_EQ(inPage(page->minimizeButton()).topLeft(), QPoint(20, 12));
  EXPECT_TRUE(tiles()[0]->findChild<app::calls::VideoView*>()->fullscreenEnabled());

  setFeeds(feeds(3));
  ASSERT_EQ(tiles().size(), 3);
  EXPECT_EQ(inPage(tiles()[0]).top(), inPage(tiles()[1]).top());
  EXPECT_LT(inPage(tiles()[0]).width(), 900 / 2);
  EXPECT_EQ(inPage(tiles()[2]).width(), 900 - 24);
  EXPECT_GT(inPage(tiles()[2]).top(), inPage(tiles()[0]).bottom());

  setFeeds(feeds(7));
  ASSERT_EQ(tiles().size(), 7);
  QScrollArea* scroll = page->tiles()->scrollArea();
  // Tile geometry is in the scrolled content's coordinates, so the viewport is shifted by the
  // scroll position before the two are compared.
  const auto inView = [scroll](QWidget* tile) {
    const QRect viewport(QPoint(0, scroll->verticalScrollBar()->value()), scroll->viewport()->size());
    return viewport.contains(tile->geometry());
  };
  // Three columns; three rows fill the view, the seventh starts the third.
  EXPECT_EQ(tiles()[3]->geometry().left(), tiles()[0]->geometry().left());
  EXPECT_EQ(tiles()[2]->geometry().top(), tiles()[0]->geometry().top());
  EXPECT_EQ(tiles()[6]->geometry().left(), tiles()[0]->geometry().left());
  // The last row ends 12 above the window's bottom, so seven tiles fill the 600 exactly.
  EXPECT_EQ(tiles()[6]->geometry().bottom() + 1 + 12, 600);
  EXPECT_TRUE(inView(tiles()[6]));
  // Beyond nine the grid scrolls to the later tiles.
  setFeeds(feeds(11));
  ASSERT_EQ(tiles().size(), 11);
  // Eleven tiles need a fourth row, and only three are in view until the grid is scrolled.
  EXPECT_FALSE(inView(tiles()[10]));
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  scroll->ensureWidgetVisible(tiles()[10], 0, 0);
  EXPECT_TRUE(inView(tiles()[10]));
}

TEST_F(VideoRoomPageTest, AFeedArrivingOrLeavingKeepsTheOtherVideoViews) {
  makeSession(true, false);
  QList<app::RemoteFeedPtr> all = feeds(4);
  setFeeds(all.mid(0, 3));
  showPage();
  // The counter tells a reused view from a rebuilt one: after the fourth feed arrives it may rise
  // by one only, and after two leave not at all.
  const int made = page->videoViewsMade();
  QWidget* second = tiles()[1];
  setFeeds(all);
  EXPECT_EQ(page->videoViewsMade(), made + 1);
  EXPECT_EQ(tiles()[1], second);
  // The tile may be deleted or merely hidden when its feed goes; QPointer makes both cases
  // testable.
  QPointer<QWidget> first = tiles()[0];
  // Feeds 2 and 4 remain, so the widget of feed 2 moves from index 1 to index 0 and has to be the
  // same object.
  setFeeds({all[1], all[3]});
  EXPECT_EQ(page->videoViewsMade(), made + 1);
  EXPECT_EQ(tiles()[0], second);
  // The departed feed's tile leaves the screen at once.
  EXPECT_TRUE(!first || !first->isVisible());
}

TEST_F(VideoRoomPageTest, AStalledFeedShowsTheCameraOffCardUntilItsVideoResumes) {
  makeSession(true, false);
  QList<app::RemoteFeedPtr> two = feeds(2);
  setFeeds(two);
  showPage();
  // The feed is shared with the page, but changing it notifies nobody; setting the same list again
  // reports the change.
  two[0]->videoActive = false;
  setFeeds(two);
  auto* card = tiles()[0]->findChild<app::calls::CameraOffCard*>();
  ASSERT_TRUE(card && card->isVisibleTo(page));
  EXPECT_EQ(card->geometry().topLeft(), QPoint(12, 48));  // the first tile: below the minimise button
  EXPECT_EQ(card->options().name, QStringLiteral("Alice"));
  EXPECT_EQ(tiles()[1]->findChild<app::calls::CameraOffCard*>(), nullptr);
  two[0]->videoActive = true;
  setFeeds(two);
  pump();
  EXPECT_EQ(tiles()[0]->findChild<app::calls::CameraOffCard*>(), nullptr);
}

TEST_F(VideoRoomPageTest, TheCallersVideoWaitShowsCallingTheNameTheRingsSelfViewAndCancel) {
  makeSession(true, true, QStringLiteral("Mobile"));
  showPage();
  ASSERT_EQ(page->view(), View::waiting);
  EXPECT_EQ(find<QLabel>("WaitingCalling")->text(), QStringLiteral("Calling"));
  EXPECT_TRUE(shown("WaitingDots"));
  const int step = find<app::calls::CallStatusDots>("WaitingDots")->step();
  // The dots run on the fake clock, so they move only when the test advances it.
  advance(450ms);
  EXPECT_NE(find<app::calls::CallStatusDots>("WaitingDots")->step(), step);
  EXPECT_EQ(find<QLabel>("WaitingName")->text(), QStringLiteral("Bob Stone"));
  EXPECT_EQ(find<QLabel>("WaitingSubtitle")->text(), QStringLiteral("Mobile"));
  EXPECT_TRUE(page->waitingAvatar() && page->waitingAvatar()->isVisibleTo(page));
  auto* cancel = qobject_cast<kit::PrimaryButton*>(page->cancelButton());
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->backgroundColor(), QColor(0xFFDE3B3B));
  EXPECT_TRUE(page->selfView() && page->selfView()->isVisible());
  EXPECT_TRUE(page->minimizeButton() && page->minimizeButton()->isVisible());
  EXPECT_EQ(page->audioControls(), nullptr);
  // Cancel ends the wait.
  QTest::mouseClick(cancel, Qt::LeftButton);
  pump();
  // The click has to go through the session to the controller: leaveRoom is recorded there and the
  // wait is over.
  EXPECT_TRUE(controller->calls.contains(QStringLiteral("leaveRoom")));
  EXPECT_FALSE(session->waitingForAnswer());
}

TEST_F(VideoRoomPageTest, TheCallersAudioWaitHasTheAudioControlsAndNoSelfViewOrMinimiseButton) {
  makeSession(false, true);
  showPage();
  ASSERT_EQ(page->view(), View::waiting);
  EXPECT_TRUE(page->audioControls() && page->audioControls()->isVisibleTo(page));
  EXPECT_LT(inPage(page->audioControls()).bottom(), inPage(page->cancelButton()).top());
  EXPECT_EQ(page->selfView(), nullptr);
  EXPECT_EQ(page->minimizeButton(), nullptr);
  // Without a self-view there is nothing to keep clear of, so no height is reserved.
  EXPECT_EQ(page->previewReserveNow(), 0);
}

TEST_F(VideoRoomPageTest, TheSelfViewsReserveFollowsTheWindowAndGoesWhenItIsMinimised) {
  makeSession(true, true);
  showPage(QSize(420, 760));
  EXPECT_EQ(page->previewReserveNow(), 0);  // room beside the avatar
  // At this width the self-view no longer fits beside the avatar, so the content has to end above
  // it.
  resize(QSize(360, 640));
  const qreal reserve = page->previewReserveNow();
  ASSERT_GT(reserve, 0);
  // The avatar's region ends where the self-view begins, less 8.
  const QRect region = inPage(find<QScrollArea>("WaitingScroll"));
  const QRect self = inPage(page->selfView());
  // Widget positions are whole pixels while the reserve is fractional, hence the tolerance.
  EXPECT_NEAR(reserve, region.bottom() + 1 - self.top() + 8, 1.5);
  const QRect avatar = inPage(page->waitingAvatar());
  // The avatar has to end above the reserved strip; rounding up and the extra pixel allow for the
  // fraction.
  EXPECT_LE(avatar.bottom() + 1, int(std::ceil(region.bottom() + 1 - reserve)) + 1);
  page->selfView()->setMinimised(true);
  pump();
  EXPECT_EQ(page->previewReserveNow(), 0);
  // A short window scrolls the content rather than overlapping it.
  page->selfView()->setMinimised(false);
  resize(QSize(360, 380));
  auto* scroll = find<QScrollArea>("WaitingScroll");
  // The content keeps at least 240 besides the reserve. A window 380 high cannot show that much,
  // so the scroll bar gets a range.
  EXPECT_GE(scroll->widget()->height(), 240 + int(page->previewReserveNow()));
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
}

TEST_F(VideoRoomPageTest, BackMinimisesAndKeepsThePage) {
  makeSession(true, false);
  setFeeds(feeds(1));
  showPage();
  kit::Route* route = nav->current();
  // maybePop() returns false because the page turns back into a minimise; the route stays the same
  // object, so the call's page is not rebuilt.
  EXPECT_FALSE(nav->maybePop());
  EXPECT_EQ(minimized, 1);
  EXPECT_EQ(nav->current(), route);
  // The button has to reach the same port as back, so the count goes from 1 to 2.
  QTest::mouseClick(page->minimizeButton(), Qt::LeftButton);
  EXPECT_EQ(minimized, 2);
}

TEST_F(VideoRoomPageTest, AfterAHangUpTheProgressBox) {
  makeSession(true, false);
  setFeeds(feeds(2));
  showPage();
  // A hang-up from this side leads to the progress box, unlike a remote end, which leads to the
  // farewell.
  app::fireAndForget(session->hangup(), QStringLiteral("test"));
  pump();
  EXPECT_EQ(page->view(), View::progress);
  EXPECT_TRUE(shown("CallProgressBox"));
}

TEST_F(VideoRoomPageTest, ARemoteEndOfAnAudioCallShowsTheFarewellDimsTheControlsAndClosesOnATap) {
  makeSession(false, false);
  setFeeds(feeds(1));
  showPage();
  ASSERT_EQ(page->view(), View::audio);
  // 65 seconds on the fake clock read 01:05. No time passes before the remote end, so the farewell
  // shows the same duration.
  advance(65s);
  EXPECT_EQ(find<QLabel>("AudioStatus")->text(), QStringLiteral("01:05"));
  EXPECT_EQ(page->controlsOpacity(), 1);
  remoteEnd();
  ASSERT_TRUE(session->inFarewell());
  EXPECT_EQ(page->view(), View::audio);
  EXPECT_EQ(find<QLabel>("AudioStatus")->text(), QStringLiteral("Call ended · 01:05"));
  EXPECT_TRUE(shown("AudioFarewellAvatar"));
  // The fade runs in real time, so advancing the fake clock would not complete it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return qFuzzyCompare(page->controlsOpacity(), 0.35); }, 2000));
  EXPECT_FALSE(page->endCallButton()->isEnabled());
  // The event goes straight to the page widget, which has to treat a tap during the farewell as
  // closing.
  QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(200, 300));
  pump();
  EXPECT_TRUE(session->closed());
}

TEST_F(VideoRoomPageTest, AVideoCallsRemoteEndKeepsTheLastFrameTileWithTheCaptionAndClosesOnATap) {
  makeSession(true, false);
  QList<app::RemoteFeedPtr> one = feeds(1);
  setFeeds(one);
  showPage();
  // Kept only to compare addresses later; it is not used after its feed has left.
  QWidget* tile = tiles()[0];
  advance(7s);
  // The feed leaves with its last frame: the departure shows it while the farewell runs.
  controller->leaving = {app::DepartingFeed<app::RemoteFeedPtr>{one[0], 0, app::webrtc::FrameValue{640, 480, 0}, true}};
  remoteEnd();
  ASSERT_TRUE(session->inFarewell());
  ASSERT_EQ(page->view(), View::videoFarewell);
  ASSERT_EQ(tiles().size(), 1);
  EXPECT_EQ(tiles()[0]->objectName(), QStringLiteral("RemoteTile"));
  EXPECT_NE(tiles()[0], tile);  // a departing tile of its own
  auto* caption = find<QLabel>("CallEndedCaption");
  ASSERT_TRUE(caption);
  EXPECT_EQ(caption->text(), QStringLiteral("Call ended · 00:07"));
  // Three quarters down a page 760 high is 570; 2 pixels allow for rounding.
  EXPECT_NEAR(inPage(caption).center().y(), page->height() * 0.75, 2);
  EXPECT_EQ(page->bottomControls(), nullptr);
  QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(200, 100));
  pump();
  EXPECT_TRUE(session->closed());
}

TEST_F(VideoRoomPageTest, AVideoCallsRemoteEndWithoutAFrameShowsTheFarewellScene) {
  makeSession(true, false);
  setFeeds(feeds(1));
  showPage();
  // The departures stay empty, so there is no last frame to show. The clock was never advanced,
  // hence the duration 00:00.
  remoteEnd();
  ASSERT_EQ(page->view(), View::farewellScene);
  // The name is that of the feed that left, not "Bob Stone" from the session's parameters.
  EXPECT_EQ(find<QLabel>("FarewellName")->text(), QStringLiteral("Alice"));
  EXPECT_EQ(find<QLabel>("CallEndedCaption")->text(), QStringLiteral("Call ended · 00:00"));
}

TEST_F(VideoRoomPageTest, AnAudioCallWithTwoParticipantsShowsTilesWithoutTheNameAndSubtitle) {
  makeSession(false, false, QStringLiteral("Group"));
  setFeeds(feeds(1));
  showPage();
  EXPECT_TRUE(shown("AudioName"));
  // The second participant switches the open page from the single-person view to tiles, so the
  // name and subtitle shown before have to go.
  setFeeds(feeds(2));
  EXPECT_FALSE(shown("AudioName"));
  EXPECT_FALSE(shown("AudioSubtitle"));
  ASSERT_EQ(tiles().size(), 2);
  EXPECT_EQ(tiles()[0]->objectName(), QStringLiteral("AudioTile"));
  // Equal left edges mean that the two audio tiles are stacked, like two video tiles.
  EXPECT_EQ(inPage(tiles()[0]).left(), inPage(tiles()[1]).left());
}

TEST_F(VideoRoomPageTest, WithoutTileFeedsTheOwnCameraFillsThePage) {
  makeSession(true, false);
  // setFeeds() is not called, so the call is joined with nobody else in it.
  showPage();
  ASSERT_EQ(page->view(), View::ownCamera);
  auto* own = find<app::calls::VideoView>("OwnCameraFullScreen");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->options().displayName, QStringLiteral("Я"));
  EXPECT_EQ(inPage(own), page->rect());
  // The own camera fills the page without an inset, so the button sits where it does over a single
  // feed.
  EXPECT_EQ(inPage(page->minimizeButton()).topLeft(), QPoint(8, 0));
}

TEST_F(VideoRoomPageTest, TheShareActionHandsTheRoomToTheLinkFlows) {
  makeSession(true, false);
  setFeeds(feeds(1));
  showPage();
  QTest::mouseClick(page->bottomControls()->shareButton(), Qt::LeftButton);
  pump();
  // 4711 is the room number that makeSession() gave the fake controller; it has to reach the port
  // unchanged and just once.
  EXPECT_EQ(shared, QList<qint64>{4711});
}

}  // namespace
