#include "ui/home/name_initials.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace app {

namespace {
// The first n grapheme clusters of the text.
QString leadingGraphemes(const QString& text, int n) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype end = 0;
  for (int i = 0; i < n; ++i) {
    const qsizetype next = finder.toNextBoundary();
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
  return (leadingGraphemes(parts.at(0), 1) + leadingGraphemes(parts.at(1), 1)).toUpper();
}

QString firstGrapheme(const QString& text, const QString& fallback) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return fallback;
  return leadingGraphemes(t, 1).toUpper();
}

PelorinContactLookup& PelorinContactLookup::instance() {
  static PelorinContactLookup lookup;
  return lookup;
}

std::optional<QString> PelorinContactLookup::getName(const QString& userId) const {
  if (userId.isEmpty()) return std::nullopt;
  const QString id = userId.toLower();
  for (const PelorinContact& c : _contacts) {
    if (c.id.toLower() != id) continue;
    if (c.name.isEmpty()) return std::nullopt;
    return c.name;
  }
  return std::nullopt;
}

std::optional<QString> PelorinContactLookup::getAvatarUrl(const QString& userId) const {
  if (userId.isEmpty()) return std::nullopt;
  const QString id = userId.toLower();
  for (const PelorinContact& c : _contacts) {
    if (c.id.toLower() == id && !c.avatarUrl.isEmpty()) return c.avatarUrl;
  }
  return std::nullopt;
}

}  // namespace app
