#include <gtest/gtest.h>

#include <QByteArray>
#include <chrono>
#include <ctime>

#include "models/date_time.h"

using namespace app;

namespace {

constexpr qint64 kMicrosPerDay = 86'400'000'000LL;

qint64 utcMicros(int y, unsigned m, unsigned d, int hour = 0, int minute = 0) {
  using namespace std::chrono;
  const qint64 days = sys_days{year{y} / month{m} / day{d}}.time_since_epoch().count();
  return days * kMicrosPerDay + (qint64(hour) * 60 + minute) * 60'000'000LL;
}

}  // namespace

// Years are held by the calendar as a short: six-digit years beyond ±32767
// are refused instead of wrapping ("100000-01-01" read as year -31072).
TEST(DateTimeRange, YearsBeyondTheCalendarAreInvalid) {
  for (const char* text : {"100000-01-01", "100000-01-01T00:00:00Z", "-100000-01-01T00:00:00Z", "032768-01-01T00:00:00Z",
                           "-32768-12-31T00:00:00Z", "999999-12-31T23:59:59Z",
                           // within the years as written, outside once the zone is applied
                           "32767-12-31T23:00:00-05:00", "-32767-01-01T01:00:00+05:00"}) {
    EXPECT_FALSE(DateTime::tryParse(QString::fromLatin1(text))) << text;
    EXPECT_FALSE(DateTime::tryParseUtf8(text)) << text;
  }
  const auto last = DateTime::tryParse(u"32767-12-31T23:59:59.999999Z");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->microsecondsSinceEpoch(), DateTime::kMaxMicros);
  EXPECT_EQ(last->toIso8601(), "032767-12-31T23:59:59.999999Z");  // written with six digits
  EXPECT_EQ(DateTime::tryParse(last->toIso8601()), last);
  const auto first = DateTime::tryParseUtf8("-032767-01-01T00:00:00Z");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->microsecondsSinceEpoch(), DateTime::kMinMicros);
  EXPECT_EQ(first->toIso8601(), "-032767-01-01T00:00:00.000Z");
  EXPECT_EQ(DateTime::tryParse(first->toIso8601()), first);
  EXPECT_EQ(DateTime::tryParse(u"012026-01-15T00:00:00Z")->microsecondsSinceEpoch(), utcMicros(12026, 1, 15));

  EXPECT_EQ(DateTime::utcFromMilliseconds(1'700'000'000'000), DateTime::utc(1'700'000'000'000'000));
  EXPECT_EQ(DateTime::utcFromMilliseconds(DateTime::kMaxMicros / 1000), DateTime::utc(DateTime::kMaxMicros / 1000 * 1000));
  EXPECT_FALSE(DateTime::utcFromMilliseconds(DateTime::kMaxMicros / 1000 + 1));
  EXPECT_FALSE(DateTime::utcFromMilliseconds(DateTime::kMinMicros / 1000 - 1));
  EXPECT_FALSE(DateTime::utcFromMilliseconds(INT64_MAX));
  EXPECT_FALSE(DateTime::utcFromMilliseconds(INT64_MIN));
}

// The writer's own form is read by position; it gives what the other forms
// of the same instant give, and a text of its shape that names no valid
// time is still refused.
TEST(DateTimeParse, WrittenFormReadsAsTheOtherForms) {
  struct Case {
    const char* written;
    const char* other;  // the same instant in a form read by the full parse
  };
  const Case cases[] = {
      {"2026-01-15T12:34:56.789Z", "20260115T123456.789Z"},
      {"2026-01-15T12:34:56.789123Z", "2026-01-15 12:34:56.789123+00:00"},
      {"2026-01-15T12:34:56.000", "2026-01-15t12:34:56"},
      {"1969-12-31T23:59:59.999001", " 1969-12-31T23:59:59.999001"},
      {"2024-02-29T24:00:00.000Z", "2024-03-01T00:00:00Z"},
  };
  for (const Case& c : cases) {
    const auto written = DateTime::tryParseUtf8(c.written);
    ASSERT_TRUE(written) << c.written;
    EXPECT_EQ(written, DateTime::tryParseUtf8(c.other)) << c.written;
    EXPECT_EQ(written, DateTime::tryParse(QString::fromLatin1(c.written))) << c.written;
    EXPECT_EQ(DateTime::tryParse(written->toIso8601()), written) << c.written;
  }
  for (const char* text : {"2026-02-30T00:00:00.000", "2026-13-01T00:00:00.000Z", "2026-01-01T00:60:00.000",
                           "2026-01-01T00:00:00.0x0", "2026-01-01T00:00:00.000ZZ"}) {
    EXPECT_FALSE(DateTime::tryParseUtf8(text)) << text;
  }
}

// The local offset is that of the instant itself, also where a zone changes
// at a half hour of UTC: in Adelaide 16:30-16:55Z on the day daylight saving
// ends was written as 03:00-03:25 local and read back an hour later. Local
// times the change repeats (its second occurrence, and the hour before it)
// name two instants in the stored form; those rows check the text only.
TEST(DateTimeLocalZone, OffsetsOfTheInstantAroundHalfHourChanges) {
  struct Case {
    const char* zone;
    const char* utc;
    const char* local;
    bool roundTrip;
  };
  const Case cases[] = {
      // Adelaide: +10:30 to +9:30 at 2026-04-04T16:30Z, back at 2026-10-03T16:30Z.
      {"Australia/Adelaide", "2026-04-04T16:00:00Z", "2026-04-05T02:30:00.000", false},
      {"Australia/Adelaide", "2026-04-04T16:29:59Z", "2026-04-05T02:59:59.000", false},
      {"Australia/Adelaide", "2026-04-04T16:30:00Z", "2026-04-05T02:00:00.000", true},
      {"Australia/Adelaide", "2026-04-04T16:40:00Z", "2026-04-05T02:10:00.000", true},
      {"Australia/Adelaide", "2026-04-04T16:55:00Z", "2026-04-05T02:25:00.000", true},
      {"Australia/Adelaide", "2026-10-03T16:29:00Z", "2026-10-04T01:59:00.000", true},
      {"Australia/Adelaide", "2026-10-03T16:30:00Z", "2026-10-04T03:00:00.000", true},
      {"Australia/Adelaide", "2026-10-03T16:45:00Z", "2026-10-04T03:15:00.000", true},
      // Lord Howe: half-hour daylight saving, +11 to +10:30 at 15:00Z, back at 2026-10-03T15:30Z.
      {"Australia/Lord_Howe", "2026-04-04T14:59:00Z", "2026-04-05T01:59:00.000", false},
      {"Australia/Lord_Howe", "2026-04-04T15:10:00Z", "2026-04-05T01:40:00.000", true},
      {"Australia/Lord_Howe", "2026-10-03T15:29:00Z", "2026-10-04T01:59:00.000", true},
      {"Australia/Lord_Howe", "2026-10-03T15:30:00Z", "2026-10-04T02:30:00.000", true},
      {"Australia/Lord_Howe", "2026-10-03T15:45:00Z", "2026-10-04T02:45:00.000", true},
      // St John's: -3:30 to -2:30 at 2026-03-08T05:30Z, back at 2026-11-01T04:30Z.
      {"America/St_Johns", "2026-03-08T05:29:00Z", "2026-03-08T01:59:00.000", true},
      {"America/St_Johns", "2026-03-08T05:30:00Z", "2026-03-08T03:00:00.000", true},
      {"America/St_Johns", "2026-03-08T05:50:00.250Z", "2026-03-08T03:20:00.250", true},
      {"America/St_Johns", "2026-11-01T04:29:00Z", "2026-11-01T01:59:00.000", false},
      {"America/St_Johns", "2026-11-01T04:30:00Z", "2026-11-01T01:00:00.000", false},
      {"America/St_Johns", "2026-11-01T04:59:00Z", "2026-11-01T01:29:00.000", false},
  };
  const QByteArray saved = qgetenv("TZ");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.utc);
    qputenv("TZ", c.zone);
    tzset();
    localZoneChanged();
    const auto instant = DateTime::tryParseUtf8(c.utc);
    ASSERT_TRUE(instant);
    const DateTime local = instant->toLocal();
    EXPECT_EQ(local.toIso8601().toStdString(), c.local);
    const auto back = DateTime::tryParse(local.toIso8601());
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->isUtc());
    if (c.roundTrip) {
      EXPECT_EQ(back->microsecondsSinceEpoch(), instant->microsecondsSinceEpoch());
    }
  }
  if (saved.isEmpty()) qunsetenv("TZ");
  else qputenv("TZ", saved);
  tzset();
  localZoneChanged();
}
