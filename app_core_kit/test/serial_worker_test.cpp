#include <gtest/gtest.h>

#include <QFuture>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>
#include <memory>
#include <qcorofuture.h>
#include <stdexcept>
#include <string>

#include "app_core_kit/serial_worker.h"
#include "testing/qt_test_support.h"

using namespace app;
using testing_support::runTask;

namespace {

QCoro::Task<std::string> awaitFailure(QFuture<void> future) {
  try {
    co_await future;
  } catch (const std::runtime_error& e) {
    co_return std::string(e.what());
  }
  co_return std::string("no failure");
}

QCoro::Task<std::string> awaitValue(QFuture<std::shared_ptr<int>> future) {
  try {
    std::shared_ptr<int> value = co_await future;
    co_return value ? std::to_string(*value) : std::string("null");
  } catch (const std::runtime_error& e) {
    co_return std::string(e.what());
  }
}

// A throwing job's exception reaches whoever awaits it, and the jobs after it
// still run in order.
TEST(SerialWorker, AThrowingJobsExceptionReachesTheAwaitingCaller) {
  SerialWorker worker;
  QFuture<void> failing = worker.run([] { throw std::runtime_error("disk gone"); });
  QFuture<std::shared_ptr<int>> failingValue =
      worker.run([]() -> std::shared_ptr<int> { throw std::runtime_error("no value"); });
  QFuture<std::shared_ptr<int>> value = worker.run([] { return std::make_shared<int>(7); });
  EXPECT_EQ(runTask(awaitFailure(failing)), "disk gone");
  EXPECT_EQ(runTask(awaitValue(failingValue)), "no value");
  EXPECT_EQ(runTask(awaitValue(value)), "7");
}

// A bounded worker makes a poster wait while its queue is full, and the
// jobs still run in the order they were posted.
TEST(SerialWorker, AFullQueueMakesThePosterWaitForRoom) {
  SerialWorker worker(2);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<int> order;
  worker.run([released] { released.wait(); });  // running: the queue is empty
  worker.run([&order] { order.push_back(1); });
  worker.run([&order] { order.push_back(2); });  // the queue holds two
  std::atomic<bool> posted{false};
  std::thread poster([&] {
    worker.run([&order] { order.push_back(3); });
    posted = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(posted.load());
  release.set_value();
  poster.join();
  EXPECT_TRUE(posted.load());
  worker.waitIdle();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

}  // namespace
