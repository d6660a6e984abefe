// Screenshots of the room page, light and dark, written to
// $PELORIN_SCREENSHOT_DIR: 1, 2, 3 and 7 tiles (one camera off), the caller's
// video and audio waits, the audio call, its farewell and the video farewell scene.
#include <gtest/gtest.h>

#include <QTest>

#include <QDir>

#include "room_page_fixture.h"

namespace {

using namespace std::chrono_literals;

const kit::Brightness kBoth[] = {kit::Brightness::light, kit::Brightness::dark};

// gtest builds a new fixture for each test, but within one test the loop over the themes reuses
// it.
class VideoRoomPageScreenshots : public ::testing::Test, public testing_support::RoomPageFixture {
 protected:
  // The dark shot of "room_1_tile" becomes room_1_tile_dark.png. A failed save ends only this
  // helper, so the test goes on to its next shot.
  void save(const QString& name, kit::Brightness b) {
    const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/room_page_shots"));
    QDir().mkpath(dir);
    pump();
    const QString path = dir + QLatin1Char('/') + name + (b == kit::Brightness::dark ? QStringLiteral("_dark") : QStringLiteral("_light")) +
                         QStringLiteral(".png");
    ASSERT_TRUE(window->grab().save(path)) << path.toStdString();
  }
};

TEST_F(VideoRoomPageScreenshots, Tiles) {
  for (kit::Brightness b : kBoth) {
    makeSession(true, false);
    // Each shot takes the first n of the same feeds. The second one has its camera off, so its
    // card appears from two tiles on.
    QList<app::RemoteFeedPtr> all = feeds(7);
    all[1]->videoActive = false;
    setFeeds(all.mid(0, 1));
    showPage(QSize(420, 760), b);
    save(QStringLiteral("room_1_tile"), b);
    for (int n : {2, 3, 7}) {
      setFeeds(all.mid(0, n));
      save(QStringLiteral("room_%1_tiles").arg(n), b);
    }
    // The window goes before its session, and both before the next round replaces them. After the
    // last round the fixture's destructor disposes the same session again, so dispose() has to
    // bear a second call.
    window.reset();
    session->dispose();
  }
}

TEST_F(VideoRoomPageScreenshots, WaitingAudioAndFarewell) {
  for (kit::Brightness b : kBoth) {
    makeSession(true, true, QStringLiteral("Mobile"));
    showPage(QSize(420, 760), b);
    save(QStringLiteral("room_waiting_video"), b);
    window.reset();
    session->dispose();

    makeSession(false, true, QStringLiteral("Mobile"));
    showPage(QSize(420, 760), b);
    save(QStringLiteral("room_waiting_audio"), b);
    window.reset();
    session->dispose();

    makeSession(false, false, QStringLiteral("Mobile"));
    setFeeds(feeds(1));
    showPage(QSize(420, 760), b);
    // 83 seconds give the audio view a running time of 01:23.
    advance(83s);
    save(QStringLiteral("room_audio"), b);
    setFeeds(feeds(3));
    save(QStringLiteral("room_audio_3"), b);
    // Back to one feed, so the farewell is taken from the single-person view and not from the
    // tiles.
    setFeeds(feeds(1));
    remoteEnd();
    // The dimming does not follow the fake clock, so the test waits in real time, up to two
    // seconds, until it has settled at 0.35.
    ASSERT_TRUE(QTest::qWaitFor([&] { return qFuzzyCompare(page->controlsOpacity(), 0.35); }, 2000));
    save(QStringLiteral("room_audio_farewell"), b);
    window.reset();
    session->dispose();

    makeSession(true, false);
    setFeeds(feeds(1));
    showPage(QSize(420, 760), b);
    advance(42s);
    remoteEnd();
    // No departing feed was set, so the scene is expected in place of a last frame; the check
    // keeps a shot of another view from being saved under this name.
    ASSERT_EQ(page->view(), app::VideoRoomPage::View::farewellScene);
    save(QStringLiteral("room_video_farewell"), b);
    window.reset();
    session->dispose();
  }
}

}  // namespace
