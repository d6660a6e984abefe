/*
 * Logs one message per table row through a LogAccessor, then reads the logger's store to see which
 * arrived: a tag of exactly "test" drops the message, even at error level. The accessor is given
 * only a name, so the logger must be attached to the logging package before the first message and
 * is detached at the end.
 */
#include <gtest/gtest.h>

#include "app_log_kit/app_logger.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"
#include "utils/log_accessor.h"

using namespace app;

namespace {

TEST(LogAccessor, MessagesTaggedTestNeverReachTheLog) {
  testing_support::ensureCoreApp();
  testing_support::FakeClock clock;
  AppLoggerOptions options;
  options.clock = &clock;
  options.printToConsole = false;
  AppLogger logger(std::move(options));
  logger.attachLoggingPackage([](const QString& name) { return logLabelId(logLabelFromLoggerName(name)); }, {});

  const LogAccessor accessor(QStringLiteral("SoapClient"));
  struct Case {
    LogLevel level;
    std::optional<QString> tag;
    bool kept;
  } cases[] = {
      {LogLevel::info, QString("test"), false},
      {LogLevel::error, QString("test"), false},
      {LogLevel::trace, QString("test"), false},
      {LogLevel::info, QString("Test"), true},  // the tag is compared exactly
      {LogLevel::info, QString("tests"), true},
      {LogLevel::warning, QString("network"), true},
      {LogLevel::info, std::nullopt, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    LogOptions options;
    options.tagName = cases[i].tag;
    accessor.log(cases[i].level, QString("message %1").arg(i), options);
  }
  QStringList messages;
  for (const LogEntry& e : logger.store().entries()) messages << e.message;
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(messages.contains(QString("[SoapClient] message %1").arg(i)), cases[i].kept) << i;
  }
  // Four rows are kept; the count also catches a message stored twice, which contains() would
  // miss.
  EXPECT_EQ(messages.size(), 4);
  logger.detachLoggingPackage();
}

}  // namespace
