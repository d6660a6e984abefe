/*
 * Checks how date texts become moments in time and how those are written back and displayed. Most
 * cases parse a text and compare its microseconds since the epoch with a moment built from plain
 * UTC fields, so they do not depend on the machine's time zone. The cases about local time run in
 * a fixture that sets a fixed zone for the process and restores the previous one afterwards.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "errors/api_error.h"
#include "soap/xml_element.h"
#include "utils/api_date_time.h"

namespace app {
namespace {

ApiDateTime utcAt(qint64 y, int mo, int d, int h, int mi, int s = 0, int us = 0) {
  return ApiDateTime::utcFromFields({y, mo, d, h, mi, s, us});
}

TEST(ApiDateTime, ParsesServerTextsAsUtc) {
  struct Case {
    const char* text;
    ApiDateTime expected;
  };
  // An offset is subtracted to reach UTC: 10:00 at +03:00 is 07:00, 10:00 at -05:30 is 15:30, and
  // 23:30 at -01:00 passes midnight into the next day. Fraction digits after the sixth are cut,
  // not rounded, so .1234565555 stays 123456, while a short fraction is filled up: ,5 is 500000
  // microseconds.
  const Case cases[] = {
      {"2024-05-01T10:00:00", utcAt(2024, 5, 1, 10, 0)},
      {"2024-05-01T10:00:00Z", utcAt(2024, 5, 1, 10, 0)},
      {"2024-05-01T10:00:00z", utcAt(2024, 5, 1, 10, 0)},
      {"  2024-05-01T10:00:00  ", utcAt(2024, 5, 1, 10, 0)},
      {"2024-05-01T10:00:00+03:00", utcAt(2024, 5, 1, 7, 0)},
      {"2024-05-01T10:00:00+0300", utcAt(2024, 5, 1, 7, 0)},
      {"2024-05-01T10:00:00-05:30", utcAt(2024, 5, 1, 15, 30)},
      {"2024-05-01T10:00:00.1234567", utcAt(2024, 5, 1, 10, 0, 0, 123456)},
      {"2024-05-01T10:00:00.1234565555555555555555555555555555555Z", utcAt(2024, 5, 1, 10, 0, 0, 123456)},
      {"2024-05-01T10:00:00,5Z", utcAt(2024, 5, 1, 10, 0, 0, 500000)},
      {"2024-05-01 10:00", utcAt(2024, 5, 1, 10, 0)},
      {"2024-05-01T10", utcAt(2024, 5, 1, 10, 0)},
      {"20240501T103015", utcAt(2024, 5, 1, 10, 30, 15)},
      {"2024-05-01T10:00:00 Z", utcAt(2024, 5, 1, 10, 0)},
      {"2024-05-01T23:30:00-01:00", utcAt(2024, 5, 2, 0, 30)},
      {"+002024-05-01T10:00:00", utcAt(2024, 5, 1, 10, 0)},
      {"1969-12-31T23:59:59.999999", utcAt(1969, 12, 31, 23, 59, 59, 999999)},
      {"2024-02-29T00:00:00", utcAt(2024, 2, 29, 0, 0)},
  };
  for (const auto& c : cases) {
    const ApiDateTime parsed = parseApiDateTimeUtc(QString::fromUtf8(c.text));
    EXPECT_TRUE(parsed.isUtc()) << c.text;
    EXPECT_EQ(parsed.microsecondsSinceEpoch(), c.expected.microsecondsSinceEpoch()) << c.text << " -> "
                                                                                    << parsed.toIso8601().toStdString();
  }
  // Ties the helper to a known number, since the table above takes its expected values from it.
  EXPECT_EQ(utcAt(1970, 1, 1, 0, 0, 1).microsecondsSinceEpoch(), 1'000'000);
  EXPECT_EQ(parseApiDateTimeUtc(u"2024-05-01T10:00:00.000001Z").toIso8601(), "2024-05-01T10:00:00.000001Z");
}

// The written form of every date the reader takes reads back to it (years
// before 0 and after 9999 included).
TEST(ApiDateTime, WrittenDatesReadBack) {
  for (const char* text : {"2024-05-01T10:00:00.5Z", "-0224-05-01T10:00:00Z", "-000001-12-31T23:59:59Z",
                           "0000-01-01T00:00:00Z", "+012345-05-01T10:00:00.000001Z"}) {
    const ApiDateTime read = parseApiDateTimeUtc(QString::fromUtf8(text));
    const QString written = read.toIso8601();
    // Compares moments and not texts, because the written form may differ from the input, for
    // example in its number of fraction digits.
    EXPECT_EQ(parseApiDateTimeUtc(written).microsecondsSinceEpoch(), read.microsecondsSinceEpoch())
        << text << " -> " << written.toStdString();
  }
}

TEST(ApiDateTime, RefusesTextsOutsideTheGrammar) {
  // Fields out of range are refused, not carried over: February 30 does not become March 1. A
  // signed 64-bit count of microseconds reaches about 292,000 years either side of 1970, which
  // both years at the end exceed.
  const char* bad[] = {
      "2024-05-01",          // a date without a time
      "",                    "not a date",          "2024-05-01T",         "2024-05-01T10:",
      "2024-05-01T10:00:00+03",  // an hour-only offset gets "Z" appended
      "2024-13-01T10:00:00", "2024-02-30T10:00:00", "2024-05-01T25:00:00", "2024-05-01T10:00:00.Z",
      "2024-05-01T10:00:00ZZ", "24-05-01T10:00:00",
      // Years whose microseconds do not fit in 64 bits.
      "401492-02-01T10:00:00", "-999999-01-01T00:00:00Z",
  };
  for (const char* text : bad) {
    EXPECT_THROW(parseApiDateTimeUtc(QString::fromUtf8(text)), FormatError) << text;
  }
}

class LocalZone : public ::testing::Test {
 protected:
  void SetUp() override {
    _saved = qgetenv("TZ");
    qputenv("TZ", "Asia/Kathmandu");  // UTC+05:45, no daylight saving
    // The C library takes up a changed TZ only when tzset runs, so it follows the change both here
    // and in TearDown.
    tzset();
  }
  void TearDown() override {
    // qgetenv gives an empty array for an unset variable, so an empty saved value is put back by
    // removing TZ.
    if (_saved.isEmpty()) qunsetenv("TZ");
    else qputenv("TZ", _saved);
    tzset();
  }

 private:
  QByteArray _saved;
};

TEST_F(LocalZone, ConvertsForDisplayOnly) {
  const ApiDateTime local = parseApiDateTime(u"2024-05-01T10:00:00");
  EXPECT_FALSE(local.isUtc());
  // Same moment, different fields: 10:00 UTC plus 5:45 is 15:45 on the local clock.
  EXPECT_TRUE(local.isAtSameMomentAs(utcAt(2024, 5, 1, 10, 0)));
  EXPECT_EQ(asString(local), "01.05.2024 15:45");

  const ApiDateTime utc = parseApiDateTimeUtc(u"2024-03-05T09:07:00");
  EXPECT_EQ(asString(utc), "05.03.2024 09:07");  // the value's own fields, no conversion
  EXPECT_EQ(asString(toLocalForDisplay(utc)), "05.03.2024 14:52");
  // A second shift by 5:45 would show 21:30 here.
  EXPECT_EQ(toLocalForDisplay(local), local);  // a local value is returned unchanged

  // A local time written without a zone and read back is taken as UTC.
  const QString written = local.toIso8601();
  EXPECT_EQ(written, "2024-05-01T15:45:00.000000");
  // The text says 15:45 without a zone and is read as 15:45 UTC, while the original moment was
  // 10:00 UTC. The difference is the whole offset, 20,700 seconds.
  EXPECT_EQ(parseApiDateTime(written).microsecondsSinceEpoch() - local.microsecondsSinceEpoch(),
            qint64(5 * 3600 + 45 * 60) * 1'000'000);

  XmlElement record = parseXmlDocument("<r><date>2024-05-01T10:00:00</date></r>");
  EXPECT_EQ(getOptionalElementDateTime(record, u"date"), local);
  // An absent element yields an empty result, not an exception.
  EXPECT_FALSE(getOptionalElementDateTime(record, u"other"));
}

}  // namespace
}  // namespace app
