/*
 * Converts between rows of cell strings and the text of a markdown pipe table, and finds the table
 * around a caret in a longer text. The first row is the header: writing puts the separator line
 * after it, and reading drops that line and takes the column count from the header. The range
 * found leaves out the newline after the table.
 */
#include "app_ui_kit/markdown/markdown_table_codec.h"

#include <QRegularExpression>
#include <algorithm>

#include "markdown_text.h"

namespace kit {

namespace {

// A newline would end the row and a bare pipe would start a new cell, so a|b is written as a\|b.
// Trimming comes last, to drop spaces made from newlines at the edges.
QString writeCell(const QString& cell) {
  QString out = cell;
  out.replace(u'\n', u' ');
  out.replace(QLatin1String("|"), QLatin1String("\\|"));
  return out.trimmed();
}

bool isTableLine(QStringView line) { return !line.trimmed().isEmpty() && line.contains(u'|'); }

}  // namespace

bool MarkdownTableCodec::isTableSeparatorLine(QStringView line) {
  static const QRegularExpression separator(
      QStringLiteral(R"(^[ \t]*\|?[ \t]*:?-{3,}:?[ \t]*(?:\|[ \t]*:?-{3,}:?[ \t]*)+\|?[ \t]*$)"));
  return separator.match(line).hasMatch();
}

QString MarkdownTableCodec::serialize(const Rows& rows) {
  qsizetype columns = 0;
  // The widest row sets the column count; shorter rows are filled with empty cells.
  for (const QStringList& row : rows) columns = std::max(columns, row.size());
  if (rows.isEmpty() || columns == 0) return {};
  auto line = [&](const QStringList& row) {
    QStringList cells;
    for (qsizetype i = 0; i < columns; ++i) cells.append(i < row.size() ? writeCell(row[i]) : QString());
    return QStringLiteral("| ") + cells.join(QLatin1String(" | ")) + QStringLiteral(" |");
  };
  QStringList lines{line(rows.front()), QStringLiteral("|") + QStringLiteral(" --- |").repeated(columns)};
  for (qsizetype i = 1; i < rows.size(); ++i) lines.append(line(rows[i]));
  return lines.join(u'\n');
}

MarkdownTableCodec::Rows MarkdownTableCodec::parse(const QString& text) {
  QStringList lines;
  for (const QString& l : text.split(u'\n')) {
    if (!l.trimmed().isEmpty()) lines.append(l);
  }
  Rows rows;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    // Blank lines are already gone, so index 1 is the second non-blank line; a dash row further
    // down stays data.
    if (i == 1 && isTableSeparatorLine(lines[i])) continue;
    rows.append(markdown::detail::splitPipeRow(lines[i], false));
  }
  if (rows.isEmpty()) return rows;
  // Under a header of 2 cells, a row of 3 loses its last and a row of 1 gains an empty one.
  const qsizetype width = rows.front().size();
  for (QStringList& row : rows) {
    if (row.size() > width) row = row.mid(0, width);
    while (row.size() < width) row.append(QString());
  }
  return rows;
}

std::optional<std::pair<qsizetype, qsizetype>> MarkdownTableCodec::tableRangeAt(const QString& text, qsizetype caret) {
  if (text.isEmpty()) return std::nullopt;
  caret = std::clamp<qsizetype>(caret, 0, text.size());
  auto lineEnd = [&](qsizetype from) {
    const qsizetype nl = text.indexOf(u'\n', from);
    return nl < 0 ? text.size() : nl;
  };
  // lastIndexOf() reads -1 as the last character, so a caret at 0 needs its own case. With no
  // newline before the caret, -1 + 1 gives 0.
  qsizetype start = caret == 0 ? 0 : text.lastIndexOf(u'\n', caret - 1) + 1;
  qsizetype end = lineEnd(start);
  if (!isTableLine(QStringView(text).mid(start, end - start))) return std::nullopt;
  while (start > 0) {
    const qsizetype prevStart = start - 1 == 0 ? 0 : text.lastIndexOf(u'\n', start - 2) + 1;
    if (!isTableLine(QStringView(text).mid(prevStart, start - 1 - prevStart))) break;
    start = prevStart;
  }
  while (end < text.size()) {
    const qsizetype nextStart = end + 1;
    const qsizetype nextEnd = lineEnd(nextStart);
    if (nextEnd == nextStart || !isTableLine(QStringView(text).mid(nextStart, nextEnd - nextStart))) break;
    end = nextEnd;
  }
  const QStringList lines = text.mid(start, end - start).split(u'\n');
  // Pipes alone do not make a table: the second line of the run must be a separator.
  if (lines.size() >= 2 && isTableSeparatorLine(lines[1])) return std::make_pair(start, end);
  return std::nullopt;
}

}  // namespace kit
