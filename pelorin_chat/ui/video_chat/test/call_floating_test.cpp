// The floating call views offscreen: the floating host's maths as a table and
// its drag, snap, tap and click-through in a window; the call card, the pill
// and the video tile over sessions of a fake room (the tile's video from the
// engine's test cameras); the farewell and waiting animations' pure rules.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "fake_room_controller.h"
#include "kit_test_support.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "quiet_call_platform.h"
#include "app_ui_kit/navigator.h"
#include "app_core_kit/fire_and_forget.h"
#include "services/calls/call_wakelock.h"
#include "services/gst/video_sources.h"
#include "services/webrtc/gst_webrtc_engine.h"
#include "testing/qt_test_support.h"
#include "ui/calls/call_small_views.h"
#include "ui/use_cases/call_bookkeeping.h"
#include "ui/video_chat/call_animations.h"
#include "ui/video_chat/call_card.h"
#include "ui/video_chat/call_floating_host.h"
#include "ui/video_chat/call_session.h"
#include "ui/video_chat/call_video_tile.h"

namespace {

using namespace std::chrono_literals;
using namespace app::calls;
using app::CallSession;
using testing_support::FakeRoomController;

// ---- pure rules ----

TEST(FloatingPlacement, PositionsClampsSnapsAndInsets) {
  // The frame holds the window size, the child size and the insets. The offset is measured from
  // the right edge and from the top, so x is window width minus child width minus offset.x: 800 -
  // 160 - 12 = 628.
  const FloatingFrame tile{{800, 600}, {160, 284}, {}};
  struct Case {
    const char* what;
    FloatingFrame frame;
    QPointF offset;
    bool snappedLeft;
    QPointF at;
  };
  // Positions are kept 12 from the edges: the tile's x stays within 12 to 628 and its y within 12
  // to 600 - 284 - 12 = 304. When the child is larger than the window that range turns over and
  // the near margin wins, hence {12, 12}. A keyboard of 300 in a window 800 high lowers the tile's
  // limit to 800 - 300 - 284 - 12 = 204.
  const Case cases[] = {
      {"default offset of the tile", tile, floatingDefaultOffset(true, 0), false, {628, 88}},
      {"default offset of the card", {{800, 600}, {344, 300}, {}}, floatingDefaultOffset(false, 0), false, {440, 88}},
      {"past the right and top edges: 12 from them", tile, {-100, -50}, false, {628, 12}},
      {"past the left and bottom edges", tile, {900, 900}, false, {12, 304}},
      {"a window smaller than the card", {{100, 100}, {344, 200}, {}}, {16, 88}, false, {12, 12}},
      {"snapped left ignores the offset", tile, {12, 88}, true, {12, 88}},
      {"snapped left in a grown window", {{1200, 600}, {160, 284}, {}}, {12, 88}, true, {12, 88}},
      {"on the right in a grown window keeps its distance", {{1200, 600}, {160, 284}, {}}, {12, 88}, false, {1028, 88}},
      {"the tile stays above the keyboard", {{800, 800}, {160, 284}, floatingInsets(true, {}, 300)}, {12, 400}, false, {628, 204}},
      {"the card ignores the keyboard", {{800, 800}, {344, 284}, floatingInsets(false, {}, 300)}, {16, 400}, false, {440, 400}},
  };
  for (const Case& c : cases) EXPECT_EQ(floatingChildPosition(c.frame, c.offset, c.snappedLeft), c.at) << c.what;

  // The second argument is added to the usual top distance of 88: 88 + 30 = 118.
  EXPECT_EQ(floatingDefaultOffset(true, 30), QPointF(12, 118));
  EXPECT_EQ(floatingInsets(true, QMarginsF(0, 20, 0, 10), 0), QMarginsF(0, 20, 0, 10));
  // The keyboard replaces the smaller bottom padding and is not added to it: 250, not 260.
  EXPECT_EQ(floatingInsets(true, QMarginsF(0, 20, 0, 10), 250), QMarginsF(0, 20, 0, 250));
  // A drag moves the offset against x (it counts from the right), clamped to the margins once the sizes are known.
  EXPECT_EQ(floatingDragged(std::nullopt, {12, 88}, {50, -200}), QPointF(-38, -112));
  // Unclamped this would be {-38, -112} as in the case before; with the frame known both axes stop
  // at the margin of 12.
  EXPECT_EQ(floatingDragged(tile, {12, 88}, {50, -200}), QPointF(12, 12));
  // The raw result is {1012, 1088}. It stops at 628, which is the left margin seen from the right
  // edge, and at 304, the lowest top.
  EXPECT_EQ(floatingDragged(tile, {12, 88}, {-1000, 1000}), QPointF(628, 304));
  EXPECT_EQ(floatingDragged(tile, {12, 88}, {-30, 10}), QPointF(42, 98));
  // Released with its centre left of the middle it glides to the left margin, else to the right one.
  const FloatingSnap left = floatingSnapFor(tile, {500, 88});
  // An offset of 500 puts the left edge at 800 - 160 - 500 = 140 and the centre at 220, left of
  // the middle at 400.
  EXPECT_TRUE(left.left);
  EXPECT_EQ(left.fromX, 500);
  // The glide's ends are offsets from the right like the rest, so the left margin is 800 - 160 -
  // 12 = 628 and not 12.
  EXPECT_EQ(left.toX, 628);
  const FloatingSnap right = floatingSnapFor(tile, {200, 88});
  // With an offset of 200 the left edge is at 440 and the centre at 520, right of 400.
  EXPECT_FALSE(right.left);
  EXPECT_EQ(right.toX, 12);
}

TEST(CallAnimationRules, BallsLabelsAndThePath) {
  // The ball is half the shorter side, held between 56 and 160, but not larger than the side
  // itself. 200 gives 100; 500 would give 250 and stops at 160; 100 would give 50 and is raised to
  // 56; 40 is raised as well but cut back to its own 40.
  for (const auto& [side, ball] : {std::pair{40.0, 40.0}, {200.0, 100.0}, {500.0, 160.0}, {100.0, 56.0}}) {
    EXPECT_EQ(CallPuff::ballFor(QSizeF(side, side)), ball) << side;
  }
  // The shorter side counts whatever the orientation: half of 160.
  EXPECT_EQ(CallPuff::ballFor(QSizeF(284, 160)), 80);
  const app::AppLocalizations en = app::lookupAppLocalizations(app::AppLocale::fromName(u"en"));
  EXPECT_EQ(callEndedLabel(en, std::nullopt), "Call ended");
  // Minutes are padded to two digits. From an hour on, hours lead without padding, as in 1:02:03.
  EXPECT_EQ(callEndedLabel(en, 5min + 7s), "Call ended · 05:07");
  EXPECT_EQ(callEndedLabel(en, 1h + 2min + 3s), "Call ended · 1:02:03");
  // Below a width of 72 there is no geometry, so the result has to be tested before it is
  // dereferenced; 71.9 pins the limit.
  EXPECT_FALSE(callPathGeometry(70));
  EXPECT_FALSE(callPathGeometry(71.9));
  const CallPathGeometry g = *callPathGeometry(200);
  EXPECT_EQ(g.start, 17);
  EXPECT_EQ(g.end, 184);
  // The middle is (17 + 184) / 2 = 100.5. The two halves leave a gap of 9 on either side of it,
  // and the right half stops 11 before the end.
  EXPECT_EQ(g.middle, 100.5);
  EXPECT_EQ(g.leftTo, 91.5);
  EXPECT_EQ(g.rightFrom, 109.5);
  EXPECT_EQ(g.rightTo, 173);
  // Linked: shown for 405 ms of the 900, gone at the end; other motions stay.
  EXPECT_EQ(callPathFade(CallCardMotion::connected, 0.45), 1);
  EXPECT_LT(callPathFade(CallCardMotion::connected, 0.7), 1);
  EXPECT_EQ(callPathFade(CallCardMotion::connected, 1), 0);
  EXPECT_EQ(callPathFade(CallCardMotion::ringing, 1), 1);
  // The farewell swells, shrinks by 360 ms and fades between 200 and 360 ms.
  EXPECT_NEAR(CallFarewell::frameAt(0.2).scale, 1.1, 1e-6);
  // frameAt takes a fraction of the whole run. 0.25 and 0.45 standing for 200 and 360 ms means a
  // run of 800 ms.
  EXPECT_NEAR(CallFarewell::frameAt(0.45).scale, 0.2, 1e-6);
  EXPECT_EQ(CallFarewell::frameAt(0.25).opacity, 1);
  EXPECT_EQ(CallFarewell::frameAt(0.45).opacity, 0);
  EXPECT_EQ(CallFarewell::frameAt(0.2).smoke, 0);
  // The puff is a ball after the collapse and drops its content half-way.
  const CallPuff::Frame collapsed = CallPuff::frameAt(0.33, QSizeF(160, 284));
  // For a box of 160 by 284 the ball is 80 wide, so the clip radius is 40 and the content is
  // scaled by 80 / 160 = 0.5.
  EXPECT_NEAR(collapsed.clip.width(), 80, 1e-6);
  EXPECT_NEAR(collapsed.clipRadius, 40, 1e-6);
  EXPECT_NEAR(collapsed.contentScale, 0.5, 1e-6);
  EXPECT_TRUE(CallPuff::frameAt(0.49, QSizeF(160, 284)).content);
  // The half-way point itself already counts as without content.
  EXPECT_FALSE(CallPuff::frameAt(0.5, QSizeF(160, 284)).content);
}

TEST(CallAnimationViews, WaitingAnimationsFollowTheMotionAndReducedMotionShowsTheStillState) {
  // Declared before the window, so it is set up first and is still there when the widgets are
  // destroyed.
  kit_test::KitEnvironment env;  // reduced motion
  QWidget window;
  window.resize(400, 200);
  auto* path = new CallCardPath(CallCardMotion::ringing, &window);
  path->setGeometry(0, 0, 200, 36);
  auto* rings = new CallCardRings(new CallAvatar("Bob", "", 64), 64, &window);
  rings->setActive(true);
  auto* farewell = new CallFarewell("Bob", "", 64, std::nullopt, &window);
  auto* puff = new CallPuff(new QWidget, &window);
  puff->setGeometry(0, 40, 160, 160);
  window.show();
  QApplication::processEvents();
  // With reduced motion the path is not painted even though it is ringing and wide enough, the
  // rings do not run although active, and the farewell stays at its first frame.
  EXPECT_FALSE(path->paints());
  EXPECT_FALSE(rings->running());
  EXPECT_EQ(farewell->progress(), 0);
  EXPECT_TRUE(puff->child()->isVisible());

  kit::Motion::setReduced(false);
  // A fresh path is used, so its whole sequence of motions takes place with motion switched on.
  auto* moving = new CallCardPath(CallCardMotion::creating, &window);
  moving->setGeometry(0, 0, 200, 36);
  moving->show();
  EXPECT_TRUE(moving->ticking());
  EXPECT_TRUE(moving->paints());
  moving->setMotion(CallCardMotion::ringing);
  EXPECT_TRUE(moving->ticking());
  // Connected after ringing: the linked run lights the path and fades it out by 900 ms.
  moving->setMotion(CallCardMotion::connected);
  // The looping tick stops on connection, yet the path still paints, because the one-off linked
  // run has taken over.
  EXPECT_FALSE(moving->ticking());
  EXPECT_TRUE(moving->paints());
  // This run goes by real time and not by the fake clock, so the test has to wait. 3000 ms leaves
  // ample room over the 900 needed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !moving->paints(); }, 3000));
  EXPECT_EQ(moving->linked(), 1);
  moving->setMotion(CallCardMotion::idle);
  // Going back to idle clears the finished link. The next connection is then judged afresh, and as
  // idle comes straight before it there is nothing to link.
  EXPECT_EQ(moving->linked(), 0);
  // Connected without ringing first (an incoming call): nothing to link.
  moving->setMotion(CallCardMotion::connected);
  EXPECT_FALSE(moving->paints());
  // Narrower than 72: nothing at all.
  moving->setMotion(CallCardMotion::creating);
  moving->resize(70, 36);
  EXPECT_FALSE(moving->paints());
  // The rings were activated under reduced motion and did not start. Switching them off and on
  // makes the activation happen again with motion allowed.
  rings->setActive(false);
  rings->setActive(true);
  EXPECT_TRUE(rings->running());
}

// ---- the floating host in a window ----

class FixedBox : public QWidget {
 public:
  // The box sets no geometry of its own, it just offers a size hint. The 160 by 284 checked in the
  // tests therefore comes from the host's layout.
  explicit FixedBox(QSize size) : _size(size) {}
  QSize sizeHint() const override { return _size; }

 private:
  QSize _size;
};

class FloatingHostTest : public ::testing::Test {
 protected:
  FloatingHostTest() {
    window.resize(800, 600);
    below = new QPushButton(QStringLiteral("below"), &window);
    // Fills the whole window behind the host, so a point where the host lets clicks through is
    // found to belong to this button.
    below->setGeometry(window.rect());
  }
  // The window owns the host by parentage, and child is set anew on each call. The geometry is
  // given by hand because no layout resizes the host with the window; a test that resizes the
  // window must do the same.
  CallFloatingHost* host(CallFloatingHost::Options o) {
    child = new FixedBox(QSize(160, 284));
    auto* button = new QPushButton(QStringLiteral("in"), child);
    // The small button in the corner must be missed by test points. childAt returns the deepest
    // child, so a hit on it would give the button and not the box.
    button->setGeometry(4, 4, 40, 20);
    auto* h = new CallFloatingHost(child, std::move(o), &window);
    h->setGeometry(window.rect());
    window.show();
    QApplication::processEvents();
    return h;
  }
  // Moves in four equal steps. Integer division drops a remainder, so give distances that divide
  // by four. The first step starts the drag and does not move the box, so the box travels three
  // quarters of the distance given.
  void drag(QWidget* h, QPoint from, QPoint by) {
    QTest::mousePress(h, Qt::LeftButton, {}, from);
    const QPoint step(by.x() / 4, by.y() / 4);
    QPoint at = from;
    for (int i = 0; i < 4; ++i) {
      at += step;
      // Built by hand so that the left button is reported as held during the move. The position is
      // also mapped to global coordinates to keep the two in agreement.
      QMouseEvent move(QEvent::MouseMove, at, h->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
      QApplication::sendEvent(h, &move);
    }
    QTest::mouseRelease(h, Qt::LeftButton, {}, at);
  }
  // Member order matters: the window is destroyed before the environment, and with it the host and
  // the boxes it owns.
  kit_test::KitEnvironment env;
  QWidget window;
  QPushButton* below = nullptr;
  QWidget* child = nullptr;
};

TEST_F(FloatingHostTest, TheTileGlidesToTheLeftStaysThereAndDoesNotJumpAtTheNextDrag) {
  kit::Motion::setReduced(false);
  int taps = 0;
  CallFloatingHost* h = host({.snaps = true, .onTap = [&taps] { ++taps; }});
  EXPECT_EQ(child->geometry(), QRect(628, 88, 160, 284));
  // Clicks outside the box reach the button below; inside, the host's child.
  EXPECT_EQ(window.childAt(QPoint(100, 500)), below);
  EXPECT_EQ(window.childAt(QPoint(700, 200)), child);
  // The test sets no focus policy on the button, so this value comes from the host: the controls
  // inside do not take the keyboard focus.
  EXPECT_EQ(child->findChild<QPushButton*>()->focusPolicy(), Qt::NoFocus);
  // A tap is the host's action.
  QTest::mouseClick(h, Qt::LeftButton, {}, QPoint(700, 200));
  EXPECT_EQ(taps, 1);

  // Three steps of -120 count, so the box goes from 628 to 268. Its centre is then at 348, left of
  // 400, and it glides to the left margin.
  drag(h, QPoint(700, 200), QPoint(-480, 40));
  // A drag must not end as a tap, so the count is unchanged.
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(h->snapping());
  // The glide runs in real time because reduced motion is off, so it is waited for.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h->snapping(); }, 2000));
  EXPECT_EQ(child->x(), 12);
  EXPECT_TRUE(h->placement()->snappedLeft);
  EXPECT_EQ(window.childAt(QPoint(20, child->y() + 100)), child);
  EXPECT_EQ(window.childAt(QPoint(700, 200)), below);

  window.resize(1200, 700);
  h->setGeometry(window.rect());
  // Snapped left means x is the margin itself, whatever the window width.
  EXPECT_EQ(child->x(), 12);

  // The drag starts without moving the tile; then it follows the pointer.
  const QPoint at(60, child->y() + 100);
  QTest::mousePress(h, Qt::LeftButton, {}, at);
  QMouseEvent start(QEvent::MouseMove, at + QPoint(QApplication::startDragDistance() + 1, 0),
                    h->mapToGlobal(at + QPoint(QApplication::startDragDistance() + 1, 0)), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(h, &start);
  // To stay at 12 in the wider window the offset from the right has to be 1200 - 160 - 12 = 1028.
  // The 628 that fitted the window of 800 would put the tile at 412, a visible jump, so the offset
  // must be worked out again as the snapped state is cleared.
  EXPECT_EQ(child->x(), 12);
  EXPECT_FALSE(h->placement()->snappedLeft);
  const QPoint further = at + QPoint(QApplication::startDragDistance() + 31, 0);
  QMouseEvent move(QEvent::MouseMove, further, h->mapToGlobal(further), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(h, &move);
  // The distance is counted from where the drag began and not from the press: 31 - 1 = 30 further,
  // so 12 + 30 = 42.
  EXPECT_EQ(child->x(), 42);
  QTest::mouseRelease(h, Qt::LeftButton, {}, further);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !h->snapping(); }, 2000));
  EXPECT_EQ(child->x(), 12);
}

TEST_F(FloatingHostTest, TheCardStaysWhereItIsDroppedWithinTheMargins) {
  CallFloatingHost* h = host({});
  // Without snapping the default distance from the right is 16: 800 - 160 - 16 = 624. A drag can
  // still take it up to the margin of 12, at 628.
  EXPECT_EQ(child->geometry().topLeft(), QPoint(624, 88));
  drag(h, QPoint(700, 200), QPoint(400, -400));
  EXPECT_FALSE(h->snapping());
  EXPECT_EQ(child->geometry().topLeft(), QPoint(628, 12));
  drag(h, QPoint(700, 100), QPoint(-200, 40));
  // Three of the four steps of {-50, 10} count: 628 - 150 = 478 and 12 + 30 = 42.
  EXPECT_EQ(child->geometry().topLeft(), QPoint(478, 42));
  // The keyboard is ignored by a host that does not respect insets.
  h->setViewInsets({}, 400);
  EXPECT_EQ(child->geometry().topLeft(), QPoint(478, 42));
}

// ---- card, pill, tile over a fake room ----

class CallViewsTest : public ::testing::Test {
 protected:
  CallViewsTest() {
    app::resetVideoRoomState();
    // The room state is global and keeps a pointer to this fixture's clock. The destructor has to
    // clear it before env is destroyed.
    app::videoRoomEnvironment().clock = &env.clock;
    app::CallWakelock::setPlatform(std::make_unique<testing_support::SilentWakeLock>());
    app::CallPresenter::reset();
    window.resize(800, 600);
    new app::AppLocalizationsScope(&window, l10n);
    window.show();
  }
  ~CallViewsTest() override {
    // The view goes first, while the session it was built on is still live. The session is
    // disposed next, then the clock moves on so that timers already due within 10 s run out before
    // the global state is reset. The view is a QPointer, so deleting it here is harmless if a test
    // or a derived destructor has already done so.
    delete view;
    if (session) session->dispose();
    env.clock.advance(10s);
    app::CallPresenter::reset();
    app::CallWakelock::setPlatform(nullptr);
    app::resetVideoRoomState();
    app::videoRoomEnvironment().clock = nullptr;
  }
  // Replaces the controller and the session but leaves the log as it is. A test that calls it
  // twice clears the log itself and deletes the old view first.
  void make(bool video, bool waiting, bool joined = true, std::optional<QString> subtitle = std::nullopt) {
    controller = std::make_shared<FakeRoomController>(42);
    controller->joinedFlag = joined;
    app::CallSessionPlatform p = testing_support::quietSessionPlatform(&env.clock);
    // The two handlers tell the ways of ending apart: cancelling an unanswered call and leaving a
    // room. They write to log through this, and log is destroyed before session, which is why the
    // destructor disposes the session explicitly.
    p.cancelInvite = [this](qint64 room) {
      log << QStringLiteral("CancelInvite %1").arg(room);
      return testing_support::quietly();
    };
    p.exitRoom = [this](qint64 room) {
      log << QStringLiteral("ExitRoom %1").arg(room);
      return testing_support::quietly();
    };
    session = std::make_shared<CallSession>(controller, app::VideoRoomInitParams{video, waiting, "Bob", "", subtitle}, nullptr, p);
    session->farewellAllowed = [] { return true; };
    auto starting = session->start(l10n);
    pump();
  }
  template <class T>
  T* show(T* w) {
    // Remembered so that the destructor can delete it ahead of the session. One view is tracked at
    // a time.
    view = w;
    w->setParent(&window);
    w->show();
    pump();
    return w;
  }
  void pump() {
    // Handling one round of events can post further ones, so several rounds are run. The fake
    // clock does not move here.
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  }
  void advance(std::chrono::milliseconds by) {
    // Moves the fake clock and then delivers what followed. Animations in real time are not
    // advanced by it; those are waited for with qWaitFor.
    env.clock.advance(by);
    pump();
  }
  static bool enabled(QWidget* w) {
    // A widget of another class gives false, so a true result also proves the type.
    auto* b = qobject_cast<VideoRoomControlButton*>(w);
    return b && b->options().enabled;
  }

  kit_test::KitEnvironment env;
  app::AppLocalizations l10n = app::lookupAppLocalizations(app::AppLocale::fromName(u"en"));
  QWidget window;
  QPointer<QWidget> view;
  std::shared_ptr<FakeRoomController> controller;
  std::shared_ptr<CallSession> session;
  QStringList log;
};

TEST_F(CallViewsTest, ACardBeforeTheJoinHasTheSpinnerNoMinimiseAndDisabledControls) {
  make(false, false, false);
  auto* card = show(new CallRoomCard(session));
  CallCardLayout* layout = card->layout();
  EXPECT_TRUE(qobject_cast<CallCardSpinner*>(layout->status()));
  EXPECT_FALSE(layout->minimizeButton()->isVisibleTo(layout));
  ASSERT_EQ(layout->controls().size(), 3);
  for (const auto& control : layout->controls()) EXPECT_FALSE(enabled(control)) << control->metaObject()->className();
  EXPECT_FALSE(card->endAction()->isEnabled());
  EXPECT_EQ(card->endAction()->options().label, "End call");
  EXPECT_EQ(layout->shownName(), "Bob");
  EXPECT_EQ(layout->path()->motion(), CallCardMotion::idle);

  // Joined: the timer (00:00 until the first feed), the minimise button and live controls.
  controller->setJoined(true);
  // The status widget is replaced by the join, so it is fetched from the layout again.
  pump();
  auto* timer = qobject_cast<CallTimerText*>(layout->status());
  ASSERT_TRUE(timer);
  EXPECT_EQ(timer->text(), "00:00");
  EXPECT_TRUE(layout->minimizeButton()->isVisibleTo(layout));
  for (const auto& control : layout->controls()) EXPECT_TRUE(enabled(control));
  EXPECT_TRUE(card->endAction()->isEnabled());
  advance(5s);
  // Being joined does not start the count: nobody else is there yet.
  EXPECT_EQ(timer->text(), "00:00");
  controller->setFeeds({FakeRoomController::feed(1, "Alice")});
  // No events are pumped between the feed and the advance, so the start time is taken while the
  // feeds are set. The 5 s spent alone are not counted: 01:05, not 01:10.
  advance(65s);
  EXPECT_EQ(qobject_cast<CallTimerText*>(layout->status())->text(), "01:05");
  EXPECT_EQ(layout->path()->motion(), CallCardMotion::connected);
  EXPECT_EQ(layout->shownName(), "Alice");
}

TEST_F(CallViewsTest, TheSubtitleListsAGroupAndShowsForOneToOneUntilThePeerNamesItself) {
  make(false, false, true, QStringLiteral("Design team"));
  auto* card = show(new CallRoomCard(session));
  EXPECT_EQ(card->layout()->shownSubtitle(), "Design team");
  auto unnamed = FakeRoomController::feed(1, "");
  controller->setFeeds({unnamed});
  pump();
  // A peer without a name gives nothing better to show, so the subtitle from the call's parameters
  // stays.
  EXPECT_EQ(card->layout()->shownSubtitle(), "Design team");
  controller->setFeeds({FakeRoomController::feed(1, "Alice")});
  pump();
  EXPECT_EQ(card->layout()->shownSubtitle(), std::nullopt);
  controller->setFeeds({FakeRoomController::feed(1, " Alice "), FakeRoomController::feed(2, "Carol"), FakeRoomController::feed(3, "Dan ")});
  pump();
  // Names are trimmed before they are joined, and with several peers the list takes the place of
  // the given subtitle.
  EXPECT_EQ(card->layout()->shownSubtitle(), "Alice, Carol, Dan");
}

TEST_F(CallViewsTest, ThePillCancelsWhileRingingAndHangsUpAfterTheAnswer) {
  make(false, true);
  auto* pill = show(new CallPill(session));
  EXPECT_TRUE(qobject_cast<CallCardStatusText*>(pill->status()));
  EXPECT_EQ(pill->endButton()->options().tooltip, "Cancel");
  EXPECT_EQ(pill->endButton()->look().circle, QColor(kCallRed));
  EXPECT_EQ(pill->expandButton()->options().tooltip, "Expand");
  controller->setFeeds({FakeRoomController::feed(1, "Alice")});
  pump();
  EXPECT_EQ(pill->shownName(), "Alice");
  EXPECT_TRUE(qobject_cast<CallTimerText*>(pill->status()));
  EXPECT_EQ(pill->endButton()->options().tooltip, "End call");
  QTest::mouseClick(pill->endButton(), Qt::LeftButton);
  pump();
  // The answer has changed what the same button does: it now leaves the room, and no invitation is
  // cancelled.
  EXPECT_TRUE(session->ended());
  EXPECT_TRUE(log.contains("ExitRoom 42"));
  EXPECT_FALSE(log.contains("CancelInvite 42"));
  delete view;

  // The first half left an ExitRoom entry, which would make the last check fail.
  log.clear();
  make(false, true);
  pill = show(new CallPill(session));
  QTest::mouseClick(pill->endButton(), Qt::LeftButton);
  advance(1s);
  EXPECT_TRUE(session->closed());
  EXPECT_TRUE(log.contains("CancelInvite 42"));
  EXPECT_FALSE(log.contains("ExitRoom 42"));
}

class CallTileTest : public CallViewsTest {
 protected:
  CallTileTest() {
    // The test cameras are a global setting, undone in the destructor with nullopt. Their place in
    // the list is their id: test:0 is the wide one, test:1 the square one.
    app::gst::setCameraTestSources(QList<app::gst::CameraTestSource>{
        {.kind = app::gst::CameraTestSource::Kind::moving, .name = QStringLiteral("Wide"), .size = QSize(640, 360)},
        {.kind = app::gst::CameraTestSource::Kind::moving, .name = QStringLiteral("Square"), .size = QSize(480, 480)}});
  }
  ~CallTileTest() override {
    // Not left to the base destructor: the engine, the streams and the renderers are destroyed
    // before that one runs, so the view has to go while they exist. Tracks are stopped before the
    // renderers showing them are disposed.
    delete view;
    for (const auto& s : streams) {
      for (const auto& t : s->getTracks()) t->stop();
    }
    for (const auto& r : renderers) r->dispose();
    app::gst::setCameraTestSources(std::nullopt);
  }
  // A renderer fed by a test camera.
  std::shared_ptr<app::RendererVideoSource> fed(const QString& camera) {
    app::webrtc::VideoConstraints video;
    video.sourceId = camera;
    auto stream = testing_support::runTask(engine->mediaDevices().getUserMedia(app::webrtc::MediaConstraints{false, video}));
    streams << stream;
    app::webrtc::RendererPtr r = engine->createRenderer();
    // The renderer is initialised to the end before it is given a stream. Both it and the stream
    // are kept in the lists for the destructor to shut down.
    testing_support::runTask(r->initialize());
    r->setSrcObject(stream);
    renderers << r;
    return std::make_shared<app::RendererVideoSource>(r);
  }
  app::RemoteFeedPtr remote(const QString& camera) {
    auto f = FakeRoomController::feed(1, "Alice");
    f->source = fed(camera);
    f->stream = f->source->renderer().srcObject();
    return f;
  }
  // Declared first of the three, so it is destroyed last, after the streams and renderers it made.
  std::unique_ptr<app::webrtc::Engine> engine = app::webrtc::makeGstEngine();
  QList<app::webrtc::StreamPtr> streams;
  QList<app::webrtc::RendererPtr> renderers;
};

TEST_F(CallTileTest, TheTileFollowsTheRemoteAspectAndShowsTheCameraOffCardWhenItStalls) {
  make(true, false);
  auto* tile = show(new CallVideoTile(session));
  EXPECT_EQ(tile->content(), CallVideoTile::Content::ownCamera);  // no local renderer yet: the view's spinner
  // The upright default holds until the size of a video is known.
  EXPECT_EQ(tile->sizeHint(), QSize(160, 284));
  app::RemoteFeedPtr alice = remote(QStringLiteral("test:0"));
  controller->setFeeds({alice});
  pump();
  EXPECT_EQ(tile->content(), CallVideoTile::Content::feedVideo);
  // 640 by 360 lies on its side, so the tile turns to 284 by 160. The size is known once real
  // frames arrive from the camera, hence the long limit.
  ASSERT_TRUE(QTest::qWaitFor([&] { return tile->sizeHint() == QSize(284, 160); }, 10000));
  EXPECT_EQ(tile->size(), QSize(284, 160));
  EXPECT_TRUE(tile->showsTimer());
  EXPECT_FALSE(tile->showsCallingChip());

  // The remote video stalls: the camera-off card at the tile's size.
  alice->videoActive = false;
  // Changing the field on the shared feed is not enough by itself; the list is set again so that
  // the views take notice.
  controller->setFeeds({alice});
  pump();
  EXPECT_EQ(tile->content(), CallVideoTile::Content::cameraOff);
  auto* off = qobject_cast<CameraOffCard*>(tile->contentView());
  ASSERT_TRUE(off);
  EXPECT_EQ(off->size(), tile->size());
  EXPECT_EQ(off->options().radius, 0);
  EXPECT_FALSE(off->options().showBadge);

  // A square peer makes a square tile.
  app::RemoteFeedPtr square = remote(QStringLiteral("test:1"));
  // remote() gives id 1 to each feed, so the id is changed to make this a different peer and not
  // Alice again.
  square->id = 2;
  controller->setFeeds({square});
  pump();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tile->sizeHint() == QSize(160, 160); }, 10000));
  EXPECT_EQ(tile->content(), CallVideoTile::Content::feedVideo);
}

TEST_F(CallTileTest, BeforeTheAnswerTheOwnCameraTheCallingChipAndARedCancel) {
  make(true, true);
  controller->local = fed(QStringLiteral("test:0"));
  controller->setFeeds({});
  auto* tile = show(new CallVideoTile(session));
  EXPECT_EQ(tile->content(), CallVideoTile::Content::ownCamera);
  EXPECT_TRUE(tile->showsCallingChip());
  EXPECT_EQ(tile->callingChipText(), "Calling…");
  EXPECT_EQ(tile->endButton()->options().tooltip, "Cancel");
  EXPECT_EQ(tile->endButton()->look().circle, QColor(kCallRed));
  // The cancel button has to work while nobody has answered, or the caller could not give up.
  EXPECT_TRUE(tile->endButton()->options().enabled);
  EXPECT_FALSE(tile->showsTimer());
  EXPECT_TRUE(tile->showsCameraOn());
  EXPECT_FALSE(tile->showsMicrophoneOff());
  ASSERT_TRUE(QTest::qWaitFor([&] { return tile->sizeHint() == QSize(284, 160); }, 10000));
  auto* own = qobject_cast<VideoView*>(tile->contentView());
  ASSERT_TRUE(own);
  // One's own picture is shown as in a mirror.
  EXPECT_TRUE(own->mirrored());

  QTest::mouseClick(tile->endButton(), Qt::LeftButton);
  advance(1s);
  EXPECT_TRUE(log.contains("CancelInvite 42"));
}

TEST_F(CallViewsTest, TheTileTimerCountsOnceConnectedAndATapDuringTheFarewellClosesTheCall) {
  make(true, false);
  auto placement = std::make_shared<app::CallFloatingPlacement>();
  auto* host = show(new CallVideoTileHost(session, placement));
  host->setGeometry(window.rect());
  pump();
  CallVideoTile* tile = host->tile();
  // In a call that is not waiting there is still no timer until a peer is there.
  EXPECT_FALSE(tile->showsTimer());
  controller->microphone = false;
  controller->camera = false;
  controller->setFeeds({FakeRoomController::feed(1, "Alice")});
  pump();
  ASSERT_TRUE(tile->showsTimer());
  EXPECT_TRUE(tile->showsMicrophoneOff());
  EXPECT_FALSE(tile->showsCameraOn());
  EXPECT_EQ(tile->timer()->text()->text(), "00:00");
  advance(3s);
  EXPECT_EQ(tile->timer()->text()->text(), "00:03");
  EXPECT_EQ(tile->endButton()->options().tooltip, "End call");

  // The peer leaves: the farewell runs; a tap closes the call at once.
  controller->setFeeds({});
  controller->onEveryoneLeft();
  pump();
  // Asserted before the tap, since a tap on the tile outside the farewell has another meaning: it
  // expands the call.
  ASSERT_TRUE(session->inFarewell());
  EXPECT_EQ(tile->content(), CallVideoTile::Content::farewell);
  QTest::mouseClick(host, Qt::LeftButton, {}, tile->geometry().center());
  pump();
  EXPECT_TRUE(session->closed());
}

TEST_F(CallViewsTest, TheEndSceneShowsTheNameOrNoNameWithTheCaptionAndATapSkipsTheFarewell) {
  make(true, false);
  controller->setFeeds({FakeRoomController::feed(1, "Alice")});
  advance(65s);
  controller->setFeeds({});
  controller->onEveryoneLeft();
  pump();
  ASSERT_TRUE(session->inFarewell());
  auto* scene = show(new CallFarewellScene(session));
  scene->resize(400, 600);
  pump();
  EXPECT_EQ(scene->shownName(), "Alice");
  auto* caption = scene->findChild<CallEndedCaption*>();
  ASSERT_TRUE(caption);
  EXPECT_EQ(caption->text(), "Call ended · 01:05");
  // Measured as a QRectF because QRect::center() rounds to whole pixels and would be off by one
  // for an even width.
  EXPECT_EQ(QRectF(scene->farewell()->geometry()).center().x(), 200);
  QTest::mouseClick(scene, Qt::LeftButton, {}, QPoint(10, 10));
  // Checked without pumping: the tap closes the call within the click itself.
  EXPECT_TRUE(session->closed());
  delete view;

  // A peer without a name: "No name" on the avatar, no name line; a call that never connected: "Call ended".
  make(true, false);
  // make() names the peer Bob, so its session is replaced by one whose name is just spaces, over
  // the same controller. That name counts as none. The new session is not started, so there is no
  // duration for the caption.
  session->dispose();
  app::VideoRoomInitParams params{true, false, "  ", "", {}};
  session = std::make_shared<CallSession>(controller, params, nullptr, testing_support::quietSessionPlatform(&env.clock));
  scene = show(new CallFarewellScene(session));
  EXPECT_EQ(scene->shownName(), "");
  EXPECT_EQ(scene->findChild<CallEndedCaption*>()->text(), "Call ended");
}

// The card host and the tile host as the presenter shows them.
class FloatingHostsInPresenterTest : public CallViewsTest {
 protected:
  FloatingHostsInPresenterTest() {
    nav = new kit::Navigator(&window);
    nav->resize(800, 600);
    nav->push(new kit::PageRoute([](QWidget* parent) { return new QWidget(parent); }));
    nav->show();
    // The presenter is global and its functions here capture this fixture, so the destructor must
    // reset it before nav and the clock are gone. They are set after the base constructor's reset,
    // which comes first.
    app::CallPresenterEnvironment e;
    e.clock = &env.clock;
    e.rootNavigator = [this]() -> kit::Navigator* { return nav; };
    e.producingFrames = [] { return true; };
    // Sessions are made by the presenter here and not by make(). They get the same fake clock and
    // quiet platform; the fixture's own session stays empty.
    e.newSession = [this](std::shared_ptr<app::IVideoRoomController> c, app::VideoRoomInitParams params,
                          std::shared_ptr<app::CallRingback> ringback) {
      return std::make_shared<CallSession>(std::move(c), std::move(params), std::move(ringback),
                                           testing_support::quietSessionPlatform(&env.clock));
    };
    app::CallPresenter::setEnvironment(e);
    app::CallPresenterViews views;
    views.roomPage = [](QWidget* parent, std::shared_ptr<CallSession>) { return new QWidget(parent); };
    views.cardHost = [](QWidget* parent) -> QWidget* { return new CallCardHost(parent); };
    views.tileHost = [](QWidget* parent, std::shared_ptr<CallSession> session,
                        std::shared_ptr<app::CallFloatingPlacement> placement) -> QWidget* {
      return new CallVideoTileHost(std::move(session), std::move(placement), parent);
    };
    app::CallPresenter::setViews(views);
    pump();
  }
  ~FloatingHostsInPresenterTest() override {
    // A test may end with its call still running. It is ended first, then 5 s pass on the fake
    // clock for what closing has set going, and then the presenter is reset.
    if (app::CallPresenter::session()) app::CallPresenter::endForPush(std::nullopt);
    advance(5s);
    app::CallPresenter::reset();
    pump();
  }
  void showRoom(bool video) {
    controller = std::make_shared<FakeRoomController>(7);
    // The task is not waited for; pumping the events is enough for the card or the room page to
    // appear.
    app::fireAndForget(app::CallPresenter::showRoom(nav->current()->view(), controller,
                                                    app::VideoRoomInitParams{video, false, "Bob", "", {}}),
                       QStringLiteral("test/showRoom"));
    pump();
  }
  // Null when there is no card or when the entry is of another class, so tests assert it before
  // use.
  CallCardHost* cardHost() const { return qobject_cast<CallCardHost*>(app::CallPresenter::cardEntry()); }
  kit::Navigator* nav = nullptr;
};

TEST_F(FloatingHostsInPresenterTest, TheCardBecomesThePillInPlaceAndLeavesIntoTheAvatarAfterTheFarewell) {
  // The leave into the avatar is an animation, so motion has to be on for it to be seen.
  kit::Motion::setReduced(false);
  showRoom(false);
  CallCardHost* host = cardHost();
  ASSERT_TRUE(host);
  EXPECT_EQ(host->geometry(), nav->overlay()->rect());
  ASSERT_TRUE(qobject_cast<CallRoomCard*>(host->content()));
  // The card sits near the top right corner; clicks beside it reach the page.
  EXPECT_EQ(host->childBox().right(), 800 - 16 - 1);
  EXPECT_EQ(host->childBox().top(), 88);
  // The host covers the whole overlay, and its mask is what lets clicks beside the card through to
  // the page.
  EXPECT_FALSE(host->mask().contains(QPoint(20, 500)));
  EXPECT_TRUE(host->mask().contains(host->childBox().center()));

  app::CallPresenter::minimize();
  pump();
  ASSERT_TRUE(qobject_cast<CallPill*>(host->content()));
  // The same host stays and just its content is exchanged, which is how the position is kept.
  EXPECT_EQ(cardHost(), host);
  // In place: the same distance from the right edge and the same top.
  EXPECT_EQ(host->childBox().right(), 800 - 16 - 1);
  EXPECT_EQ(host->childBox().top(), 88);
  app::CallPresenter::expand();
  pump();
  ASSERT_TRUE(qobject_cast<CallRoomCard*>(host->content()));

  // The peer leaves a connected call: the farewell on the card, then the leave into the avatar.
  controller->setFeeds({FakeRoomController::feed(1, "Alice")});
  pump();
  controller->setFeeds({});
  controller->onEveryoneLeft();
  pump();
  ASSERT_TRUE(qobject_cast<CallRoomCard*>(host->content())->layout()->farewell());
  // Ends the farewell by the fake clock. The leave that follows runs in real time, and the entry
  // stays until it is over, so its removal is waited for.
  advance(CallSession::kFarewell);
  ASSERT_TRUE(app::CallPresenter::leavingCardNotifier().value());
  ASSERT_TRUE(host->motion());
  EXPECT_TRUE(host->motion()->leaving());
  EXPECT_EQ(host->motion()->leaveDurationMs(), CallPanelMotion::kLeaveIntoPointMs);
  ASSERT_TRUE(QTest::qWaitFor([] { return !app::CallPresenter::cardEntry(); }, 3000));
}

TEST_F(FloatingHostsInPresenterTest, AMinimisedVideoCallShowsTheTileAndATapExpandsIt) {
  showRoom(true);
  // A video call opens on the room page; the tile exists just while the call is minimised.
  EXPECT_FALSE(app::CallPresenter::tileEntry());
  app::CallPresenter::minimize();
  pump();
  auto* host = qobject_cast<CallVideoTileHost*>(app::CallPresenter::tileEntry());
  ASSERT_TRUE(host);
  // The presenter and the host share one placement object, so the tile's position is held outside
  // the host.
  EXPECT_EQ(host->placement(), app::CallPresenter::tilePlacement());
  EXPECT_EQ(host->childBox(), QRect(800 - 12 - 160, 88, 160, 284));
  QTest::mouseClick(host, Qt::LeftButton, {}, host->childBox().center());
  pump();
  EXPECT_FALSE(app::CallPresenter::minimized());
  EXPECT_FALSE(app::CallPresenter::tileEntry());
}

}  // namespace
