// The call pushes over a recording stand-in of the calls subsystem: each row
// a push, the call state it meets and what it must do.
#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include "domain/eventing/event_bus.h"
#include "domain/push/call_push_handling.h"
#include "testing/qt_test_support.h"

namespace app::test {
namespace {

using Json = nlohmann::json;
using testing_support::runTask;

// Answers the state queries from fields that a row sets and appends the actions to did as text, so
// one comparison covers which actions ran, their arguments and their order. isJoiningRoom,
// dismissCurrentCallScreen and endCallForPush answer false and leave no trace.
class RecordingCalls : public CallServices {
 public:
  std::optional<qint64> active, waiting;
  QSet<QString> busyRejected, handledElsewhere;
  std::optional<QString> other;
  // The room that counts as active in isCallOrRoomActive although isAcceptedOrActiveRoom denies
  // it: a call that rings but isn't answered here.
  QString incomingRoom;
  bool cardShown = false;
  QStringList did;

  std::optional<qint64> activeRoomId() const override { return active; }
  std::optional<qint64> waitingRoomId() const override { return waiting; }
  bool wasBusyRejected(const QString& room) const override { return busyRejected.contains(room); }
  bool wasHandledElsewhere(const QString& room) const override { return handledElsewhere.contains(room); }
  // Changes the state as well as recording, so a later wasHandledElsewhere for the room answers
  // true.
  void markHandledElsewhere(const QString& room) override {
    handledElsewhere << room;
    did << "elsewhere:" + room;
  }
  std::optional<QString> otherCallInProgress(const QString&) const override { return other; }
  bool isJoiningRoom(qint64) const override { return false; }
  // An empty optional equals no number, so without a waiting room the answer is false for every
  // room.
  bool isInitiatorWaitingForRoom(qint64 room) const override { return waiting == room; }
  bool isAcceptedOrActiveRoom(qint64 room) const override { return active == room; }
  bool isCallOrRoomActive(const QString& room) const override {
    return (!incomingRoom.isEmpty() && room == incomingRoom) || (active && room == QString::number(*active));
  }
  void clearInitiatorWaiting(qint64 room) override { did << "unwait:" + QString::number(room); }
  void clearAllInitiatorWaiting() override { did << "unwait-all"; }
  void markRoomCancelled(qint64 room, QString title, QString text, QString) override {
    // An empty text leaves the trailing colon, as in "cancelled:77:Declined call:". The last
    // argument is not recorded.
    did << QStringLiteral("cancelled:%1:%2:%3").arg(room).arg(title, text);
  }
  void persistPendingPayload(QString, qint64 room) override { did << "pending:" + QString::number(room); }
  bool dismissCurrentCallScreen(const std::optional<QString>&) override { return false; }
  bool endCallForPush(const std::optional<QString>&) override { return false; }
  bool callShownAsCard() const override { return cardShown; }
  QCoro::Task<> handleIncomingCall(VideoRoomIncomingCall c, QString media, QString subtitle, QString title) override {
    // Subtitle and media share the last field: "incoming:77:5:ring.wav:Bob:video" has an empty
    // subtitle and the media "video".
    did << QStringLiteral("incoming:%1:%2:%3:%4:%5").arg(c.refNo).arg(c.refId).arg(c.sound, title, subtitle + media);
    co_return;
  }
  void reportBusyInvite(const QString& room) override {
    busyRejected << room;
    did << "busy:" + room;
  }
  QCoro::Task<> releaseCallAudio(std::optional<QString> room) override {
    // "-" stands for a release without a room.
    did << "audio:" + room.value_or("-");
    co_return;
  }
  void markHistoryRefreshNeeded() override { did << "history"; }
};

// Builds the Name/Value list that push payloads carry: the pair title, Bob becomes
// [{"Name":"title","Value":"Bob"}].
Json meta(std::initializer_list<std::pair<const char*, const char*>> items) {
  Json list = Json::array();
  for (const auto& [n, v] : items) list.push_back({{"Name", n}, {"Value", v}});
  return list;
}

// One push and its full expected effect. did must match exactly and in order, so an empty list
// demands that no recorded action runs; popped demands exactly one route pop, and its default
// none.
struct Row {
  const char* what;
  const char* type;
  Json payload;
  std::function<void(RecordingCalls&)> state;
  QStringList did;
  int rejectedEvents = 0;
  bool popped = false;
};

TEST(CallPushes, EachPushMeetsTheCallState) {
  testing_support::ensureCoreApp();
  // The complete invitation. The row for room 78 leaves out RefId and Sound and expects 0 and
  // pel_vci.wav in their place; its meta name "Title" with a capital yields no title.
  const Json invite = {{"RefNo", "77"}, {"RefId", 5}, {"Sound", "ring.wav"}, {"Icon", ""}, {"FxidTo", "me"},
                       {"FxidFrom", "bob"}, {"Tag", "pel_vci"}, {"Meta", meta({{"title", "Bob"}, {"media", "video"}})}};
  const auto none = [](RecordingCalls&) {};
  const std::vector<Row> rows = {
      {"an invitation rings", "pel_vci", invite, none, {"incoming:77:5:ring.wav:Bob:video", "pending:77", "history"}},
      {"an invitation for the running call", "pel_vci", invite, [](RecordingCalls& c) { c.active = 77; }, {}},
      {"an invitation during another call is busy", "pel_vci", invite, [](RecordingCalls& c) { c.other = "active=12"; }, {"busy:77"}},
      {"an invitation already answered busy", "pel_vci", invite,
       [](RecordingCalls& c) {
         // The other call alone would expect "busy:77", as in the row before; the busy answer
         // already on record is what prevents a second report.
         c.other = "active=12";
         c.busyRejected << "77";
       },
       {}},
      {"an invitation without RefId is built by hand", "pel_vci",
       {{"RefNo", "78"}, {"Meta", meta({{"Title", "Capital"}})}}, none, {"incoming:78:0:pel_vci.wav::", "pending:78", "history"}},
      {"a join changes nothing", "pel_vcj", {{"RefNo", "77"}}, [](RecordingCalls& c) { c.active = 77; }, {}},
      {"a rejection with our own session", "pel_vcr", {{"RefNo", "77"}, {"Meta", meta({{"session-id", "s-me"}})}},
       [](RecordingCalls& c) { c.waiting = 77; }, {}},
      {"a rejection of the room we wait in", "pel_vcr", {{"RefNo", "77"}}, [](RecordingCalls& c) { c.waiting = 77; },
       {"unwait:77", "audio:77", "cancelled:77:Declined call:", "history"}, 1},
      {"a busy callee with its own title", "pel_vcb", {{"RefNo", "77"}, {"Meta", meta({{"title", "Ann is busy"}})}},
       [](RecordingCalls& c) { c.waiting = 77; }, {"unwait:77", "audio:77", "cancelled:77:Ann is busy:", "history"}, 1},
      {"a rejection of an unrelated room", "pel_vcr", {{"RefNo", "90"}}, none, {"elsewhere:90", "audio:90", "history"}, 1},
      {"a cancellation of our room with peers", "pel_vcc", {{"RefNo", "77"}}, [](RecordingCalls& c) { c.active = 77; }, {}},
      {"a cancellation while we wait", "pel_vcc", {{"RefNo", "77"}},
       [](RecordingCalls& c) {
         // The row above has the same push with only active set and expects nothing. The waiting
         // room makes the difference here.
         c.active = 77;
         c.waiting = 77;
       },
       {"audio:77", "unwait:77", "cancelled:77::", "history"}},
      {"a cancellation without a room pops the top route", "pel_vcc", Json::object(), none,
       {"audio:-", "unwait-all", "history"}, 0, true},
      {"an end without a room, the call shown as a card", "pel_vce", Json::object(), [](RecordingCalls& c) { c.cardShown = true; },
       {"audio:-", "unwait-all", "history"}},
      {"an end while we wait", "pel_vce", {{"RefNo", "77"}},
       [](RecordingCalls& c) {
         // Same state as the cancellation while waiting, but the end stops the waiting before it
         // releases the audio, and it carries the title "Declined call" where the cancellation has
         // none.
         c.active = 77;
         c.waiting = 77;
       },
       {"unwait:77", "audio:77", "cancelled:77:Declined call:", "history"}},
      {"answered on another device", "pel_vca", {{"RefNo", "77"}}, [](RecordingCalls& c) { c.incomingRoom = "77"; },
       {"elsewhere:77", "audio:77", "history"}, 0, true},
      {"answered here", "pel_vca", {{"RefNo", "77"}}, [](RecordingCalls& c) { c.active = 77; }, {}},
  };
  for (const Row& row : rows) {
    // Calls, bus and handler are new for each row, so a room marked in one row can't affect the
    // next.
    RecordingCalls calls;
    row.state(calls);
    EventBus bus(std::make_shared<EventStorageStub>());
    int rejected = 0;
    // The comparison adds 1 for callRejected and 0 for other events.
    bus.subscribe([&rejected](const BusinessEventPtr& e) { rejected += e->eventName() == "callRejected"; });
    int pops = 0;
    // "s-me" is this device's session: the rejection row whose meta holds the same session-id
    // expects no action, while the same push without a session-id ends the waiting. The last
    // function counts the route pops.
    CallPushHandling handling({&calls, &bus, [] { return std::optional<QString>("s-me"); },
                               [](const QString&) { return std::optional<QString>(); },
                               [] { return std::optional<bool>(true); }, [&pops] { ++pops; }});
    runTask(handling.handleCallPush(row.type, row.payload, PushNotification{}));
    // Lets work that the push left on the event loop run before the results are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.did, row.did) << row.what << ": " << calls.did.join(" ").toStdString();
    EXPECT_EQ(rejected, row.rejectedEvents) << row.what;
    EXPECT_EQ(pops, row.popped ? 1 : 0) << row.what;
  }
}

// RefNo must be text: the number 77 throws where "77" would be read, and so does a payload without
// RefNo. The handler has no bus and empty callbacks here, so the refusal has to come before it
// needs them. The empty did shows that neither push reached a recorded action.
TEST(CallPushes, ARoomIdThatIsNotTextEndsTheInvitation) {
  RecordingCalls calls;
  CallPushHandling handling({&calls, nullptr, {}, {}, {}, {}});
  EXPECT_THROW(runTask(handling.handleCallPush("pel_vci", Json{{"RefNo", 77}}, PushNotification{})), std::runtime_error);
  EXPECT_THROW(runTask(handling.handleCallPush("pel_vci", Json{{"Sound", "x"}}, PushNotification{})), std::runtime_error)
      << "a strict parse failure without a room";
  EXPECT_TRUE(calls.did.isEmpty());
}

}  // namespace
}  // namespace app::test
