/*
 * Checks the history tab's refresh trigger, its rules for hiding and labelling records, and its
 * paging rule. The refresh test works on a pending flag and a registered action that outlive each
 * call, so it unregisters the action at both ends. The filter and label checks are plain calls,
 * while the paging test carries a HistoryPaging object from page to page, because its count of
 * fruitless pages decides when to stop.
 */
#include <gtest/gtest.h>

#include "state/history_tab.h"
#include "testing/qt_test_support.h"

using namespace app;
using testing_support::runTask;

namespace {

int g_refreshes = 0;

QCoro::Task<> countRefresh() {
  ++g_refreshes;
  co_return;
}

}  // namespace

TEST(HistoryRefreshTrigger, PendingFlagAndRegisteredAction) {
  testing_support::ensureCoreApp();
  setHistoryRefreshAction({});
  runTask(requestHistoryRefresh());  // nothing registered: nothing happens
  setHistoryRefreshAction(&countRefresh);
  // An action is registered but nothing was marked, so the flush must not run it.
  runTask(flushPendingHistoryRefresh());
  EXPECT_EQ(g_refreshes, 0);
  markHistoryRefreshNeeded();
  runTask(flushPendingHistoryRefresh());
  EXPECT_EQ(g_refreshes, 1);
  EXPECT_FALSE(isHistoryRefreshPending());
  // A direct request runs the action without any mark, which takes the count from 1 to 2.
  runTask(requestHistoryRefresh());
  EXPECT_EQ(g_refreshes, 2);
  setHistoryRefreshAction({});
}

TEST(HistoryTabRules, FiltersStatusesAndSubtitles) {
  // Either text is enough to hide a record, and letter case does not matter.
  EXPECT_FALSE(historyRecordIsShown(QString("Звонок ЗАВЕРШИЛ абонент"), std::nullopt));
  EXPECT_FALSE(historyRecordIsShown(std::nullopt, QString("отменил")));
  EXPECT_TRUE(historyRecordIsShown(std::nullopt, std::nullopt));
  HistoryItem ended;
  ended.title = "Завершил";
  HistoryItem kept;
  kept.title = "Ann";
  EXPECT_EQ(shownHistoryEntries({ended, kept}).size(), 1);

  EXPECT_EQ(historyCallStatusKind(QString(" ВХОДЯЩИЙ "), false), HistorySubtitleKind::incomingCall);
  EXPECT_EQ(historyCallStatusKind(QString("отклонён"), true), HistorySubtitleKind::declinedCall);
  EXPECT_EQ(historyCallStatusKind(QString("абонент занят"), true), HistorySubtitleKind::busyCall);
  EXPECT_EQ(historyCallStatusKind(QString("Пропуск звонка"), false), HistorySubtitleKind::missedCall);
  EXPECT_EQ(historyCallStatusKind(std::nullopt, false), HistorySubtitleKind::outgoingCall);
  EXPECT_EQ(historyBakedSubtitle(HistorySubtitleKind::busyCall), "Busy");
  EXPECT_EQ(historyBakedSubtitle(HistorySubtitleKind::raw), "");
}

TEST(HistoryPagingRule, StepsBackOneDayPerFruitlessPageAndStopsAfter15) {
  HistoryPaging paging;
  // 100 days in microseconds is 8.64e12, beyond 32 bits, so the product starts from a long long.
  const DateTime oldest = DateTime::local(100LL * 86'400 * 1'000'000);
  DateTime start = paging.nextRequestStart(oldest);
  // The first request starts 1000 microseconds (1 ms) before the oldest known record.
  EXPECT_EQ(start, oldest.addMicros(-1000));
  for (int page = 1; page < HistoryPaging::kMaxEmptyPages; ++page) {
    const auto outcome = paging.afterPage(20, 0, start);
    EXPECT_FALSE(outcome.reachedEnd);
    EXPECT_TRUE(outcome.loadAnother);
    const DateTime next = paging.nextRequestStart(oldest);
    EXPECT_EQ(next, start.addMicros(-86'400LL * 1'000'000));
    start = next;
  }
  // The loop used up kMaxEmptyPages - 1 fruitless pages, so this one reaches the limit.
  EXPECT_TRUE(paging.afterPage(20, 0, start).reachedEnd);

  HistoryPaging fresh;
  fresh.afterPage(20, 0, oldest);
  // One shown record among 20 ends the search and sets the step count back to 0.
  EXPECT_EQ(fresh.afterPage(20, 1, oldest).loadAnother, false);
  EXPECT_EQ(fresh.emptyPageSteps(), 0);
  // A page of 19 instead of 20 ends the history at once, with no fruitless pages counted before
  // it.
  EXPECT_TRUE(fresh.afterPage(19, 0, oldest).reachedEnd);
}
