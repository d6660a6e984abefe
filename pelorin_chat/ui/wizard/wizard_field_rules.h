#pragma once
// The rules behind the wizard's field controls that need no widget: the tag
// grammar, the checked test, server patterns under a match limit, and the
// date texts of the date control.

#include <QDate>
#include <QString>
#include <optional>

namespace app::wizard {

struct WizardTag {
  QString kind;                     // lower-cased; empty without a tag
  std::optional<QString> argument;  // after the first ':', lower-cased
};
WizardTag parseWizardTag(const std::optional<QString>& tag);

// "1" or "true", trimmed and in any case.
bool wizardCheckboxChecked(const QString& text);

enum class WizardPatternResult { match, noMatch, invalidPattern };

// Searches a server pattern (ECMAScript) anywhere in the text, case-sensitive,
// neither multi-line nor dot-all. It runs on QRegularExpression (PCRE2); the
// differences that matter for the short field patterns a server sends: \d and
// \w are ASCII in both, a lookbehind must have a bounded length in PCRE2, and
// PCRE2 knows a few more escapes (\A, \z, possessive quantifiers) that ECMAScript
// lacks. A search that reaches the match limit counts as no match and is logged,
// so a pattern that backtracks without end cannot hold up the UI thread.
WizardPatternResult wizardPatternSearch(const QString& pattern, const QString& text);
// Backtracking steps a pattern search may take.
inline constexpr int kWizardPatternMatchLimit = 100000;

// The texts of the date control: day.month.year with two-digit day and
// month; parse also reads year-month-day, and an overflowing day or month
// carries into the next month or year.
struct WizardDateText {
  static std::optional<QDate> parse(const QString& value);
  static QString format(const std::optional<QDate>& date);
};

// The date control's test of a non-empty value: the day.month.year form, and
// with a minimum age no later than today less that many years.
std::optional<QString> wizardValidateDate(const QString& value, std::optional<int> minAge, const QDate& today);

}  // namespace app::wizard
