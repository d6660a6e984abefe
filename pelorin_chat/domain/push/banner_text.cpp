#include "domain/push/banner_text.h"

#include <QRegularExpression>
#include <QStringList>

namespace app {

QString stripMessageMarkdown(const QString& text) {
  static const QRegularExpression link(QStringLiteral(R"(\[([^\]\n]*)\]\(([^)\s]*)\))"));
  static const QRegularExpression marks(QStringLiteral(R"(\*\*|__|~~|`+)"));
  static const QRegularExpression lineStart(QStringLiteral(R"(^\s{0,3}(?:#{1,6}\s+|>\s?|[-*+]\s+\[[ xX]\]\s+))"));
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) {
    line.remove(lineStart);
    line.replace(link, QStringLiteral("\\1"));
    line.remove(marks);
  }
  return lines.join(QLatin1Char('\n'));
}

QString renderMentionsPlain(const QString& text, const std::function<QString(const QString&)>& nameOf) {
  if (text.isEmpty()) return text;
  static const QRegularExpression mention(QStringLiteral("@([A-Za-z0-9_-]{22})(?![A-Za-z0-9_-])"));
  QString out;
  qsizetype from = 0;
  for (auto it = mention.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(text).mid(from, m.capturedStart() - from);
    const QString id = m.captured(1);
    const QString name = nameOf ? nameOf(id).trimmed() : QString();
    out += QLatin1Char('@') + (name.isEmpty() ? id : name);
    from = m.capturedEnd();
  }
  out += QStringView(text).mid(from);
  return out;
}

}  // namespace app
