// EventBus and its event ids.
#include <gtest/gtest.h>

#include <coroutine>

#include "app_core_kit/text_exception.h"
#include "domain/eventing/event_bus.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"

namespace {

using namespace app;
using namespace std::chrono_literals;
using testing_support::runTask;

// A storage whose load waits until the test opens it.
class GatedStorage : public EventStorage {
 public:
  // Counts the load, then suspends until open(). The gate is a local of the coroutine, so it stays
  // alive while suspended; once the storage is open, further loads pass straight through.
  QCoro::Task<std::vector<BusinessEventPtr>> loadBacklog() override {
    loads += 1;
    Gate gate{this};
    co_await gate;
    co_return std::vector<BusinessEventPtr>{std::make_shared<CallRejectedEvent>()};
  }
  void open() {
    opened = true;
    // The list is emptied before resuming, so a coroutine that runs on from here can't disturb the
    // loop by adding to it.
    for (auto h : std::exchange(waiting, {})) h.resume();
  }
  struct Gate {
    GatedStorage* s;
    bool await_ready() const { return s->opened; }
    void await_suspend(std::coroutine_handle<> h) { s->waiting.push_back(h); }
    void await_resume() const {}
  };
  int loads = 0;
  bool opened = false;
  std::vector<std::coroutine_handle<>> waiting;
};

TEST(EventBus, TheFirstEmitsShareOneBacklogLoadAndSubscribersGetEventsInTheEmit) {
  testing_support::ensureCoreApp();
  auto storage = std::make_shared<GatedStorage>();
  EventBus bus(storage);
  std::vector<QString> seen;
  bus.subscribe([&seen](const BusinessEventPtr& e) { seen.push_back(e->eventName()); });
  auto first = bus.emitEvent(std::make_shared<CallRejectedEvent>(), "processNotification_pel_vcr");
  auto second = bus.emitEvent(std::make_shared<CallRejectedEvent>(), "processNotification_pel_vcb_waiting");
  // Tasks start when called, so both emits have already run up to the load, and the second has
  // joined the first one's.
  EXPECT_EQ(storage->loads, 1);
  EXPECT_TRUE(seen.empty()) << "no event before the bus is initialised";
  storage->open();
  runTask(std::move(first));
  runTask(std::move(second));
  EXPECT_TRUE(bus.initialised());
  EXPECT_EQ(bus.pending().size(), 1u);
  // The storage returned one event and pending() holds one, while the subscriber saw only the two
  // emitted: the backlog isn't delivered to it.
  EXPECT_EQ(seen.size(), 2u);

  auto third = bus.emitEvent(std::make_shared<CallRejectedEvent>(), "x");
  EXPECT_EQ(seen.size(), 3u) << "delivered before the emit returns";
  runTask(std::move(third));
  EXPECT_EQ(storage->loads, 1);
}

TEST(EventBus, CallRejectedHasNoStoredFormAndTheStubHasNoBacklog) {
  EXPECT_EQ(CallRejectedEvent().eventName(), "callRejected");
  try {
    (void)CallRejectedEvent().toJson();
    ADD_FAILURE() << "no stored form";
  } catch (const TextError& e) {
    EXPECT_EQ(e.message(), "This event is not designed for persistence.");
  }
  EXPECT_TRUE(runTask(EventStorageStub().loadBacklog()).empty());
}

// With S as the starting second, the first ids are S+1 and S+2. Ten seconds later the clock has
// passed the last id, so the next is S+10 instead of S+3, and the one after it counts on to S+11.
TEST(EventBus, EventIdsIncreaseWithinASecondAndFollowTheClockAfterAPause) {
  testing_support::FakeClock clock;
  const qint64 second = clock.nowMicros() / 1000000;
  EventIdGenerator ids;
  EXPECT_EQ(ids.next(clock), second + 1);
  EXPECT_EQ(ids.next(clock), second + 2);
  clock.advance(0ms);
  clock.setNow(clock.now().addSecs(10));
  EXPECT_EQ(ids.next(clock), second + 10);
  EXPECT_EQ(ids.next(clock), second + 11);
}

}  // namespace
