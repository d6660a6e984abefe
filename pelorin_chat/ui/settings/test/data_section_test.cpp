// The data section offscreen: the count and size texts; clearing the call
// history (a refusing code and a thrown failure give their own snack bars, and
// only a success reloads the history); clearing the media cache measures it
// again, showing "…" until the new size; the sync row's progress and its
// sheet; the blocked-users count.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPromise>
#include <QTemporaryDir>
#include <deque>
#include <qcorofuture.h>
#include <QTest>

#include "app_core_kit/atomic_file_writer.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "data/app_repository/app_repository.h"
#include "fake_vc_app_api.h"
#include "legacy/utils/api_date_time.h"
#include "ui/lock/test/lock_test_support.h"
#include "ui/people/blocked_users_state.h"
#include "ui/people/people_context.h"
#include "ui/settings/data_section.h"
#include "ui/settings/security_section.h"
#include "ui/settings/settings_services.h"
#include "utils/storage/test/foundation_fixture.h"

namespace {

using app::settings::DataSectionPorts;
using app::test::waitFor;
using app::vcapp::test::FakeVcAppApi;

// Holds each measurement until the test answers it.
class SizeGate {
 public:
  int asked = 0;
  void answer(qint64 size) {
    ASSERT_FALSE(_pending.empty());
    std::shared_ptr<QPromise<qint64>> promise = _pending.front();
    _pending.pop_front();
    promise->addResult(size);
    promise->finish();
  }
  QCoro::Task<qint64> measure() {
    ++asked;
    auto promise = std::make_shared<QPromise<qint64>>();
    promise->start();
    _pending.push_back(promise);
    QFuture<qint64> waiting = promise->future();
    const qint64 size = co_await waiting;
    co_return size;
  }

 private:
  std::deque<std::shared_ptr<QPromise<qint64>>> _pending;
};

// The history and a blocked list of two.
class DataFakeApi : public FakeVcAppApi {
 public:
  QCoro::Task<app::vcapp::GetBlockedUserListResponse> getBlockedUserList() override {
    co_return app::vcapp::GetBlockedUserListResponse{
        .list = QList<app::vcapp::UserInfo>{app::vcapp::UserInfo{.id = QString("u1")},
                                            app::vcapp::UserInfo{.id = QString("u2")}}};
  }
};

app::vcapp::HistoryRecord callRecord(int i) {
  app::vcapp::HistoryRecord r;
  r.kind = app::vcapp::HistoryRecordKind::call;
  r.date = app::ApiDateTime::utc(1'768'478'400'000'000 - i * 60'000'000LL);
  app::vcapp::Call call;
  call.roomId = QString::number(i);
  call.created = r.date;
  call.contact = app::vcapp::CallMember{.id = QString("u-%1").arg(i), .name = QString("User %1").arg(i), .avatar = {}};
  r.call = call;
  return r;
}

QString value(kit::SettingsListRow* row) { return row ? row->options().trailingText : QStringLiteral("(no row)"); }

class DataSectionTest : public app::test::FoundationTest {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "data_section_test";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
    kit::Motion::setReduced(true);
  }
  DataSectionTest() {
    api.getContactListOp.answer = [] { return app::vcapp::GetContactListResponse{}; };
    api.getHistoryFirstPageOp.answer = [this] { return app::vcapp::GetHistoryFirstPageResponse{.list = records}; };
    DataSectionPorts& p = DataSectionPorts::installed();
    p = DataSectionPorts{};
    p.history = [this] { return &history; };
    p.deleteHistory = [this]() -> QCoro::Task<qint64> { return deleteReply(); };
    p.mediaCacheSize = [this] { return sizes.measure(); };
    p.clearMediaCache = [this]() -> QCoro::Task<> { return clearCache(); };
    p.syncAllChatsHistory = [this] { ++syncs; };
    p.historySyncStatus = &status;
    window.resize(500, 800);
    navigator = new kit::Navigator(&window);
    navigator->resize(window.size());
    navigator->push(new kit::PageRoute([](QWidget* c) { return new QWidget(c); }));
    window.show();
  }
  ~DataSectionTest() override {
    DataSectionPorts::installed() = DataSectionPorts{};
    app::people::peopleContext().blocked = nullptr;
  }

  QCoro::Task<qint64> deleteReply() {
    ++deletes;
    if (deleteThrows) throw std::runtime_error("no connection");
    co_return deleteCode;
  }
  QCoro::Task<> clearCache() {
    ++clears;
    if (clearThrows) throw std::runtime_error("cannot list");
    co_return;
  }
  QWidget* page() { return navigator->current()->view(); }
  template <class Row>
  Row* place() {
    auto* row = new Row(page());
    row->resize(460, 48);
    row->show();
    return row;
  }
  QStringList toasts() {
    QStringList texts;
    for (auto* pill : window.findChildren<kit::AppToastPill*>()) texts << pill->text();
    return texts;
  }
  // Answers the open confirmation sheet.
  void answerSheet(bool yes) {
    ASSERT_TRUE(waitFor([this] { return navigator->routes().size() == 2; }));
    navigator->pop(QVariant(yes));
    ASSERT_TRUE(waitFor([this] { return navigator->routes().size() == 1; }));
  }

  DataFakeApi api;
  QTemporaryDir dir;
  app::AtomicFileWriter writer;
  app::AppRepository repository{*prefs, nullptr, dir.path(), writer};
  app::Observable<bool> signedIn{true};
  app::HistoryAndContactsProvider history{app::HistoryDependencies{&api, &repository, clock.get(), &signedIn, {}}};
  QList<app::vcapp::HistoryRecord> records;
  qint64 deleteCode = 0;
  bool deleteThrows = false;
  int deletes = 0;
  SizeGate sizes;
  bool clearThrows = false;
  int clears = 0;
  int syncs = 0;
  app::Observable<std::optional<app::HistorySyncStatus>> status{std::nullopt};
  QWidget window;
  kit::Navigator* navigator = nullptr;
};

TEST(DataSectionTexts, CountsAndSizes) {
  const std::pair<qint64, const char*> counts[] = {
      {0, "0"}, {999, "999"}, {1000, "1 000"}, {12345, "12 345"}, {1234567, "1234 567"}, {1000000, "1000 000"}};
  for (const auto& [n, text] : counts) EXPECT_EQ(app::settings::formatCount(n), QString::fromUtf8(text)) << n;
  const qint64 KiB = 1024, GiB = KiB * KiB * KiB;
  const std::pair<qint64, const char*> sizes[] = {
      {0, "0 B"},           {-5, "0 B"},         {512, "512 B"},       {1023, "1023 B"},   {1024, "1.0 KB"},
      {1536, "1.5 KB"},     {102400, "100 KB"},  {1048575, "1024 KB"}, {5 * GiB, "5.0 GB"}, {2048 * GiB, "2048 GB"}};
  for (const auto& [n, text] : sizes) EXPECT_EQ(app::settings::formatBytes(n), QString::fromUtf8(text)) << n;
}

TEST_F(DataSectionTest, HistoryRowCountsAndOnlyItsChevronAsks) {
  for (int i = 0; i < 3; ++i) records << callRecord(i);
  auto* row = place<app::settings::HistoryRow>();
  ASSERT_TRUE(waitFor([&] { return row->count() == 3; }));
  EXPECT_EQ(value(row->row()), "3");
  ASSERT_TRUE(row->chevron());
  // The row itself does not react; only the chevron asks.
  QTest::mouseClick(row->row(), Qt::LeftButton, {}, QPoint(40, 24));
  QApplication::processEvents();
  EXPECT_EQ(navigator->routes().size(), 1);
  QTest::mouseClick(row->chevron(), Qt::LeftButton);
  answerSheet(false);
}

TEST_F(DataSectionTest, ClearingTheHistoryTellsTheOutcomeAndReloadsOnlyAfterSuccess) {
  records << callRecord(0);
  auto* row = place<app::settings::HistoryRow>();
  ASSERT_TRUE(waitFor([&] { return row->count() == 1; }));
  const qsizetype loads = api.getHistoryFirstPageOp.calls.size();

  struct Case {
    const char* name;
    qint64 code;
    bool throws;
    const char* toast;
    qsizetype reloads;
  };
  const Case cases[] = {
      {"refusing code", 7, false, "Failed to delete history", 0},
      {"thrown failure", 0, true, "Error deleting history", 0},
      {"success", 0, false, "Call history cleared", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    deleteCode = c.code;
    deleteThrows = c.throws;
    const qsizetype before = api.getHistoryFirstPageOp.calls.size();
    const int asked = deletes;
    if (c.reloads) records.clear();
    auto flow = app::settings::confirmClearHistory(row);
    answerSheet(true);
    ASSERT_TRUE(waitFor([&] { return toasts().contains(QString::fromUtf8(c.toast)); }));
    EXPECT_EQ(deletes, asked + 1);
    EXPECT_EQ(api.getHistoryFirstPageOp.calls.size(), before + c.reloads);
  }
  EXPECT_EQ(api.getHistoryFirstPageOp.calls.size(), loads + 1);
  // The emptied history shows 0 and offers nothing to tap.
  ASSERT_TRUE(waitFor([&] { return row->count() == 0; }));
  EXPECT_EQ(value(row->row()), "0");
  EXPECT_FALSE(row->chevron());

  // "No" asks nothing of the server.
  const int asked = deletes;
  auto declined = app::settings::confirmClearHistory(row);
  answerSheet(false);
  QApplication::processEvents();
  EXPECT_EQ(deletes, asked);
}

TEST_F(DataSectionTest, ClearingTheMediaCacheMeasuresAgain) {
  auto* row = place<app::settings::MediaCacheRow>();
  EXPECT_EQ(value(row->row()), QStringLiteral("\u2026"));
  EXPECT_FALSE(row->row()->options().showChevron);
  sizes.answer(150 * 1024);
  ASSERT_TRUE(waitFor([&] { return value(row->row()) == "150 KB"; }));
  ASSERT_TRUE(row->row()->options().showChevron);

  // A failed clearing keeps the size and the counter.
  clearThrows = true;
  row->row()->options().onTap();
  answerSheet(true);
  ASSERT_TRUE(waitFor([&] { return toasts().contains("Failed to clear media cache"); }));
  EXPECT_EQ(row->reloads(), 0);
  EXPECT_EQ(sizes.asked, 1);
  EXPECT_EQ(value(row->row()), "150 KB");

  clearThrows = false;
  row->row()->options().onTap();
  answerSheet(true);
  ASSERT_TRUE(waitFor([&] { return row->reloads() == 1; }));
  EXPECT_TRUE(toasts().contains("Media cache cleared"));
  EXPECT_EQ(clears, 2);
  EXPECT_EQ(sizes.asked, 2);
  // The new counter starts from nothing: "…", and no tap until the size is known.
  EXPECT_EQ(value(row->row()), QStringLiteral("\u2026"));
  EXPECT_FALSE(row->row()->options().onTap);
  sizes.answer(0);
  ASSERT_TRUE(waitFor([&] { return value(row->row()) == "0 B"; }));
  EXPECT_FALSE(row->row()->options().showChevron);
}

TEST_F(DataSectionTest, MediaCacheRowKeepsItsLastSizeWhileARebuildMeasures) {
  auto* row = place<app::settings::MediaCacheRow>();
  sizes.answer(2048);
  ASSERT_TRUE(waitFor([&] { return value(row->row()) == "2.0 KB"; }));
  // Two rebuilds in a row give one more measurement after the running one.
  row->measure();
  row->measure();
  EXPECT_EQ(value(row->row()), QStringLiteral("\u2026"));
  EXPECT_TRUE(row->row()->options().showChevron);
  sizes.answer(4096);
  ASSERT_TRUE(waitFor([&] { return sizes.asked == 3; }));
  sizes.answer(8192);
  ASSERT_TRUE(waitFor([&] { return value(row->row()) == "8.0 KB"; }));
  EXPECT_EQ(sizes.asked, 3);
}

TEST_F(DataSectionTest, SyncRowShowsTheRunningProgressAndOpensTheReport) {
  auto* row = place<app::settings::SyncMessagesRow>();
  EXPECT_EQ(value(row->row()), "");
  EXPECT_TRUE(row->row()->options().showChevron);
  status.set(app::HistorySyncStatus{.running = true, .chatsDone = 0, .chatsTotal = 0});
  EXPECT_EQ(value(row->row()), QStringLiteral("\u2026"));
  EXPECT_FALSE(row->row()->options().showChevron);
  status.set(app::HistorySyncStatus{.running = true, .chatsDone = 3, .chatsTotal = 10});
  EXPECT_EQ(value(row->row()), "3 of 10");
  status.set(app::HistorySyncStatus{.running = false, .chatsDone = 10, .chatsTotal = 10});
  EXPECT_EQ(value(row->row()), "");
  EXPECT_TRUE(row->row()->options().showChevron);

  row->row()->options().onTap();
  ASSERT_TRUE(waitFor([this] { return navigator->routes().size() == 2; }));
  EXPECT_EQ(syncs, 1);
  navigator->pop();
}

TEST_F(DataSectionTest, BlockedUsersRowCountsTheLoadedList) {
  app::people::BlockedUsersNotifier blocked({&api, &signedIn, {}});
  app::people::peopleContext().blocked = &blocked;
  auto* row = place<app::settings::BlockedUsersRow>();
  ASSERT_TRUE(waitFor([&] { return value(row->row()) == "2"; }));
  EXPECT_TRUE(row->row()->options().showChevron);
  delete row;

  // The security section shows the same row in its privacy block.
  QWidget holder;
  for (QWidget* section : app::settings::securityExtraSections(&holder)) section->setParent(&holder);
  auto* shown = holder.findChild<app::settings::BlockedUsersRow*>();
  ASSERT_TRUE(shown);
  ASSERT_TRUE(waitFor([&] { return value(shown->row()) == "2"; }));
}

}  // namespace

