#pragma once
// Pipe tables in message markdown: rows of cell texts written as a table,
// read back, and found around a caret in composer text.

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace kit {

class MarkdownTableCodec {
 public:
  using Rows = QList<QStringList>;

  // The table text: header, separator, body rows; "" when there are no rows
  // or no columns.
  static QString serialize(const Rows& rows);
  // The rows of a table text, all as wide as the header.
  static Rows parse(const QString& text);
  // Start and end offsets of the table that holds the caret's line.
  static std::optional<std::pair<qsizetype, qsizetype>> tableRangeAt(const QString& text, qsizetype caret);
  // Optional blanks and "|", two or more column markers (":"? "---"+ ":"?)
  // between "|", an optional "|" and blanks.
  static bool isTableSeparatorLine(QStringView line);
};

}  // namespace kit
