/*
 * Checks which entries a log filter lets through, how a filter is saved as JSON and read back, and
 * how records from the logging package become log entries. The filter tests work on entries built
 * in memory. The bridge test attaches a real AppLogger to the process-wide logging package, sends
 * records through it and reads them back from the logger's store, so it has to detach at the end.
 */
#include <gtest/gtest.h>

#include "app_log_kit/app_logger.h"
#include "app_log_kit/log_filter.h"
#include "app_log_kit/logging.h"
#include "log_test_support.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"

using namespace app;

namespace {

LogEntry entry(const QString& label, AppLogLevel level = AppLogLevel::info, const QString& message = "m",
               std::optional<QString> stack = std::nullopt) {
  return log_test::logEntry(label, level, message, 0, stack);
}

TEST(LogFilterTest, LabelsPresetsLevelsAndQuery) {
  const LogFilterPreset call = callLogFilterPreset("Calls only");
  LogFilter filter;
  filter.labels = QSet<QString>{"push"};
  filter.presets = {call};
  // Labels and presets add up: "push" passes by its label, the other two by the call preset.
  for (const char* label : {"push", "webrtc", "audio-route"}) EXPECT_TRUE(filter.matches(entry(label))) << label;
  EXPECT_FALSE(filter.matches(entry("app")));

  // A null label set means no limit, so "app" now passes.
  const LogFilter all = filter.copyWith(std::optional<QSet<QString>>(std::nullopt));
  EXPECT_TRUE(all.matches(entry("app")));

  // An empty level set is different from a null one: it lets nothing through.
  const LogFilter none = all.copyWith(std::nullopt, std::optional<QSet<AppLogLevel>>(QSet<AppLogLevel>{}));
  EXPECT_FALSE(none.matches(entry("app")));

  // The query ignores case and also searches the stack: the word stands only in the first entry's
  // stack, and without a stack the same message fails.
  const LogFilter query = all.copyWith(std::nullopt, std::nullopt, std::nullopt, QString("TIMEOUT"));
  EXPECT_TRUE(query.matches(entry("app", AppLogLevel::error, "call failed", QString("#0 janus timeout"))));
  EXPECT_FALSE(query.matches(entry("app", AppLogLevel::error, "call failed")));
}

TEST(LogFilterTest, SavedFormRoundTripAndBadTexts) {
  const QList<LogFilterPreset> offered{callLogFilterPreset("Calls only")};
  LogFilter filter;
  filter.levels = QSet<AppLogLevel>{AppLogLevel::error, AppLogLevel::warning};
  filter.presets = {offered.first()};
  filter.query = "not saved";
  const QString saved = LogFilterPrefs::encode(filter, false);
  // Levels are written in a fixed order, not in the set's, so the text is stable. The query is
  // left out.
  EXPECT_EQ(saved, R"({"levels":["warning","error"],"labels":null,"presets":["call"],"newestFirst":false})");

  struct Case {
    const char* text;
    bool loads;
  } cases[] = {{"not json", false}, {"[1,2]", false}, {R"({"levels":[]})", true}};
  for (const auto& c : cases) EXPECT_EQ(LogFilterPrefs::decode(c.text, offered).has_value(), c.loads) << c.text;

  // The unknown level "loud" and the preset "gone", which is not among those offered, are dropped
  // without failing the load. The missing sort order reads as newest first.
  const auto back = LogFilterPrefs::decode(R"({"levels":["error","loud"],"labels":["push"],"presets":["call","gone"]})",
                                           offered);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->filter.levels, (QSet<AppLogLevel>{AppLogLevel::error}));
  EXPECT_EQ(back->filter.labels, (QSet<QString>{"push"}));
  EXPECT_EQ(back->filter.presets.size(), 1);
  EXPECT_TRUE(back->newestFirst);
  EXPECT_TRUE(back->filter.query.isEmpty());
  // The empty level list survives loading as "nothing passes" and is not turned into "no limit".
  const auto empty = LogFilterPrefs::decode(R"({"levels":[]})", offered);
  EXPECT_FALSE(empty->filter.matches(entry("app")));
}

TEST(LoggingBridge, LevelsLabelsDropsAndSingleSubscription) {
  testing_support::ensureCoreApp();
  testing_support::FakeClock clock;
  AppLoggerOptions options;
  options.clock = &clock;
  options.printToConsole = false;
  AppLogger logger(std::move(options));
  auto label = [](const QString& name) { return logLabelId(logLabelFromLoggerName(name)); };
  auto drop = [](int level, const QString& name) {
    return level < logging::kInfo && name.startsWith("socket_io");
  };
  logger.attachLoggingPackage(label, drop);
  // The second attach must not subscribe again, or each record would be stored twice.
  logger.attachLoggingPackage(label, drop);
  EXPECT_EQ(logging::subscriberCount(), 1u);

  logging::log("socket_io.client", logging::kDebug, "dropped");
  logging::log("socket_io.client", logging::kInfo, "kept");
  logging::log("SoapClient", logging::kWarning, "slow", std::nullopt, QString("#0 frame"));
  logging::log("PushSubscriptionService", logging::kTrace, "trace");
  const auto entries = logger.store().entries();
  // Four records are sent and three stored: the debug one from socket_io meets both conditions of
  // the drop rule, the info one only the name.
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[0].label, "socketio");
  EXPECT_EQ(entries[0].message, "[socket_io.client] kept");
  EXPECT_EQ(entries[1].label, "app");
  EXPECT_EQ(entries[1].level, AppLogLevel::warning);
  EXPECT_EQ(entries[1].text(), "[SoapClient] slow\n#0 frame");
  EXPECT_EQ(entries[2].label, "push");
  // The trace record is stored at the debug level.
  EXPECT_EQ(entries[2].level, AppLogLevel::debug);
  // The subscription lives outside the logger, so it is taken back before the local logger is
  // destroyed.
  logger.detachLoggingPackage();
  EXPECT_EQ(logging::subscriberCount(), 0u);
}

}  // namespace
