#include <gtest/gtest.h>

#include <QFuture>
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

}  // namespace
