// The call presenter with sessions over a fake room, the fake clock and test
// views: which presentation each call gets, the outgoing attempt covering the
// call, a room replacing a live one, minimise and expand between page and bar
// or tile and between card and pill, the endings (push, remote, user, a page
// removed by other means) with their toast, the leaving card, the invite page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include "app_log_kit/app_log.h"
#include "app_log_kit/app_logger.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "fake_room_controller.h"
#include "presenter_test_stage.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/calls/call_wakelock.h"
#include "testing/fake_clock.h"
#include "ui/use_cases/call_bookkeeping.h"
#include "ui/video_chat/call_fade_route.h"
#include "ui/video_chat/call_presenter.h"
#include "ui/video_chat/call_session.h"

namespace {

using namespace std::chrono_literals;
using app::CallPresenter;
using app::CallSession;
using testing_support::FakeRoomController;

// Runs the task to its end and then sets the flag.
QCoro::Task<> tracked(QCoro::Task<> task, std::shared_ptr<bool> done) {
  // The task and the flag are both held in this coroutine's frame, so the caller may drop its own
  // copies. The flag turns only after a normal end: an exception leaves the await first and the
  // flag stays false.
  co_await std::move(task);
  *done = true;
}

// The object name is how a test recognises a view again: pageNames() reads it back from the
// navigator. The parent owns the widget.
QWidget* testView(QWidget* parent, const QString& name) {
  auto* w = new QWidget(parent);
  w->setObjectName(name);
  return w;
}

// The presenter is reached through static calls, so constructor and destructor bracket each test
// with enterPresenterTest() and leavePresenterTest(). A test starts calls with showRoom() or
// showOutgoing(), moves the fake clock, and then compares page names, card stages, toasts and log
// lines.
class CallPresenterTest : public ::testing::Test {
 protected:
  CallPresenterTest() {
    // The application object serves the whole process, so the first test to run creates it and
    // later ones find it. argc and argv are static because QApplication keeps referring to them
    // for as long as it lives.
    if (!qApp) {
      static int argc = 1;
      static char arg0[] = "call_presenter_test";
      static char* argv[] = {arg0, nullptr};
      new QApplication(argc, argv);
    }
    // The lambda reads rootShown and nav at each call, not now. It can therefore be installed
    // while nav is still null, and a test can take the overlay away in the middle of a call by
    // flipping rootShown.
    testing_support::enterPresenterTest(clock, [this]() -> kit::Navigator* { return rootShown ? nav : nullptr; });
    window = std::make_unique<QWidget>();
    window->resize(480, 720);
    // Fixes the language to English, since the tests compare toast texts word for word. The window
    // owns the scope.
    new app::AppLocalizationsScope(window.get(), app::lookupAppLocalizations(app::AppLocale::fromName(u"en")));
    nav = new kit::Navigator(window.get());
    nav->resize(480, 720);
    // Home is the bottom route that stays when call pages go, which is why the expected page lists
    // start with it.
    nav->push(new kit::PageRoute([](QWidget* parent) { return testView(parent, "Home"); }));
    window->show();
    app::CallPresenterViews views;
    views.roomPage = [](QWidget* parent, std::shared_ptr<CallSession>) { return testView(parent, "RoomPage"); };
    views.cardHost = [](QWidget* parent) { return testView(parent, "CardHost"); };
    views.tileHost = [](QWidget* parent, std::shared_ptr<CallSession>, std::shared_ptr<app::CallFloatingPlacement>) {
      return testView(parent, "TileHost");
    };
    // The room id or title becomes part of the name, so a test can tell one call page from
    // another, as "Incoming 8" from "Incoming 7".
    views.incomingScreen = [](QWidget* parent, app::IncomingCallView call) {
      return testView(parent, "Incoming " + call.roomId);
    };
    views.outgoingScreen = [](QWidget* parent, app::OutgoingCallView call) { return testView(parent, "Outgoing " + call.title); };
    views.inviteContacts = [](QWidget* parent, qint64 room) { return testView(parent, QStringLiteral("Invite %1").arg(room)); };
    CallPresenter::setViews(views);
    // logged() searches the whole store, so a line left by an earlier test would satisfy a later
    // check.
    app::appLogger().store().clear();
  }
  ~CallPresenterTest() override {
    // The order matters: calls end while window, navigator and clock still exist, then the window
    // goes with the widgets it owns, and the presenter's test setup is left last.
    testing_support::endPresenterCalls(clock);
    window.reset();
    testing_support::leavePresenterTest();
  }

  void pump() { testing_support::pumpCallEvents(); }
  // Time moves first and the events it caused are delivered afterwards, so a check that follows
  // sees the settled state. No real time passes, which lets a test stop exactly 1 ms before a
  // deadline.
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    pump();
  }

  // Starts a call in the room as the join flow does; the flag turns when the call is finished.
  std::shared_ptr<bool> showRoom(qint64 room, bool video, bool replace = false) {
    // The member points at the newest call's controller, which connectPeer() acts on. A test that
    // replaces a call must copy the pointer first if it wants to look at the old one; the list
    // keeps the earlier controllers alive.
    controller = std::make_shared<FakeRoomController>(room);
    controllers << controller;
    auto done = std::make_shared<bool>(false);
    QWidget* context = nav->current() ? nav->current()->view() : nav;
    // The presenter's task lasts as long as the call, so awaiting it here would hold up the test.
    // It runs on its own and reports its end through the flag.
    app::fireAndForget(tracked(CallPresenter::showRoom(context, controller, app::VideoRoomInitParams{video, false, "Bob", "", {}}, replace),
                               done),
                       QStringLiteral("test/showRoom"));
    pump();
    return done;
  }
  // Unlike showRoom() this makes no controller, because an attempt has no room yet. Its flag stays
  // false while a room takes over from the attempt and turns when that call ends.
  std::shared_ptr<bool> showOutgoing(bool audioOnly, QString title = "Bob") {
    auto done = std::make_shared<bool>(false);
    app::fireAndForget(tracked(CallPresenter::showOutgoing(nav, audioOnly, "", title, {"u1"}), done), QStringLiteral("test/out"));
    pump();
    return done;
  }
  // One remote feed makes the newest call connected. Tests later pass an empty list to setFeeds()
  // to let that peer leave again.
  void connectPeer() {
    controller->setFeeds({FakeRoomController::feed(1, "Alice")});
    pump();
  }
  QStringList pageNames() const {
    QStringList out;
    for (kit::Route* r : nav->routes()) {
      QWidget* v = r->view();
      // A fade route's view wraps the page and has no name of its own, so the first direct child
      // is asked instead. A route without a view adds an empty string and is not skipped, which
      // keeps the list as long as the route stack, bottom first.
      auto* named = v && !v->objectName().isEmpty() ? v : (v ? v->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly) : nullptr);
      out << (named ? named->objectName() : QString());
    }
    return out;
  }
  QStringList toasts() const {
    QStringList out;
    // A toast counts for as long as its pill widget exists, so an empty list means the pill has
    // been deleted and not just that it is fading.
    for (kit::AppToastPill* pill : nav->overlay()->findChildren<kit::AppToastPill*>()) out << pill->text();
    return out;
  }
  bool logged(const QString& part) const {
    for (const app::LogEntry& e : app::appLogger().store().entries()) {
      // The label has to match as well, so the same words logged under another label do not count.
      if (e.label == "push" && e.message.contains(part)) return true;
    }
    return false;
  }

  testing_support::FakeClock clock;
  std::unique_ptr<QWidget> window;
  // Owned by window, so it must not be used once window is reset.
  kit::Navigator* nav = nullptr;
  // Whether the presenter finds a navigator to put overlay entries on. While it is false, a new
  // audio call gets a page instead of the card.
  bool rootShown = true;
  std::shared_ptr<FakeRoomController> controller;
  QList<std::shared_ptr<FakeRoomController>> controllers;
};

TEST_F(CallPresenterTest, AudioCallsUseTheCardWithAnOverlayAndEverythingElseUsesPages) {
  // An audio push shows the card; the same room again returns the same completion and shows nothing new.
  const auto first = CallPresenter::showIncoming(nav, true, "", "Bob", "7");
  ASSERT_TRUE(std::dynamic_pointer_cast<app::IncomingCardStage>(CallPresenter::cardNotifier().value()));
  EXPECT_TRUE(CallPresenter::cardEntry());
  EXPECT_EQ(CallPresenter::showIncoming(nav, true, "", "Bob", "7"), first);
  EXPECT_EQ(pageNames(), QStringList{"Home"});
  EXPECT_TRUE(CallPresenter::busy());
  // A video push always pushes a page, also while the card is shown.
  CallPresenter::showIncoming(nav, false, "", "Eve", "8");
  CallPresenter::showIncoming(nav, false, "", "Eve", "8");
  EXPECT_EQ(pageNames(), (QStringList{"Home", "Incoming 8", "Incoming 8"}));
  // The room replaces the incoming card and completes it.
  showRoom(7, false);
  pump();
  // Whoever waits on the incoming card is released when the room takes its place, not when the
  // call ends.
  EXPECT_TRUE(first->done());
  auto room = std::dynamic_pointer_cast<app::RoomCardStage>(CallPresenter::cardNotifier().value());
  ASSERT_TRUE(room);
  EXPECT_EQ(room->session, CallPresenter::session());
  // callPageRoute() stands for a room's own page, so an audio room in the card gives null although
  // two incoming pages were pushed before.
  EXPECT_EQ(CallPresenter::callPageRoute(), nullptr);
}

TEST_F(CallPresenterTest, WithoutAnOverlayAudioCallsArePages) {
  rootShown = false;
  const auto incoming = CallPresenter::showIncoming(nav, true, "", "Bob", "7");
  EXPECT_FALSE(CallPresenter::hasCard());
  EXPECT_EQ(pageNames(), (QStringList{"Home", "Incoming 7"}));
  // Popping the page is what completes the result here, just as replacing the card did for an
  // incoming card.
  nav->pop();
  pump();
  EXPECT_TRUE(incoming->done());
  showRoom(7, false);
  EXPECT_FALSE(CallPresenter::hasCard());
  EXPECT_EQ(pageNames(), (QStringList{"Home", "RoomPage"}));
  EXPECT_FALSE(CallPresenter::cardEntry());
}

TEST_F(CallPresenterTest, TheOutgoingAttemptCoversTheWholeCallInCardAndPage) {
  // Audio: the outgoing card, replaced by the room card; done when the call is.
  auto audio = showOutgoing(true);
  ASSERT_TRUE(std::dynamic_pointer_cast<app::OutgoingCardStage>(CallPresenter::cardNotifier().value()));
  auto call = showRoom(5, false);
  EXPECT_TRUE(std::dynamic_pointer_cast<app::RoomCardStage>(CallPresenter::cardNotifier().value()));
  // The attempt's card is gone but its task still waits: it now follows the call, and both flags
  // turn together once the call ends.
  EXPECT_FALSE(*audio);
  EXPECT_TRUE(CallPresenter::endForPush(std::nullopt));
  pump();
  EXPECT_TRUE(*audio);
  EXPECT_TRUE(*call);
  // The test plays the card host here and reports that the leaving card is gone, so the video part
  // starts without a leftover card entry.
  CallPresenter::cardLeft(CallPresenter::leavingCardNotifier().value());

  // Video: the outgoing page, replaced by the room in the fade route.
  auto video = showOutgoing(false, "Eve");
  EXPECT_EQ(pageNames(), (QStringList{"Home", "Outgoing Eve"}));
  // With replace set, the room takes the place of the outgoing page. The stack stays at two
  // entries instead of growing to Home, Outgoing Eve, RoomPage.
  showRoom(6, true, true);
  EXPECT_EQ(pageNames(), (QStringList{"Home", "RoomPage"}));
  EXPECT_TRUE(qobject_cast<app::CallFadeRoute*>(CallPresenter::callPageRoute()));
  EXPECT_FALSE(*video);
  EXPECT_TRUE(CallPresenter::endForPush(std::nullopt));
  pump();
  EXPECT_TRUE(*video);
}

TEST_F(CallPresenterTest, ShowOutgoingWhileBusyLogsAndBringsTheCallBack) {
  showRoom(5, false);
  CallPresenter::minimize();
  ASSERT_TRUE(CallPresenter::minimized());
  auto attempt = showOutgoing(true, "Eve");
  // A refused attempt completes at once, so its caller does not wait for a call that will not
  // start.
  EXPECT_TRUE(*attempt);
  EXPECT_TRUE(logged("CallPresenter | showOutgoing skipped: call in progress room=5"));
  EXPECT_FALSE(CallPresenter::minimized());
  EXPECT_EQ(CallPresenter::cardNotifier().value()->completed(), false);
  EXPECT_TRUE(std::dynamic_pointer_cast<app::RoomCardStage>(CallPresenter::cardNotifier().value()));
  // A card alone is busy too; no session gives "null".
  CallPresenter::endForPush(std::nullopt);
  CallPresenter::showIncoming(nav, true, "", "Bob", "9");
  auto second = showOutgoing(true);
  EXPECT_TRUE(*second);
  // The incoming card for room 9 is enough to refuse the attempt, but the log names the session's
  // room, and with the call ended there is no session.
  EXPECT_TRUE(logged("showOutgoing skipped: call in progress room=null"));
}

TEST_F(CallPresenterTest, AShowRoomOverALiveCallEndsTheOldOneAtOnceWithoutFarewell) {
  auto first = showRoom(5, true);
  connectPeer();
  // The presenter lets go of the session and the member controller moves on to room 6, so both are
  // copied to check what became of room 5.
  std::shared_ptr<CallSession> old = CallPresenter::session();
  auto oldController = controller;
  auto second = showRoom(6, true);
  EXPECT_TRUE(logged("showRoom: replacing live session room=5"));
  EXPECT_TRUE(*first);
  EXPECT_FALSE(*second);
  EXPECT_TRUE(old->disposed());
  // A connected video call whose peer leaves goes through a farewell, and one ended by a push is
  // disposed after a delay. Replacement does neither: the old session is disposed although the
  // clock has not moved.
  EXPECT_FALSE(old->inFarewell());
  EXPECT_TRUE(oldController->calls.contains("dispose"));
  EXPECT_EQ(CallPresenter::session()->controller()->roomNumber(), 6);
  EXPECT_EQ(pageNames(), (QStringList{"Home", "RoomPage"}));
  EXPECT_EQ(CallPresenter::leavingCardNotifier().value(), nullptr);

  // An audio call in the card replaced: no leaving card either.
  CallPresenter::endForPush(std::nullopt);
  showRoom(7, false);
  showRoom(8, false);
  // A card is left to animate away when nothing takes its place. Here room 8 takes the slot
  // directly, so no leaving card may remain from room 7.
  EXPECT_EQ(CallPresenter::leavingCardNotifier().value(), nullptr);
  auto room = std::dynamic_pointer_cast<app::RoomCardStage>(CallPresenter::cardNotifier().value());
  ASSERT_TRUE(room);
  EXPECT_EQ(room->session->controller()->roomNumber(), 8);
}

TEST_F(CallPresenterTest, MinimiseAndExpandMoveBetweenPageAndBarTileAndBetweenCardAndPill) {
  // Audio page (no overlay when it started) ↔ bar.
  rootShown = false;
  // The form is chosen when the call starts, so rootShown needs to be false just for this moment.
  // Turning it back on does not move the running call into the card.
  showRoom(5, false);
  rootShown = true;
  ASSERT_EQ(pageNames(), (QStringList{"Home", "RoomPage"}));
  CallPresenter::minimize();
  pump();
  EXPECT_TRUE(CallPresenter::minimized());
  EXPECT_EQ(pageNames(), QStringList{"Home"});
  // An audio page shrinks to the bar, which is neither an overlay tile nor a floating call, so
  // both stay unset.
  EXPECT_FALSE(CallPresenter::tileEntry());
  EXPECT_FALSE(CallPresenter::floatingCallShown());
  CallPresenter::expand();
  EXPECT_FALSE(CallPresenter::minimized());
  EXPECT_EQ(pageNames(), (QStringList{"Home", "RoomPage"}));
  EXPECT_TRUE(qobject_cast<app::CallFadeRoute*>(CallPresenter::callPageRoute()));
  CallPresenter::endForPush(std::nullopt);
  pump();

  // Video page ↔ tile; the tile keeps one placement for the call.
  showRoom(6, true);
  // The placement is taken before the first minimise and belongs to the call, not to the tile.
  // Expanding removes the tile's entry, yet the next minimise must hand out the same object.
  const auto placement = CallPresenter::tilePlacement();
  CallPresenter::minimize();
  pump();
  EXPECT_TRUE(CallPresenter::minimized());
  EXPECT_TRUE(CallPresenter::tileEntry());
  EXPECT_EQ(pageNames(), QStringList{"Home"});
  CallPresenter::expand();
  pump();
  EXPECT_FALSE(CallPresenter::tileEntry());
  EXPECT_EQ(pageNames(), (QStringList{"Home", "RoomPage"}));
  CallPresenter::minimize();
  EXPECT_EQ(CallPresenter::tilePlacement(), placement);
  CallPresenter::expand();
  // Without an overlay a video page stays.
  rootShown = false;
  CallPresenter::minimize();
  // The tile needs an overlay to live in. Minimising without one would remove the video page and
  // leave nothing in its place, so the request has no effect.
  EXPECT_FALSE(CallPresenter::minimized());
  rootShown = true;
  CallPresenter::endForPush(std::nullopt);
  pump();

  // Card ↔ pill.
  showRoom(7, false);
  CallPresenter::minimize();
  EXPECT_TRUE(CallPresenter::minimized());
  // The pill is the same card in its small form: the stage stays in place and no page is pushed or
  // popped either way.
  EXPECT_TRUE(CallPresenter::hasCard());
  CallPresenter::expand();
  EXPECT_FALSE(CallPresenter::minimized());
  EXPECT_EQ(pageNames(), QStringList{"Home"});
}

TEST_F(CallPresenterTest, AnExpandedCallFadesInAndItsPageShowsOnceTheFadeEnded) {
  showRoom(5, true);
  CallPresenter::minimize();
  pump();
  CallPresenter::expand();
  auto* fade = qobject_cast<app::CallFadeRoute*>(CallPresenter::callPageRoute());
  ASSERT_TRUE(fade);
  // Read directly after expand(), with no events handled in between, while the fade is still on
  // its way.
  EXPECT_LT(fade->opacity(), 1.0);
  QWidget* page = fade->view()->findChild<QWidget*>("RoomPage");
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->isVisible());  // the fade paints its snapshot meanwhile
  // The fade runs on real time, not on the fake clock, so the test has to turn the event loop
  // itself, in slices of up to 10 ms. The 600 ms limit makes a stuck fade fail the checks below
  // instead of hanging the test.
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 600 && fade->opacity() < 1.0) QApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(fade->opacity(), 1.0);
  EXPECT_TRUE(page->isVisible());
}

TEST_F(CallPresenterTest, MinimiseAndExpandDoNothingDuringTheFarewellOrAfterTheSessionClosed) {
  showRoom(5, true);
  connectPeer();
  controller->setFeeds({});  // the peer left: the farewell runs
  pump();
  std::shared_ptr<CallSession> live = CallPresenter::session();
  ASSERT_TRUE(live && live->inFarewell());
  // The session still exists during the farewell, so the presenter has to look at its state and
  // not just at whether there is one. Otherwise a finished call would shrink into a tile.
  CallPresenter::minimize();
  EXPECT_FALSE(CallPresenter::minimized());
  EXPECT_FALSE(CallPresenter::tileEntry());
  advance(2s);
  EXPECT_FALSE(CallPresenter::hasCall());
  CallPresenter::expand();
  EXPECT_EQ(pageNames(), QStringList{"Home"});

  // A minimised audio call in its pill has no farewell; once it closed, expand shows nothing.
  showRoom(6, false);
  connectPeer();
  CallPresenter::minimize();
  ASSERT_TRUE(CallPresenter::minimized());
  live = CallPresenter::session();
  controller->setFeeds({});
  pump();
  EXPECT_FALSE(live->inFarewell());
  advance(1s);
  EXPECT_TRUE(live->closed());
  EXPECT_FALSE(CallPresenter::hasCall());
  // Neither call may act on the closed session: expand must not push a page for it, and minimise
  // must not set the minimised state with no call behind it.
  CallPresenter::expand();
  CallPresenter::minimize();
  EXPECT_FALSE(CallPresenter::minimized());
  EXPECT_EQ(pageNames(), QStringList{"Home"});
}

TEST_F(CallPresenterTest, EndForPushMatchesTheRoomOrEndsAnyCall) {
  // No room id matches whatever call is live, but the result tells whether a call was ended, so
  // with none it is false.
  EXPECT_FALSE(CallPresenter::endForPush(std::nullopt));
  auto call = showRoom(5, true);
  EXPECT_FALSE(CallPresenter::endForPush(QStringLiteral("6")));
  EXPECT_TRUE(CallPresenter::hasCall());
  EXPECT_EQ(pageNames(), (QStringList{"Home", "RoomPage"}));
  // Kept by the test because the presenter drops the session at once, while its disposal comes
  // later and has to be observed.
  std::shared_ptr<CallSession> live = CallPresenter::session();
  EXPECT_TRUE(CallPresenter::endForPush(std::nullopt));
  pump();
  EXPECT_FALSE(CallPresenter::hasCall());
  EXPECT_TRUE(*call);
  EXPECT_EQ(pageNames(), QStringList{"Home"});
  // Disposed 350 ms later.
  advance(349ms);
  // The two steps pin the delay from both sides: at 349 ms the session still lives, at 350 ms it
  // is disposed. For the presenter the call was over at 0 ms.
  EXPECT_FALSE(live->disposed());
  advance(1ms);
  EXPECT_TRUE(live->disposed());
  showRoom(6, true);
  EXPECT_TRUE(CallPresenter::endForPush(QStringLiteral("6")));
}

TEST_F(CallPresenterTest, ARemoteEndWhileMinimisedToastsTheDurationAndAHangUpToastsNothing) {
  showRoom(5, false);
  connectPeer();
  CallPresenter::minimize();
  // The toast counts connected time: 5 min 7 s is 307 s, shown as 05:07. The second that passes
  // after the peer left is not added.
  advance(5min + 7s);
  controller->setFeeds({});
  advance(1s);
  EXPECT_FALSE(CallPresenter::hasCall());
  EXPECT_EQ(toasts(), QStringList{"Call ended · 05:07"});
  // The toast's lifetime follows the fake clock too, so its pill is gone after this step without
  // real waiting.
  advance(3s);
  EXPECT_TRUE(toasts().isEmpty());

  // Not minimised: no toast.
  showRoom(6, false);
  connectPeer();
  controller->setFeeds({});
  advance(2s);
  EXPECT_FALSE(CallPresenter::hasCall());
  EXPECT_TRUE(toasts().isEmpty());

  // The user hangs up while minimised: no toast.
  showRoom(7, false);
  connectPeer();
  CallPresenter::minimize();
  std::shared_ptr<CallSession> live = CallPresenter::session();
  // The end comes from the user this time, and that alone keeps the toast away, since the call is
  // connected and minimised as in the first case.
  app::fireAndForget(live->hangup(), QStringLiteral("test/hangup"));
  advance(1s);
  EXPECT_FALSE(CallPresenter::hasCall());
  EXPECT_TRUE(toasts().isEmpty());

  // A push ending a minimised call that never connected: "Call ended" alone.
  showRoom(8, false);
  CallPresenter::minimize();
  CallPresenter::endForPush(QStringLiteral("8"));
  // connectPeer() was not called, so there is no connected time and the text ends without a
  // duration. The toast is there at once, before the clock moves.
  EXPECT_EQ(toasts(), QStringList{"Call ended"});
}

TEST_F(CallPresenterTest, TheRoomCardLeavesWithAnAnimationUntilTheHostSaysItLeft) {
  showRoom(5, false);
  connectPeer();
  CallPresenter::minimize();
  auto room = CallPresenter::cardNotifier().value();
  CallPresenter::endForPush(std::nullopt);
  app::LeavingCardPtr leaving = CallPresenter::leavingCardNotifier().value();
  ASSERT_TRUE(leaving);
  // The leaving card carries the very stage object that was shown, so the host can go on drawing
  // it although hasCard() already says there is none.
  EXPECT_EQ(leaving->stage, room);
  EXPECT_TRUE(leaving->minimized);
  EXPECT_FALSE(CallPresenter::hasCard());
  EXPECT_TRUE(room->completed());
  // The overlay entry outlives the card: it has to stay until the host reports the end of the
  // animation through cardLeft().
  EXPECT_TRUE(CallPresenter::cardEntry());
  // Equal contents in another object: cardLeft() goes by identity, so a report about some other
  // card cannot take away the entry still in use.
  CallPresenter::cardLeft(std::make_shared<app::LeavingCard>(*leaving));  // not the one that leaves
  EXPECT_TRUE(CallPresenter::cardEntry());
  CallPresenter::cardLeft(leaving);
  EXPECT_FALSE(CallPresenter::cardEntry());
  EXPECT_EQ(CallPresenter::leavingCardNotifier().value(), nullptr);

  // With reduced motion the entry goes at once; a dismissed incoming card likewise leaves.
  kit::Motion::setReduced(true);
  CallPresenter::showIncoming(nav, true, "", "Bob", "9");
  const auto stage = CallPresenter::cardNotifier().value();
  CallPresenter::dismissCard(stage);
  EXPECT_TRUE(stage->completed());
  // Nothing animates, so the entry goes without a cardLeft() call.
  EXPECT_FALSE(CallPresenter::cardEntry());
  EXPECT_EQ(CallPresenter::leavingCardNotifier().value(), nullptr);
  // The setting is global and would otherwise carry over into the tests that follow.
  kit::Motion::setReduced(false);
}

TEST_F(CallPresenterTest, APageRemovedByOtherMeansEndsTheCallAndTheInvitePageClosesWithTheCall) {
  showRoom(5, true);
  auto oldController = controller;
  // This goes round the presenter's own endings. It has to notice that its route is gone, or the
  // call would run on without a page.
  nav->removeRoute(CallPresenter::callPageRoute());
  pump();
  EXPECT_FALSE(CallPresenter::hasCall());
  // Disposed with no clock step, unlike the 350 ms wait after a push ended the call.
  EXPECT_TRUE(oldController->calls.contains("dispose"));

  showRoom(6, true);
  CallPresenter::openInvite();
  CallPresenter::openInvite();  // one invite page at a time
  EXPECT_EQ(pageNames(), (QStringList{"Home", "RoomPage", "Invite 6"}));
  CallPresenter::endForPush(std::nullopt);
  pump();
  EXPECT_EQ(pageNames(), QStringList{"Home"});
  // The invite page lies above the room page, so ending the call has to remove both and forget the
  // invite route; a stale one would block the next openInvite().
  EXPECT_EQ(CallPresenter::inviteRoute(), nullptr);
}

TEST_F(CallPresenterTest, BusyFiresOnEverySessionAndCardChangeAndTheCallButtonsValueFollows) {
  int fired = 0;
  QObject::connect(&CallPresenter::busyListenable(), &app::CallBusyListenable::changed, [&fired] { ++fired; });
  QList<bool> allowed;
  CallPresenter::callsAllowedNotifier().listen([&allowed](bool on) { allowed << on; });
  CallPresenter::showIncoming(nav, true, "", "Bob", "5");  // card
  showRoom(5, false);                                       // session, then the room card
  EXPECT_EQ(fired, 3);
  EXPECT_FALSE(CallPresenter::callsAllowedNotifier().value());
  CallPresenter::endForPush(std::nullopt);  // session, card
  EXPECT_EQ(fired, 5);
  EXPECT_FALSE(CallPresenter::busy());
  // Five firings give two values: false when the incoming card made the presenter busy, true when
  // session and card were both gone. Firings that leave the value as it was are not passed on, and
  // neither is the value at the time of listening.
  EXPECT_EQ(allowed, (QList<bool>{false, true}));
}

}  // namespace
