// The line tests of the block phase: what a line starts (breaks, headings,
// fences, HTML blocks) and the rows of pipe tables.
#include <QRegularExpression>

#include "markdown_blocks.h"
#include "markdown_text.h"

namespace kit::markdown::detail {

// ---- Line tests ----

bool isThematicBreak(QStringView s) {
  QChar marker;
  int count = 0;
  for (QChar c : s) {
    if (isSpaceOrTab(c)) continue;
    if (marker.isNull()) {
      if (c != u'*' && c != u'-' && c != u'_') return false;
      marker = c;
    }
    if (c != marker) return false;
    ++count;
  }
  return count >= 3;
}

// "#" to "######" followed by a space, a tab or the line end: the level, or 0.
int atxLevel(QStringView s) {
  int n = 0;
  while (n < s.size() && s[n] == u'#') ++n;
  if (n < 1 || n > 6) return 0;
  if (n < s.size() && !isSpaceOrTab(s[n])) return 0;
  return n;
}

QString atxContent(QStringView rest) {
  // The closing sequence: spaces, "#"s, spaces at the end (or the whole rest).
  qsizetype end = rest.size();
  while (end > 0 && isSpaceOrTab(rest[end - 1])) --end;
  qsizetype hashes = end;
  while (hashes > 0 && rest[hashes - 1] == u'#') --hashes;
  if (hashes < end && (hashes == 0 || isSpaceOrTab(rest[hashes - 1]))) end = hashes;
  QStringView content = rest.left(end);
  qsizetype b = 0;
  while (b < content.size() && isSpaceOrTab(content[b])) ++b;
  qsizetype e = content.size();
  while (e > b && isSpaceOrTab(content[e - 1])) --e;
  return content.mid(b, e - b).toString();
}

// A setext underline: its level, or 0.
int setextLevel(QStringView s) {
  if (s.isEmpty() || (s[0] != u'=' && s[0] != u'-')) return 0;
  const QChar marker = s[0];
  qsizetype i = 0;
  while (i < s.size() && s[i] == marker) ++i;
  while (i < s.size() && isSpaceOrTab(s[i])) ++i;
  if (i != s.size()) return 0;
  return marker == u'=' ? 1 : 2;
}

// An opening fence: its character and length, or length 0.
int fenceLength(QStringView s, QChar* fenceChar) {
  if (s.isEmpty() || (s[0] != u'`' && s[0] != u'~')) return 0;
  const QChar c = s[0];
  int n = 0;
  while (n < s.size() && s[n] == c) ++n;
  if (n < 3) return 0;
  if (c == u'`' && lineContains(s.mid(n), u'`')) return 0;
  *fenceChar = c;
  return n;
}

bool isClosingFence(QStringView s, QChar fenceChar, int minLength) {
  int n = 0;
  while (n < s.size() && s[n] == fenceChar) ++n;
  if (n < minLength) return false;
  for (qsizetype i = n; i < s.size(); ++i) {
    if (!isSpaceOrTab(s[i])) return false;
  }
  return true;
}

const QRegularExpression& htmlBlockOpen(int type) {
  static const QRegularExpression patterns[] = {
      QRegularExpression(QStringLiteral(R"(^<(?:script|pre|textarea|style)(?:\s|>|$))"), QRegularExpression::CaseInsensitiveOption),
      QRegularExpression(QStringLiteral("^<!--")),
      QRegularExpression(QStringLiteral(R"(^<[?])")),
      QRegularExpression(QStringLiteral("^<![A-Za-z]")),
      QRegularExpression(QStringLiteral(R"(^<!\[CDATA\[)")),
      QRegularExpression(
          QStringLiteral(R"(^<[/]?(?:address|article|aside|base|basefont|blockquote|body|caption|center|col|colgroup|dd|details|dialog|dir|div|dl|dt|fieldset|figcaption|figure|footer|form|frame|frameset|h[123456]|head|header|hr|html|iframe|legend|li|link|main|menu|menuitem|nav|noframes|ol|optgroup|option|p|param|search|section|summary|table|tbody|td|tfoot|th|thead|title|tr|track|ul)(?:\s|[/]?[>]|$))"),
          QRegularExpression::CaseInsensitiveOption),
      QRegularExpression(
          QStringLiteral(R"(^(?:<[A-Za-z][A-Za-z0-9-]*(?:\s+[a-zA-Z_:][a-zA-Z0-9_.:-]*(?:\s*=\s*(?:[^"'=<>`\x00-\x20]+|'[^']*'|"[^"]*"))?)*\s*/?>|</[A-Za-z][A-Za-z0-9-]*\s*[>])\s*$)"),
          QRegularExpression::CaseInsensitiveOption),
  };
  return patterns[type - 1];
}

bool htmlBlockCloses(int type, QStringView s) {
  switch (type) {
    case 1: {
      static const QRegularExpression close(QStringLiteral("</(?:script|pre|textarea|style)>"), QRegularExpression::CaseInsensitiveOption);
      return close.match(s).hasMatch();
    }
    case 2: return s.contains(QLatin1String("-->"));
    case 3: return s.contains(QLatin1String("?>"));
    case 4: return s.contains(u'>');
    case 5: return s.contains(QLatin1String("]]>"));
    default: return false;
  }
}

// ---- Pipe tables ----

// The alignments of a delimiter row, or false when the line is none.
namespace {

// Gives the alignment of each cell of a delimiter row to `onCell`, in order,
// and whether the line is one.
template <typename OnCell>
bool readDelimiterRow(QStringView line, OnCell&& onCell) {
  if (!lineContains(line, u'|')) return false;
  bool valid = true;
  bool any = false;
  forEachPipeCell(line, [&](QStringView cell) {
    if (!valid) return;
    qsizetype b = 0;
    qsizetype e = cell.size();
    const bool left = b < e && cell[b] == u':';
    if (left) ++b;
    const bool right = e > b && cell[e - 1] == u':';
    if (right) --e;
    for (qsizetype i = b; i < e && valid; ++i) valid = cell[i] == u'-';
    valid = valid && e > b;
    any = true;
    onCell(left && right ? CellAlignment::center
           : left        ? CellAlignment::left
           : right       ? CellAlignment::right
                         : CellAlignment::none);
  });
  return valid && any;
}

}  // namespace

bool delimiterRowAlignments(QStringView line, std::vector<CellAlignment>* alignments) {
  alignments->clear();
  return readDelimiterRow(line, [alignments](CellAlignment a) { alignments->push_back(a); });
}

qsizetype delimiterRowCells(QStringView line) {
  qsizetype cells = 0;
  return readDelimiterRow(line, [&cells](CellAlignment) { ++cells; }) ? cells : 0;
}

QString alignmentName(CellAlignment alignment) {
  switch (alignment) {
    case CellAlignment::left: return QStringLiteral("left");
    case CellAlignment::center: return QStringLiteral("center");
    case CellAlignment::right: return QStringLiteral("right");
    case CellAlignment::none: break;
  }
  return {};
}

qsizetype tableCellCount(QStringView line) {
  qsizetype count = 0;
  forEachPipeCell(line, [&count](QStringView) { ++count; });
  return count;
}

// A task box at the start of a list item's text: up to three spaces, "[ ]",
// "[x]" or "[X]", and a space or a tab. Its length, or 0.
qsizetype taskBoxLength(QStringView content, bool* checked) {
  qsizetype i = 0;
  while (i < 3 && i < content.size() && content[i] == u' ') ++i;
  if (content.size() - i < 4 || content[i] != u'[' || content[i + 2] != u']' || !isSpaceOrTab(content[i + 3])) return 0;
  const QChar mark = content[i + 1];
  if (mark != u' ' && mark != u'x' && mark != u'X') return 0;
  *checked = mark != u' ';
  return i + 4;
}

}  // namespace kit::markdown::detail
