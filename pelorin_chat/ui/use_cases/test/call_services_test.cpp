// The call push handling over the real call services: the pushes meet the
// bookkeeping's own state (an active room, another call, a registered
// incoming-call screen, the room we wait in) and leave their marks in it and
// in the call records.
#include <gtest/gtest.h>

#include "domain/eventing/event_bus.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "ui/use_cases/call_records.h"
#include "ui/use_cases/call_services.h"
#include "ui/use_cases/test/call_test_support.h"

namespace app::test {
namespace {

using Json = nlohmann::json;
using testing_support::runTask;

// Each test sends raw pushes through CallPushHandling with BookkeepingCallServices behind it. The
// ports, where the code would leave the bookkeeping, are replaced by lambdas that write to did, so
// did holds the port calls in the order they were made.
class CallServicesTest : public CallStateTest {
 protected:
  // The base constructor has already reset the call state. The environment keeps a plain pointer
  // to clock and hands out one to prefs; the base destructor replaces it, so neither carries over
  // into the next test.
  CallServicesTest() {
    auto& env = videoRoomEnvironment();
    env.clock = &clock;
    env.store = [this] { return &prefs; };
  }

  // Runs one push through the handling; the ports record what they are asked.
  void push(const char* type, Json payload) {
    BookkeepingCallServices::Ports ports;
    ports.handleIncomingCall = [this](VideoRoomIncomingCall call, QString, QString, QString title) -> QCoro::Task<> {
      did << QStringLiteral("incoming:%1:%2").arg(call.refNo, title);
      co_return;
    };
    ports.reportBusyInvite = [this](const QString& room) {
      // The port sets the busy mark itself, so the mark checked after a busy invitation comes from
      // here and not from the recording.
      VideoRoomBookkeeping::markBusyRejected(room);
      did << "busy:" + room;
    };
    ports.releaseCallAudio = [this](std::optional<QString> room) -> QCoro::Task<> {
      // A release that names no room is recorded as "audio:-".
      did << "audio:" + room.value_or("-");
      co_return;
    };
    ports.markHistoryRefreshNeeded = [this] { did << "history"; };
    // Services, bus and handling are built anew for each push. What one push remembers for the
    // next must therefore sit in the process-wide call state or in prefs.
    BookkeepingCallServices calls(ports);
    EventBus bus(std::make_shared<EventStorageStub>());
    CallPushHandling handling({&calls, &bus, [] { return std::optional<QString>("s-me"); },
                               [](const QString&) { return std::optional<QString>(); }, [] { return std::optional<bool>(true); }, [] {}});
    runTask(handling.handleCallPush(QString::fromLatin1(type), payload, PushNotification{}));
    // Work queued on the event loop runs here, while the local services and bus still exist.
    QCoreApplication::processEvents();
  }

  testing_support::FakeClock clock;
  testing_support::InMemoryPreferenceStore prefs;
  QStringList did;
};

const Json kInvite = {{"RefNo", "77"}, {"RefId", 5}, {"FxidFrom", "bob"}, {"Tag", "pel_vci"},
                      {"Meta", Json::array({{{"Name", "title"}, {"Value", "Bob"}}})}};

TEST_F(CallServicesTest, InvitationRingsAndLeavesAPendingRecord) {
  push("pel_vci", kInvite);
  EXPECT_EQ(did, (QStringList{"incoming:77:Bob", "history"}));
  ASSERT_TRUE(videoRoomState().pendingIncoming);
  // The text "77" of RefNo has become the number 77 in the record.
  EXPECT_EQ(videoRoomState().pendingIncoming->roomId, 77);
  EXPECT_TRUE(prefs.contains(CallRecords::kPendingKey));
}

TEST_F(CallServicesTest, InvitationDuringAnotherCallIsBusyOnce) {
  VideoRoomBookkeeping::markActiveRoom(12);
  push("pel_vci", kInvite);
  push("pel_vci", kInvite);
  // Two pushes give one entry, and neither rings nor asks for a history refresh.
  EXPECT_EQ(did, QStringList{"busy:77"});
  EXPECT_TRUE(VideoRoomBookkeeping::wasBusyRejected(QStringLiteral("77")));

  // A registered incoming-call screen blocks as well, until it has closed itself.
  did.clear();
  // The reset drops the active room 12 and the busy mark of 77; without it the push below could be
  // taken for a repeat.
  resetVideoRoomState();
  VideoRoomBookkeeping::setCurrentCallScreen(QStringLiteral("70"), {});
  push("pel_vci", kInvite);
  EXPECT_EQ(did, QStringList{"busy:77"});
}

TEST_F(CallServicesTest, InvitationForTheActiveRoomIsIgnored) {
  VideoRoomBookkeeping::markActiveRoom(77);
  push("pel_vci", kInvite);
  EXPECT_TRUE(did.isEmpty());
}

TEST_F(CallServicesTest, RejectionOfTheRoomWeWaitInCancelsIt) {
  std::optional<qint64> cancelled;
  VideoRoomBookkeeping::onCallCancelledChanged([&](const std::optional<CallCancelledInfo>& info) {
    // Notifications with no info are skipped, so a later one that clears the state cannot wipe the
    // room number noted here.
    if (info) cancelled = info->roomId;
  });
  // The room we created is known under the text "77", while the waiting mark takes the number 77;
  // the push has to match both.
  videoRoomState().createdRoomInfoCache.emplace(QStringLiteral("77"), ExtendedRoomInfoModel{QStringLiteral("77"), {}});
  VideoRoomBookkeeping::markWaitingForPeer(77);
  push("pel_vcr", {{"RefNo", "77"}});
  EXPECT_EQ(cancelled, 77);
  EXPECT_FALSE(VideoRoomBookkeeping::isInitiatorWaitingForRoom(77));
  EXPECT_EQ(did, (QStringList{"audio:77", "history"}));
}

TEST_F(CallServicesTest, AnsweredElsewhereMarksTheRoom) {
  push("pel_vca", {{"RefNo", "78"}});
  EXPECT_TRUE(VideoRoomBookkeeping::wasHandledElsewhere(QStringLiteral("78")));
  // Our own accepted room is left alone.
  videoRoomState().pendingIncoming = PendingIncomingCall{true, false, false, {}, 79};
  push("pel_vca", {{"RefNo", "79"}});
  EXPECT_FALSE(VideoRoomBookkeeping::wasHandledElsewhere(QStringLiteral("79")));
}

}  // namespace
}  // namespace app::test
