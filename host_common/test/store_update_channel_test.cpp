/*
 * Runs the store update channel against a scripted Store backend and checks what each method
 * answers. Each Call builds a new channel around its own fake backend and dispatcher, sends one
 * method through the harness and drops the channel again. The script belongs to the fixture and
 * the backend holds it by reference, so a test edits it between calls and the install count adds
 * up across them.
 */
#include <gtest/gtest.h>

#include <thread>

#include "channel_testing/channel_harness.h"
#include "host_common/store_update_channel.h"

using engine::EncodableMap;
using engine::EncodableValue;
using host::OfferedUpdates;
using host::PackageVersion;

namespace {

struct StoreScript {
  std::optional<PackageVersion> running = PackageVersion{1, 2, 94, 0};
  bool contextAvailable = true;
  // What the query completes with, on a thread of its own.
  OfferedUpdates offer;
  std::string queryError;
  bool installStarts = true;
  int installs = 0;
};

class FakeStore : public host::StoreBackend {
 public:
  explicit FakeStore(StoreScript& script) : _s(script) {}
  ~FakeStore() override {
    // Destroying a thread that is still joinable ends the process, so the completions are waited
    // for here.
    for (auto& t : _threads) t.join();
  }
  std::optional<PackageVersion> CurrentVersion(std::string& error) override {
    if (!_s.running) error = host::HresultText(0x80073D54, "The process has no package identity.");
    return _s.running;
  }
  bool QueryUpdates(QueryDone done, std::string& error) override {
    if (!_s.contextAvailable) {
      error = host::HresultText(0x80004001, "no Store context");
      return false;
    }
    // The offer and the error are copied into the thread, so a test may change the script without
    // racing a completion. The thread starts at once, so done can run before this method has
    // returned.
    _threads.emplace_back([done, offer = _s.offer, queryError = _s.queryError] { done(offer, queryError); });
    return true;
  }
  bool StartInstall(const OfferedUpdates&, std::string& error) override {
    // Counted before the outcome is looked at, so a refused start adds to the count too.
    ++_s.installs;
    if (!_s.installStarts) error = host::HresultText(0x80070005, "Access is denied.");
    return _s.installStarts;
  }

 private:
  StoreScript& _s;
  std::vector<std::thread> _threads;
};

// A dispatcher that can refuse, as a window that is gone would.
class TestDispatcher : public host::Dispatcher {
 public:
  TestDispatcher(engine::TaskRunner& runner, bool refuse) : _runner(runner), _refuse(refuse) {}
  bool Post(std::function<void()> task) override {
    if (_refuse) return false;
    _runner.PostTask(std::move(task));
    return true;
  }

 private:
  engine::TaskRunner& _runner;
  bool _refuse;
};

class StoreUpdateChannelTest : public ::testing::Test {
 protected:
  channel_testing::Answer Call(const std::string& method, bool refuse = false) {
    host::StoreUpdateChannel channel(harness.engine.messenger(), std::make_unique<FakeStore>(script),
                                     std::make_unique<TestDispatcher>(harness.runner, refuse));
    return harness.Call(host::kStoreUpdateChannel, method, EncodableValue(EncodableMap{{"ignored", true}}));
  }
  channel_testing::ChannelHarness harness;
  StoreScript script;
};

TEST_F(StoreUpdateChannelTest, PackageVersionIsTheRunningVersionOrNoPackage) {
  auto answer = Call("packageVersion");
  EXPECT_EQ(answer.value, EncodableValue("1.2.94.0"));
  script.running.reset();
  answer = Call("packageVersion");
  EXPECT_EQ(answer.code, "no_package");
  EXPECT_EQ(answer.message, "0x80073D54 The process has no package identity.");
  EXPECT_TRUE(answer.value.IsNull());
}

TEST_F(StoreUpdateChannelTest, CheckAnswersTheHighestOfRunningAndOffered) {
  EXPECT_EQ(Call("check").value, EncodableValue(EncodableMap{{"version", "1.2.94.0"}}));
  script.offer.versions = {{1, 2, 95, 0}, {1, 3, 0, 0}, {1, 2, 99, 9}};
  EXPECT_EQ(Call("check").value, EncodableValue(EncodableMap{{"version", "1.3.0.0"}}));
  // The 65535 in the last field does not outweigh the lower third field, 93 against 94, so the
  // running version is answered.
  script.offer.versions = {{1, 2, 93, 65535}};
  EXPECT_EQ(Call("check").value, EncodableValue(EncodableMap{{"version", "1.2.94.0"}}));
}

TEST_F(StoreUpdateChannelTest, FailuresAnswerCheckFailedAndAreLogged) {
  std::vector<std::string> log;
  host::SetStoreUpdateLogSink([&log](const std::string& line) { log.push_back(line); });
  script.queryError = "GetAppAndOptionalStorePackageUpdatesAsync status 2";
  for (const char* method : {"check", "start"}) {
    auto answer = Call(method);
    EXPECT_EQ(answer.code, "check_failed");
    EXPECT_EQ(answer.message, "GetAppAndOptionalStorePackageUpdatesAsync status 2");
  }
  EXPECT_EQ(log, (std::vector<std::string>(2, "[store_update] GetAppAndOptionalStorePackageUpdatesAsync status 2\n")));
  // The sink refers to the local log, so it is removed before that goes out of scope; the failures
  // below are not recorded.
  host::SetStoreUpdateLogSink(nullptr);

  script.queryError.clear();
  // The query now fails at once and starts no thread, so the answer has to come from QueryUpdates
  // returning false.
  script.contextAvailable = false;
  EXPECT_EQ(Call("check").code, "check_failed");
  script.contextAvailable = true;
  script.running.reset();  // the Store answered but the package identity cannot be read
  EXPECT_EQ(Call("check").code, "check_failed");
}

TEST_F(StoreUpdateChannelTest, ACompletionThatCannotBeQueuedIsStillAnswered) {
  auto answer = Call("check", /*refuse=*/true);
  EXPECT_EQ(answer.count, 1);
  EXPECT_EQ(answer.code, "check_failed");
  EXPECT_TRUE(harness.misuse.empty());
}

TEST_F(StoreUpdateChannelTest, StartNeedsAnOfferAndAnswersOnceRequested) {
  auto answer = Call("start");
  EXPECT_EQ(answer.code, "no_updates");
  EXPECT_EQ(answer.message, "Store reports no package updates");
  script.offer.versions = {{1, 3, 0, 0}};
  answer = Call("start");
  EXPECT_EQ(answer.kind, "success");
  EXPECT_TRUE(answer.value.IsNull());
  script.installStarts = false;
  EXPECT_EQ(Call("start").code, "start_failed");
  // The first start had no offer and never reached the backend; the accepted and the refused one
  // give 1 + 1 = 2.
  EXPECT_EQ(script.installs, 2);
}

TEST_F(StoreUpdateChannelTest, UnlistedMethodIsNotImplemented) {
  EXPECT_EQ(Call("download").kind, "notImplemented");
}

}  // namespace
