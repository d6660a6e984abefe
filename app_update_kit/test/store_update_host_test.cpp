// The Store provider through the engine's messenger to the host's own
// "app_ui_kit/store_update" channel, on a scripted Store.
#include <gtest/gtest.h>

#include "app_update_kit/store_update.h"
#include "channel_testing/channel_harness.h"
#include "host_common/store_update_channel.h"

namespace app {
namespace {

// The tests change these fields between calls to script the next answer. An empty running stands
// for a process without a package identity, and an empty offered for a Store with nothing new.
struct ScriptedStore : host::StoreBackend {
  std::optional<host::PackageVersion> running = host::PackageVersion{1, 2, 94, 0};
  std::vector<host::PackageVersion> offered;
  std::optional<host::PackageVersion> CurrentVersion(std::string& error) override {
    if (!running) error = "no identity";
    return running;
  }
  bool QueryUpdates(QueryDone done, std::string&) override {
    // The callback runs before QueryUpdates returns, so the channel gets its answer while still
    // inside its own call.
    done(host::OfferedUpdates{offered, nullptr}, {});
    return true;
  }
  bool StartInstall(const host::OfferedUpdates&, std::string&) override { return true; }
};

struct RunnerDispatcher : host::Dispatcher {
  explicit RunnerDispatcher(engine::TaskRunner& runner) : runner(runner) {}
  bool Post(std::function<void()> task) override {
    runner.PostTask(std::move(task));
    return true;
  }
  // Held by reference, so the runner must outlive the dispatcher. Here it belongs to the harness.
  engine::TaskRunner& runner;
};

// Parks the task's outcome in the caller's variables, because an exception has to get out of the
// event loop before it can be rethrown. The pointers must stay valid until done is set, which
// happens last on both paths.
template <typename T>
QCoro::Task<> keep(QCoro::Task<T> task, std::optional<T>* out, std::exception_ptr* error, bool* done) {
  try {
    out->emplace(co_await std::move(task));
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
}

class StoreUpdateThroughTheHost : public ::testing::Test {
 protected:
  StoreUpdateThroughTheHost() {
    auto backend = std::make_unique<ScriptedStore>();
    // The raw pointer is taken before the move. The channel's constructor takes over ownership,
    // and the tests keep scripting the store through this pointer.
    store = backend.get();
    channel = std::make_unique<host::StoreUpdateChannel>(harness.engine.messenger(), std::move(backend),
                                                         std::make_unique<RunnerDispatcher>(harness.runner));
  }
  // Runs the platform queue until the task has its answer.
  template <typename T>
  T run(QCoro::Task<T> task) {
    std::optional<T> out;
    std::exception_ptr error;
    bool done = false;
    QCoro::Task<> kept = keep(std::move(task), &out, &error, &done);
    harness.RunUntil([&done] { return done; });
    EXPECT_TRUE(done);
    if (error) std::rethrow_exception(error);
    return *out;
  }

  // Declared first, so it is built before the provider that uses its messenger and destroyed after
  // the provider and the channel.
  channel_testing::ChannelHarness harness;
  ScriptedStore* store = nullptr;
  std::unique_ptr<host::StoreUpdateChannel> channel;
  std::vector<QUrl> opened;
  StoreUpdateWindows provider{makeMessengerStoreUpdateChannel(harness.engine.applicationMessenger()),
                              QStringLiteral("9NBLGGH4NNS1"), [this](const QUrl& url) { opened.push_back(url); }};
};

TEST_F(StoreUpdateThroughTheHost, TheOfferedVersionIsFoundAndNoOfferOpensTheProductPage) {
  const qint64 current = run(provider.currentBuild());
  EXPECT_EQ(current, 1000200940000);
  store->offered = {host::PackageVersion{1, 2, 95, 0}};
  const std::optional<UpdateInfo> update = run(provider.check(current));
  ASSERT_TRUE(update);
  EXPECT_EQ(update->build, 1000200950000);
  EXPECT_EQ(update->version, QStringLiteral("1.2.95.0"));

  // No offer: the host answers "no_updates" and the product page opens.
  store->offered.clear();
  EXPECT_FALSE(run(provider.check(current)));
  // run() needs a value to put into its optional, so the void task is wrapped in one that returns
  // true. The provider comes in as a parameter because a coroutine frame copies parameters, not
  // lambda captures.
  run([](StoreUpdateWindows* p) -> QCoro::Task<bool> {
    QCoro::Task<> starting = p->startUpdate();
    co_await std::move(starting);
    co_return true;
  }(&provider));
  EXPECT_EQ(opened, std::vector<QUrl>{provider.storePageUrl()});

  // Without a package the host's "no_package" reaches the caller.
  store->running.reset();
  try {
    run(provider.currentBuild());
    ADD_FAILURE() << "no failure";
  } catch (const StoreChannelError& e) {
    EXPECT_EQ(e.code, "no_package");
  }
}

}  // namespace
}  // namespace app
