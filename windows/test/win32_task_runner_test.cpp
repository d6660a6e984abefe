/*
 * Runs the task runner against a real Windows message loop on the test's own thread. Posting only
 * queues a task; it runs once PumpUntil dispatches this thread's messages, so each case posts
 * first, checks and then pumps. The cases cover posts from a second thread, a method call that
 * goes out and back through the core's two messengers, and posts on both sides of a shutdown.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/engine_core.h"
#include "engine/method_channel.h"
#include "win32_task_runner.h"
#include "win32_test_support.h"

namespace {

using host::test::PumpUntil;

TEST(Win32TaskRunner, RunsTasksFromAnyThreadOnItsOwnThreadInOrder) {
  engine::Win32TaskRunner runner;
  std::vector<int> ran;
  bool allOnOwnThread = true;
  std::thread poster([&] {
    EXPECT_FALSE(runner.RunsTasksOnCurrentThread());
    for (int i = 0; i < 50; ++i) {
      runner.PostTask([&, i] {
        allOnOwnThread = allOnOwnThread && runner.RunsTasksOnCurrentThread();
        ran.push_back(i);
      });
    }
  });
  // After the join all 50 posts are queued, and the tasks touch the vector and the flag on this
  // thread alone, so neither needs a lock.
  poster.join();
  EXPECT_TRUE(ran.empty());  // nothing runs before the thread pumps its messages
  ASSERT_TRUE(PumpUntil([&] { return ran.size() == 50; }));
  EXPECT_TRUE(allOnOwnThread);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(ran[i], i);
}

TEST(Win32TaskRunner, DeliversChannelMessagesFromTheMessageLoopNotInsideTheCall) {
  engine::Win32TaskRunner runner;
  engine::EngineCore core(runner, nullptr);
  engine::MethodChannel platform(core.messenger(), "test/echo");
  platform.SetMethodCallHandler([](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    result->Success(engine::EncodableValue(call.method));
  });
  engine::MethodChannel app(core.applicationMessenger(), "test/echo");
  std::string answer;
  app.InvokeMethod("ping", engine::EncodableValue(),
                   std::make_unique<engine::MethodResultFunctions>(
                       [&](const engine::EncodableValue& v) { if (auto* s = v.Get<std::string>()) answer = *s; }, nullptr, nullptr));
  EXPECT_TRUE(answer.empty());
  EXPECT_TRUE(PumpUntil([&] { return !answer.empty(); }));
  EXPECT_EQ(answer, "ping");
}

TEST(Win32TaskRunner, DropsQueuedTasksAtShutdown) {
  engine::Win32TaskRunner runner;
  bool ran = false;
  runner.PostTask([&] { ran = true; });
  runner.Shutdown();
  runner.PostTask([&] { ran = true; });
  // The condition never holds, so this pumps for the full 200 ms and gives a task that survived
  // the shutdown time to show itself.
  PumpUntil([] { return false; }, 200);
  EXPECT_FALSE(ran);
}

}  // namespace
