/*
 * Turns log entries into single tab-separated lines and back, and converts the times they carry. A
 * time is a count of microseconds since 1970-01-01 on the local wall clock, so formatting needs
 * only integer arithmetic and no time zone. The zone comes in just where an instant is turned into
 * local time, with its offset cached per thread. Writing a line, measuring it and parsing it share
 * one layout of time, level, label and message, and a change to one must be made in the others.
 */
#include "app_log_kit/log_entry.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace app {
namespace {

constexpr qint64 kMicrosPerSecond = 1000000;
constexpr qint64 kMicrosPerDay = 86400 * kMicrosPerSecond;
constexpr qint64 kOffsetWindowMicros = 15 * 60 * kMicrosPerSecond;

// Rounds down where plain division rounds toward zero: floorDiv(-1, 1000) is -1, not 0. This keeps
// the remainder of a time before 1970 non-negative.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 for a civil date and back (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day comes last. For 1970-01-01 this gives year 1969, era 4, day 306 of the year and day 135080
  // of the era; 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  const qint64 era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + qint64(doe) - 719468;
}

// The reverse of daysFromCivil(): day 0 gives month index 10 counted from March, which becomes
// January, and the last step moves the year from 1969 to 1970.
void civilFromDays(qint64 z, qint64& y, unsigned& m, unsigned& d) {
  z += 719468;
  const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = qint64(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// Writes value as width digits at p and returns the position after them.
char16_t* putDigits(char16_t* p, qint64 value, int width) {
  // Fills from the right, which pads with zeros: 7 in width 2 becomes "07". The value must not be
  // negative, and digits beyond the width are lost.
  for (int i = width - 1; i >= 0; --i) {
    p[i] = char16_t(u'0' + int(value % 10));
    value /= 10;
  }
  return p + width;
}

// The initial range is empty, with from above to, so the first lookup on a thread always misses
// and fills the cache.
struct OffsetCache {
  qint64 from = 1;
  qint64 to = 0;
  qint64 offsetMicros = 0;
};

// Reads up to `count` digits at s[pos]; false when fewer are there.
bool readNumber(const QString& s, qsizetype& pos, int count, int& out) {
  out = 0;
  for (int i = 0; i < count; ++i, ++pos) {
    // Exactly count digits are required. On failure pos stays where reading stopped, so the caller
    // must give up or restore it.
    if (pos >= s.size() || !s[pos].isDigit()) return false;
    out = out * 10 + s[pos].digitValue();
  }
  return true;
}

bool expect(const QString& s, qsizetype& pos, QChar c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

// "YYYY-MM-DD[T ]HH:MM[:SS[.fraction]][Z|±HH[:]MM]" to local micros.
std::optional<qint64> parseIsoLocalMicros(const QString& text) {
  const QString s = text.trimmed();
  qsizetype pos = 0;
  int year, month, day, hour, minute, second = 0;
  if (!readNumber(s, pos, 4, year) || !expect(s, pos, u'-') || !readNumber(s, pos, 2, month) ||
      !expect(s, pos, u'-') || !readNumber(s, pos, 2, day))
    return std::nullopt;
  if (pos >= s.size() || (s[pos] != u'T' && s[pos] != u' ')) return std::nullopt;
  ++pos;
  if (!readNumber(s, pos, 2, hour) || !expect(s, pos, u':') || !readNumber(s, pos, 2, minute)) return std::nullopt;
  // Seconds are optional, but once the colon is there two digits must follow; the comma steps over
  // the colon before reading them.
  if (pos < s.size() && s[pos] == u':' && (++pos, !readNumber(s, pos, 2, second))) return std::nullopt;
  qint64 fraction = 0;
  if (pos < s.size() && (s[pos] == u'.' || s[pos] == u',')) {
    ++pos;
    int digits = 0;
    while (pos < s.size() && s[pos].isDigit()) {
      // Digits after the sixth are cut off, not rounded. Shorter fractions are scaled up below:
      // ".5" is read as 5 and becomes 500000.
      if (digits < 6) fraction = fraction * 10 + s[pos].digitValue();
      ++digits;
      ++pos;
    }
    if (digits == 0) return std::nullopt;
    for (int i = digits; i < 6; ++i) fraction *= 10;
  }
  // Second 60 is accepted for leap seconds and runs over into the next minute.
  if (!QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  qint64 micros = daysFromCivil(year, unsigned(month), unsigned(day)) * kMicrosPerDay +
                  ((hour * 60 + minute) * 60 + second) * kMicrosPerSecond + fraction;
  // Without a zone the digits are local time already and need no conversion.
  if (pos == s.size()) return micros;
  // With a zone: an instant, shown in local time.
  qint64 zoneMicros = 0;
  if (s[pos] == u'Z' && pos + 1 == s.size()) {
    zoneMicros = 0;
  } else if (s[pos] == u'+' || s[pos] == u'-') {
    const int sign = s[pos] == u'-' ? -1 : 1;
    ++pos;
    int zh, zm = 0;
    if (!readNumber(s, pos, 2, zh)) return std::nullopt;
    if (pos < s.size() && s[pos] == u':') ++pos;
    if (pos < s.size() && !readNumber(s, pos, 2, zm)) return std::nullopt;
    if (pos != s.size()) return std::nullopt;
    // The offset is subtracted below to get UTC: 12:00+03:00 is 09:00 UTC, which is then shifted
    // to the local zone.
    zoneMicros = sign * (zh * 60 + zm) * 60 * kMicrosPerSecond;
  } else {
    return std::nullopt;
  }
  return localMicrosFromEpoch(micros - zoneMicros);
}

// Asks Qt for the offset only when the time leaves the cached quarter of an hour, within which the
// offset is taken as constant. The cache belongs to the thread, so no lock is needed.
qint64 localMicrosFromEpoch(qint64 epochMicros) {
  thread_local OffsetCache cache;
  if (epochMicros < cache.from || epochMicros >= cache.to) {
    const qint64 start = floorDiv(epochMicros, kOffsetWindowMicros) * kOffsetWindowMicros;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(floorDiv(epochMicros, 1000));
    cache.offsetMicros = qint64(at.offsetFromUtc()) * kMicrosPerSecond;
    cache.from = start;
    cache.to = start + kOffsetWindowMicros;
  }
  return epochMicros + cache.offsetMicros;
}

// Built from the calendar fields of the local time, with millisecond precision; the last three
// digits of the result are always zero.
qint64 localMicrosFromDateTime(const QDateTime& time) {
  const QDateTime local = time.toLocalTime();
  const QDate d = local.date();
  const QTime t = local.time();
  return daysFromCivil(d.year(), unsigned(d.month()), unsigned(d.day())) * kMicrosPerDay +
         qint64(t.msecsSinceStartOfDay()) * 1000;
}

void appendLocalMicros(QString& out, qint64 localMicros) {
  const qint64 days = floorDiv(localMicros, kMicrosPerDay);
  qint64 rest = localMicros - days * kMicrosPerDay;
  qint64 y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  const qint64 micros = rest % 1000000;
  rest /= 1000000;
  // Room for the longest form: 10 characters of date, the T, 8 of time, the point and 6 digits.
  // The year must fit in four digits.
  char16_t buf[26];
  char16_t* p = putDigits(buf, y, 4);
  *p++ = u'-';
  p = putDigits(p, m, 2);
  *p++ = u'-';
  p = putDigits(p, d, 2);
  *p++ = u'T';
  p = putDigits(p, rest / 3600, 2);
  *p++ = u':';
  p = putDigits(p, (rest / 60) % 60, 2);
  *p++ = u':';
  p = putDigits(p, rest % 60, 2);
  *p++ = u'.';
  p = putDigits(p, micros / 1000, 3);
  // The last three digits are written only when they are not zero: 120000 gives ".120" and 120005
  // gives ".120005". lineSize() makes the same test.
  if (micros % 1000 != 0) p = putDigits(p, micros % 1000, 3);
  out.append(QStringView(buf, p - buf));
}

QString formatLocalMicros(qint64 localMicros) {
  QString out;
  out.reserve(26);
  appendLocalMicros(out, localMicros);
  return out;
}

QString LogEntry::text() const {
  if (!error && !stack) return message;
  QString out = message;
  if (error) out += u'\n' + *error;
  if (stack) out += u'\n' + *stack;
  return out;
}

QDateTime LogEntry::time() const {
  const qint64 days = floorDiv(localMicros, kMicrosPerDay);
  // Microseconds below a millisecond are cut off, as QTime cannot hold them.
  const qint64 msOfDay = (localMicros - days * kMicrosPerDay) / 1000;
  qint64 y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  return QDateTime(QDate(int(y), int(m), int(d)), QTime::fromMSecsSinceStartOfDay(int(msOfDay)));
}

namespace {

// Keeps an entry on one line: a line feed becomes a backslash and an n, and a carriage return is
// dropped. The text between them is copied in whole runs.
void appendEscaped(QString& out, const QString& text) {
  const QChar* p = text.constData();
  const QChar* end = p + text.size();
  const QChar* run = p;
  for (; p != end; ++p) {
    const char16_t c = p->unicode();
    if (c != u'\n' && c != u'\r') continue;
    out.append(run, p - run);
    if (c == u'\n') out.append(QLatin1String("\\n"));
    run = p + 1;
  }
  out.append(run, end - run);
}

}  // namespace

// Tabs in the message stay as they are, since the parser joins everything after the third tab; the
// label must not contain one.
void LogEntry::appendLine(QString& out) const {
  appendLocalMicros(out, localMicros);
  out.append(u'\t');
  out.append(appLogLevelName(level));
  out.append(u'\t');
  out.append(label);
  out.append(u'\t');
  if (!error && !stack) {
    appendEscaped(out, message);
  } else {
    appendEscaped(out, text());
  }
  out.append(u'\n');
}

QString LogEntry::formatLine() const {
  QString out;
  appendLine(out);
  out.chop(1);
  return out;
}

namespace {

// How much longer a text gets in a line: a line feed becomes two characters,
// a carriage return none.
qsizetype escapeGrowth(const QString& text) {
  // Most texts have neither; indexOf scans fast.
  qsizetype growth = 0;
  for (qsizetype i = text.indexOf(u'\n'); i >= 0; i = text.indexOf(u'\n', i + 1)) ++growth;
  for (qsizetype i = text.indexOf(u'\r'); i >= 0; i = text.indexOf(u'\r', i + 1)) --growth;
  return growth;
}

}  // namespace

// Gives the length appendLine() would add, in UTF-16 units, without building the line. With whole
// milliseconds, level info, label "app" and a message of a, line feed, b, it is 23 + 4 + 3 + 3 + 1
// + 4 = 38.
qsizetype LogEntry::lineSize() const {
  const qint64 rest = localMicros - floorDiv(localMicros, kMicrosPerDay) * kMicrosPerDay;
  qsizetype size = (rest % 1000 != 0) ? 26 : 23;
  switch (level) {
    case AppLogLevel::debug: size += 5; break;
    case AppLogLevel::info: size += 4; break;
    case AppLogLevel::warning: size += 7; break;
    case AppLogLevel::error: size += 5; break;
  }
  size += label.size() + message.size() + escapeGrowth(message) + 4;  // three tabs and the line feed
  // Error and stack each follow an escaped line feed.
  if (error) size += 2 + error->size() + escapeGrowth(*error);
  if (stack) size += 2 + stack->size() + escapeGrowth(*stack);
  return size;
}

// Error and stack are not separated again: they come back as part of the message. A line with
// fewer than four fields or an unreadable time gives nothing.
std::optional<LogEntry> LogEntry::tryParseLine(const QString& line) {
  const QStringList fields = line.split(u'\t');
  if (fields.size() < 4) return std::nullopt;
  const auto micros = parseIsoLocalMicros(fields[0]);
  if (!micros) return std::nullopt;
  QString text = fields.mid(3).join(u'\t');
  text.replace(QLatin1String("\\n"), QLatin1String("\n"));
  static const QRegularExpression oldHeader(
      QStringLiteral(R"(^\[[^\]\n]*\] \| \d{1,2}:\d{2}:\d{2} \d+(?:\.\d+)?ms \| )"));
  const auto match = oldHeader.match(text);
  // Removes a leading header such as "[x] | 12:30:05 17ms | ", which repeats the label and time
  // position of the line, and leaves other messages untouched.
  if (match.hasMatch()) text.remove(0, match.capturedLength());
  LogEntry entry;
  entry.localMicros = *micros;
  entry.level = parseAppLogLevel(fields[1]);
  entry.label = fields[2];
  entry.message = text;
  return entry;
}

}  // namespace app
