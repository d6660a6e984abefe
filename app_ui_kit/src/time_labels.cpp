/*
 * Turns durations and dates into the short labels shown in lists and section headers. Chat list
 * labels depend on how far the date lies from now, and the overloads without a now argument read
 * it from kitClock and pass it on. Names of days and localised patterns come from ICU, while the
 * numeric forms are put together here with fixed separators.
 */
#include "app_ui_kit/time_labels.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <QHash>
#include <QTimeZone>
#include <memory>

#include "app_ui_kit/motion.h"

namespace kit {
namespace {

// Pads to at least two digits and never cuts: 7 gives "07", 123 gives "123".
QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }
QString clock(const QDateTime& t) { return two(t.time().hour()) + QLatin1Char(':') + two(t.time().minute()); }

}  // namespace

QString formatClockDuration(std::chrono::microseconds duration) {
  const qint64 us = duration.count();
  const qint64 h = us / 3'600'000'000LL;
  // Total minutes, not the minutes within the hour: 3725 seconds give h = 1, m = 62 and s = 5,
  // printed as "1:02:05". Fractions of a second are dropped.
  const qint64 m = us / 60'000'000LL;
  const qint64 s = us / 1'000'000LL - 60 * m;
  if (h < 1) return two(int(m)) + QLatin1Char(':') + two(int(s));
  return QString::number(h) + QLatin1Char(':') + two(int(m - 60 * h)) + QLatin1Char(':') + two(int(s));
}

QString weekdayAbbreviation(const QDate& date, const QString& localeName) {
  // One formatter per locale, made on first use (UI thread only).
  static QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> cache;
  auto& fmt = cache[localeName];
  if (!fmt) {
    UErrorCode status = U_ZERO_ERROR;
    fmt = std::make_shared<icu::SimpleDateFormat>(icu::UnicodeString("EEE"),
                                                  icu::Locale(localeName.toUtf8().constData()), status);
    if (U_FAILURE(status)) fmt = std::make_shared<icu::SimpleDateFormat>(icu::UnicodeString("EEE"), status);
    fmt->setTimeZone(*icu::TimeZone::getGMT());
  }
  // Noon UTC, read by a formatter set to GMT, keeps the calendar day the same whatever the
  // machine's time zone is.
  const UDate at = double(QDateTime(date, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
  icu::UnicodeString out;
  fmt->format(at, out);
  return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

QString formatDateSkeleton(const QDate& date, const QString& skeleton, const QString& localeName) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale(localeName.toUtf8().constData());
  std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return date.toString(Qt::ISODate);
  const icu::UnicodeString pattern =
      generator->getBestPattern(icu::UnicodeString(reinterpret_cast<const char16_t*>(skeleton.utf16()), int(skeleton.size())), status);
  icu::SimpleDateFormat fmt(pattern, locale, status);
  // ICU calls do nothing once status holds a failure, so this one check covers both the pattern
  // and the formatter. The ISO date is the fallback.
  if (U_FAILURE(status)) return date.toString(Qt::ISODate);
  fmt.setTimeZone(*icu::TimeZone::getGMT());
  const UDate at = double(QDateTime(date, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
  icu::UnicodeString out;
  fmt.format(at, out);
  return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

QString formatChatListItemTime(const QDateTime& value, const QDateTime& now, const QString& localeName) {
  const QDateTime t = value.toLocalTime();
  const QDate today = now.toLocalTime().date();
  const QDate d = t.date();
  if (d == today) return clock(t);
  // Monday of the current week, as dayOfWeek runs from 1 (Monday) to 7: on a Thursday it goes back
  // 3 days. On a Monday no earlier day qualifies, so yesterday already shows as a numeric date.
  // Future dates are numeric too.
  const QDate weekStart = today.addDays(-(today.dayOfWeek() - 1));
  if (d >= weekStart && d < today) return weekdayAbbreviation(d, localeName);
  // The double remainder keeps the two digits non-negative for years below zero: -1 gives 99.
  return two(d.day()) + QLatin1Char('.') + two(d.month()) + QLatin1Char('.') + two(((d.year() % 100) + 100) % 100);
}

QString formatChatListItemDateTime(const QDateTime& value, const QDateTime& now, const QString& localeName) {
  const QString label = formatChatListItemTime(value, now, localeName);
  // For today the label is already the clock time, so it is not added again.
  if (value.toLocalTime().date() == now.toLocalTime().date()) return label;
  return label + QLatin1Char(' ') + clock(value.toLocalTime());
}

QString sectionDateLabel(const QDate& date, const QDate& today, const QString& todayText, const QString& yesterdayText) {
  if (date == today) return todayText;
  if (date == today.addDays(-1)) return yesterdayText;
  return two(date.day()) + QLatin1Char('.') + two(date.month()) + QLatin1Char('.') + QString::number(date.year());
}

QString formatChatListItemTime(const QDateTime& value, const QString& localeName) {
  return formatChatListItemTime(value, kitClock().now(), localeName);
}

QString formatChatListItemDateTime(const QDateTime& value, const QString& localeName) {
  return formatChatListItemDateTime(value, kitClock().now(), localeName);
}

}  // namespace kit
