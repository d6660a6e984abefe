/*
 * Reads ISO-8601 texts into microseconds since 1970 and turns such values back into calendar
 * fields and text. Parsing goes from parseApiDateTimeUtc through endsWithZone, which decides
 * whether a Z has to be supplied, to parseIso, which walks the text with a Scanner and gets the
 * day number from daysFromCivil. The way out goes through fields(), which shifts local values by
 * the zone's offset and undoes the day count with civilFromDays; toIso8601 and asString format its
 * result. The stored number is a UTC instant for local values too, so converting between the two
 * kinds changes just the flag.
 */
#include "utils/api_date_time.h"

#include <QTimeZone>

#include "errors/api_error.h"

namespace app {

namespace {

constexpr qint64 kMicrosPerSecond = 1'000'000;
constexpr qint64 kMicrosPerDay = 86'400 * kMicrosPerSecond;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
qint64 daysFromCivil(qint64 y, int m, int d) {
  // Years are counted from 1 March, which puts a leap day at the end of its year. 2024-05-01 gives
  // era 5, yoe 24, doy 61 and doe 8827, so 730485 + 8827 - 719468 = 19844.
  y -= m <= 2;
  const qint64 era = (y >= 0 ? y : y - 399) / 400;
  const qint64 yoe = y - era * 400;
  const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(qint64 z, qint64& y, int& m, int& d) {
  // Reverses daysFromCivil: 19844 becomes 739312, then era 5, doe 8827, yoe 24, doy 61 and mp 2,
  // which is May counted from March.
  z += 719468;
  const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
  const qint64 doe = z - era * 146097;
  const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const qint64 mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

bool isLeap(qint64 y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(qint64 y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Rounds towards minus infinity, where plain division rounds towards zero. One microsecond before
// 1970 must fall in day -1, not day 0. The divisor must not be zero.
qint64 floorDiv(qint64 a, qint64 b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Offset of the local zone from UTC at an instant, in seconds.
qint64 localOffsetSeconds(qint64 utcMicros) {
  const qint64 ms = floorDiv(utcMicros, 1000);
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc();
}

// A cursor over the text with the small steps of the ISO-8601 grammar. With
// zoneAppended it reads the text as if "Z" followed it.
class Scanner {
 public:
  // The extra Z is not stored: the size grows by one and at() answers Z past the real text, so no
  // copy is made.
  explicit Scanner(QStringView text, bool zoneAppended = false) : _t(text), _size(text.size() + zoneAppended) {}
  bool atEnd() const { return _i == _size; }
  bool take(QChar c) {
    if (!atEnd() && at(_i) == c) {
      ++_i;
      return true;
    }
    return false;
  }
  void skip(int n) { _i += n; }
  bool peekDigit() const { return !atEnd() && at(_i).isDigit() && at(_i).unicode() < 128; }
  // Exactly n ASCII digits.
  bool digits(int n, qint64& out) {
    // On failure neither the cursor nor out changes, so a caller may try another reading from the
    // same place.
    if (_i + n > _size) return false;
    qint64 v = 0;
    for (int k = 0; k < n; ++k) {
      const char16_t c = at(_i + k).unicode();
      if (c < u'0' || c > u'9') return false;
      v = v * 10 + (c - u'0');
    }
    _i += n;
    out = v;
    return true;
  }
  int countDigits() const {
    int n = 0;
    while (_i + n < _size && at(_i + n).unicode() >= u'0' && at(_i + n).unicode() <= u'9') ++n;
    return n;
  }
 private:
  QChar at(qsizetype i) const { return i < _t.size() ? _t[i] : QChar(u'Z'); }
  QStringView _t;
  qsizetype _size;
  qsizetype _i = 0;
};

[[noreturn]] void fail(QStringView text) {
  throw FormatError(QStringLiteral("Invalid date format: ") + text.toString());
}

bool endsWithZone(QStringView t) {
  if (t.endsWith(u'Z') || t.endsWith(u'z')) return true;
  // [+-]\d{2}:?\d{2}$
  auto isDigit = [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; };
  const qsizetype n = t.size();
  if (n < 5 || !isDigit(t[n - 1]) || !isDigit(t[n - 2])) return false;
  qsizetype k = n - 3;
  if (k >= 0 && t[k] == u':') --k;
  // Keeps t[k - 2] within the text. In "10:00" the digits match, but no sign can precede them, so
  // a bare time is not taken for an offset.
  if (k < 2 || !isDigit(t[k]) || !isDigit(t[k - 1])) return false;
  return t[k - 2] == u'+' || t[k - 2] == u'-';
}

constexpr qint64 kMaxYear = 290'000;

// The grammar of an ISO-8601 date-time with a zone; gives UTC microseconds.
qint64 parseIso(QStringView text, QStringView original, bool zoneAppended = false) {
  Scanner s(text, zoneAppended);
  qint64 sign = 1;
  if (s.take(u'-')) sign = -1;
  else s.take(u'+');
  // The year takes 4 to 6 digits, as many as leave a well-formed month and day
  // before the time (the compact form 20240501 runs year and month together).
  qint64 year = 0, month = 0, day = 0;
  bool dateOk = false;
  // Tries the longest year first, on a copy so that a failed try leaves s in place. "20240501T10"
  // fails with 202405/01/"T1" and 20240/50/"1T", then fits as 2024/05/01. Month and day ranges are
  // checked further down.
  for (int yearLength = std::min(s.countDigits(), 6); yearLength >= 4 && !dateOk; --yearLength) {
    Scanner attempt = s;
    attempt.digits(yearLength, year);
    attempt.take(u'-');
    if (!attempt.digits(2, month)) continue;
    attempt.take(u'-');
    if (!attempt.digits(2, day) || attempt.peekDigit()) continue;
    s = attempt;
    dateOk = true;
  }
  if (!dateOk) fail(original);
  year *= sign;
  // Microseconds since 1970 in 64 bits reach about 292,000 years either way.
  if (year > kMaxYear || year < -kMaxYear) fail(original);

  qint64 hour = 0, minute = 0, second = 0, micros = 0;
  if (!s.take(u'T') && !s.take(u' ')) fail(original);  // a time is required (a zone follows)
  if (!s.digits(2, hour)) fail(original);
  // "optionally an optional ':' and two digits": a colon must be followed by them.
  const auto optionalPart = [&s](qint64& out) {
    // With neither colon nor digit the part is absent and out keeps its 0: "10Z", "1030Z" and
    // "10:30Z" pass, "10:Z" does not.
    const bool colon = s.take(u':');
    if (s.peekDigit()) return s.digits(2, out);
    return !colon;
  };
  if (!optionalPart(minute)) fail(original);
  if (!optionalPart(second)) fail(original);
  if (s.take(u'.') || s.take(u',')) {
    const int n = s.countDigits();
    if (n == 0) fail(original);
    qint64 frac = 0;
    const int kept = std::min(n, 6);
    s.digits(kept, frac);
    s.skip(n - kept);  // past microseconds: not read as a number, however many
    // Scales a short fraction to microseconds: ".5" reads 5 and becomes 500000. Longer ones are
    // cut, not rounded.
    for (int k = kept; k < 6; ++k) frac *= 10;
    micros = frac;
  }

  s.take(u' ');
  qint64 offsetMinutes = 0;
  if (s.take(u'Z') || s.take(u'z')) {
  } else {
    qint64 zsign = 0;
    if (s.take(u'+')) zsign = 1;
    else if (s.take(u'-')) zsign = -1;
    else fail(original);
    qint64 zh = 0, zm = 0;
    if (!s.digits(2, zh)) fail(original);
    if (!optionalPart(zm)) fail(original);
    if (zh > 23 || zm > 59) fail(original);
    // The sign covers the minutes too: "-03:30" gives -210, and subtracting it below moves the
    // time 210 minutes later.
    offsetMinutes = zsign * (zh * 60 + zm);
  }
  if (!s.atEnd()) fail(original);
  // The month test must come before daysInMonth, which indexes its table with month - 1. Hour 24
  // and second 60 are refused.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, int(month)) || hour > 23 || minute > 59 ||
      second > 59) {
    fail(original);
  }
  const qint64 days = daysFromCivil(year, int(month), int(day));
  const qint64 localMicros =
      days * kMicrosPerDay + ((hour * 60 + minute) * 60 + second) * kMicrosPerSecond + micros;
  return localMicros - offsetMinutes * 60 * kMicrosPerSecond;
}

}  // namespace

// Does not check ranges: hour 25 simply runs into the next day.
ApiDateTime ApiDateTime::utcFromFields(const Fields& f) {
  const qint64 days = daysFromCivil(f.year, f.month, f.day);
  return utc(days * kMicrosPerDay + ((qint64(f.hour) * 60 + f.minute) * 60 + f.second) * kMicrosPerSecond +
             f.microsecond);
}

ApiDateTime ApiDateTime::fromQDateTime(const QDateTime& value) {
  const qint64 micros = value.toMSecsSinceEpoch() * 1000;
  // Any time spec other than Qt::UTC, a fixed offset included, becomes local; the instant stays
  // the same.
  return value.timeSpec() == Qt::UTC ? utc(micros) : local(micros);
}

ApiDateTime::Fields ApiDateTime::fields() const {
  const qint64 wall = _isUtc ? _micros : _micros + localOffsetSeconds(_micros) * kMicrosPerSecond;
  const qint64 days = floorDiv(wall, kMicrosPerDay);
  // The floored day keeps this between 0 and one day less a microsecond, also before 1970: -1 in
  // UTC gives day -1 and 23:59:59.999999.
  qint64 inDay = wall - days * kMicrosPerDay;
  Fields f{};
  civilFromDays(days, f.year, f.month, f.day);
  f.microsecond = int(inDay % kMicrosPerSecond);
  inDay /= kMicrosPerSecond;
  f.second = int(inDay % 60);
  f.minute = int(inDay / 60 % 60);
  f.hour = int(inDay / 3600);
  return f;
}

QDateTime ApiDateTime::toQDateTime() const {
  const qint64 ms = floorDiv(_micros, 1000);
  return QDateTime::fromMSecsSinceEpoch(ms, _isUtc ? Qt::UTC : Qt::LocalTime);
}

QString ApiDateTime::toIso8601() const {
  const Fields f = fields();
  QString out = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                    .arg(isoYearText(f.year))
                    .arg(f.month, 2, 10, QLatin1Char('0'))
                    .arg(f.day, 2, 10, QLatin1Char('0'))
                    .arg(f.hour, 2, 10, QLatin1Char('0'))
                    .arg(f.minute, 2, 10, QLatin1Char('0'))
                    .arg(f.second, 2, 10, QLatin1Char('0'))
                    .arg(f.microsecond, 6, 10, QLatin1Char('0'));
  // Local values get no designator, so parseApiDateTimeUtc would read their text as UTC; call
  // toUtc() before writing a text that will be read back.
  if (_isUtc) out += QLatin1Char('Z');
  return out;
}

ApiDateTime parseApiDateTimeUtc(QStringView text) {
  const QStringView trimmed = text.trimmed();
  // The untrimmed text goes along so that the error message quotes what was received.
  if (endsWithZone(trimmed)) return ApiDateTime::utc(parseIso(trimmed, text));
  return ApiDateTime::utc(parseIso(trimmed, text, true));
}

ApiDateTime parseApiDateTime(QStringView text) {
  return parseApiDateTimeUtc(text).toLocal();
}

ApiDateTime toLocalForDisplay(const ApiDateTime& value) {
  return value.isUtc() ? value.toLocal() : value;
}

QString isoYearText(int year) {
  // Pads the absolute value, as a minus sign would use up one of the four places: -224 gives
  // "-0224".
  const QString digits = QStringLiteral("%1").arg(qAbs(year), 4, 10, QLatin1Char('0'));
  return year < 0 ? QLatin1Char('-') + digits : digits;
}

// Screens that want local time must pass the value through toLocalForDisplay first. Seconds are
// dropped, not rounded.
QString asString(const ApiDateTime& value) {
  const auto f = value.fields();
  return QStringLiteral("%1.%2.%3 %4:%5")
      .arg(f.day, 2, 10, QLatin1Char('0'))
      .arg(f.month, 2, 10, QLatin1Char('0'))
      .arg(f.year, 4, 10, QLatin1Char('0'))
      .arg(f.hour, 2, 10, QLatin1Char('0'))
      .arg(f.minute, 2, 10, QLatin1Char('0'));
}

}  // namespace app
