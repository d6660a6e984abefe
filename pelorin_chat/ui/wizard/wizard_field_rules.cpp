#include "ui/wizard/wizard_field_rules.h"

#include <QRegularExpression>

#include "app_log_kit/logging.h"

namespace app::wizard {

WizardTag parseWizardTag(const std::optional<QString>& tag) {
  const QString text = tag.value_or(QString()).trimmed().toLower();
  const qsizetype colon = text.indexOf(u':');
  if (colon < 0) return {text, std::nullopt};
  return {text.left(colon), text.mid(colon + 1)};
}

bool wizardCheckboxChecked(const QString& text) {
  const QString t = text.trimmed().toLower();
  return t == u"1" || t == u"true";
}

WizardPatternResult wizardPatternSearch(const QString& pattern, const QString& text) {
  // The limit stands first; limit settings of the pattern's own are dropped,
  // since a later one would replace it.
  static const QRegularExpression ownLimits(QStringLiteral("^(?:\\(\\*LIMIT_[A-Z]+=\\d+\\))+"));
  QString body = pattern;
  body.remove(ownLimits);
  const QRegularExpression re(QStringLiteral("(*LIMIT_MATCH=%1)").arg(kWizardPatternMatchLimit) + body);
  if (!re.isValid()) return WizardPatternResult::invalidPattern;
  const QRegularExpressionMatch match = re.match(text);
  if (!match.isValid()) {
    // The only failure of a valid pattern's search: the match limit.
    logging::log(QStringLiteral("Wizard"), logging::kWarning,
                 QStringLiteral("field pattern reached its match limit: %1").arg(pattern));
    return WizardPatternResult::noMatch;
  }
  return match.hasMatch() ? WizardPatternResult::match : WizardPatternResult::noMatch;
}

namespace {

const QRegularExpression& dayMonthYear() {
  static const QRegularExpression re(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
  return re;
}

// Day and month by calendar arithmetic: month 13 is January of the next
// year, day 31 of February runs into March.
std::optional<QDate> carried(int year, int month, int day) {
  const QDate first(year, 1, 1);
  if (!first.isValid()) return std::nullopt;
  const QDate date = first.addMonths(month - 1).addDays(day - 1);
  if (!date.isValid()) return std::nullopt;
  return date;
}

}  // namespace

std::optional<QDate> WizardDateText::parse(const QString& value) {
  const QString t = value.trimmed();
  if (const QRegularExpressionMatch m = dayMonthYear().match(t); m.hasMatch()) {
    return carried(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
  }
  static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
  if (const QRegularExpressionMatch m = iso.match(t); m.hasMatch()) {
    return carried(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  }
  return std::nullopt;
}

QString WizardDateText::format(const std::optional<QDate>& date) {
  if (!date) return QString();
  return QStringLiteral("%1.%2.%3")
      .arg(date->day(), 2, 10, QLatin1Char('0'))
      .arg(date->month(), 2, 10, QLatin1Char('0'))
      .arg(date->year(), 4, 10, QLatin1Char('0'));
}

std::optional<QString> wizardValidateDate(const QString& value, std::optional<int> minAge, const QDate& today) {
  const QRegularExpressionMatch m = dayMonthYear().match(value.trimmed());
  if (!m.hasMatch()) return QStringLiteral("Неверная дата");
  if (!minAge) return std::nullopt;
  const std::optional<QDate> date = carried(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
  // The limit keeps today's month and day; 29 February falls back to the 28th.
  const QDate limit = today.addYears(-*minAge);
  if (!date || *date > limit) return QStringLiteral("Возраст должен быть не менее %1 лет").arg(*minAge);
  return std::nullopt;
}

}  // namespace app::wizard
