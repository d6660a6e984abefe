#pragma once
// The date-time of the chat records: microseconds since the epoch and whether
// the value is held as UTC or as local time. The stored documents write local
// values without a zone designator and UTC values with "Z", so both kinds must
// survive a round trip unchanged.

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <chrono>
#include <optional>

namespace app {

class Clock;

class DateTime {
 public:
  constexpr DateTime() = default;
  static constexpr DateTime utc(qint64 micros) { return DateTime(micros, true); }
  static constexpr DateTime local(qint64 micros) { return DateTime(micros, false); }
  static DateTime fromQDateTime(const QDateTime& value);

  // The instants of the years -32767 to 32767 (UTC): what the ISO-8601 texts
  // of the records can name and the calendar arithmetic can hold.
  static constexpr qint64 kMinMicros =
      std::chrono::sys_days{std::chrono::year{-32767} / 1 / 1}.time_since_epoch().count() * 86'400'000'000LL;
  static constexpr qint64 kMaxMicros =
      std::chrono::sys_days{std::chrono::year{32767} / 12 / 31}.time_since_epoch().count() * 86'400'000'000LL +
      86'399'999'999LL;
  static constexpr bool isInRange(qint64 micros) { return micros >= kMinMicros && micros <= kMaxMicros; }
  // Milliseconds since the epoch as a UTC value; none outside the range.
  static std::optional<DateTime> utcFromMilliseconds(qint64 ms) {
    if (ms < kMinMicros / 1000 || ms > kMaxMicros / 1000) return std::nullopt;
    return utc(ms * 1000);
  }

  constexpr qint64 microsecondsSinceEpoch() const { return _micros; }
  constexpr qint64 millisecondsSinceEpoch() const { return _micros >= 0 ? _micros / 1000 : -((-_micros + 999) / 1000); }
  constexpr bool isUtc() const { return _isUtc; }
  constexpr DateTime toUtc() const { return DateTime(_micros, true); }
  constexpr DateTime toLocal() const { return DateTime(_micros, false); }
  QDateTime toQDateTime() const;

  // "2026-01-15T12:00:00.000", microseconds appended when non-zero, "Z" for UTC.
  QString toIso8601() const;
  // Appends the same text as UTF-8 (the message cache writer).
  void appendIso8601(std::string& out) const;

  // ISO-8601 ("2026-01-15T12:00:00", "2026-01-15 12:00:00.123456Z",
  // "20260115T120000+0300", a date alone): without a zone designator the text
  // is local time, with one the value is the UTC instant. None when the text
  // does not parse or names an instant outside the range above.
  static std::optional<DateTime> tryParse(QStringView text);
  static std::optional<DateTime> tryParseUtf8(std::string_view text);

  friend constexpr bool operator==(const DateTime&, const DateTime&) = default;
  // Instants compare regardless of the zone kind.
  constexpr bool isBefore(const DateTime& o) const { return _micros < o._micros; }
  constexpr bool isAfter(const DateTime& o) const { return _micros > o._micros; }
  constexpr bool isAtSameMomentAs(const DateTime& o) const { return _micros == o._micros; }
  constexpr DateTime addMicros(qint64 micros) const { return DateTime(_micros + micros, _isUtc); }

 private:
  constexpr DateTime(qint64 micros, bool isUtc) : _micros(micros), _isUtc(isUtc) {}
  qint64 _micros = 0;
  bool _isUtc = false;
};

// Forgets the local offsets cached by every thread: called after the
// process's time zone changed (tzset after a new TZ, as tests do).
void localZoneChanged();

// The clock the record readers use for "now" defaults (a missing creation
// time). The application sets its clock at start; tests set a FakeClock.
// Without one the system time is used.
void setModelClock(const Clock* clock);
DateTime modelNow();

}  // namespace app
