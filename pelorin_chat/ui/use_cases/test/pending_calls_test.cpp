// A call accepted while the application was not ready: nothing before the
// video rooms are initialised (the call stays pending), answered after, with
// the log lines the support reads; dropped with a line without a navigator;
// the initialisation once per instance (a busy room reported, the accepted
// call picked up, the observer answering on resume); the notification
// permission asked once.
#include <gtest/gtest.h>

#include <QApplication>
#include <deque>

#include "app_log_kit/app_log.h"
#include "app_log_kit/app_logger.h"
#include "app_ui_kit/sheet_parts.h"
#include "testing/qt_test_support.h"
#include "ui/lock/test/lock_test_support.h"
#include "ui/use_cases/pending_calls.h"

namespace {

using app::VideoRoomIncomingCallBrief;
using app::VideoRoomInitParams;
using app::test::waitFor;

// Each method appends one line to `log` and finishes without suspending, so the log holds the
// calls in the order the flows made them. The tests compare the whole list, which makes an extra
// call fail as surely as a missing one.
class RecordingRooms : public app::VideoRoomUseCases {
 public:
  std::deque<VideoRoomIncomingCallBrief> accepted;
  std::optional<QString> busyRoomId;
  QStringList log;

  // The line is logged even when the queue is empty, so an initialisation with nothing queued
  // still shows "take accepted". A call that is handed out leaves the queue for good.
  QCoro::Task<std::optional<VideoRoomIncomingCallBrief>> takePendingAcceptedAsync() override {
    log << QStringLiteral("take accepted");
    if (accepted.empty()) co_return std::nullopt;
    VideoRoomIncomingCallBrief call = accepted.front();
    accepted.pop_front();
    co_return call;
  }
  QCoro::Task<std::optional<QString>> takePendingBusyRoomIdAsync() override {
    log << QStringLiteral("take busy");
    // Hands out the id and leaves nothing behind, so a second take would find no busy room.
    co_return std::exchange(busyRoomId, std::nullopt);
  }
  QCoro::Task<> reportBusyInvite(QString roomId) override {
    log << QStringLiteral("busy ") + roomId;
    co_return;
  }
  QCoro::Task<> answerToVideoCall(bool owned, qint64 roomId, QWidget* context, VideoRoomInitParams p) override {
    // The flags print as 0 or 1. The last three values go in with one `arg` call, so a "%5" inside
    // a name would not be replaced in turn.
    log << QStringLiteral("answer owned=%1 room=%2 video=%3 name=%4 avatar=%5 context=%6")
               .arg(owned).arg(roomId).arg(p.video).arg(p.peerName, p.peerAvatarUrl, context ? "yes" : "no");
    co_return;
  }
};

// The room id is text here but a number in `answerToVideoCall`, so a test can queue an id that
// cannot be converted. `audioOnly` comes out inverted in the log: true gives video=0.
VideoRoomIncomingCallBrief call(QString roomId, bool audioOnly = false) {
  VideoRoomIncomingCallBrief c;
  c.roomId = std::move(roomId);
  c.partnerId = QStringLiteral("bob");
  c.partnerName = QStringLiteral("Bob");
  c.audioOnly = audioOnly;
  return c;
}

// The log's entries of these labels since the test began, as "label | message".
QStringList logLines() {
  QStringList lines;
  for (const app::LogEntry& e : app::appLogger().store().entries()) {
    // Entries under other labels are left out, so unrelated logging cannot upset the exact
    // comparisons.
    if (e.label == app::logLabelId(app::LogLabel::push) || e.label == app::logLabelId(app::LogLabel::audioRoute)) {
      lines << e.label + QStringLiteral(" | ") + e.message;
    }
  }
  return lines;
}

class PendingCallsTest : public app::test::LockScreensTest {
 protected:
  // The log store belongs to the process-wide logger and would otherwise still hold the entries of
  // earlier tests.
  PendingCallsTest() { app::appLogger().store().clear(); }
  static void run(QCoro::Task<> task) { testing_support::runTask(std::move(task)); }
  RecordingRooms rooms;
  QWidget* navigatorContext = nullptr;
  // The lambda reads `navigatorContext` when it is called, so a test can supply or withhold the
  // navigator after the flows are built. `flows` is declared after `rooms` and is therefore
  // destroyed before it.
  app::PendingCallFlows flows{rooms, [this] { return navigatorContext; }};
};

TEST_F(PendingCallsTest, AnAcceptedCallWaitsForTheInitialisationThenIsAnswered) {
  rooms.accepted.push_back(call(QStringLiteral("42"), true));
  run(flows.processPendingAcceptedCall(QStringLiteral("accept intent")));
  EXPECT_TRUE(rooms.log.isEmpty()) << "before the initialisation nothing is taken";
  // A take would have removed the call; it has to stay queued for the initialisation to pick up.
  EXPECT_EQ(rooms.accepted.size(), 1u);

  rooms.busyRoomId = QStringLiteral("77");
  // The context passed here is the one the pickup uses: the answer shows context=yes although
  // `navigatorContext` is still null.
  run(flows.initVideoRoomIfNeeded(home));
  // The busy room is taken and reported before the accepted call is looked at.
  EXPECT_EQ(rooms.log, QStringList({"take busy", "busy 77", "take accepted",
                                    "answer owned=0 room=42 video=0 name=Bob avatar= context=yes"}));
  EXPECT_EQ(logLines(), QStringList({
                            "push | initVideoRoom | pending busy roomId=77 -> BusyInvite",
                            "push | #75641 initVideoRoom | pickup roomId=42 audioOnly=true mounted=true",
                            "audio-route | initVideoRoomIfNeeded pending pickup roomId=42 audioOnly=true partnerName=\"Bob\" avatarUrl=\"\"",
                        }));

  // After the initialisation the host's accept is answered at once.
  app::appLogger().store().clear();
  rooms.log.clear();
  // From here on the context comes from the navigator lambda, no longer from an argument.
  navigatorContext = home;
  rooms.accepted.push_back(call(QStringLiteral("43")));
  run(flows.processPendingAcceptedCall(QStringLiteral("accept intent")));
  EXPECT_EQ(rooms.log, QStringList({"take accepted", "answer owned=0 room=43 video=1 name=Bob avatar= context=yes"}));
  EXPECT_EQ(logLines(), QStringList({
                            "push | #75641 pendingAccept | answering (accept intent) roomId=43 audioOnly=false",
                            "audio-route | processPendingAcceptedCall accept intent roomId=43 audioOnly=false partnerName=\"Bob\" avatarUrl=\"\"",
                        }));
}

TEST_F(PendingCallsTest, WithoutANavigatorTheCallIsDroppedWithALine) {
  // Initialising with an empty queue lets the later accept get past the readiness check, so that
  // the missing navigator is what stops it.
  run(flows.initVideoRoomIfNeeded(home));
  EXPECT_EQ(logLines(), QStringList{"push | #75641 initVideoRoom | no pending pickup"});
  app::appLogger().store().clear();
  rooms.log.clear();
  rooms.accepted.push_back(call(QStringLiteral("42")));
  run(flows.processPendingAcceptedCall(QStringLiteral("resumed")));
  // The call is taken before the navigator is looked up, so a missing navigator loses the call
  // instead of leaving it for a later attempt.
  EXPECT_EQ(rooms.log, QStringList{"take accepted"});
  EXPECT_TRUE(rooms.accepted.empty()) << "the call stays consumed";
  EXPECT_EQ(logLines(), QStringList{"push | #75641 pendingAccept | no navigator (resumed) — skip roomId=42"});
  // A room id that is no number is taken and not answered.
  navigatorContext = home;
  rooms.accepted.push_back(call(QStringLiteral("room-x")));
  run(flows.processPendingAcceptedCall(QStringLiteral("resumed")));
  // The log was not cleared in between: one take for room 42, one for "room-x", and no answer for
  // either.
  EXPECT_EQ(rooms.log, QStringList({"take accepted", "take accepted"}));
}

TEST_F(PendingCallsTest, TheInitialisationRunsOnceAndItsObserverAnswersOnResume) {
  run(flows.initVideoRoomIfNeeded(home));
  run(flows.initVideoRoomIfNeeded(home));
  // A second full run would have added another "take busy" and "take accepted".
  EXPECT_EQ(rooms.log, QStringList({"take busy", "take accepted"}));
  EXPECT_TRUE(flows.videoRoomInitialised());

  rooms.log.clear();
  navigatorContext = home;
  rooms.accepted.push_back(call(QStringLiteral("44")));
  // Goes through inactive first so that resumed is a real change of state.
  kit::AppLifecycle::instance().setState(kit::LifecycleState::inactive);
  kit::AppLifecycle::instance().setState(kit::LifecycleState::resumed);
  // The observer starts this answer itself and the test holds no task to await, so it waits for
  // the two expected lines, the take and the answer.
  ASSERT_TRUE(waitFor([this] { return rooms.log.size() == 2; }));
  EXPECT_EQ(rooms.log.last(), "answer owned=0 room=44 video=1 name=Bob avatar= context=yes");
  EXPECT_TRUE(logLines().contains("push | #75641 pendingAccept | answering (resumed) roomId=44 audioOnly=false"));
}

TEST(NotificationPermission, AskedOncePerProcess) {
  // Holds only while nothing earlier in the same process has asked, since the flag is not tied to
  // a fixture.
  EXPECT_FALSE(app::notificationPermissionAsked());
  testing_support::runTask(app::requestNotificationPermissionIfNeeded(nullptr));
  testing_support::runTask(app::requestNotificationPermissionIfNeeded(nullptr));
  EXPECT_TRUE(app::notificationPermissionAsked());
}

}  // namespace
