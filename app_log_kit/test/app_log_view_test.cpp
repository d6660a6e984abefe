/*
 * Checks how a list of log entries is filtered, counted and put into words for display and export.
 * A view from viewOf keeps its default filter or gets a new one, takes a snapshot through
 * recompute, and its shown entries, labels and titles are compared with exact values. Where shown
 * entries are read after a filter change, recompute follows setFilter. Time spans, bar height and
 * file names come from static functions that need no view.
 */
#include <gtest/gtest.h>

#include "app_log_kit/app_log_view.h"
#include "log_test_support.h"

using namespace app;

namespace {

qint64 at(int year, int month, int day, int hour, int minute) {
  return localMicrosFromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute)));
}

LogEntry entry(const QString& label, AppLogLevel level, const QString& message, qint64 time = 0) {
  return log_test::logEntry(label, level, message, time);
}

AppLogTexts texts() {
  AppLogTexts t;
  t.labelAll = t.levelAll = "All";
  t.levelDebug = "Debug";
  t.levelInfo = "Info";
  t.levelWarning = "Warnings";
  t.levelError = "Errors";
  t.entriesTitle = "Entries";
  t.loggingOff = "Logging off";
  return t;
}

const LogFilterPreset kCall = callLogFilterPreset("Calls only");

AppLogView viewOf(const QStringList& known = {"app", "push", "webrtc"}) { return AppLogView(known, {kCall}); }

TEST(AppLogViewTest, SubtitleCountAndTimeSpan) {
  AppLogView view = viewOf();
  view.recompute({});
  EXPECT_EQ(view.subtitle(texts(), true), "Entries: 0");
  EXPECT_EQ(view.subtitle(texts(), false), "Logging off · 0");

  view.recompute({entry("app", AppLogLevel::info, "a", at(2026, 3, 14, 9, 5)),
                  entry("app", AppLogLevel::info, "b", at(2026, 3, 14, 17, 40))});
  EXPECT_EQ(view.subtitle(texts(), true), QString::fromUtf8("Entries: 2 · 09:05–17:40"));

  // The later time is passed first, and the span still starts with the earlier one. The two times
  // fall on different days, so each gets its day and month; within one day, as above, hours and
  // minutes are enough.
  EXPECT_EQ(AppLogView::timeSpan(at(2027, 1, 1, 0, 10), at(2026, 12, 31, 23, 50)),
            QString::fromUtf8("31.12 23:50 – 01.01 00:10"));
}

TEST(AppLogViewTest, LevelChoiceOfAllOrNoneMeansAnyLevel) {
  AppLogView view = viewOf();
  const AppLogTexts t = texts();
  EXPECT_EQ(view.levelSelection().size(), 4);
  // Choosing all four levels and choosing none both save null, which stands for any level. A
  // partial choice is saved and shown from the lowest level up, so error, info becomes info,
  // error.
  struct Case {
    QVariantList chosen;
    const char* saved;
    const char* pill;
  } cases[] = {
      {{"debug", "info", "warning", "error"}, R"({"levels":null,"labels":null,"presets":[],"newestFirst":true})", "All"},
      {{}, R"({"levels":null,"labels":null,"presets":[],"newestFirst":true})", "All"},
      {{"error", "info"}, R"({"levels":["info","error"],"labels":null,"presets":[],"newestFirst":true})", "Info, Errors"},
  };
  for (const Case& c : cases) {
    view.setFilter(viewOf().withLevelChoice(c.chosen));
    EXPECT_EQ(LogFilterPrefs::encode(view.filter(), true), c.saved);
    EXPECT_EQ(view.levelPillValue(t), c.pill);
  }
  EXPECT_EQ(view.highestLevel(), AppLogLevel::error);
}

TEST(AppLogViewTest, PresetOnlyChoiceStoresEmptyLabelsAndShowsThePresetsLabels) {
  AppLogView view = viewOf();
  // webrtc is known but has no entries and is not chosen, so it gets no option, while audio-route
  // is not known and gets one because it occurs here.
  const QList<LogEntry> snapshot{entry("app", AppLogLevel::info, "a"), entry("push", AppLogLevel::info, "b"),
                                 entry("audio-route", AppLogLevel::info, "c")};
  view.recompute(snapshot);
  const QList<LogPickerOption> options = view.labelOptions();
  ASSERT_EQ(options.size(), 4);  // the preset, then app, push and audio-route
  EXPECT_EQ(options[0].value, "preset:call");
  EXPECT_EQ(options[0].title, "Calls only  (audio-route, push, webrtc)");
  EXPECT_EQ(options[3].title, "audio-route  (1)");
  EXPECT_EQ(view.labelSelection().size(), 4);

  // With only the preset chosen, labels becomes an empty set and not null: null would let every
  // label through, whereas the empty set leaves the choice to the preset. That keeps push and
  // audio-route and drops app.
  view.setFilter(view.withLabelChoice({"preset:call"}));
  EXPECT_EQ(LogFilterPrefs::encode(view.filter(), true),
            R"({"levels":null,"labels":[],"presets":["call"],"newestFirst":true})");
  view.recompute(snapshot);
  QStringList shown;
  for (const LogEntry& e : view.shown()) shown << e.label;
  EXPECT_EQ(shown, (QStringList{"audio-route", "push"}));
  EXPECT_EQ(view.labelPillValue(texts()), "Calls only");

  // Every option chosen again: any label, no presets.
  QVariantList all;
  for (const LogPickerOption& o : view.labelOptions()) all << o.value;
  view.setFilter(view.withLabelChoice(all));
  EXPECT_FALSE(view.filter().labels);
  EXPECT_TRUE(view.filter().presets.isEmpty());
}

TEST(AppLogViewTest, LabelCountsHonourLevelsAndQueryButNotLabels) {
  AppLogView view = viewOf();
  LogFilter filter;
  filter.labels = QSet<QString>{"webrtc", "push"};  // webrtc has no entries but is chosen
  filter.levels = QSet<AppLogLevel>{AppLogLevel::error};
  filter.query = "TIMEOUT";
  view.setFilter(filter);
  view.recompute({entry("app", AppLogLevel::error, "timeout 1"), entry("app", AppLogLevel::error, "timeout 2"),
                  entry("app", AppLogLevel::info, "timeout 3"), entry("push", AppLogLevel::error, "fine"),
                  entry("sip", AppLogLevel::error, "a timeout"), entry("push", AppLogLevel::error, "Timeout")});
  // Three app entries contain the query text in some case, but one is info, so app counts 2. sip
  // counts 1 although it is not a chosen label; of all entries only one from push passes level,
  // query and label together.
  EXPECT_EQ(view.countOf("app"), 2);
  EXPECT_EQ(view.countOf("push"), 1);
  EXPECT_EQ(view.countOf("sip"), 1);
  // Known labels first, then the others by first occurrence; webrtc stays with 0.
  EXPECT_EQ(view.shownLabels(), (QStringList{"app", "push", "webrtc", "sip"}));
  QStringList titles;
  for (const LogPickerOption& o : view.labelOptions()) titles << o.title;
  EXPECT_TRUE(titles.contains("webrtc  (0)"));
  EXPECT_EQ(view.labelPillValue(texts()), "push, webrtc");
  ASSERT_EQ(view.shown().size(), 1);
  EXPECT_EQ(view.shown().first().message, "Timeout");
}

TEST(AppLogViewTest, NewestFirstShowsReversedButExportsOldestFirst) {
  AppLogView view = viewOf();
  const QList<LogEntry> snapshot{entry("app", AppLogLevel::info, "first", at(2026, 3, 14, 9, 0)),
                                 entry("app", AppLogLevel::info, "second\r\nline", at(2026, 3, 14, 9, 1))};
  view.recompute(snapshot);
  EXPECT_EQ(view.shown().first().message, "second\r\nline");
  EXPECT_FALSE(view.filterActive());
  const QStringList lines = view.selectionLines(snapshot);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].endsWith("\tinfo\tapp\tfirst"));
  EXPECT_TRUE(lines[1].endsWith("\tsecond\\nline"));
}

TEST(AppLogViewTest, FilterBarHeightWrapsAtTheCappedWidth) {
  // The bar keeps 24 of its width free, puts 8 between items on a row and 6 between rows, and adds
  // 12 to the height. Three items of 100 need 3 * 100 + 2 * 8 = 316. In the last case 76 are
  // usable and two items would need 108, so each takes its own row: 96 + 12 + 12 = 120.
  struct Case {
    QList<int> widths;
    int barWidth;
    int height;
  } cases[] = {
      {{100, 100, 100}, 400, 32 + 12},             // 316 fits in 376
      {{100, 100, 100}, 340, 32 + 12},             // exactly 316
      {{100, 100, 100}, 339, 2 * 32 + 6 + 12},     // the third passes 315
      {{500, 100}, 300, 2 * 32 + 6 + 12},          // the first capped at 276
      {{50, 50, 50}, 100, 3 * 32 + 2 * 6 + 12},
  };
  for (const Case& c : cases) EXPECT_EQ(AppLogView::filterBarHeight(c.widths, c.barWidth, 32), c.height) << c.barWidth;
}

TEST(AppLogViewTest, ExportNames) {
  const QDateTime now(QDate(2026, 3, 4), QTime(9, 5));
  EXPECT_EQ(AppLogView::stamp(now), "20260304-0905");
  // The extension follows the source file and falls back to .log where the source has none.
  // withExtension adds one only to a name without an extension, so a .txt typed by the user is
  // kept.
  EXPECT_EQ(AppLogView::suggestedSaveName("pelorin-log", "/x/app_log.log", now), "pelorin-log-20260304-0905.log");
  EXPECT_EQ(AppLogView::suggestedSaveName("pelorin-log", "/tmp/p-1.txt", now), "pelorin-log-20260304-0905.txt");
  EXPECT_EQ(AppLogView::suggestedSaveName("p", "/x/plain", now), "p-20260304-0905.log");
  EXPECT_EQ(AppLogView::withExtension("/home/u/mylog", ".log"), "/home/u/mylog.log");
  EXPECT_EQ(AppLogView::withExtension("/home/u/mylog.txt", ".log"), "/home/u/mylog.txt");
}

}  // namespace
