// The host channel's calls: what reaches the pushes, banners and calls, and
// what each call is answered.

#include <gtest/gtest.h>

#include <QWidget>
#include <optional>

#include "app/voip_push_handler.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"
#include "utils/storage/keychain_locked_error.h"

namespace app {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using testing_support::runTask;

// A finished task for the ports below. Their lambdas return it and are ordinary functions, not
// coroutines, so they do their recording as soon as they are called.
QCoro::Task<> done() { co_return; }

// Takes the place of the pushes, banners and calls behind the handler and notes what reaches them.
// The calls list keeps one text per call in order of arrival, so a single comparison covers
// targets, arguments and sequence.
struct Recorder {
  QList<PushNotification> pushes;
  QStringList calls;
  std::optional<QVariant> action;
  QWidget* shownIn = nullptr;
  QWidget* navigator = nullptr;
  std::function<void()> onProcess;  // may throw

  // The ports capture this, so the recorder must outlive every call made with them. The clock is
  // given only by the test that waits for the navigator.
  VoipPushPorts ports(Clock* clock = nullptr) {
    VoipPushPorts p;
    p.clock = clock;
    p.processNotification = [this](PushNotification push) -> QCoro::Task<> {
      pushes.append(push);
      // Called after the push is noted, so a push whose processing throws is still recorded. The
      // exception leaves this port directly, before a task exists.
      if (onProcess) onProcess();
      return done();
    };
    p.routeLocalNotificationTap = [this](QString payload) { calls << "local " + payload; };
    p.handleNotificationAction = [this](QVariant value) -> QCoro::Task<> {
      action = value;
      return done();
    };
    // Reads the field at each call, which lets a test make the navigator appear while the handler
    // is already waiting.
    p.navigatorContext = [this] { return navigator; };
    p.showContactDetails = [this](QWidget* context, QString id) -> QCoro::Task<> {
      shownIn = context;
      calls << "contact " + id;
      return done();
    };
    p.processInviteLink = [this](QString link) -> QCoro::Task<> {
      calls << "invite " + link;
      return done();
    };
    p.handleDeepLink = [this](QString link) { calls << "deep " + link; };
    p.markPendingAccepted = [this](bool audioOnly, bool owned, qint64 room) -> QCoro::Task<> {
      // The text puts the room first although it is the last parameter, and the flags print as 1
      // or 0: "accepted 42 owned=1 audio=1".
      calls << QStringLiteral("accepted %1 owned=%2 audio=%3").arg(room).arg(owned).arg(audioOnly);
      return done();
    };
    p.processPendingAcceptedCall = [this](QString reason) -> QCoro::Task<> {
      calls << "pending " + reason;
      return done();
    };
    p.callBack = [this](QString id, QString name) -> QCoro::Task<> {
      calls << "call back " + id + " " + name;
      return done();
    };
    return p;
  }
};

// Builds fresh ports without a clock and runs the call to its end, so it does not suit a call that
// waits for the navigator.
VoipPushAnswer call(Recorder& r, const char* method, EncodableValue arguments) {
  return runTask(handleVoipPushCall(r.ports(), method, std::move(arguments)));
}

TEST(VoipPushHandler, PushesAndTapsReachTheDispatcherWithTheirDoor) {
  Recorder r;
  // The payload carries no type of its own, and the empty list checks that a nested value does not
  // stop the conversion.
  const EncodableMap payload{{"ChatId", "c-1"}, {"Meta", EncodableValue(engine::EncodableList{})}};
  // A map payload, the declared type filling in the missing one.
  EXPECT_TRUE(call(r, "onVoIPPush", EncodableMap{{"type", "pel_msg"}, {"payload", payload}, {"appState", "background"},
                                                 {"busy", true}, {"contentAvailable", 1}})
                  .value.IsNull());
  // Ends the test if the push is missing, since the lines below index into the list.
  ASSERT_EQ(r.pushes.size(), 1);
  EXPECT_EQ(r.pushes[0].declaredType, "pel_msg");
  EXPECT_EQ(r.pushes[0].payload.value("ChatId", ""), "c-1");
  EXPECT_EQ(r.pushes[0].source, "apns-native");
  EXPECT_TRUE(r.pushes[0].background);
  EXPECT_TRUE(r.pushes[0].calleeBusy);
  EXPECT_FALSE(r.pushes[0].openedFromNotificationTap);

  // A JSON text payload, from a tap.
  call(r, "onNotificationTap", EncodableMap{{"type", "pel_msg"}, {"payload", R"({"ChatId":"c-2"})"}});
  ASSERT_EQ(r.pushes.size(), 2);
  EXPECT_EQ(r.pushes[1].payload.value("ChatId", ""), "c-2");
  EXPECT_EQ(r.pushes[1].source, "native-tap");
  EXPECT_FALSE(r.pushes[1].background);
  EXPECT_TRUE(r.pushes[1].openedFromNotificationTap);

  // No usable payload or no type, or no map at all: nothing is processed, and the call is answered.
  for (const EncodableValue& arguments :
       {EncodableValue(EncodableMap{{"type", "pel_msg"}}), EncodableValue(EncodableMap{{"type", "pel_msg"}, {"payload", "{not json"}}),
        EncodableValue(EncodableMap{{"type", "pel_msg"}, {"payload", "[1, 2]"}}),
        EncodableValue(EncodableMap{{"payload", EncodableMap{{"ChatId", "c-3"}}}}), EncodableValue("pel_msg")}) {
    EXPECT_TRUE(call(r, "onVoIPPush", arguments).value.IsNull());
    EXPECT_TRUE(call(r, "onNotificationTap", arguments).value.IsNull());
  }
  EXPECT_EQ(r.pushes.size(), 2);
}

TEST(VoipPushHandler, ALockedKeyStoreIsAnsweredWithItsErrorAndOtherFailuresAreNot) {
  Recorder r;
  const EncodableMap push{{"type", "pel_vci"}, {"payload", EncodableMap{{"RefNo", "7"}}}};
  // Of the two failures this one alone becomes an error answer, so the host can tell that the push
  // was not processed because the key store was locked.
  r.onProcess = [] { throw KeychainLockedError(QStringLiteral("locked")); };
  const VoipPushAnswer locked = call(r, "onVoIPPush", push);
  EXPECT_EQ(locked.errorCode, "keychain_locked");
  EXPECT_EQ(locked.errorMessage, "Keychain is locked, cannot process push");
  // Any other text error ends inside the handler: the answer is null and has no error code, just
  // as after a success.
  r.onProcess = [] { throw TextError(QStringLiteral("handler failed")); };
  const VoipPushAnswer failed = call(r, "onVoIPPush", push);
  EXPECT_FALSE(failed.errorCode);
  EXPECT_TRUE(failed.value.IsNull());
}

TEST(VoipPushHandler, CallsReachTheirFlowsAndOnlyActionsAnswerTrue) {
  Recorder r;
  // The arguments reach the action port as a map, and the 64-bit number keeps its value on the
  // way.
  const VoipPushAnswer action = call(r, "onNotificationAction",
                                     EncodableMap{{"actionId", "reply"}, {"chatId", "c-1"}, {"input", "ok"}, {"n", int64_t(5)}});
  EXPECT_EQ(action.value, EncodableValue(true));
  ASSERT_TRUE(r.action);
  const QVariantMap actionMap = r.action->toMap();
  EXPECT_EQ(actionMap.value("actionId").toString(), "reply");
  EXPECT_EQ(actionMap.value("n").toLongLong(), 5);

  // Room ids and flags as texts or values; a room that is no number does nothing.
  call(r, "onCallAcceptFromIntent", EncodableMap{{"roomId", "42"}, {"isRoomOwnedByMe", "TRUE"}, {"audioOnly", true}});
  call(r, "onCallAcceptFromIntent", EncodableMap{{"roomId", int64_t(43)}});
  call(r, "onCallAcceptFromIntent", EncodableMap{{"roomId", "room"}, {"audioOnly", "true"}});
  call(r, "onMissedCallCallback", EncodableMap{{"partnerId", "u-9"}, {"partnerName", "Bob"}});
  // Without a partner id there is nobody to call back, and the bare text after it is not a map, so
  // neither leaves an entry. The same goes for the empty deep link.
  call(r, "onMissedCallCallback", EncodableMap{{"partnerName", "Nobody"}});
  call(r, "onMissedCallCallback", "u-9");
  call(r, "onDeepLink", "pelorin://login-as?user-id=A");
  call(r, "onDeepLink", "");
  call(r, "onFaceAuthJoin", "https://invite.pelorin.example/room/5");
  call(r, "onLocalNotificationTap", R"({"chatId":"c-1"})");
  EXPECT_TRUE(call(r, "onSomethingElse", EncodableMap{}).value.IsNull());
  // The full list shows what was ignored as well: eleven calls were made, yet only eight entries
  // are expected.
  EXPECT_EQ(r.calls, (QStringList{"accepted 42 owned=1 audio=1", "pending accept intent", "accepted 43 owned=0 audio=0",
                                  "pending accept intent", "call back u-9 Bob", "deep pelorin://login-as?user-id=A",
                                  "invite https://invite.pelorin.example/room/5", R"(local {"chatId":"c-1"})"}));
}

TEST(VoipPushHandler, AMissedCallTapWaitsFiveSecondsForTheNavigator) {
  testing_support::ensureCoreApp();
  testing_support::FakeClock clock;
  Recorder r;
  QWidget page;
  bool finished = false;
  // Sets the flag when the handling ends, so the test can look between two clock steps. The ports
  // are taken by value and live in the coroutine's frame across its waits.
  auto tap = [](VoipPushPorts ports, bool* finished) -> QCoro::Task<> {
    QCoro::Task<VoipPushAnswer> handling = handleVoipPushCall(ports, "onMissedCallTap", EncodableMap{{"partnerId", "u-1"}});
    co_await std::move(handling);
    *finished = true;
  };
  // The task is kept in a variable because the coroutine is still waiting while the clock is
  // moved.
  auto first = tap(r.ports(&clock), &finished);
  // After 300 ms without a navigator the call is still open. The page is set next, and the look at
  // 400 ms finds it and shows the contact in it.
  clock.advance(std::chrono::milliseconds(300));
  EXPECT_FALSE(finished);
  r.navigator = &page;
  clock.advance(std::chrono::milliseconds(100));
  EXPECT_TRUE(finished);
  EXPECT_EQ(r.shownIn, &page);
  EXPECT_EQ(r.calls, QStringList{"contact u-1"});

  // No navigator within 50 more looks: nothing is shown.
  r.navigator = nullptr;
  finished = false;
  auto second = tap(r.ports(&clock), &finished);
  // 49 steps of 100 ms make 4.9 seconds, still waiting; the fiftieth reaches 5 seconds and ends
  // the call.
  for (int i = 0; i < 49; ++i) clock.advance(std::chrono::milliseconds(100));
  EXPECT_FALSE(finished);
  clock.advance(std::chrono::milliseconds(100));
  EXPECT_TRUE(finished);
  // The one entry is from the first tap; the second gave up without adding another.
  EXPECT_EQ(r.calls, QStringList{"contact u-1"});
}

}  // namespace
}  // namespace app
