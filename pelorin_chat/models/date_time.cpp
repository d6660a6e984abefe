#include "models/date_time.h"

#include <array>
#include <atomic>
#include <chrono>
#include <ctime>
#include <limits>

#include "app_core_kit/clock.h"

namespace app {

namespace {

namespace chr = std::chrono;
constexpr qint64 kMicrosPerSecond = 1'000'000;
constexpr qint64 kMicrosPerHour = 3600 * kMicrosPerSecond;
constexpr qint64 kMicrosPerDay = 24 * kMicrosPerHour;

qint64 floorDivide(qint64 a, qint64 b) {
  qint64 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Bumped by localZoneChanged(): every thread's cached offsets are stale.
std::atomic<quint64> g_zoneGeneration{0};

// Offset of the local zone at a UTC second, in microseconds.
qint64 offsetAtSecond(qint64 utcSeconds) {
  const std::time_t seconds = std::time_t(utcSeconds);
  std::tm parts{};
#ifdef _WIN32
  localtime_s(&parts, &seconds);
  long bias = 0;
  _get_timezone(&bias);
  long dstBias = 0;
  _get_dstbias(&dstBias);  // -3600 in most zones, -1800 in Lord Howe
  return -qint64(bias + (parts.tm_isdst > 0 ? dstBias : 0)) * kMicrosPerSecond;
#else
  localtime_r(&seconds, &parts);
  return qint64(parts.tm_gmtoff) * kMicrosPerSecond;
#endif
}

// Offset of the local zone at a UTC instant, in microseconds: the offset of
// that very second (zones change at half and quarter hours too). A small
// per-thread cache keyed by the UTC hour keeps bulk conversions (the message
// cache) cheap: an hour whose first and last second have the same offset
// holds no change; only an hour with a change asks for each second.
qint64 localOffsetMicros(qint64 utcMicros) {
  // All zero to begin with (no slot's `zone` is 0: it is the generation
  // plus one), so the cache needs no initialising on each use.
  struct Slot {
    qint64 hour;
    quint64 zone;
    qint64 offset;
    bool uniform;
  };
  thread_local constinit std::array<Slot, 64> cache{};
  const qint64 hour = floorDivide(utcMicros, kMicrosPerHour);
  const quint64 zone = g_zoneGeneration.load(std::memory_order_relaxed) + 1;
  Slot& slot = cache[size_t(hour & 63)];
  if (slot.hour != hour || slot.zone != zone) {
    const qint64 first = offsetAtSecond(hour * 3600);
    slot = {hour, zone, first, first == offsetAtSecond(hour * 3600 + 3599)};
  }
  if (slot.uniform) return slot.offset;
  return offsetAtSecond(floorDivide(utcMicros, kMicrosPerSecond));
}

qint64 localWallToUtc(qint64 wallMicros) {
  const qint64 guess = wallMicros - localOffsetMicros(wallMicros);
  return wallMicros - localOffsetMicros(guess);
}

struct Fields {
  int year, month, day, hour, minute, second, micros;
};

Fields fieldsOf(qint64 wallMicros) {
  const qint64 days = floorDivide(wallMicros, kMicrosPerDay);
  qint64 inDay = wallMicros - days * kMicrosPerDay;
  const chr::year_month_day ymd{chr::sys_days{chr::days{days}}};
  Fields f{};
  f.year = int(ymd.year());
  f.month = int(unsigned(ymd.month()));
  f.day = int(unsigned(ymd.day()));
  f.micros = int(inDay % kMicrosPerSecond);
  inDay /= kMicrosPerSecond;
  f.second = int(inDay % 60);
  f.minute = int(inDay / 60 % 60);
  f.hour = int(inDay / 3600);
  return f;
}

void appendDigits(std::string& out, int value, int width) {
  char buffer[12];
  for (int i = width - 1; i >= 0; --i) {
    buffer[i] = char('0' + value % 10);
    value /= 10;
  }
  out.append(buffer, size_t(width));
}

// A cursor over ASCII text of either character width.
template <typename Char>
class Scanner {
 public:
  Scanner(const Char* begin, const Char* end) : _p(begin), _end(end) {}
  bool atEnd() const { return _p == _end; }
  bool take(char c) {
    if (_p != _end && _p[0] == Char(c)) {
      ++_p;
      return true;
    }
    return false;
  }
  bool isDigit() const { return _p != _end && _p[0] >= Char('0') && _p[0] <= Char('9'); }
  // Exactly n digits.
  bool digits(int n, int& out) {
    int value = 0;
    for (int i = 0; i < n; ++i) {
      if (!isDigit()) return false;
      value = value * 10 + int(*_p++ - Char('0'));
    }
    out = value;
    return true;
  }
  int runOfDigits() const {
    int n = 0;
    while (_p + n != _end && _p[n] >= Char('0') && _p[n] <= Char('9')) ++n;
    return n;
  }

 private:
  const Char* _p;
  const Char* _end;
};

// The instant of parsed date and time fields; none when they name no valid
// time or one outside the range.
std::optional<DateTime> fromParts(int year, int month, int day, int hour, int minute, int second, int micros,
                                  bool hasZone, qint64 zoneMicros);

template <typename Char>
std::optional<DateTime> parseIso(const Char* begin, const Char* end) {
  while (begin != end && (*begin == Char(' ') || *begin == Char('\t'))) ++begin;
  while (end != begin && (end[-1] == Char(' ') || end[-1] == Char('\t'))) --end;
  Scanner<Char> s(begin, end);
  int sign = 1;
  if (s.take('-')) sign = -1;
  else s.take('+');
  int year = 0, month = 0, day = 0;
  const int yearDigits = s.runOfDigits() == 8 ? 4 : std::min(s.runOfDigits(), 6);
  if (yearDigits < 4 || !s.digits(yearDigits, year)) return std::nullopt;
  const bool dashed = s.take('-');
  if (!s.digits(2, month)) return std::nullopt;
  if (dashed && !s.take('-')) return std::nullopt;
  if (!s.digits(2, day)) return std::nullopt;
  year *= sign;
  // Six digits can name years that std::chrono::year (a short) would wrap.
  if (year < -32767 || year > 32767) return std::nullopt;
  int hour = 0, minute = 0, second = 0, micros = 0;
  bool hasZone = false;
  qint64 zoneMicros = 0;
  if (s.take('T') || s.take('t') || s.take(' ')) {
    if (!s.digits(2, hour)) return std::nullopt;
    if (s.take(':') || s.isDigit()) {
      if (!s.digits(2, minute)) return std::nullopt;
      if (s.take(':') || s.isDigit()) {
        if (!s.digits(2, second)) return std::nullopt;
        if (s.take('.') || s.take(',')) {
          const int n = s.runOfDigits();
          if (n == 0) return std::nullopt;
          int part = 0;
          const int kept = std::min(n, 6);
          s.digits(kept, part);
          for (int i = kept; i < 6; ++i) part *= 10;
          int ignored = 0;
          for (int i = kept; i < n; ++i) s.digits(1, ignored);
          micros = part;
        }
      }
    }
    s.take(' ');
    if (s.take('Z') || s.take('z')) {
      hasZone = true;
    } else if (!s.atEnd()) {
      int zoneSign = 0;
      if (s.take('+')) zoneSign = 1;
      else if (s.take('-')) zoneSign = -1;
      else return std::nullopt;
      int zh = 0, zm = 0;
      if (!s.digits(2, zh)) return std::nullopt;
      if (s.take(':') || s.isDigit()) {
        if (!s.digits(2, zm)) return std::nullopt;
      }
      hasZone = true;
      zoneMicros = zoneSign * (qint64(zh) * 60 + zm) * 60 * kMicrosPerSecond;
    }
  }
  if (!s.atEnd()) return std::nullopt;
  return fromParts(year, month, day, hour, minute, second, micros, hasZone, zoneMicros);
}

// The writer's own form (appendIso8601) with a four-digit year,
// "2026-01-15T12:00:00.000", three more digits of microseconds or a "Z" or
// both, read by position (the bulk reads of the message cache); none for
// any other form (and for an invalid date), which the full parse then reads.
template <typename Char>
std::optional<DateTime> parseWritten(const Char* p, const Char* end) {
  const auto n = size_t(end - p);
  if (n < 23 || n > 27 || p[4] != Char('-') || p[7] != Char('-') || p[10] != Char('T') || p[13] != Char(':') ||
      p[16] != Char(':') || p[19] != Char('.')) {
    return std::nullopt;
  }
  const bool hasZone = end[-1] == Char('Z');
  const size_t digitsEnd = n - (hasZone ? 1 : 0);
  if (digitsEnd != 23 && digitsEnd != 26) return std::nullopt;
  const auto number = [p](size_t at, size_t count, int& out) {
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
      if (p[i] < Char('0') || p[i] > Char('9')) return false;
      value = value * 10 + int(p[i] - Char('0'));
    }
    out = value;
    return true;
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0, micros = 0;
  if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour) ||
      !number(14, 2, minute) || !number(17, 2, second) || !number(20, 3, millis) ||
      (digitsEnd == 26 && !number(23, 3, micros))) {
    return std::nullopt;
  }
  return fromParts(year, month, day, hour, minute, second, millis * 1000 + micros, hasZone, 0);
}

template <typename Char>
std::optional<DateTime> parseIsoText(const Char* begin, const Char* end) {
  if (std::optional<DateTime> parsed = parseWritten(begin, end)) return parsed;
  return parseIso(begin, end);
}

std::optional<DateTime> fromParts(int year, int month, int day, int hour, int minute, int second, int micros,
                                  bool hasZone, qint64 zoneMicros) {
  if (month < 1 || month > 12 || hour > 24 || minute > 59 || second > 59) return std::nullopt;
  const chr::year_month_day ymd{chr::year{year}, chr::month{unsigned(month)}, chr::day{unsigned(day)}};
  if (!ymd.ok()) return std::nullopt;
  const qint64 days = chr::sys_days{ymd}.time_since_epoch().count();
  const qint64 wall =
      days * kMicrosPerDay + ((qint64(hour) * 60 + minute) * 60 + second) * kMicrosPerSecond + micros;
  const qint64 instant = hasZone ? wall - zoneMicros : localWallToUtc(wall);
  if (!DateTime::isInRange(instant)) return std::nullopt;
  return hasZone ? DateTime::utc(instant) : DateTime::local(instant);
}

std::atomic<const Clock*> g_modelClock{nullptr};

}  // namespace

DateTime DateTime::fromQDateTime(const QDateTime& value) {
  const qint64 micros = value.toMSecsSinceEpoch() * 1000;
  return value.timeSpec() == Qt::UTC ? utc(micros) : local(micros);
}

QDateTime DateTime::toQDateTime() const {
  return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), _isUtc ? Qt::UTC : Qt::LocalTime);
}

void DateTime::appendIso8601(std::string& out) const {
  const qint64 wall = _isUtc ? _micros : _micros + localOffsetMicros(_micros);
  const Fields f = fieldsOf(wall);
  if (f.year < 0) out.push_back('-');
  const int year = f.year < 0 ? -f.year : f.year;
  appendDigits(out, year, year > 9999 ? 6 : 4);
  out.push_back('-');
  appendDigits(out, f.month, 2);
  out.push_back('-');
  appendDigits(out, f.day, 2);
  out.push_back('T');
  appendDigits(out, f.hour, 2);
  out.push_back(':');
  appendDigits(out, f.minute, 2);
  out.push_back(':');
  appendDigits(out, f.second, 2);
  out.push_back('.');
  appendDigits(out, f.micros / 1000, 3);
  if (f.micros % 1000 != 0) appendDigits(out, f.micros % 1000, 3);
  if (_isUtc) out.push_back('Z');
}

QString DateTime::toIso8601() const {
  std::string text;
  text.reserve(32);
  appendIso8601(text);
  return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

std::optional<DateTime> DateTime::tryParse(QStringView text) {
  return parseIsoText(text.utf16(), text.utf16() + text.size());
}

std::optional<DateTime> DateTime::tryParseUtf8(std::string_view text) {
  return parseIsoText(text.data(), text.data() + text.size());
}

void localZoneChanged() { g_zoneGeneration.fetch_add(1, std::memory_order_relaxed); }

void setModelClock(const Clock* clock) { g_modelClock.store(clock); }

DateTime modelNow() {
  if (const Clock* clock = g_modelClock.load()) return DateTime::local(clock->nowMicros());
  const auto now = chr::time_point_cast<chr::microseconds>(chr::system_clock::now());
  return DateTime::local(now.time_since_epoch().count());
}

}  // namespace app
