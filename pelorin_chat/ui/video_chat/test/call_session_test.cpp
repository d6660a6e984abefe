// The call session against a fake room, fake players and the fake clock: a
// second start, cancellations published before the start, the caller's 60 s
// wait, cancelling the wait, hang-up, the last participant leaving with and
// without a farewell, the call's duration, the tile order of departing feeds,
// and a dispose while the end tone plays.
#include <gtest/gtest.h>

#include "fake_room_controller.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/calls/call_end_sound_service.h"
#include "services/calls/call_wakelock.h"
#include "services/calls/test/fake_media_devices.h"
#include "services/media/player/test/fake_media_player.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "ui/use_cases/call_bookkeeping.h"
#include "ui/video_chat/call_session.h"

namespace {

using namespace std::chrono_literals;
using app::CallEndReason;
using app::CallSession;
using app::VideoRoomBookkeeping;
using testing_support::FakeMediaPlayer;
using testing_support::FakeRoomController;

// The tests spell this number out in the expected log entries, as in "ExitRoom 5".
constexpr qint64 kRoom = 5;

QCoro::Task<> nothing() { co_return; }
QCoro::Task<> failing() {
  throw std::runtime_error("server unreachable");
  // Never reached, but it makes the function a coroutine. The exception is then kept in the task
  // and appears where the task is awaited, not at the call.
  co_return;
}

class SilentWakeLock : public app::ScreenWakeLock {
 public:
  QCoro::Task<> enable() override { co_return; }
  QCoro::Task<> disable() override { co_return; }
};

// Runs one session at a time over fakes that belong to the fixture. The bookkeeping, its clock and
// the wake lock's platform are process-wide, so the constructor sets them and the destructor puts
// them back. The platform's callbacks capture the fixture, so no session work may outlive it.
class CallSessionTest : public ::testing::Test {
 protected:
  CallSessionTest() {
    // Pumping events needs an application object, so this comes first.
    testing_support::ensureCoreApp();
    app::resetVideoRoomState();
    app::videoRoomEnvironment().clock = &clock;
    app::CallWakelock::setPlatform(std::make_unique<SilentWakeLock>());
  }
  ~CallSessionTest() override {
    // Several tests have disposed the session themselves by now, so a second dispose has to be
    // harmless.
    if (session) session->dispose();
    // The endings' delays run out while the fixture's records still exist.
    for (auto& p : players.created) p->reportCompleted();
    // Far longer than the endings need: the tests see delays of 600 ms and a further 500 ms. The
    // log is declared after the session and is destroyed before it, so delayed steps that write to
    // it must have run by then.
    advance(10s);
    app::CallWakelock::setPlatform(nullptr);
    app::resetVideoRoomState();
    // The global state holds a plain pointer to this fixture's clock, which would dangle in the
    // next test.
    app::videoRoomEnvironment().clock = nullptr;
  }

  // Every server call and release becomes one log entry. Tests compare the complete log, so a
  // missing, extra or misplaced call shows up equally.
  app::CallSessionPlatform platform() {
    app::CallSessionPlatform p;
    p.clock = &clock;
    p.exitRoom = [this](qint64 room) {
      log << QStringLiteral("ExitRoom %1").arg(room);
      // The entry is written before the failure, so a failed exit is still visible in the log. The
      // flag is read at the time of the call, so a test may set it before or after building the
      // session.
      return exitFails ? failing() : nothing();
    };
    p.declineInvite = [this](qint64 room) {
      log << QStringLiteral("DeclineInvite %1").arg(room);
      return nothing();
    };
    p.cancelInvite = [this](qint64 room) {
      log << QStringLiteral("CancelInvite %1").arg(room);
      return nothing();
    };
    p.releaseCallAudio = [this](QString room) {
      log << QStringLiteral("release ") + room;
      return nothing();
    };
    p.clearPendingForRoom = [this](qint64 room) {
      log << QStringLiteral("clearPending %1").arg(room);
      return nothing();
    };
    p.createEndTone = [this](bool audioOnly) { return std::make_shared<app::CallEndTone>(audioOnly, &sounds, &clock); };
    p.createRingback = [this] { return std::make_shared<app::CallRingback>(false, &clock); };
    p.createAudioRouter = [this] {
      // The fixture keeps a share of the router, so a test can listen to it even after the session
      // has been disposed.
      router = std::make_shared<app::CallAudioRouter>(devices);
      return router;
    };
    return p;
  }

  // Builds a session without starting it, which leaves room to prepare state first. It replaces
  // the previous session, so a test that calls it twice disposes the old one beforehand.
  void make(bool video, bool waiting, bool minimised = false) {
    controller = std::make_shared<FakeRoomController>(kRoom);
    session = std::make_shared<CallSession>(controller, app::VideoRoomInitParams{video, waiting, "Bob", "https://x/bob.png", {}},
                                            nullptr, platform());
    session->onClosed = [this] { ++closings; };
    // As the presenter allows it: a minimised call shows the farewell only for video.
    session->farewellAllowed = [this, minimised, video] { return !minimised || video; };
  }
  void start() {
    // The start gets as far as it can without the clock moving; whatever waits for a delay needs
    // advance() afterwards.
    auto starting = session->start(l10n);
    pump();
  }
  void pump() {
    // Several rounds, because work handled in one round can queue more for the next.
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
  }
  void advance(std::chrono::milliseconds by) {
    // Moving the clock makes timers due, and the pump lets the work they set off run to its next
    // wait.
    clock.advance(by);
    pump();
  }
  void connect(QList<app::RemoteFeedPtr> feeds = {FakeRoomController::feed(1, "Alice")}) {
    controller->setFeeds(std::move(feeds));
    pump();
  }
  // The end tones that sounded.
  std::vector<FakeMediaPlayer*> tonesPlayed() {
    // The result points into players.created and is valid only until that list is cleared.
    std::vector<FakeMediaPlayer*> out;
    for (auto& p : players.created) {
      // A tone that was created but never played doesn't count.
      if (p->path().contains("call-end") && p->calls.contains("play")) out.push_back(p.get());
    }
    return out;
  }
  bool ringbackSounding() {
    for (auto& p : players.created) {
      // A "play" entry stays in the record for good, so the ringback counts as silent once its
      // player has been disposed.
      if (p->path().endsWith("vci.mp3") && p->calls.contains("play") && !p->disposed()) return true;
    }
    return false;
  }

  const app::AppLocalizations l10n = app::lookupAppLocalizations(app::AppLocale::fromName(u"en"));
  testing_support::FakeClock clock;
  testing_support::FakeMediaPlayers players;
  testing_support::InMemoryPreferenceStore store;
  // The sound service takes a function that returns the store, not the store itself. Both are
  // members of the fixture, and the store is declared first, so it outlives the service.
  app::CallEndSoundService sounds{[this]() -> app::PreferenceStore& { return store; }};
  testing_support::FakeMediaDevices devices;
  std::shared_ptr<app::CallAudioRouter> router;
  std::shared_ptr<FakeRoomController> controller;
  std::shared_ptr<CallSession> session;
  QStringList log;
  bool exitFails = false;
  int closings = 0;
};

TEST_F(CallSessionTest, ASecondStartDoesNothingAndTheCallCountsAsInProgressUntilDispose) {
  make(true, true);
  start();
  start();
  EXPECT_TRUE(VideoRoomBookkeeping::isActiveRoom(kRoom));
  EXPECT_TRUE(VideoRoomBookkeeping::isWaitingForPeerInRoom(kRoom));
  EXPECT_TRUE(VideoRoomBookkeeping::callInProgress());
  EXPECT_EQ(app::CallWakelock::holders(), QSet<QString>{session->wakelockTag()});
  EXPECT_TRUE(session->wakelockTag().startsWith("video-room-"));
  int ringbacks = 0;
  // Each comparison adds 0 or 1, so the sum is the number of ringback players. A second start that
  // did its work again would make it 2.
  for (auto& p : players.created) ringbacks += p->path().endsWith("vci.mp3");
  EXPECT_EQ(ringbacks, 1);
  EXPECT_TRUE(ringbackSounding());
  EXPECT_TRUE(session->waitingForAnswer());
  session->dispose();
  pump();
  EXPECT_FALSE(VideoRoomBookkeeping::callInProgress());
  EXPECT_FALSE(app::CallWakelock::on());
  EXPECT_FALSE(ringbackSounding());
  EXPECT_TRUE(controller->calls.contains("dispose"));
  // The room stays marked as consumed after the call has ended, although it no longer counts as in
  // progress.
  EXPECT_TRUE(VideoRoomBookkeeping::isRoomConsumed(kRoom));
}

TEST_F(CallSessionTest, ACancellationPublishedBeforeTheStartEndsTheCallAfterTheFirstFrame) {
  QStringList sheets;
  // The same steps run with a cancellation of this room and of room 99; each check compares
  // against "mine", so the second pass must behave as if nothing had been published.
  for (const qint64 cancelledRoom : {kRoom, qint64(99)}) {
    app::resetVideoRoomState();
    // Published before the session exists, so no change notice can reach it: it has to read the
    // stored state when it starts.
    VideoRoomBookkeeping::markRoomCancelled(cancelledRoom, "Declined", std::nullopt, "Bob is busy");
    make(true, true);
    auto p = platform();
    // Built again over the controller from make(), with the platform held in a local and without a
    // farewellAllowed callback.
    session = std::make_shared<CallSession>(controller, app::VideoRoomInitParams{true, true, "Bob", "", {}}, nullptr, p);
    session->onClosed = [this] { ++closings; };
    start();
    EXPECT_FALSE(session->closed()) << cancelledRoom;
    // Pumping inside start() was not enough to end the call. The step waits for a timer of zero
    // length, which fires only when the clock is advanced, even by 0 ms.
    advance(0ms);
    const bool mine = cancelledRoom == kRoom;
    EXPECT_EQ(session->closed(), mine) << cancelledRoom;
    EXPECT_EQ(session->endReason() == CallEndReason::declined, mine) << cancelledRoom;
    EXPECT_EQ(controller->calls.contains("leaveRoom"), mine) << cancelledRoom;
    // This looks through the players of both passes; the first one's are disposed, so a sounding
    // ringback in the second pass is its own.
    EXPECT_EQ(ringbackSounding(), !mine) << cancelledRoom;
    EXPECT_EQ(VideoRoomBookkeeping::isWaitingForPeerInRoom(kRoom), !mine) << cancelledRoom;
    // No server operation and no end tone after a cancellation.
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
    EXPECT_TRUE(tonesPlayed().empty());
    session->dispose();
    pump();
  }
}

TEST_F(CallSessionTest, ACallerWhoseBuddyNeverJoinsEndsAfter60sWithDeclineInviteAndNoEndTone) {
  make(false, true);
  start();
  // 59,999 ms leaves the call open, and the next millisecond completes the 60 s and ends it.
  advance(59'999ms);
  EXPECT_FALSE(session->closed());
  advance(1ms);
  EXPECT_EQ(session->endReason(), CallEndReason::timeout);
  // An unanswered call sends DeclineInvite, not CancelInvite or ExitRoom. There is no tone to wait
  // for, so the release follows at once.
  EXPECT_EQ(log, (QStringList{"DeclineInvite 5", "release 5"}));
  EXPECT_TRUE(session->closed());
  EXPECT_FALSE(session->waitingForAnswer());
  EXPECT_FALSE(ringbackSounding());
  EXPECT_TRUE(tonesPlayed().empty());
  EXPECT_FALSE(VideoRoomBookkeeping::isInitiatorWaitingForRoom(kRoom));

  // Once a participant is there, the limit no longer fires.
  session->dispose();
  log.clear();
  make(false, true);
  start();
  // The participant joins at 10 s. Another 60 s bring the session to 70 s, past the limit, and it
  // must still be open without an end reason.
  advance(10s);
  connect();
  EXPECT_FALSE(ringbackSounding());
  advance(60s);
  EXPECT_FALSE(session->closed());
  EXPECT_FALSE(session->endReason());
}

TEST_F(CallSessionTest, CancellingTheWaitPlaysTheEndToneSendsCancelInviteAndClosesWithoutFarewell) {
  make(true, true);
  start();
  auto cancelling = session->cancelWaiting();
  pump();
  EXPECT_EQ(session->endReason(), CallEndReason::user);
  ASSERT_EQ(tonesPlayed().size(), 1u);
  EXPECT_EQ(log, QStringList{"CancelInvite 5"});
  // The session closes while the tone is still sounding. Only the audio release is held back,
  // because releasing it now could cut the tone off.
  EXPECT_TRUE(session->closed());
  EXPECT_FALSE(session->inFarewell());
  // The audio goes only after the tone.
  tonesPlayed()[0]->reportCompleted();
  pump();
  EXPECT_EQ(log, (QStringList{"CancelInvite 5", "release 5"}));
}

TEST_F(CallSessionTest, HangingUpTwiceSendsOneExitRoom) {
  make(true, false);
  start();
  connect();
  auto first = session->hangup();
  // Called before any event is pumped, so it arrives while the first hang-up is in progress. It
  // must not send a second ExitRoom, play a second tone or report a second closing.
  auto second = session->hangup();
  pump();
  EXPECT_EQ(log, QStringList{"ExitRoom 5"});
  EXPECT_EQ(session->endReason(), CallEndReason::user);
  ASSERT_EQ(tonesPlayed().size(), 1u);
  // After 600 ms the hang-up has cleared the pending entry, although the tone has not been
  // reported as finished.
  advance(600ms);
  // The release waits for the tone in the background; the hang-up goes on.
  EXPECT_EQ(log, (QStringList{"ExitRoom 5", "clearPending 5"}));
  tonesPlayed()[0]->reportCompleted();
  pump();
  EXPECT_EQ(log, (QStringList{"ExitRoom 5", "clearPending 5", "release 5"}));
  EXPECT_TRUE(session->closed());
  EXPECT_FALSE(session->inFarewell());
  EXPECT_EQ(closings, 1);
}

TEST_F(CallSessionTest, AFailedExitStillReleasesAndCloses) {
  exitFails = true;
  make(true, false);
  start();
  auto hanging = session->hangup();
  advance(600ms);
  // No player reports completion here, yet the release is done within the 600 ms and comes before
  // clearPending. The server's error neither stops the clean-up nor keeps the session open.
  EXPECT_EQ(log, (QStringList{"ExitRoom 5", "release 5", "clearPending 5"}));
  EXPECT_TRUE(session->closed());
}

TEST_F(CallSessionTest, TheLastParticipantLeavingEndsTheCallWithTheToneAndAFarewellWhenAllowed) {
  const struct {
    const char* name;
    bool video, minimised, farewell;
  } cases[] = {
      {"video call shown", true, false, true},
      {"video call minimised", true, true, true},
      {"audio call shown", false, false, true},
      {"audio call minimised", false, true, false},
  };
  for (const auto& c : cases) {
    // tonesPlayed() searches every player in the list, so the tones of the pass before would be
    // counted again without this.
    players.created.clear();
    log.clear();
    closings = 0;
    make(c.video, false, c.minimised);
    start();
    connect();
    // An empty list after a filled one means that the last participant has left, which ends the
    // call with the reason "remote".
    controller->setFeeds({});
    pump();
    EXPECT_EQ(session->endReason(), CallEndReason::remote) << c.name;
    EXPECT_EQ(tonesPlayed().size(), 1u) << c.name;
    EXPECT_EQ(session->inFarewell(), c.farewell) << c.name;
    EXPECT_EQ(log, QStringList{"ExitRoom 5"}) << c.name;
    tonesPlayed()[0]->reportCompleted();
    advance(600ms);
    // The remote ending sends ExitRoom too, but leaves no clearPending entry, unlike the hang-up.
    EXPECT_EQ(log, (QStringList{"ExitRoom 5", "release 5"})) << c.name;
    if (c.farewell) {
      EXPECT_FALSE(session->closed()) << c.name;
      // With a farewell the session is still open 600 ms after the tone and closed at 600 + 500 =
      // 1100 ms. Without one it is closed within the first 600 ms.
      advance(500ms);
    }
    EXPECT_TRUE(session->closed()) << c.name;
    EXPECT_EQ(closings, 1) << c.name;
    session->dispose();
    // Lets the delays left over from the ending run out before the next pass clears the players.
    advance(1s);
  }
}

TEST_F(CallSessionTest, TheDurationIsZeroBeforeTheFirstFeedAndFrozenAtTheEnd) {
  make(false, false);
  start();
  // These 5 s pass before any feed is there and must not count: the duration runs from the first
  // feed, not from the start.
  advance(5s);
  EXPECT_EQ(session->callDuration(), 0ms);
  EXPECT_FALSE(session->connectedAt());
  connect();
  int ticks = 0;
  // Connected only after the feed has arrived, so the changes of joining aren't counted and 3 s
  // give exactly 3 ticks.
  QObject::connect(session.get(), &CallSession::changed, [&ticks] { ++ticks; });
  advance(3s);
  EXPECT_EQ(session->callDuration(), 3s);
  EXPECT_EQ(ticks, 3);  // the audio-only call's ticker
  auto hanging = session->hangup();
  pump();
  advance(10s);
  // The clock has gone 10 s further, but the duration was fixed at the hang-up.
  EXPECT_EQ(session->callDuration(), 3s);
}

TEST_F(CallSessionTest, TilesKeepADepartingFeedInItsSlotAndTheGroupKeepsTheInvitedName) {
  make(true, false);
  start();
  const auto a = FakeRoomController::feed(1, " Alice "), b = FakeRoomController::feed(2, "Bea"),
             c = FakeRoomController::feed(3, "Cleo");
  connect({a});
  // The feed's name is " Alice ", so blanks around it are trimmed. With a single participant the
  // feed's name replaces the invited "Bob".
  EXPECT_EQ(session->displayName(), "Alice");
  EXPECT_TRUE(session->usesFeedIdentity());
  EXPECT_EQ(session->shownName(), "Alice");
  // Cleo is leaving and held slot 1. The live feeds are a and b; putting c back at index 1 gives
  // a, c, b, so her tile doesn't jump while it disappears.
  controller->leaving = {{c, 1, std::nullopt, false}};
  connect({a, b});
  EXPECT_EQ(session->tileFeeds(), (QList<app::RemoteFeedPtr>{a, c, b}));
  // With two live feeds no single one can name the call, and the invited name comes back.
  EXPECT_EQ(session->displayName(), "Bob");
  EXPECT_FALSE(session->usesFeedIdentity());
  ASSERT_TRUE(session->departureOf(c));
  EXPECT_FALSE(session->departureOf(a));
}

TEST_F(CallSessionTest, DisposingDuringTheToneDisposesTheRouterAfterItAndReleasesLater) {
  devices.addOutput("default", "Default - Speakers");
  devices.addOutput("sink-1", "Speakers");
  make(false, false);
  start();
  // Two devices were added but one output is listed: the "default" entry is not offered next to
  // the speakers it stands for. With one output there is nothing to toggle.
  EXPECT_EQ(session->outputs().size(), 1);
  EXPECT_FALSE(session->canToggleSpeaker());
  connect();
  int changes = 0;
  router->listenForChanges([&changes] { ++changes; });
  auto hanging = session->hangup();
  pump();
  ASSERT_EQ(tonesPlayed().size(), 1u);
  // The session goes while the tone sounds. The router has to outlive it until the tone ends,
  // which is why the first device change is still heard and the second, after completion, is not.
  session->dispose();
  pump();
  devices.changeDevices();
  EXPECT_EQ(changes, 1);  // the router still listens while the tone plays
  advance(600ms);
  // Time alone doesn't release the audio; it takes the tone's completion.
  EXPECT_FALSE(log.contains("release 5"));
  tonesPlayed()[0]->reportCompleted();
  pump();
  devices.changeDevices();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(log.count("release 5"), 2);  // the hang-up's and the dispose's, both after the tone
}

TEST_F(CallSessionTest, AnOutputSwitchWaits300msAndAToggleMeanwhileDoesNothing) {
  devices.addOutput("sink-1", "Speakers");
  devices.addOutput("sink-2", "USB Headset");
  make(false, false);
  start();
  ASSERT_EQ(session->outputs().size(), 2);
  auto switching = session->selectOutput(session->outputs()[1]);
  pump();
  // The chosen output is shown as pending at once, while the device is switched 300 ms later.
  EXPECT_EQ(session->pendingOutput()->id, "sink-2");
  auto toggling = session->toggleSpeaker();
  advance(299ms);
  EXPECT_TRUE(devices.selected.isEmpty());
  advance(1ms);
  // One entry in the list: the toggle made during the wait has neither switched a device nor
  // replaced the pending choice.
  EXPECT_EQ(devices.selected, QStringList{"sink-2"});
  EXPECT_EQ(session->activeOutput()->id, "sink-2");
  EXPECT_FALSE(session->pendingOutput());
}

TEST_F(CallSessionTest, ACameraOrMicrophoneDenialOpensThePermissionSheetOtherMessagesASnackBar) {
  // The session only hands the navigator's context on; it never touches it.
  QObject navigator;
  QWidget* const context = reinterpret_cast<QWidget*>(&navigator);
  QStringList shown;
  auto p = platform();
  p.navigatorContext = [context] { return context; };
  p.showSnack = [&shown, context](QWidget* at, QString text, std::chrono::milliseconds duration) {
    // The last field tells whether the snack bar got the navigator's context unchanged; "1" at the
    // end of the expected entries means that it did.
    shown << QStringLiteral("snack %1 %2ms %3").arg(text).arg(duration.count()).arg(at == context);
  };
  p.showMediaPermissionDenied = [&shown](QWidget*, kit::MediaPermissionResult result) {
    shown << QStringLiteral("permission %1").arg(int(result));
    return nothing();
  };
  // Built by hand and not with make(), which would use a plain platform() without these three
  // callbacks.
  controller = std::make_shared<FakeRoomController>(kRoom);
  session = std::make_shared<CallSession>(controller, app::VideoRoomInitParams{}, nullptr, p);
  start();
  // The session has put its own handler here, and the text decides the outcome: a camera or
  // microphone denial opens the permission sheet, anything else, like "Reconnecting", becomes a
  // 900 ms snack bar.
  controller->onMessage("NotAllowedError: camera_access_denied");
  controller->onMessage("The user did not allow microphone");
  controller->onMessage("Reconnecting");
  controller->onLocalVideoStalled();
  EXPECT_EQ(shown, (QStringList{QStringLiteral("permission %1").arg(int(kit::MediaPermissionResult::cameraDenied)),
                                QStringLiteral("permission %1").arg(int(kit::MediaPermissionResult::microphoneDenied)),
                                "snack Reconnecting 900ms 1",
                                "snack Your camera isn't sending video. Try another camera or reconnect this one. 900ms 1"}));
  session->dispose();
  pump();
  // The controller is shared and can outlive the session, so disposal has to remove the handler
  // that leads back into it.
  EXPECT_FALSE(controller->onMessage);
}

// The relock (and every other listener of the bookkeeping) hears the call
// start and end: what it defers its lock on.
TEST_F(CallSessionTest, TheCallInProgressFlagFollowsTheSessionAndItsListenersHearIt) {
  QList<bool> heard;
  // Registered before the session is made, so that the start is heard as well.
  VideoRoomBookkeeping::onCallInProgressChanged([&heard](bool live) { heard << live; });
  EXPECT_FALSE(VideoRoomBookkeeping::callInProgress());
  make(true, false);
  start();
  advance(2s);
  EXPECT_TRUE(VideoRoomBookkeeping::callInProgress());
  session->dispose();
  pump();
  EXPECT_FALSE(VideoRoomBookkeeping::callInProgress());
  // One notice for each change: the 2 s of running call add nothing between true and false.
  EXPECT_EQ(heard, (QList<bool>{true, false}));
  // The listener refers to the local list, so the state is reset while that list still exists. The
  // fixture's destructor disposes the session again later, when the list is gone.
  app::resetVideoRoomState();
}

}  // namespace
