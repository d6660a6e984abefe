#pragma once
// A test with the server client's doubles registered: a recording clock and
// log, the scripted transport, and the application ids of the Windows build.
#include <gtest/gtest.h>

#include <exception>
#include <memory>

#include "config/protected_config.h"
#include "registry_access.h"
#include "scripted_transport.h"
#include "test_support.h"

namespace app::test {

template <class T>
QCoro::Task<bool> completed(QCoro::Task<T> task) {
  co_await std::move(task);
  co_return true;
}

class ServerCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry::reset();
    ProtectedConfig::resetForTests();
    ProtectedConfig::initForWindows();
    registry::put<Clock>(clock);
    registry::put<ServerClientLog>(log);
    registry::put<SoapClient>(transport);
  }
  void TearDown() override { registry::reset(); }

  template <class T>
  T run(QCoro::Task<T>&& task) {
    return drive(std::move(task), *clock);
  }
  void run(QCoro::Task<>&& task) { run(completed(std::move(task))); }
  // The task's failure, or null when it succeeds.
  template <class T>
  std::exception_ptr failureOf(QCoro::Task<T>&& task) {
    try {
      run(completed(std::move(task)));
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }

  std::shared_ptr<RecordingClock> clock = std::make_shared<RecordingClock>();
  std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>(*clock);
  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>(*clock);
};

}  // namespace app::test
