/*
 * Derives the initials and the avatar colour that stand for a name, cutting text by grapheme
 * cluster so that a letter with combining accents stays whole.
 */
#include "app_ui_kit/name_initials.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include "app_ui_kit/theme.h"

namespace kit {

namespace {
// The first n grapheme clusters of the text.
QString leadingGraphemes(const QString& text, int n) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype end = 0;
  for (int i = 0; i < n; ++i) {
    const qsizetype next = finder.toNextBoundary();
    // The text ran out: what there is gets returned.
    if (next < 0) break;
    end = next;
  }
  return text.left(end);
}
}  // namespace

QString nameInitials(const QString& name) {
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  const QStringList parts = name.trimmed().split(spaces, Qt::SkipEmptyParts);
  if (parts.isEmpty()) return QStringLiteral("?");
  if (parts.size() == 1) return leadingGraphemes(parts.first(), 2).toUpper();
  // "anna maria lee" gives "AM"; words after the second do not count.
  return (leadingGraphemes(parts.at(0), 1) + leadingGraphemes(parts.at(1), 1)).toUpper();
}

QColor avatarColor(const QString& name, const ColorScheme& scheme) {
  if (name.isEmpty()) return scheme.primary;
  unsigned sum = 0;
  // The sum may wrap; the same name still gets the same colour.
  for (QChar c : name) sum += c.unicode();
  return QColor::fromRgba(kAvatarPalette[sum % 7]);
}

QString firstGrapheme(const QString& text, const QString& fallback) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return fallback;
  return leadingGraphemes(t, 1).toUpper();
}

}  // namespace kit
