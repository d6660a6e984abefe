#pragma once
// Where a message text holds code, by the markdown rules of code: fenced
// blocks (three or more backticks or tildes), blocks indented by four spaces
// after a blank line, and code spans (equal backtick runs inside one
// paragraph, not after a backslash). Used to leave code as typed when a
// text is rewritten before sending.

#include <QString>
#include <vector>

namespace app {

struct CodeRange {
  qsizetype start;  // UTF-16 offsets, end exclusive
  qsizetype end;
};

// Sorted, not overlapping.
std::vector<CodeRange> markdownCodeRanges(const QString& text);

}  // namespace app
