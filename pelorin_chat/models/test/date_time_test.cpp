#include <gtest/gtest.h>

#include <chrono>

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
