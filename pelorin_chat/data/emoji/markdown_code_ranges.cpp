#include "data/emoji/markdown_code_ranges.h"

namespace app {
namespace {

struct Line {
  qsizetype start;
  qsizetype end;  // before the line feed
};

std::vector<Line> splitLines(const QString& text) {
  std::vector<Line> lines;
  qsizetype start = 0;
  while (true) {
    qsizetype lf = text.indexOf(u'\n', start);
    if (lf < 0) {
      lines.push_back({start, text.size()});
      break;
    }
    lines.push_back({start, lf});
    start = lf + 1;
  }
  return lines;
}

// Columns of leading white space (a tab to the next multiple of 4) and the offset after it.
int indentOf(const QString& text, const Line& line, qsizetype* contentStart) {
  int columns = 0;
  qsizetype i = line.start;
  while (i < line.end && (text.at(i) == u' ' || text.at(i) == u'\t')) {
    columns = text.at(i) == u'\t' ? (columns / 4 + 1) * 4 : columns + 1;
    ++i;
  }
  *contentStart = i;
  return columns;
}

bool isBlank(const QString& text, const Line& line) {
  for (qsizetype i = line.start; i < line.end; ++i) {
    if (!text.at(i).isSpace()) return false;
  }
  return true;
}

qsizetype runLength(const QString& text, qsizetype from, qsizetype end, QChar c) {
  qsizetype i = from;
  while (i < end && text.at(i) == c) ++i;
  return i - from;
}

// Code spans inside [start, end) (text outside code blocks); a span does not cross a blank line.
void addCodeSpans(const QString& text, qsizetype start, qsizetype end, std::vector<CodeRange>& out) {
  qsizetype i = start;
  while (i < end) {
    const QChar c = text.at(i);
    if (c == u'\\') {
      i += 2;  // an escaped character, a backtick included
      continue;
    }
    if (c != u'`') {
      ++i;
      continue;
    }
    const qsizetype n = runLength(text, i, end, u'`');
    qsizetype j = i + n;
    qsizetype close = -1;
    while (j < end) {
      if (text.at(j) == u'`') {
        const qsizetype m = runLength(text, j, end, u'`');
        if (m == n) {
          close = j + m;
          break;
        }
        j += m;
        continue;
      }
      if (text.at(j) == u'\n') {
        // A blank line ends the paragraph.
        qsizetype k = j + 1;
        while (k < end && (text.at(k) == u' ' || text.at(k) == u'\t')) ++k;
        if (k >= end || text.at(k) == u'\n') break;
      }
      ++j;
    }
    if (close < 0) {
      i += n;  // an unmatched run is text
      continue;
    }
    out.push_back({i, close});
    i = close;
  }
}

}  // namespace

std::vector<CodeRange> markdownCodeRanges(const QString& text) {
  std::vector<CodeRange> out;
  if (!text.contains(u'`') && !text.contains(u'~') && !text.contains(u"    ") && !text.contains(u'\t')) return out;
  const std::vector<Line> lines = splitLines(text);
  std::vector<CodeRange> blocks;
  QChar fenceChar;
  qsizetype fenceLength = 0;
  bool inFence = false;
  bool prevBlankOrCode = true;  // the text start counts as after a blank line
  for (const Line& line : lines) {
    qsizetype content = 0;
    const int indent = indentOf(text, line, &content);
    const qsizetype lineEnd = line.end < text.size() ? line.end + 1 : line.end;
    if (inFence) {
      blocks.push_back({line.start, lineEnd});
      if (indent <= 3 && runLength(text, content, line.end, fenceChar) >= fenceLength) {
        const qsizetype after = content + runLength(text, content, line.end, fenceChar);
        bool onlySpaces = true;
        for (qsizetype k = after; k < line.end; ++k) onlySpaces = onlySpaces && text.at(k).isSpace();
        if (onlySpaces) inFence = false;
      }
      prevBlankOrCode = false;
      continue;
    }
    const bool blank = isBlank(text, line);
    if (!blank && indent <= 3 && content < line.end && (text.at(content) == u'`' || text.at(content) == u'~')) {
      const QChar c = text.at(content);
      const qsizetype n = runLength(text, content, line.end, c);
      const bool infoHasBacktick = c == u'`' && QStringView(text).mid(content + n, line.end - content - n).contains(u'`');
      if (n >= 3 && !infoHasBacktick) {
        inFence = true;
        fenceChar = c;
        fenceLength = n;
        blocks.push_back({line.start, lineEnd});
        prevBlankOrCode = false;
        continue;
      }
    }
    if (!blank && indent >= 4 && prevBlankOrCode) {
      blocks.push_back({line.start, lineEnd});
      prevBlankOrCode = true;  // the next indented line goes on with the block
      continue;
    }
    prevBlankOrCode = blank;
  }
  // Code spans in the text between the blocks.
  qsizetype from = 0;
  for (const CodeRange& b : blocks) {
    if (b.start > from) addCodeSpans(text, from, b.start, out);
    out.push_back(b);
    from = b.end;
  }
  if (from < text.size()) addCodeSpans(text, from, text.size(), out);
  return out;
}

}  // namespace app
