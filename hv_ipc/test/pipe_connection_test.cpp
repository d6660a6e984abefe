/*
 * Runs PipeConnection against an in-memory pipe end and checks order, end of pipe and closing. The
 * state of that pipe end sits in a shared struct, so a test can still read it after the connection
 * has taken ownership of the io object. Received bytes and the end signal go through callbacks
 * into a second shared struct. Both structs pair a mutex with a condition variable, because the
 * connection's workers touch them while the test thread waits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "hv_ipc/pipe_connection.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// A pipe end whose reads come from a script; a read may keep going for a
// while after the cancel, as a slow driver's would.
class ScriptedPipeIo : public PipeIo {
 public:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> toRead;
    std::vector<std::string> written;
    bool cancelled = false;
    bool readInProgress = false;
    bool closedWhileReading = false;
    int closeCount = 0;
    std::chrono::milliseconds readLingersAfterCancel{0};
  };
  explicit ScriptedPipeIo(std::shared_ptr<Shared> shared) : _shared(std::move(shared)) {}

  // Blocks until a cancel or a scripted chunk. The cancel is looked at first, so chunks still
  // queued are not handed out after it. An empty chunk comes back as 0, the end of the pipe.
  long long read(char* buffer, std::size_t size) override {
    std::unique_lock lock(_shared->mutex);
    _shared->readInProgress = true;
    _shared->changed.wait(lock, [&] { return _shared->cancelled || !_shared->toRead.empty(); });
    if (_shared->cancelled) {
      // The lock is released while lingering so that the test and closeHandle can get in.
      // readInProgress stays true meanwhile, which is how closeHandle notices that it overlaps a
      // read.
      lock.unlock();
      std::this_thread::sleep_for(_shared->readLingersAfterCancel);
      lock.lock();
      _shared->readInProgress = false;
      return -1;
    }
    std::string chunk = std::move(_shared->toRead.front());
    _shared->toRead.erase(_shared->toRead.begin());
    _shared->readInProgress = false;
    if (chunk.empty()) return 0;
    std::copy(chunk.begin(), chunk.end(), buffer);
    return static_cast<long long>(std::min(size, chunk.size()));
  }
  long long write(const char* data, std::size_t size) override {
    std::lock_guard lock(_shared->mutex);
    if (_shared->cancelled) return -1;
    _shared->written.emplace_back(data, size);
    return static_cast<long long>(size);
  }
  void cancel() override {
    std::lock_guard lock(_shared->mutex);
    _shared->cancelled = true;
    _shared->changed.notify_all();
  }
  void closeHandle() override {
    std::lock_guard lock(_shared->mutex);
    ++_shared->closeCount;
    if (_shared->readInProgress) _shared->closedWhileReading = true;
  }
  long long handleNumber() const override { return 7; }

 private:
  std::shared_ptr<Shared> _shared;
};

struct Received {
  std::mutex mutex;
  std::condition_variable changed;
  std::string bytes;
  bool ended = false;
};

// The callbacks hold the shared pointer by value, so the record lives as long as the connection
// can still call them.
PipeCallbacks recordInto(std::shared_ptr<Received> received) {
  return {.bytes =
              [received](std::string chunk) {
                std::lock_guard lock(received->mutex);
                received->bytes += chunk;
                received->changed.notify_all();
              },
          .end =
              [received] {
                std::lock_guard lock(received->mutex);
                received->ended = true;
                received->changed.notify_all();
              }};
}

TEST(PipeConnection, WritesEachLineOnceInOrderAndHandsChunksOnUntilTheEnd) {
  auto shared = std::make_shared<ScriptedPipeIo::Shared>();
  // Three reads: "ab", "c\n", then 0 for the end. Chunks pass through without regard to lines and
  // add up to "abc\n".
  shared->toRead = {"ab", "c\n", ""};
  auto received = std::make_shared<Received>();
  PipeConnection connection(std::make_unique<ScriptedPipeIo>(shared), recordInto(received));
  for (int i = 0; i < 100; ++i) connection.send("line " + std::to_string(i) + "\n");
  {
    std::unique_lock lock(received->mutex);
    ASSERT_TRUE(received->changed.wait_for(lock, 2s, [&] { return received->ended; }));
    EXPECT_EQ(received->bytes, "abc\n");
  }
  // Writes arrive on another thread and signal nothing, so this polls, at most 200 times 5 ms,
  // about a second. The lock is dropped before each sleep, or write could not add lines.
  for (int spin = 0; spin < 200; ++spin) {
    {
      std::lock_guard lock(shared->mutex);
      if (shared->written.size() == 100) break;
    }
    std::this_thread::sleep_for(5ms);
  }
  {
    std::lock_guard lock(shared->mutex);
    ASSERT_EQ(shared->written.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(shared->written[i], "line " + std::to_string(i) + "\n");
    // The end of the pipe leaves the handle open until close.
    EXPECT_EQ(shared->closeCount, 0);
  }
  EXPECT_TRUE(connection.closeAndWait());
  EXPECT_EQ(shared->closeCount, 1);
  // After the first close a second one reports false and a send is dropped: the counts stay at 100
  // writes and 1 close.
  EXPECT_FALSE(connection.close());
  connection.send("dropped\n");
  std::lock_guard lock(shared->mutex);
  EXPECT_EQ(shared->written.size(), 100u);
  EXPECT_EQ(shared->closeCount, 1);
}

TEST(PipeConnection, CloseReturnsWithin400MsButClosesTheHandleOnlyAfterBothWorkersEnded) {
  auto shared = std::make_shared<ScriptedPipeIo::Shared>();
  shared->readLingersAfterCancel = 900ms;
  auto received = std::make_shared<Received>();
  PipeConnection connection(std::make_unique<ScriptedPipeIo>(shared), recordInto(received));
  std::this_thread::sleep_for(20ms);  // the read is pending

  const auto started = std::chrono::steady_clock::now();
  // A promise can be moved but not copied; the shared pointer keeps the callback copyable.
  auto ended = std::make_shared<std::promise<bool>>();
  std::future<bool> closeDone = ended->get_future();
  ASSERT_TRUE(connection.close([ended](bool workersEnded) { ended->set_value(workersEnded); }));
  EXPECT_FALSE(connection.close());  // the second close returns at once
  EXPECT_FALSE(closeDone.get());     // the reader is still inside its read
  const auto waited = std::chrono::steady_clock::now() - started;
  // The lower bound shows that close really waits for the workers; the upper one, below the 900 ms
  // linger, that it gives up before the read returns.
  EXPECT_GE(waited, 350ms);
  EXPECT_LT(waited, 600ms);
  {
    std::lock_guard lock(shared->mutex);
    EXPECT_EQ(shared->closeCount, 0);
  }
  // The reader leaves its read: the last worker closes the handle.
  for (int spin = 0; spin < 400 && !connection.handleClosed(); ++spin) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(connection.handleClosed());
  std::lock_guard lock(shared->mutex);
  EXPECT_EQ(shared->closeCount, 1);
  EXPECT_FALSE(shared->closedWhileReading);
}

}  // namespace
}  // namespace app
