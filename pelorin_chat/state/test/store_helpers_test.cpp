/*
 * Checks which cached messages the pruning helpers pick, how ReadDispatcher queues actions and
 * keeps guards, and what a stopped sync status retains. The pruning checks share one constant
 * cache whose send times are small second counts, so each boundary can be compared by eye. The
 * dispatcher checks queue coroutines that write to a log, and the order of that log shows what
 * ran. The last one destroys the dispatcher while an action is still suspended.
 */
#include <gtest/gtest.h>

#include <QFuture>
#include <QPromise>
#include <qcorofuture.h>
#include <stdexcept>

#include "state/history_pruning.h"
#include "state/history_sync_status.h"
#include "state/read_dispatcher.h"
#include "testing/qt_test_support.h"

using namespace app;
using testing_support::runTask;

namespace {

// Builds a message from a time in seconds, which is turned into microseconds: second 10 becomes
// 10'000'000.
ChatMessage message(const char* id, const char* chatId, qint64 second) {
  ChatMessageFields f;
  f.id = id;
  f.chatId = chatId;
  f.sentAt = DateTime::local(second * 1'000'000);
  f.updatedAt = f.sentAt;
  return ChatMessage(f);
}

// Chat c1 has server messages at 10 s and 20 s and a local one at 5 s, c3 has only a local one,
// and the last message has an empty chat id.
const MessageCache kCache = MessageCache::fromFlat({message("1", "c1", 10), message("2", "c1", 20),
                                                     message("local-1-a", "c1", 5), message("3", "c2", 30),
                                                     message("local-2-b", "c3", 1), message("4", "", 1)});

// The name is taken by value so that the coroutine frame owns it; the log is a pointer and must
// outlive the task.
QCoro::Task<> record(QStringList* log, QString name, bool fail) {
  log->append(name);
  if (fail) throw std::runtime_error("failed");
  co_return;
}

QCoro::Task<> serialiseThree(ReadDispatcher& dispatcher, QStringList* log, bool* firstFailed) {
  // All three are queued before the first await, so b and c already wait behind a when it fails.
  auto first = dispatcher.serialise("c1", [log] { return record(log, "a", true); });
  auto second = dispatcher.serialise("c1", [log] { return record(log, "b", false); });
  auto third = dispatcher.serialise("c1", [log] { return record(log, "c", false); });
  try {
    co_await first;
  } catch (const std::runtime_error&) {
    *firstFailed = true;
  }
  co_await second;
  co_await third;
}

}  // namespace

TEST(HistoryPruning, ServerHistoryAndClearBoundary) {
  // The local message of c1 is left out, as its id is not a server id.
  EXPECT_EQ(cachedServerMessageIds(kCache, "c1"), (QSet<QString>{"1", "2"}));
  EXPECT_TRUE(cachedServerMessageIds(kCache, "c3").isEmpty());
  EXPECT_TRUE(messagesBelowServerHistory({"1", "2"}, "c1", kCache, std::nullopt, {"1", "2"}).isEmpty());
  // A missing message sent exactly at the boundary is kept.
  EXPECT_EQ(messagesBelowServerHistory({"1", "2"}, "c1", kCache, DateTime::local(20'000'000), {}),
            QSet<QString>{"1"});
  // Without a boundary, being absent from the server's ids is enough, so message 1 is picked.
  EXPECT_EQ(messagesBelowServerHistory({"1", "2"}, "c1", kCache, std::nullopt, {"2"}), QSet<QString>{"1"});

  // Unlike the server boundary, this one includes its own instant: message 1 at exactly 10 s is
  // picked. The local message at 5 s is older and still stays.
  const auto cleared = messagesBelowClearBoundary({{"c1", DateTime::local(10'000'000)}}, kCache);
  EXPECT_EQ(cleared.value("c1"), QSet<QString>{"1"});
  EXPECT_TRUE(messagesBelowClearBoundary({{"c3", DateTime::local(99'000'000)}}, kCache).isEmpty());
  EXPECT_TRUE(messagesBelowClearBoundary({}, kCache).isEmpty());

  const DateTime t = DateTime::local(5);
  EXPECT_EQ(laterClearBoundary(std::nullopt, t), t);
  EXPECT_FALSE(laterClearBoundary(std::nullopt, std::nullopt));
  // Both times hold the value 5 and differ only in being local or UTC, so the result shows that a
  // tie keeps the first argument.
  EXPECT_TRUE(laterClearBoundary(t, DateTime::utc(5))->isUtc() == false);
  EXPECT_EQ(laterClearBoundary(t, DateTime::local(9)), DateTime::local(9));

  // Only c2 is reported: c1 is known, c3 holds nothing but a local message, and the empty chat id
  // does not count. Naming c2 in the second set exempts it.
  EXPECT_EQ(orphanedMessageChatIds({"c1"}, {}, kCache), QSet<QString>{"c2"});
  EXPECT_TRUE(orphanedMessageChatIds({"c1"}, {"c2"}, kCache).isEmpty());
}

TEST(ReadDispatcher, SerialChainRunsInOrderPastFailures) {
  testing_support::ensureCoreApp();
  ReadDispatcher dispatcher;
  QStringList log;
  bool firstFailed = false;
  runTask(serialiseThree(dispatcher, &log, &firstFailed));
  EXPECT_EQ(log, QStringList({"a", "b", "c"}));
  EXPECT_TRUE(firstFailed);
  // The chain's record is dropped once its last action has ended.
  EXPECT_FALSE(dispatcher.hasPendingChain("c1"));
}

TEST(ReadDispatcher, GuardsAndPrefixes) {
  ReadDispatcher d;
  d.rememberRead("c1::m1");
  d.rememberRead("c1::m1::1700");
  d.rememberRead("c10::m1");
  d.rememberDelivered("c1::m2");
  d.rememberDelivered("c10::m2");
  d.clearReadGuardsForMessage("c1", "m1");
  // Clearing by message removes the keys that continue after the message id and leaves the bare
  // key in place.
  EXPECT_TRUE(d.hasReadGuard("c1::m1"));
  EXPECT_FALSE(d.hasReadGuard("c1::m1::1700"));
  // The prefix ends in the separator, so c10 is not caught along with c1.
  d.clearDeliveredAndReadWithPrefix("c1::");
  EXPECT_FALSE(d.hasReadGuard("c1::m1"));
  EXPECT_FALSE(d.hasDeliveredGuard("c1::m2"));
  EXPECT_TRUE(d.hasReadGuard("c10::m1"));
  EXPECT_TRUE(d.hasDeliveredGuard("c10::m2"));
  d.forgetDelivered("c10::m2");
  EXPECT_FALSE(d.hasDeliveredGuard("c10::m2"));
}

TEST(HistorySyncStatus, StoppedKeepsCountersAndDropsTheError) {
  HistorySyncStatus running{.running = true, .chatsDone = 3, .chatsTotal = 9, .messagesRemoved = 2, .failed = true,
                            .error = QString("boom")};
  const HistorySyncStatus stopped = running.stopped();
  EXPECT_FALSE(stopped.running);
  EXPECT_TRUE(stopped.interrupted);
  EXPECT_FALSE(stopped.failed);
  EXPECT_FALSE(stopped.error);
  EXPECT_EQ(stopped.chatsDone, 3);
  EXPECT_EQ(stopped.messagesRemoved, 2);
}

namespace {

// Takes the future by value, so the suspended coroutine holds its own copy.
QCoro::Task<> waitFor(QFuture<void> gate) { co_await gate; }

}  // namespace

// A queued action that ends after the dispatcher is gone (its owner destroyed while a save was
// pending) touches none of its chains, and what was queued behind it no longer runs.
TEST(ReadDispatcher, AChainEndingAfterTheDispatcherIsGoneTouchesNothing) {
  QPromise<void> gate;
  gate.start();
  auto dispatcher = std::make_unique<ReadDispatcher>();
  QStringList log;
  QCoro::Task<> first = dispatcher->serialise("c1", [opened = gate.future()] { return waitFor(opened); });
  QCoro::Task<> second = dispatcher->serialise("c1", [&log] { return record(&log, "b", false); });
  dispatcher.reset();
  // The gate opens only after the reset, so the first action ends when its dispatcher no longer
  // exists.
  gate.finish();
  runTask(std::move(first));
  runTask(std::move(second));
  EXPECT_TRUE(log.isEmpty()) << "the action queued behind ran without its dispatcher";
}
