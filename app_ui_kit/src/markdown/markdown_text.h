#pragma once
// Character classes and small text helpers of the markdown parser.

#include <QString>
#include <QStringList>

#include "app_ui_kit/markdown/markdown_document.h"

namespace kit::markdown::detail {

inline bool isSpaceOrTab(QChar c) { return c == u' ' || c == u'\t'; }
inline bool isAsciiPunctuation(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 33 && u <= 47) || (u >= 58 && u <= 64) || (u >= 91 && u <= 96) || (u >= 123 && u <= 126);
}
inline bool isAsciiLetter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}
inline bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
inline bool isAsciiWord(QChar c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_'; }
// Whether a line holds `c`: a plain loop, as lines are short (a string
// search costs more to set up than it saves on them).
inline bool lineContains(QStringView line, char16_t c) {
  for (QChar at : line)
    if (at.unicode() == c) return true;
  return false;
}

// escapeHtml() of a text the caller gives up: handed back, not shared, when
// nothing needs escaping.
QString escapeHtml(QString&& text);
using markdown::escapeHtml;

// The decoded form of a named reference ("amp" for "&amp;"), or a null string.
QString lookupEntity(QStringView name);

// A character reference at `pos` ("&amp;", "&#35;", "&#x22;"): its length and
// decoded text, or 0 when there is none.
qsizetype decodeCharacterReference(const QString& s, qsizetype pos, QString* decoded);
// Backslash escapes and character references decoded (link targets, titles,
// info strings).
QString unescapeString(const QString& text);
// A link target with the characters a URL may not hold percent-encoded.
QString normalizeUri(const QString& uri);
// A reference label compared without case and with runs of white space as one.
QString normalizeReference(QStringView label);

// Calls `onCell` with each cell of a pipe table row, as a view of the row:
// split at each "|" not escaped by "\", one leading and one trailing "|"
// dropped, each cell trimmed, "\|" kept as written.
template <typename OnCell>
void forEachPipeCell(QStringView line, OnCell&& onCell) {
  QStringView row = line.trimmed();
  if (row.startsWith(u'|')) row = row.sliced(1);
  if (row.endsWith(u'|') && !row.endsWith(QLatin1String("\\|"))) row.chop(1);
  qsizetype from = 0;
  for (qsizetype i = 0; i < row.size(); ++i) {
    if (row[i] == u'\\' && i + 1 < row.size() && row[i + 1] == u'|') {
      ++i;
    } else if (row[i] == u'|') {
      onCell(row.sliced(from, i - from).trimmed());
      from = i + 1;
    }
  }
  onCell(row.sliced(from).trimmed());
}

// The cells of a pipe table row (as forEachPipeCell); "\|" becomes "|"
// unless `keepEscapedPipes`.
QStringList splitPipeRow(QStringView line, bool keepEscapedPipes);

}  // namespace kit::markdown::detail
