// The last-seen line in every language of the catalogue, with the clock of
// the screen (a fake one here) giving "now".
#include <gtest/gtest.h>

#include "pelorin_chat/l10n/app_localizations.h"
#include "state/realtime/last_activity.h"
#include "testing/fake_clock.h"

namespace app {
namespace {

// Runs each case below in each language, building the expected line from the catalogue's own
// pattern, so a wrong choice of pattern, time or date shows as a plain text mismatch.
TEST(LastActivityText, TodayYesterdayAndOtherDaysInEveryLanguage) {
  // The catalogue's three lines per language: today, yesterday, another day.
  struct Language {
    const char* code;
    // In these patterns %t stands for the time and %d for the date; only onDate holds a %d.
    QString today, yesterday, onDate;
  };
  const Language languages[] = {
      {"ar", "آخر ظهور في %t", "آخر ظهور أمس في %t", "آخر ظهور في %d الساعة %t"},
      {"bn", "শেষ দেখা %t-এ", "শেষ দেখা গতকাল %t-এ", "শেষ দেখা %d %t-এ"},
      {"en", "was at %t", "was yesterday at %t", "was on %d at %t"},
      {"es", "visto a las %t", "visto ayer a las %t", "visto el %d a las %t"},
      {"fa", "آخرین بازدید ساعت %t", "آخرین بازدید دیروز ساعت %t", "آخرین بازدید %d ساعت %t"},
      {"fr", "vu(e) à %t", "vu(e) hier à %t", "vu(e) le %d à %t"},
      {"pt", "visto por último às %t", "visto por último ontem às %t", "visto por último em %d às %t"},
      {"ru", "был(а) в %t", "был(а) вчера в %t", "был(а) %d в %t"},
      {"tr", "son görülme %t", "son görülme dün %t", "son görülme %d %t"},
  };
  // Only the counts are compared here, so a language added to the catalogue without a row above
  // stops the test; the codes themselves are checked in the loop.
  ASSERT_EQ(AppLocalizations::supportedLocales().size(), qsizetype(std::size(languages)));

  enum Kind { today, yesterday, onDate };
  struct Case {
    QDateTime now, seen;
    Kind kind;
    const char* time;
    // Empty where the pattern has no date. The year appears only when it differs from that of now:
    // 08.05 within 2026, but 30.12.2026 seen from 2027.
    const char* date;
  };
  const QDate newYear(2027, 1, 1);
  // The calendar day decides, not the hours passed: 23:59 seen at 00:01 is two minutes old and
  // already yesterday, while 00:00 seen at 14:00 is still today.
  const Case cases[] = {
      {QDateTime(QDate(2026, 5, 10), QTime(14, 0)), QDateTime(QDate(2026, 5, 10), QTime(0, 0)), today, "00:00", ""},
      {QDateTime(QDate(2026, 5, 10), QTime(0, 1)), QDateTime(QDate(2026, 5, 9), QTime(23, 59)), yesterday, "23:59", ""},
      {QDateTime(QDate(2026, 5, 10), QTime(14, 0)), QDateTime(QDate(2026, 5, 9), QTime(7, 3)), yesterday, "07:03", ""},
      {QDateTime(QDate(2026, 5, 10), QTime(14, 0)), QDateTime(QDate(2026, 5, 8), QTime(23, 59)), onDate, "23:59", "08.05"},
      // Across the new year: the last evening of the old one is yesterday,
      // the day before it carries its year.
      {QDateTime(newYear, QTime(8, 0)), QDateTime(QDate(2026, 12, 31), QTime(22, 15)), yesterday, "22:15", ""},
      {QDateTime(newYear, QTime(8, 0)), QDateTime(QDate(2026, 12, 30), QTime(9, 0)), onDate, "09:00", "30.12.2026"},
      // Later today and a day to come.
      {QDateTime(QDate(2026, 5, 10), QTime(14, 0)), QDateTime(QDate(2026, 5, 10), QTime(18, 30)), today, "18:30", ""},
      {QDateTime(QDate(2026, 5, 10), QTime(14, 0)), QDateTime(QDate(2026, 5, 11), QTime(8, 0)), onDate, "08:00", "11.05"},
  };
  testing_support::FakeClock clock;
  for (const Language& language : languages) {
    const AppLocalizations t = lookupAppLocalizations(AppLocale::fromName(QString::fromLatin1(language.code)));
    // Stops the test if the lookup gives another language, since the texts compared below would
    // then be the wrong ones.
    ASSERT_EQ(t.localeName(), QString::fromLatin1(language.code));
    for (const Case& c : cases) {
      clock.setNow(c.now);
      const QString pattern = c.kind == today ? language.today : c.kind == yesterday ? language.yesterday : language.onDate;
      QString expected = pattern;
      // Both replacements change expected in place; "was on %d at %t" with 23:59 and 08.05 becomes
      // "was on 08.05 at 23:59".
      expected.replace("%t", c.time).replace("%d", c.date);
      EXPECT_EQ(formatLastActivity(t, c.seen, clock.now().toLocalTime()), expected)
          << language.code << " seen " << c.seen.toString(Qt::ISODate).toStdString() << " now "
          << c.now.toString(Qt::ISODate).toStdString();
    }
  }
}

}  // namespace
}  // namespace app
