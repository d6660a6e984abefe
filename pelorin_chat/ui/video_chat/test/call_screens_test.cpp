// The incoming and outgoing call screens over fake ports and the fake clock:
// the incoming ring's end (time-out, decline, accept on the page and in the
// card, outside dismissal, closing without frames), the avatar's bundled
// assets; the outgoing start-up with a cancel at each stage, the error sheet,
// the missing room, the camera of video calls only, the call audio released
// once, the wake lock across the hand-over and a cancellation from outside.
#include <QAbstractButton>
#include <QTest>

#include "call_screens_fixture.h"
#include "ui/video_chat/call_card.h"
#include "ui/video_chat/incoming_call_screen.h"
#include "ui/video_chat/outgoing_call_screen.h"

namespace {

using namespace std::chrono_literals;
using app::IncomingCallScreen;
using app::IncomingCallView;
using app::OutgoingCallScreen;
using app::OutgoingCallView;
using app::VideoRoomBookkeeping;
using testing_support::CallScreensTest;

// Room id 77 is fixed here, and the incoming tests look for it in log entries such as "decline 77"
// and "release 77".
IncomingCallView incoming(bool audioOnly = false, QString avatar = {}) {
  return IncomingCallView{QStringLiteral("Bob"), std::move(avatar), QStringLiteral("77"), audioOnly};
}

// One target by default. The creation test passes two, which makes the same screen create its room
// through another operation.
OutgoingCallView outgoing(bool audioOnly, QStringList targets = {QStringLiteral("u-bob")}) {
  return OutgoingCallView{std::move(targets), QStringLiteral("Bob"), QString(), std::nullopt, audioOnly};
}

// ---- incoming ----

TEST_F(CallScreensTest, UnansweredRingDeclinesAfterThirtySecondsAndRefreshesTheHistory) {
  // Both passes share one fixture, so the log and the ringtone list are emptied at the top.
  // Otherwise ringtones[0] and log.value(0) would still be those of the first pass.
  for (const bool declineFails : {false, true}) {
    SCOPED_TRACE(declineFails ? "DeclineInvite fails" : "DeclineInvite answers");
    log.clear();
    ringtones.clear();
    // The loop variable hides the fixture's member of the same name, hence the explicit this.
    this->declineFails = declineFails;
    // A QPointer turns null when its widget is destroyed, so the later EXPECT_FALSE(screen) proves
    // that the page was deleted and not merely hidden.
    QPointer<IncomingCallScreen> screen = pushIncoming(incoming());
    ASSERT_TRUE(screen);
    EXPECT_EQ(app::videoRoomState().currentCallScreenRoomId, QStringLiteral("77"));
    ASSERT_EQ(ringtones.size(), 1u);
    EXPECT_EQ(ringtones[0]->path(), QStringLiteral("assets/sounds/vci.mp3"));
    EXPECT_TRUE(ringtones[0]->calls.contains(QStringLiteral("setLooping 1"))) << ringtones[0]->calls.join('|').toStdString();
    EXPECT_TRUE(ringtones[0]->calls.contains(QStringLiteral("play")));
    EXPECT_EQ(log.value(0), QStringLiteral("prepare audioOnly=0"));

    // The page's dots step every 450 ms.
    EXPECT_EQ(screen->dotsText(), QString());
    advance(450ms);
    EXPECT_EQ(screen->dotsText(), QStringLiteral("."));
    // 450 ms + 29549 ms = 29999 ms, the last millisecond before the limit. The page must still be
    // up and nothing declined; the next single millisecond completes the 30 s.
    advance(29549ms);
    EXPECT_TRUE(screen);
    EXPECT_EQ(count("decline"), 0);
    advance(1ms);
    EXPECT_FALSE(screen);
    // The time-out and the button take different server calls: a ring that runs out logs
    // "decline", a click on the button logs "reject".
    EXPECT_EQ(count("reject"), 0);
    // A failing call leaves no "decline 77" entry, yet the checks that follow are the same in both
    // passes: the release, the history refresh and the closing don't depend on the server's
    // answer.
    EXPECT_EQ(count("decline 77"), declineFails ? 0 : 1);
    EXPECT_EQ(count("release 77"), 1);
    EXPECT_EQ(count("history"), 1);
    EXPECT_EQ(pages(), QStringList{"Home"});
    EXPECT_TRUE(VideoRoomBookkeeping::wasHandledElsewhere(QStringLiteral("77")));
    EXPECT_FALSE(app::videoRoomState().currentCallScreenRoomId);
    // List entries are compared whole here, so this counts exact "dispose" calls: one, although
    // the ring's end and the page's destruction both come after the play.
    EXPECT_EQ(ringtones[0]->calls.count(QStringLiteral("dispose")), 1);
  }
}

TEST_F(CallScreensTest, DeclineSendsRejectInviteAndCloses) {
  QPointer<IncomingCallScreen> screen = pushIncoming(incoming());
  EXPECT_EQ(screen->shownName(), QStringLiteral("Bob"));
  QTest::mouseClick(screen->declineButton(), Qt::LeftButton);
  pump();
  EXPECT_FALSE(screen);
  // The filter drops every other entry, such as the release, and keeps the order of the rest: the
  // rejection goes out before the history is refreshed.
  EXPECT_EQ(log.filter(QRegularExpression("^(reject|decline|history)")), (QStringList{"reject 77", "history"}));
  // The ring's time-out has nothing left to do.
  advance(31s);
  EXPECT_EQ(count("decline"), 0);
}

TEST_F(CallScreensTest, AcceptOnThePageClosesItBeforeTheJoin) {
  QPointer<IncomingCallScreen> screen = pushIncoming(incoming());
  // handOver is left unanswered on purpose. The join stays suspended, and the checks up to the
  // answer see the state in the middle of it.
  QTest::mouseClick(screen->acceptButton(), Qt::LeftButton);
  pump();
  // The join is still under way, the page is gone.
  EXPECT_EQ(count("answer owned=0 room=77 video=1 prepared=0 ringback=0"), 1) << log.join('\n').toStdString();
  EXPECT_EQ(pages(), QStringList{"Home"});
  EXPECT_FALSE(screen);
  // The ringing call's release has to come before the join starts. A regular expression given to
  // indexOf must match the whole entry, so the pattern needs its trailing ".*".
  EXPECT_LT(log.indexOf("release 77"), log.indexOf(QRegularExpression("^answer.*")));
  EXPECT_TRUE(VideoRoomBookkeeping::wasHandledElsewhere(QStringLiteral("77")));
  EXPECT_EQ(ringtones[0]->calls.count(QStringLiteral("dispose")), 1);
  // The join finishes after its page was destroyed. The remaining steps must cope without the
  // page, and the 31 s that follow show that the 30 s limit was called off too.
  handOver->answer(true);
  advance(31s);
  EXPECT_EQ(count("decline") + count("reject"), 0);
}

TEST_F(CallScreensTest, AcceptInTheCardShowsConnectingWithBothActionsDisabled) {
  int closed = 0, accepted = 0;
  // Given callbacks, the screen takes its compact card form: it reports its end through the first
  // one and has no route to remove.
  app::IncomingCardCallbacks callbacks{[&closed] { ++closed; }, [&accepted] { ++accepted; }};
  // The test owns the card although it has a window as parent. The local pointer is destroyed
  // before the fixture's window, and a deleted child takes itself off its parent's list, so
  // nothing is deleted twice.
  auto screen = std::make_unique<IncomingCallScreen>(incoming(true), callbacks, window.get());
  screen->show();
  pump();
  ASSERT_TRUE(screen->compact());
  EXPECT_EQ(screen->statusText(), QStringLiteral("Incoming call"));
  QTest::mouseClick(screen->acceptButton(), Qt::LeftButton);
  pump();
  EXPECT_EQ(screen->statusText(), QStringLiteral("Connecting"));
  EXPECT_EQ(accepted, 1);
  // Unlike the page, the card stays up while the join runs. Its close callback comes once, after
  // the hand-over has returned.
  EXPECT_EQ(closed, 0);
  // With both buttons off, a second click can neither start another join nor reject a call that is
  // already being answered.
  EXPECT_FALSE(screen->acceptButton()->isEnabled());
  EXPECT_FALSE(screen->declineButton()->isEnabled());
  EXPECT_EQ(count("answer owned=0 room=77 video=0"), 1) << log.join('\n').toStdString();
  handOver->answer(true);
  pump();
  EXPECT_EQ(closed, 1);
}

TEST_F(CallScreensTest, DismissedFromOutsideAndTheRegistrationClearedAtDisposal) {
  QPointer<IncomingCallScreen> screen = pushIncoming(incoming());
  // Room 77 is ringing, so seen from room 78 another call is in progress.
  EXPECT_TRUE(VideoRoomBookkeeping::otherCallInProgress(QStringLiteral("78")));
  // Another room's push closes nothing.
  EXPECT_FALSE(VideoRoomBookkeeping::dismissCurrentCallScreen(QStringLiteral("78")));
  // The return value tells whether the room matched: false for 78, true for 77. The dismissed flag
  // is set within the call, while the page itself goes during the next pump.
  EXPECT_TRUE(VideoRoomBookkeeping::dismissCurrentCallScreen(QStringLiteral("77")));
  EXPECT_TRUE(app::videoRoomState().currentCallScreenDismissed);
  pump();
  EXPECT_FALSE(screen);
  EXPECT_EQ(pages(), QStringList{"Home"});
  EXPECT_FALSE(app::videoRoomState().currentCallScreenRoomId);
  EXPECT_FALSE(VideoRoomBookkeeping::callInProgress());
  EXPECT_EQ(ringtones[0]->calls.count(QStringLiteral("dispose")), 1);
  advance(31s);
  EXPECT_EQ(count("decline") + count("reject"), 0);
}

TEST_F(CallScreensTest, ClosingWithoutFramesRemovesTheRouteAndLeavesTheOneAbove) {
  // A closing that waited for a transition to play would never end without frames, so the route
  // has to be taken out directly.
  producingFrames = false;
  QPointer<IncomingCallScreen> screen = pushIncoming(incoming());
  // A second page goes on top so that the ringing one is no longer current. Popping the navigator
  // would then remove the wrong page, "Above", and leave the ring behind.
  nav->push(new kit::PageRoute([](QWidget* parent) {
    auto* above = new QWidget(parent);
    above->setObjectName(QStringLiteral("Above"));
    return above;
  }));
  pump();
  // Without a room id the registered call screen is dismissed whichever room it belongs to.
  VideoRoomBookkeeping::dismissCurrentCallScreen(std::nullopt);
  pump();
  EXPECT_FALSE(screen);
  EXPECT_EQ(pages(), (QStringList{"Home", "Above"}));
}

TEST_F(CallScreensTest, AvatarAssetsComeOnlyFromTheBundledResources) {
  EXPECT_EQ(app::bundledAvatarAsset(QStringLiteral("assets/default_avatar.png")), QStringLiteral(":/assets/default_avatar.png"));
  // The name is judged as written. "./assets/default_avatar.png" would lead to the bundled picture
  // once normalised and ":/assets/default_avatar.png" is its finished resource path, yet both are
  // refused, as are parent steps, backslashes, drive letters, URLs and names with no resource
  // behind them.
  for (const char* text : {"/etc/passwd", "../assets/default_avatar.png", "assets/../../etc/hosts", "C:/Users/x.png",
                           "file:///etc/passwd", ":/assets/default_avatar.png", "assets\\default_avatar.png", "assets/missing.png",
                           "./assets/default_avatar.png", ""}) {
    EXPECT_FALSE(app::bundledAvatarAsset(QString::fromUtf8(text))) << text;
  }
  QPointer<IncomingCallScreen> asset = pushIncoming(incoming(false, QStringLiteral("assets/default_avatar.png")));
  EXPECT_EQ(asset->avatarKind(), QStringLiteral("asset"));
  nav->pop();
  pump();
  // The screen applies the same rule as the function above: a path on the disk ends in the
  // placeholder and is not reported as an asset.
  QPointer<IncomingCallScreen> file = pushIncoming(incoming(false, QStringLiteral("/etc/hostname")));
  EXPECT_EQ(file->avatarKind(), QStringLiteral("placeholder"));
}

TEST_F(CallScreensTest, AnEmptyCallerNameShowsNoName) {
  IncomingCallView call = incoming();
  // Two blanks, not an empty text: the name has to be trimmed before it is tested for emptiness.
  call.callerName = QStringLiteral("  ");
  QPointer<IncomingCallScreen> screen = pushIncoming(call);
  EXPECT_EQ(screen->shownName(), QStringLiteral("No name"));
}

// ---- outgoing ----

TEST_F(CallScreensTest, CancelDuringThePermissionCheckTakesNoAudioAndMakesNoRoom) {
  QPointer<OutgoingCallScreen> screen = pushOutgoing(outgoing(false));
  // The whole log is compared, so this also proves that no call audio was taken and no room
  // requested while the permission is open.
  EXPECT_EQ(log, QStringList{"permission camera=1"});
  screen->onCancel();
  // Checked before any event is pumped: onCancel itself sets the flag and disables the button.
  EXPECT_TRUE(screen->cancelled());
  EXPECT_FALSE(screen->cancelButton()->isEnabled());
  // The permission is granted after the cancel. The start-up resumes here and must look at the
  // cancelled flag before it goes on to the audio and the room.
  permission->answer(kit::MediaPermissionResult::granted);
  pump();
  EXPECT_FALSE(screen);
  EXPECT_EQ(log, QStringList{"permission camera=1"});
  EXPECT_EQ(pages(), QStringList{"Home"});
}

TEST_F(CallScreensTest, RefusedPermissionShowsItsSheetAndCloses) {
  QPointer<OutgoingCallScreen> screen = pushOutgoing(outgoing(false));
  permission->answer(kit::MediaPermissionResult::cameraDenied);
  pump();
  EXPECT_FALSE(screen);
  // No "audio release" entry may appear, since a refusal ends the start-up before the audio is
  // taken. The enum's number is computed, so reordering its values doesn't break the test.
  EXPECT_EQ(log, (QStringList{"permission camera=1", QStringLiteral("permission sheet %1").arg(int(kit::MediaPermissionResult::cameraDenied))}));
}

TEST_F(CallScreensTest, CancelDuringTheCreationCancelsTheRoomThatComesBack) {
  QPointer<OutgoingCallScreen> screen = pushOutgoing(outgoing(false));
  permission->answer(kit::MediaPermissionResult::granted);
  pump();
  ASSERT_TRUE(screen);
  EXPECT_TRUE(screen->creating());
  EXPECT_EQ(screen->statusText(), QStringLiteral("Creating call"));
  EXPECT_EQ(count("create audioOnly=0 u-bob"), 1);
  // The connecting beeps sound while the room is made.
  ASSERT_TRUE(audio->ringback);
  // Several players may have been created by now, so the beeps are found by their path and not by
  // position.
  const auto connecting = std::find_if(players.created.begin(), players.created.end(), [](const auto& player) {
    return player->path() == QStringLiteral(":/assets/sounds/call-connecting.wav");
  });
  ASSERT_NE(connecting, players.created.end());
  EXPECT_TRUE((*connecting)->calls.contains(QStringLiteral("play")));
  // The room request is still open. The screen closes at once and gives the audio back, while the
  // pending creation lives on without its widget to deal with the room it may yet bring.
  screen->onCancel();
  pump();
  EXPECT_FALSE(screen);
  EXPECT_EQ(pages(), QStringList{"Home"});
  EXPECT_EQ(count("audio release"), 1);
  // The server made the room meanwhile (the bookkeeping waits in it).
  app::videoRoomState().createdRoomInfoCache.emplace(QStringLiteral("55"), app::ExtendedRoomInfoModel{QStringLiteral("55"), {}});
  VideoRoomBookkeeping::markWaitingForPeer(55);
  room->answer(QStringLiteral("55"));
  pump();
  // The late room is cancelled on the server, its waiting mark is taken back, and no join is
  // started for it. The audio count stays at 1: the late end must not release it a second time.
  EXPECT_EQ(count("cancelInvite 55"), 1);
  EXPECT_FALSE(VideoRoomBookkeeping::isWaitingForPeerInRoom(55));
  EXPECT_FALSE(VideoRoomBookkeeping::isInitiatorWaitingForRoom(55));
  EXPECT_EQ(count("answer"), 0);
  EXPECT_EQ(count("audio release"), 1);
}

TEST_F(CallScreensTest, CancelDuringTheHandOverCancelsOnceAndClosesWhenItReturns) {
  QPointer<OutgoingCallScreen> screen = pushOutgoing(outgoing(false));
  permission->answer(kit::MediaPermissionResult::granted);
  pump();
  room->answer(QStringLiteral("55"));
  pump();
  ASSERT_TRUE(screen);
  EXPECT_TRUE(screen->joining());
  EXPECT_EQ(screen->statusText(), QStringLiteral("Calling"));
  // The caller's join differs from the callee's "owned=0 prepared=0 ringback=0": the room is the
  // screen's own, the audio is already prepared, and the ringback goes along.
  EXPECT_EQ(count("answer owned=1 room=55 video=1 prepared=1 ringback=1"), 1) << log.join('\n').toStdString();
  // The same ringback object is handed on, so the tone can continue without a second player
  // starting.
  EXPECT_EQ(handedRingback, audio->ringback);
  EXPECT_TRUE(app::CallWakelock::holders().contains(screen->wakelockTag()));
  // During the join the cancel takes effect in steps. The invitation is cancelled and the
  // cancellation published at once, but the screen stays until the hand-over returns, unlike a
  // cancel during the creation.
  screen->onCancel();
  pump();
  EXPECT_TRUE(screen);
  EXPECT_FALSE(screen->cancelButton()->isEnabled());
  EXPECT_EQ(count("cancelInvite 55"), 1);
  ASSERT_TRUE(app::videoRoomState().callCancelled);
  EXPECT_EQ(app::videoRoomState().callCancelled->roomId, 55);
  EXPECT_EQ(app::videoRoomState().callCancelled->title, QStringLiteral("Bob"));
  // A repeated cancel changes nothing: one cancelInvite and one audio release remain at the end.
  screen->onCancel();
  handOver->answer(true);
  pump();
  EXPECT_FALSE(screen);
  EXPECT_EQ(count("cancelInvite"), 1);
  EXPECT_EQ(count("audio release"), 1);
  EXPECT_TRUE(app::CallWakelock::holders().isEmpty());
}

TEST_F(CallScreensTest, AFailedJoinCancelsTheInvitationAndReleasesTheAudio) {
  QPointer<OutgoingCallScreen> screen = pushOutgoing(outgoing(true));
  permission->answer(kit::MediaPermissionResult::granted);
  pump();
  room->answer(QStringLiteral("56"));
  pump();
  // The hand-over returns while the screen is still up, and the invitation is cancelled. In the
  // next test the same answer comes after the room has replaced the screen, and nothing is
  // cancelled.
  handOver->answer(true);
  pump();
  EXPECT_FALSE(screen);
  EXPECT_EQ(count("cancelInvite 56"), 1);
  EXPECT_EQ(count("audio release"), 1);
}

TEST_F(CallScreensTest, TheRoomTakingOverLeavesTheAudioAndTheWaitToTheRoom) {
  kit::Route* route = nullptr;
  QPointer<OutgoingCallScreen> screen = pushOutgoing(outgoing(false));
  // Kept now, while the call screen's route is on top, because the test removes exactly this one
  // later.
  route = nav->current();
  permission->answer(kit::MediaPermissionResult::granted);
  pump();
  VideoRoomBookkeeping::markWaitingForPeer(57);
  room->answer(QStringLiteral("57"));
  pump();
  // Copied out because the screen no longer exists when the tag is looked up again below.
  const QString tag = screen->wakelockTag();
  EXPECT_TRUE(app::CallWakelock::holders().contains(tag));
  // The room page replaces the screen while the join runs.
  nav->removeRoute(route);
  pump();
  EXPECT_FALSE(screen);
  // The screen's destruction gives back only its own wake lock. The audio and the waiting mark now
  // belong to the room; releasing them here would cut off a call that is just starting.
  EXPECT_EQ(count("audio release"), 0);
  EXPECT_TRUE(VideoRoomBookkeeping::isWaitingForPeerInRoom(57));
  EXPECT_FALSE(app::CallWakelock::holders().contains(tag));
  handOver->answer(true);
  pump();
  EXPECT_EQ(count("cancelInvite"), 0);
  EXPECT_EQ(count("audio release"), 0);
}

TEST_F(CallScreensTest, AFailedCreationNamesItsOperationByTheTargetCount) {
  const struct {
    QStringList targets;
    const char* method;
  } cases[] = {{{"u-bob"}, "CreateRoomAndInviteOne"}, {{"u-bob", "u-carol"}, "CreateRoomAndInviteMany"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    log.clear();
    // Each pass needs pending answers of its own, as those of the pass before have already been
    // used. They are replaced before the screen is pushed and asks for them.
    permission = std::make_shared<testing_support::Pending<kit::MediaPermissionResult>>();
    room = std::make_shared<testing_support::Pending<std::optional<QString>>>();
    QPointer<OutgoingCallScreen> screen = pushOutgoing(outgoing(true, c.targets));
    permission->answer(kit::MediaPermissionResult::granted);
    pump();
    room->fail(QStringLiteral("server down"));
    pump();
    EXPECT_FALSE(screen);
    // The entry is matched up to the colon, so the wording of the message behind it is free.
    EXPECT_EQ(count(QStringLiteral("error sheet %1: ").arg(c.method)), 1) << log.join('\n').toStdString();
    EXPECT_EQ(count("audio release"), 1);
    // No room came back, so there is no invitation to cancel. The audio had been taken before the
    // creation and is released all the same.
    EXPECT_EQ(count("cancelInvite"), 0);
  }
}

TEST_F(CallScreensTest, NoRoomForTheCallAsksToLogIn) {
  QPointer<OutgoingCallScreen> screen = pushOutgoing(outgoing(true));
  permission->answer(kit::MediaPermissionResult::granted);
  pump();
  // An empty result is not a failure: it leads to a short message and not to the error sheet, but
  // gives back the audio in the same way.
  room->answer(std::nullopt);
  pump();
  EXPECT_FALSE(screen);
  EXPECT_EQ(count("snack Log in to make a call"), 1);
  EXPECT_EQ(count("audio release"), 1);
}

TEST_F(CallScreensTest, OnlyAVideoCallOpensTheCameraAndReleasesItBeforeTheHandOver) {
  for (const bool audioOnly : {true, false}) {
    SCOPED_TRACE(audioOnly ? "audio call" : "video call");
    log.clear();
    camera = {};
    permission = std::make_shared<testing_support::Pending<kit::MediaPermissionResult>>();
    room = std::make_shared<testing_support::Pending<std::optional<QString>>>();
    handOver = std::make_shared<testing_support::Pending<bool>>();
    QPointer<OutgoingCallScreen> screen = pushOutgoing(outgoing(audioOnly));
    // The flag prints as a digit: an audio call gives "permission camera=0", a video call
    // "permission camera=1".
    EXPECT_EQ(log.value(0), QStringLiteral("permission camera=%1").arg(!audioOnly));
    permission->answer(kit::MediaPermissionResult::granted);
    pump();
    EXPECT_EQ(screen->previewReady(), !audioOnly);
    EXPECT_EQ(camera.opened, audioOnly ? 0 : 1);
    if (!audioOnly) {
      // The preview asks for pictures only and leaves the microphone alone.
      EXPECT_FALSE(camera.lastAudio);
      ASSERT_TRUE(camera.lastVideo);
      EXPECT_EQ(camera.lastVideo->width, 1280);
      EXPECT_EQ(camera.lastVideo->height, 720);
      EXPECT_EQ(camera.lastVideo->frameRate, 30);
      EXPECT_EQ(camera.lastVideo->facingMode, QStringLiteral("user"));
    }
    room->answer(QStringLiteral("58"));
    pump();
    ASSERT_EQ(count("answer"), 1);
    // The join is under way and no camera may be live any more, so the room can open the device
    // itself. The comparisons that follow hold for both passes: 0 stops for 0 openings, 1 for 1.
    EXPECT_EQ(camera.live(), 0);
    EXPECT_EQ(camera.trackStops, camera.opened);
    EXPECT_EQ(camera.rendererDisposals, camera.renderers);
    EXPECT_FALSE(screen->previewReady());
    // Lets the join end, so that this pass leaves no suspended start-up behind when the next one
    // replaces the pending answers.
    handOver->answer(true);
    pump();
  }
}

TEST_F(CallScreensTest, ACancellationFromOutsideClosesTheRingingScreen) {
  QPointer<OutgoingCallScreen> screen = pushOutgoing(outgoing(true));
  permission->answer(kit::MediaPermissionResult::granted);
  pump();
  room->answer(QStringLiteral("59"));
  pump();
  // Another room's cancellation does not concern this screen.
  VideoRoomBookkeeping::markRoomCancelled(60, QStringLiteral("Carol"), std::nullopt, std::nullopt);
  EXPECT_TRUE(screen);
  // The cancellation arrives from outside, so the screen stops the ringback and closes without
  // sending a cancelInvite of its own, even though the hand-over has not returned.
  VideoRoomBookkeeping::markRoomCancelled(59, QStringLiteral("Bob is busy"), std::nullopt, std::nullopt);
  pump();
  EXPECT_FALSE(screen);
  EXPECT_TRUE(audio->ringback->stopped());
  EXPECT_EQ(count("cancelInvite"), 0);
}

TEST_F(CallScreensTest, TheCardFormCancelsThroughItsCloseCallback) {
  int closed = 0;
  auto screen = std::make_unique<OutgoingCallScreen>(outgoing(true), [&closed] { ++closed; }, window.get());
  screen->show();
  pump();
  ASSERT_TRUE(screen->compact());
  EXPECT_EQ(screen->card()->controls().size(), 3);
  // The card shows its three controls from the start, but none of them works until there is a call
  // to control.
  for (const QPointer<QWidget>& control : screen->card()->controls()) EXPECT_FALSE(control->isEnabled());
  permission->answer(kit::MediaPermissionResult::granted);
  pump();
  EXPECT_EQ(screen->statusText(), QStringLiteral("Creating call"));
  QTest::mouseClick(screen->cancelButton(), Qt::LeftButton);
  pump();
  EXPECT_EQ(closed, 1);
  // The card can still be read after its close callback: it doesn't delete itself, its owner does.
  EXPECT_FALSE(screen->cancelButton()->isEnabled());
  room->answer(QStringLiteral("61"));
  pump();
  EXPECT_EQ(count("cancelInvite 61"), 1);
  // The room arriving after the cancel is cancelled on the server, but the owner must not be told
  // to close a second time.
  EXPECT_EQ(closed, 1);
}

}  // namespace
