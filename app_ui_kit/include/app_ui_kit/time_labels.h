#pragma once
// Time and date labels of lists, timers and section headers. Day arithmetic
// is done on calendar dates, so days of a daylight-saving change (23 or 25
// hours long) label correctly.

#include <QDateTime>
#include <QString>
#include <chrono>

namespace kit {

// mm:ss below an hour, h:mm:ss from one hour on.
QString formatClockDuration(std::chrono::microseconds duration);

// The locale's abbreviated weekday name (the "EEE" pattern), from ICU.
QString weekdayAbbreviation(const QDate& date, const QString& localeName);
// The date in the locale's form for an ICU skeleton ("yMMMMd": December 4, 2026).
QString formatDateSkeleton(const QDate& date, const QString& skeleton, const QString& localeName);

// HH:mm today, the weekday name earlier this week (weeks start on Monday),
// else dd.MM.yy (also for dates in the future). now is the local time.
QString formatChatListItemTime(const QDateTime& value, const QDateTime& now, const QString& localeName);
// As above, followed by HH:mm on any day but today.
QString formatChatListItemDateTime(const QDateTime& value, const QDateTime& now, const QString& localeName);
// "Today", "Yesterday" (the caller's texts) or dd.MM.yyyy. The date is taken as given.
QString sectionDateLabel(const QDate& date, const QDate& today, const QString& todayText, const QString& yesterdayText);

// The same with the kit clock's current time.
QString formatChatListItemTime(const QDateTime& value, const QString& localeName);
QString formatChatListItemDateTime(const QDateTime& value, const QString& localeName);

}  // namespace kit
