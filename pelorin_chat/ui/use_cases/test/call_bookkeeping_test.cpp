// The call bookkeeping: what blocks a new call (active, joining, a registered
// incoming-call screen, a dismissed one), callInProgress only on changes, the
// screen registration, cancelled rooms, and createRoomForTargets (blank ids,
// a second request while one runs, no account, the cache holding only the
// new room, a failure resetting the guard).
#include <gtest/gtest.h>


#include <QWidget>
#include <deque>

#include "app_core_kit/text_exception.h"
#include "testing/fake_clock.h"
#include "ui/use_cases/test/call_test_support.h"
#include "testing/qt_test_support.h"
#include "testing/in_memory_preference_store.h"
#include "ui/use_cases/call_bookkeeping.h"
#include "ui/use_cases/call_records.h"

namespace {

using app::ExtendedRoomInfoModel;
using app::VideoRoomBookkeeping;
using testing_support::runTask;

// Room operations held until the test answers them.
class HeldRepository : public app::VideoRoomRepository {
 public:
  // One creation request as the repository received it, after the bookkeeping has cleaned the ids
  // and chosen between one and many.
  struct Call {
    QString what;
    bool audioOnly = false;
    QStringList users;
  };
  std::vector<Call> calls;
  // Each successful creation takes the front entry, so a test queues as many ids as it expects
  // rooms; front() needs a non-empty queue.
  std::deque<QString> rooms;  // the next created rooms
  bool fail = false;

  QCoro::Task<ExtendedRoomInfoModel> createRoomAndInviteOne(bool audioOnly, QString userId) override {
    // Recorded before next() can throw, so a failing request is still counted.
    calls.push_back({QStringLiteral("one"), audioOnly, {userId}});
    co_return next();
  }
  QCoro::Task<ExtendedRoomInfoModel> createRoomAndInviteMany(bool audioOnly, QStringList userIds) override {
    calls.push_back({QStringLiteral("many"), audioOnly, userIds});
    co_return next();
  }
  // Echoes the asked id with an empty connection and is not recorded in calls. A room info that
  // comes from here can be recognised by its id.
  QCoro::Task<ExtendedRoomInfoModel> joinRoom(QString roomId) override { co_return ExtendedRoomInfoModel{roomId, {}}; }

 private:
  ExtendedRoomInfoModel next() {
    // Thrown before the queue is touched, so a failure uses up no room id.
    if (fail) throw app::TextError(QStringLiteral("server down"));
    const QString room = rooms.front();
    rooms.pop_front();
    return ExtendedRoomInfoModel{room, {QStringLiteral("wss://gw"), QStringLiteral("t"), {}}};
  }
};

class CallBookkeepingTest : public app::test::CallStateTest {
 protected:
  // The environment holds lambdas that read the fixture's members at each call, so a test can
  // change the account or the repository's behaviour midway.
  void SetUp() override {
    auto& env = app::videoRoomEnvironment();
    env.clock = &clock;
    env.repository = [this] { return &repository; };
    env.accountId = [this] { return account; };
    // Collects each notified value in order, so a test sees repeated notifications as well as
    // missing ones.
    VideoRoomBookkeeping::onCallInProgressChanged([this](bool live) { changes.push_back(live); });
  }

  testing_support::FakeClock clock;
  HeldRepository repository;
  std::optional<QString> account = QStringLiteral("alice");
  std::vector<bool> changes;
};

TEST_F(CallBookkeepingTest, OtherCallInProgressTable) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    // The room that wants to start; the state arranged for that same room must not block it.
    const char* room;
    std::optional<QString> blocked;
  };
  const Case cases[] = {
      {"nothing live", [] {}, "8", std::nullopt},
      {"active room itself", [] { VideoRoomBookkeeping::markActiveRoom(8); }, "8", std::nullopt},
      {"active other", [] { VideoRoomBookkeeping::markActiveRoom(7); }, "8", QStringLiteral("active=7")},
      {"active, room not a number", [] { VideoRoomBookkeeping::markActiveRoom(7); }, "x", QStringLiteral("active=7")},
      {"joining, first other in order",
       [] {
         // Room 8 is the one asked about and is passed over, so the answer names 5 and not 6.
         VideoRoomBookkeeping::markJoining(8);
         VideoRoomBookkeeping::markJoining(5);
         VideoRoomBookkeeping::markJoining(6);
       },
       "8", QStringLiteral("joining=5")},
      {"joining itself", [] { VideoRoomBookkeeping::markJoining(8); }, "8", std::nullopt},
      {"registered screen", [] { VideoRoomBookkeeping::setCurrentCallScreen(QStringLiteral("7"), {}); }, "8", QStringLiteral("incoming=7")},
      {"own screen", [] { VideoRoomBookkeeping::setCurrentCallScreen(QStringLiteral("8"), {}); }, "8", std::nullopt},
      {"dismissed screen",
       [] {
         VideoRoomBookkeeping::setCurrentCallScreen(QStringLiteral("7"), {});
         // The registration of 7 remains after this, yet a dismissed screen no longer blocks
         // another room.
         VideoRoomBookkeeping::markCurrentCallScreenDismissed(QStringLiteral("7"));
       },
       "8", std::nullopt},
      {"active before joining",
       [] {
         // Joining is marked first on purpose: the active room is still the one reported, so the
         // answer follows the kind of state and not the order of marking.
         VideoRoomBookkeeping::markJoining(5);
         VideoRoomBookkeeping::markActiveRoom(7);
       },
       "8", QStringLiteral("active=7")},
  };
  for (const Case& k : cases) {
    // Without this the state of one case would leak into the next, for example active room 7 into
    // the joining cases.
    app::resetVideoRoomState();
    k.arrange();
    EXPECT_EQ(VideoRoomBookkeeping::otherCallInProgress(QString::fromLatin1(k.room)), k.blocked) << k.name;
  }
}

TEST_F(CallBookkeepingTest, CallInProgressFollowsItsInputsAndNotifiesOnChangesOnly) {
  // Three inputs turn on one after the other, but the call is live from the first, so a single
  // true is notified.
  VideoRoomBookkeeping::setCurrentCallScreen(QStringLiteral("7"), {});
  VideoRoomBookkeeping::markJoining(7);
  VideoRoomBookkeeping::markActiveRoom(7);
  EXPECT_EQ(changes, std::vector<bool>{true});
  // A dismissed screen keeps its registration, so the call stays live.
  VideoRoomBookkeeping::markCurrentCallScreenDismissed(QStringLiteral("7"));
  // A clear that names another room leaves the registration of 7 alone; the next line is the one
  // that removes it.
  VideoRoomBookkeeping::clearCurrentCallScreen(QStringLiteral("8"));
  VideoRoomBookkeeping::clearCurrentCallScreen(QStringLiteral("7"));
  VideoRoomBookkeeping::unmarkJoining(7);
  // The screen and the joining mark are gone by now, so the active room 7 alone keeps the call
  // live.
  EXPECT_TRUE(VideoRoomBookkeeping::callInProgress());
  // Naming the wrong room must not end the call: a late clean-up of room 8 cannot clear room 7.
  VideoRoomBookkeeping::clearActiveRoom(8);
  EXPECT_TRUE(VideoRoomBookkeeping::callInProgress());
  VideoRoomBookkeeping::clearActiveRoom(7);
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  // The second mark runs only if the first returned true, so this fails when both succeed: a room
  // already joining cannot be claimed again.
  EXPECT_FALSE(VideoRoomBookkeeping::markJoining(3) && VideoRoomBookkeeping::markJoining(3));
}

TEST_F(CallBookkeepingTest, ScreenRegistrationAndDismissal) {
  int dismissed = 0;
  // The callback clears the registration itself, as a closing screen would. That is why the call
  // is no longer in progress after the dismissal.
  VideoRoomBookkeeping::setCurrentCallScreen(QStringLiteral("7"), [&] {
    ++dismissed;
    VideoRoomBookkeeping::clearCurrentCallScreen(QStringLiteral("7"));
  });
  EXPECT_TRUE(VideoRoomBookkeeping::isCallOrRoomActive(QStringLiteral("7")));
  EXPECT_FALSE(VideoRoomBookkeeping::dismissCurrentCallScreen(QStringLiteral("8")));
  EXPECT_EQ(dismissed, 0);
  EXPECT_TRUE(VideoRoomBookkeeping::callInProgress());
  // No room id means whichever screen is registered; a given id must match, as the refused "8"
  // above shows.
  EXPECT_TRUE(VideoRoomBookkeeping::dismissCurrentCallScreen(std::nullopt));
  EXPECT_EQ(dismissed, 1);
  EXPECT_FALSE(VideoRoomBookkeeping::callInProgress());
  // The registration went with the first dismissal, so there is nothing left to dismiss and the
  // callback does not run again.
  EXPECT_FALSE(VideoRoomBookkeeping::dismissCurrentCallScreen(std::nullopt));

  VideoRoomBookkeeping::markActiveRoom(9);
  EXPECT_TRUE(VideoRoomBookkeeping::isCallOrRoomActive(QStringLiteral("9")));
  // Text that is not a number matches no active room, even when it begins with the right digits.
  EXPECT_FALSE(VideoRoomBookkeeping::isCallOrRoomActive(QStringLiteral("09x")));
}

TEST_F(CallBookkeepingTest, AcceptedOrActiveAndMarkers) {
  app::videoRoomState().pendingIncoming = app::PendingIncomingCall{false, false, false, {}, 4};
  // A pending call alone is not enough; the same record counts once its accepted flag is set.
  EXPECT_FALSE(VideoRoomBookkeeping::isAcceptedOrActiveRoom(4));
  app::videoRoomState().pendingIncoming->accepted = true;
  EXPECT_TRUE(VideoRoomBookkeeping::isAcceptedOrActiveRoom(4));
  VideoRoomBookkeeping::markJoining(5);
  // A room being joined counts as well, without a pending record of its own.
  EXPECT_TRUE(VideoRoomBookkeeping::isAcceptedOrActiveRoom(5));
  EXPECT_FALSE(VideoRoomBookkeeping::isAcceptedOrActiveRoom(6));

  VideoRoomBookkeeping::markBusyRejected(QStringLiteral("6"));
  VideoRoomBookkeeping::markHandledElsewhere(QStringLiteral("7"));
  EXPECT_TRUE(VideoRoomBookkeeping::wasBusyRejected(QStringLiteral("6")));
  // The two markers are kept apart: room 7 was handled elsewhere and does not read as rejected for
  // being busy.
  EXPECT_FALSE(VideoRoomBookkeeping::wasBusyRejected(QStringLiteral("7")));
  EXPECT_TRUE(VideoRoomBookkeeping::wasHandledElsewhere(QStringLiteral("7")));
}

TEST_F(CallBookkeepingTest, CancelledRoomReachesItsListenersAtOnce) {
  std::vector<std::optional<qint64>> seen;
  VideoRoomBookkeeping::onCallCancelledChanged([&](const std::optional<app::CallCancelledInfo>& info) {
    // A cleared cancellation arrives as an empty info and is stored as none, so the list shows
    // both steps: 12, then none.
    seen.push_back(info ? std::optional<qint64>(info->roomId) : std::nullopt);
    if (info) {
      EXPECT_EQ(info->title, "Call ended");
      EXPECT_EQ(info->iconUrl, "https://i");
      EXPECT_FALSE(info->text);
      EXPECT_EQ(info->cancelledAt, clock.now());
    }
  });
  VideoRoomBookkeeping::markWaitingForPeer(12);
  VideoRoomBookkeeping::markRoomCancelled(12, QStringLiteral("Call ended"), QStringLiteral("https://i"), std::nullopt);
  EXPECT_TRUE(VideoRoomBookkeeping::isWaitingForPeerInRoom(12));  // nothing else changes
  VideoRoomBookkeeping::clearRoomCancelled();
  // No event loop runs between the marks and this check, so the listeners must have been called
  // directly.
  EXPECT_EQ(seen, (std::vector<std::optional<qint64>>{12, std::nullopt}));
}

TEST_F(CallBookkeepingTest, CreateRoomForTargets) {
  // Blank ids only, or no account: nothing sent.
  EXPECT_FALSE(runTask(VideoRoomBookkeeping::createRoomForTargets(false, {QStringLiteral(" "), QString()})));
  // An account id that is present but empty counts as no account.
  account = QString();
  EXPECT_FALSE(runTask(VideoRoomBookkeeping::createRoomForTargets(false, {QStringLiteral("bob")})));
  EXPECT_TRUE(repository.calls.empty());
  account = QStringLiteral("alice");

  // Two ids for the two creations that succeed below; the refused requests above took none.
  repository.rooms = {QStringLiteral("101"), QStringLiteral("102")};
  // The blank id is dropped and " bob " is trimmed, which leaves one target and so the single-user
  // request.
  EXPECT_EQ(runTask(VideoRoomBookkeeping::createRoomForTargets(true, {QStringLiteral(" bob "), QStringLiteral("")})), "101");
  ASSERT_EQ(repository.calls.size(), 1u);
  EXPECT_EQ(repository.calls[0].what, "one");
  EXPECT_TRUE(repository.calls[0].audioOnly);
  EXPECT_EQ(repository.calls[0].users, QStringList{QStringLiteral("bob")});
  EXPECT_TRUE(VideoRoomBookkeeping::isInitiatorWaitingForRoom(101));
  EXPECT_TRUE(VideoRoomBookkeeping::isWaitingForPeerInRoom(101));

  // Two ids remain after cleaning, so the request for many users is sent, with the order kept.
  EXPECT_EQ(runTask(VideoRoomBookkeeping::createRoomForTargets(false, {QStringLiteral("bob"), QStringLiteral("carol")})), "102");
  EXPECT_EQ(repository.calls[1].what, "many");
  EXPECT_EQ(repository.calls[1].users, (QStringList{QStringLiteral("bob"), QStringLiteral("carol")}));
  // The newer room replaces the older one: the cache ends with one entry, for 102, and 101 is
  // forgotten.
  EXPECT_FALSE(VideoRoomBookkeeping::isInitiatorWaitingForRoom(101));
  EXPECT_TRUE(VideoRoomBookkeeping::isInitiatorWaitingForRoom(102));
  EXPECT_EQ(app::videoRoomState().createdRoomInfoCache.size(), 1u);

  // A failure reaches the caller and frees the guard.
  repository.fail = true;
  EXPECT_THROW(runTask(VideoRoomBookkeeping::createRoomForTargets(false, {QStringLiteral("bob")})), app::TextError);
  // A guard left set here would make each later creation return none.
  EXPECT_FALSE(app::videoRoomState().creatingRoom);
  // The failed attempt does not touch the room created before it.
  EXPECT_TRUE(VideoRoomBookkeeping::isInitiatorWaitingForRoom(102));
}

// A repository whose creation waits until the test lets it go.
class GatedRepository : public HeldRepository {
 public:
  // Set once a creation has reached the gate; the test resumes it to let that creation finish.
  std::optional<std::coroutine_handle<>> held;
  // An awaitable that stores the coroutine's handle and leaves it suspended, so the test and not
  // an event loop decides when it continues.
  struct Gate {
    GatedRepository& repo;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { repo.held = h; }
    void await_resume() const noexcept {}
  };
  // Unlike the base class this records no call and takes no queued id; the room is 201.
  QCoro::Task<ExtendedRoomInfoModel> createRoomAndInviteOne(bool audioOnly, QString userId) override {
    co_await Gate{*this};
    co_return ExtendedRoomInfoModel{QStringLiteral("201"), {}};
  }
};

TEST_F(CallBookkeepingTest, SecondCreationWhileOneRunsGivesNone) {
  GatedRepository gated;
  app::videoRoomEnvironment().repository = [&] { return static_cast<app::VideoRoomRepository*>(&gated); };
  // The outer optional says whether the creation has ended, the inner one is its result, so "still
  // running" and "ended without a room" stay distinct.
  std::optional<std::optional<QString>> first;
  const QStringList bob{QStringLiteral("bob")};
  const auto start = [&]() -> QCoro::Task<> { first = co_await VideoRoomBookkeeping::createRoomForTargets(false, bob); };
  // The task starts at once and runs up to the gate, so the handle is there without any event
  // processing.
  auto running = start();
  ASSERT_TRUE(gated.held);
  // The second request is refused straight away instead of queueing behind the first.
  EXPECT_FALSE(runTask(VideoRoomBookkeeping::createRoomForTargets(false, {QStringLiteral("carol")})));
  (*gated.held).resume();
  // Resuming runs the creation to its end within the call, so the result can be read immediately.
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "201");
  EXPECT_FALSE(app::videoRoomState().creatingRoom);
}


using namespace std::chrono_literals;

// A set-up whose result and join the test decides; it records its steps.
class ScriptedSetup : public app::VideoRoomSetup {
 public:
  // Tests edit the fixture's copy before a join starts; the log and clock pointers are filled in
  // by newSetup.
  struct Script {
    app::VideoRoomSetupResult result{true, true, std::nullopt, std::nullopt};
    std::chrono::milliseconds setupTakes{0};
    std::optional<std::chrono::milliseconds> joinsAfter{0};  // after the set-up; none: never
    QStringList* log = nullptr;
    testing_support::FakeClock* clock = nullptr;
  };
  explicit ScriptedSetup(Script script) : _s(script) {}
  // Logged before the wait, so a set-up that is still running already shows in the log.
  QCoro::Task<app::VideoRoomSetupResult> setupVideoRoom() override {
    *_s.log << QStringLiteral("setup");
    if (_s.setupTakes.count() > 0) co_await _s.clock->sleep(_s.setupTakes);
    // The join time is counted from the end of the set-up: 10 s of set-up and 29.9 s to join give
    // 39.9 s after the start.
    if (_s.joinsAfter) _joinAt = _s.clock->monotonicMs() + _s.joinsAfter->count();
    co_return _s.result;
  }
  // Compares with the fake clock at each call, so the join appears when time is advanced; with no
  // join time it stays false.
  bool controllerJoined() const override { return _joinAt && _s.clock->monotonicMs() >= *_joinAt; }
  bool hasController() const override { return _s.result.permissionGranted; }
  QCoro::Task<> abandon() override {
    *_s.log << QStringLiteral("abandon");
    co_return;
  }

 private:
  Script _s;
  std::optional<qint64> _joinAt;
};

class CountingRingback : public app::CallRingback {
 public:
  void stop() override { ++stops; }
  int stops = 0;
};

class JoinFlowTest : public CallBookkeepingTest {
 protected:
  // The base set-up comes first, since the join ports are added to the environment that it fills.
  void SetUp() override {
    CallBookkeepingTest::SetUp();
    auto& env = app::videoRoomEnvironment();
    env.store = [this] { return &prefs; };
    auto& ports = env.join;
    ports.navigatorContext = [this] { return navigator; };
    ports.prepareCallAudio = [this](bool audioOnly, bool incoming) -> QCoro::Task<> {
      // The flags are written as 0 and 1, the form in which the expected logs spell them.
      log << QStringLiteral("prepare audioOnly=%1 incoming=%2").arg(audioOnly).arg(incoming);
      co_return;
    };
    ports.releaseCallAudio = [this](QString room) -> QCoro::Task<> {
      log << QStringLiteral("release ") + room;
      co_return;
    };
    ports.newSetup = [this](QString account, QString room, std::optional<ExtendedRoomInfoModel> info, app::VideoRoomInitParams p) {
      // Logs the room id of the info that was handed in, or "none", which shows where the
      // connection came from.
      log << QStringLiteral("new %1 %2 info=%3 video=%4").arg(account, room, info ? info->roomId : QStringLiteral("none")).arg(p.video);
      script.log = &log;
      script.clock = &clock;
      // The set-up gets a copy of the script, so later edits affect the next join and not one
      // already running.
      return std::unique_ptr<app::VideoRoomSetup>(new ScriptedSetup(script));
    };
    ports.showLoadingOverlay = [this](QWidget*) { log << QStringLiteral("overlay"); };
    ports.hideLoadingOverlay = [this] { log << QStringLiteral("hide"); };
    ports.showPermissionDenied = [this](QWidget*, kit::MediaPermissionResult) -> QCoro::Task<> {
      log << QStringLiteral("permission dialog");
      co_return;
    };
    ports.showJoinError = [this](QWidget*, QString method, QString message) -> QCoro::Task<> {
      log << QStringLiteral("error %1: %2").arg(method, message);
      co_return;
    };
    ports.refreshHistory = [this]() -> QCoro::Task<> {
      log << QStringLiteral("history");
      co_return;
    };
    ports.showRoom = [this](QWidget*, app::VideoRoomSetup&, app::VideoRoomInitParams, bool, std::shared_ptr<app::CallRingback> taken) -> QCoro::Task<> {
      // Reads the active room at the moment the page is shown, 0 when there is none. This proves
      // that the room was marked active beforehand. Returning at once stands for a call that ends
      // immediately.
      log << QStringLiteral("room active=%1 ringback=%2").arg(app::videoRoomState().activeRoomId.value_or(0)).arg(taken != nullptr);
      co_return;
    };
  }

  // Starts an answer; `done` turns true when it ends.
  QCoro::Task<> answer(bool owned, qint64 room, app::VideoRoomBookkeeping::AnswerOptions options, bool& done) {
    co_await VideoRoomBookkeeping::answerToVideoCall(owned, room, std::move(options));
    done = true;
  }

  testing_support::InMemoryPreferenceStore prefs;
  QWidget home;
  QWidget* navigator = &home;
  ScriptedSetup::Script script;
  QStringList log;
};

TEST_F(JoinFlowTest, JoinedRoomIsPresentedThenCleared) {
  app::videoRoomState().pendingIncoming = app::PendingIncomingCall{true, false, false, {}, 55};
  auto ringback = std::make_shared<CountingRingback>();
  bool done = false;
  auto running = answer(false, 55, {.ringback = ringback}, done);
  // Set-up and join both take 0 ms in the default script, so the whole flow ends without the clock
  // moving.
  EXPECT_TRUE(done);
  EXPECT_EQ(log, (QStringList{"prepare audioOnly=0 incoming=1", "overlay", "new alice 55 info=none video=1", "setup", "hide", "history",
                              "room active=55 ringback=1"}));
  EXPECT_EQ(ringback->stops, 0);  // the call session owns it now
  EXPECT_FALSE(app::videoRoomState().activeRoomId);
  EXPECT_TRUE(VideoRoomBookkeeping::isRoomConsumed(55));
  EXPECT_FALSE(app::videoRoomState().pendingIncoming);
  // One true and one false: the change from joining to active passes without a moment in which no
  // call is live.
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(JoinFlowTest, ActiveRoomOnlyClearsItsPendingRecord) {
  runTask(app::CallRecords::persistPendingPayload(QStringLiteral("{}"), 55));
  VideoRoomBookkeeping::markActiveRoom(55);
  // Marking the room active has just notified true; the list is emptied so that it shows what the
  // answer itself does.
  changes.clear();
  runTask(VideoRoomBookkeeping::answerToVideoCall(false, 55, {}));
  EXPECT_TRUE(log.isEmpty());
  EXPECT_FALSE(prefs.contains(app::CallRecords::kPendingKey));
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(app::videoRoomState().activeRoomId, 55);
}

TEST_F(JoinFlowTest, SecondAnswerForOneRoomReturnsAtOnce) {
  // Keeps the first answer inside its set-up, so the second one meets a room that is already being
  // joined.
  script.setupTakes = 2s;
  bool first = false;
  bool second = false;
  auto one = answer(false, 55, {}, first);
  auto two = answer(false, 55, {}, second);
  EXPECT_TRUE(second);
  EXPECT_FALSE(first);
  EXPECT_TRUE(VideoRoomBookkeeping::callInProgress());
  clock.advance(2s);
  EXPECT_TRUE(first);
  EXPECT_EQ(log.count(QStringLiteral("setup")), 1);
  // The refused second answer did not remove the joining mark of the first, which was still live
  // above and ends here with it.
  EXPECT_FALSE(VideoRoomBookkeeping::callInProgress());
}

TEST_F(JoinFlowTest, NoAccountFor8SecondsAbandonsTheJoin) {
  account.reset();
  bool done = false;
  auto running = answer(false, 55, {}, done);
  EXPECT_TRUE(VideoRoomBookkeeping::callInProgress());
  // 7.9 s and then 0.1 s reach exactly 8 s; the join is still waiting just before the limit.
  clock.advance(7900ms);
  EXPECT_FALSE(done);
  clock.advance(100ms);
  EXPECT_TRUE(done);
  // The wait for the account comes before any audio or overlay, so giving up leaves nothing to
  // undo.
  EXPECT_TRUE(log.isEmpty());
  EXPECT_FALSE(VideoRoomBookkeeping::callInProgress());

  // An account that turns up within the wait lets the join go on.
  done = false;
  auto again = answer(false, 56, {}, done);
  clock.advance(3s);
  account = QStringLiteral("alice");
  // The account is looked for repeatedly, and one more step of 100 ms is enough for the waiting
  // join to find it.
  clock.advance(100ms);
  EXPECT_TRUE(done);
  EXPECT_TRUE(log.contains(QStringLiteral("setup")));
}

TEST_F(JoinFlowTest, NoNavigatorFor5SecondsLeavesAPendingAcceptedCall) {
  navigator = nullptr;
  bool done = false;
  auto running = answer(false, 55, {.initParams = {.video = false}}, done);
  clock.advance(4900ms);
  EXPECT_FALSE(done);
  clock.advance(100ms);
  EXPECT_TRUE(done);
  EXPECT_TRUE(log.isEmpty());  // nothing prepared or shown
  EXPECT_FALSE(VideoRoomBookkeeping::callInProgress());
  ASSERT_TRUE(app::videoRoomState().pendingIncoming);
  EXPECT_TRUE(app::videoRoomState().pendingIncoming->accepted);
  // The hint comes from the answer's video = false, so the kind of call survives until it can be
  // resumed.
  EXPECT_TRUE(app::videoRoomState().pendingIncoming->audioOnlyHint);
  // The pending call is also written to the store, not just kept in memory.
  EXPECT_TRUE(prefs.contains(app::CallRecords::kPendingKey));
}

TEST_F(JoinFlowTest, DeadlineCountsFromTheEndOfTheSetup) {
  script.setupTakes = 10s;
  script.joinsAfter = 29900ms;
  bool done = false;
  auto joins = answer(false, 55, {.audioPrepared = true}, done);
  // The set-up ends at 10 s and the join comes at 39.9 s, inside the 30 s that count from the
  // set-up's end. Counted from the start, the join would have timed out at 30 s.
  clock.advance(10s + 29900ms);
  EXPECT_TRUE(done);
  EXPECT_TRUE(log.contains(QStringLiteral("room active=55 ringback=0")));

  log.clear();
  script.joinsAfter.reset();
  auto ringback = std::make_shared<CountingRingback>();
  done = false;
  auto never = answer(false, 56, {.audioPrepared = true, .ringback = ringback}, done);
  clock.advance(10s + 29900ms);
  EXPECT_FALSE(done);
  // This completes 40 s, which is 10 s of set-up and the full 30 s of waiting for a join.
  clock.advance(100ms);
  EXPECT_TRUE(done);
  // The audio is released here although the caller had prepared it; a set-up that fails outright,
  // tested below, leaves such audio alone.
  EXPECT_EQ(log, (QStringList{"overlay", "new alice 56 info=none video=1", "setup", "hide", "abandon", "release 56",
                              "error JoinRoom: Room join timed out"}));
  // No room took over the ringback, so the failed join has to stop it, and does so once.
  EXPECT_EQ(ringback->stops, 1);
  EXPECT_FALSE(VideoRoomBookkeeping::isRoomConsumed(56));
  EXPECT_FALSE(VideoRoomBookkeeping::callInProgress());
}

TEST_F(JoinFlowTest, FailedSetUpsAreShownAndReleased) {
  struct Case {
    app::VideoRoomSetupResult result;
    const char* shown;
  };
  const Case cases[] = {
      {{true, false, QStringLiteral("no gateway"), std::nullopt}, "error JoinRoom: no gateway"},
      {{false, false, std::nullopt, kit::MediaPermissionResult::cameraDenied}, "permission dialog"},
  };
  for (const Case& k : cases) {
    log.clear();
    script.result = k.result;
    runTask(VideoRoomBookkeeping::answerToVideoCall(false, 57, {.audioPrepared = true}));
    // No "prepare" and no "release" appear because the caller owns the audio. The set-up is
    // abandoned before the message, so nothing of it runs behind the dialog.
    EXPECT_EQ(log, (QStringList{"overlay", "new alice 57 info=none video=1", "setup", "hide", "abandon", k.shown}));
    // Both cases use room 57, so a mark left behind would make the second answer return at once.
    EXPECT_FALSE(VideoRoomBookkeeping::isJoiningRoom(57));
  }
}

// A join that ends before a room is shown gives back the call audio it
// prepared itself, and leaves a caller's prepared audio to the caller.
TEST_F(JoinFlowTest, AJoinEndingWithoutARoomReleasesOnlyTheAudioItPrepared) {
  auto* page = new QWidget;
  app::videoRoomEnvironment().join.prepareCallAudio = [this, &page](bool, bool) -> QCoro::Task<> {
    log << QStringLiteral("prepare");
    // The pointer is emptied together with the delete, so no second call could delete the page
    // again.
    delete std::exchange(page, nullptr);  // the screen that answered closes meanwhile
    co_return;
  };
  runTask(VideoRoomBookkeeping::answerToVideoCall(false, 58, {.context = page}));
  // The answering page is gone after the audio step, so no overlay and no set-up follow; the
  // prepared audio is still given back.
  EXPECT_EQ(log, (QStringList{"prepare", "hide", "release 58"}));
  EXPECT_FALSE(VideoRoomBookkeeping::isJoiningRoom(58));

  log.clear();
  script.result = {true, false, QStringLiteral("no gateway"), std::nullopt};
  runTask(VideoRoomBookkeeping::answerToVideoCall(false, 59, {}));
  // The audio is released before the error is shown, so it is not held while the user reads the
  // message.
  EXPECT_EQ(log, (QStringList{"prepare", "overlay", "new alice 59 info=none video=1", "setup", "hide", "abandon", "release 59",
                              "error JoinRoom: no gateway"}));
}

TEST_F(JoinFlowTest, OwnRoomUsesTheCreatedRoomOnceThenJoinRoom) {
  repository.rooms = {QStringLiteral("101")};
  runTask(VideoRoomBookkeeping::createRoomForTargets(false, {QStringLiteral("bob")}));
  // The connection comes from the room created above, and using it takes it out of the cache.
  runTask(VideoRoomBookkeeping::answerToVideoCall(true, 101, {.audioPrepared = true}));
  EXPECT_TRUE(log.contains(QStringLiteral("new alice 101 info=101 video=1")));
  EXPECT_FALSE(VideoRoomBookkeeping::isInitiatorWaitingForRoom(101));
  log.clear();
  // Room 102 was never created here, so its info comes from joinRoom, which echoes the id.
  runTask(VideoRoomBookkeeping::answerToVideoCall(true, 102, {.audioPrepared = true}));
  EXPECT_TRUE(log.contains(QStringLiteral("new alice 102 info=102 video=1")));  // from JoinRoom
}

}  // namespace
