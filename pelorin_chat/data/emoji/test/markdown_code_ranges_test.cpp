/*
 * Checks where markdown texts hold code by cutting each range out of its text, so that a case
 * lists the code itself, in order, instead of offsets.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "data/emoji/markdown_code_ranges.h"

namespace app {
namespace {

QStringList codeTexts(const QString& text) {
  QStringList out;
  for (const CodeRange& r : markdownCodeRanges(text)) out << text.mid(r.start, r.end - r.start);
  return out;
}

TEST(MarkdownCodeRanges, FindsSpansAndBlocks) {
  struct Case {
    const char* text;
    QStringList code;
  };
  // A fenced block gives one range per line, line feed included. After the escaped backtick, the
  // one behind "not" opens a span that closes before "yes".
  const Case cases[] = {
      {"plain :x:", {}},
      {"a `b` c `d`", {"`b`", "`d`"}},
      {"``a`b``", {"``a`b``"}},
      {"`open only", {}},
      {"\\`not` `yes`", {"` `"}},
      {"`a\nb`", {"`a\nb`"}},
      {"`a\n\nb`", {}},
      {"```js\nx\n```\ny", {"```js\n", "x\n", "```\n"}},
      {"~~~\nx", {"~~~\n", "x"}},
      {"``` a`b\nx", {}},
      {"    code\npara", {"    code\n"}},
      {"para\n    more", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(codeTexts(QString::fromUtf8(c.text)), c.code) << c.text;
}

}  // namespace
}  // namespace app
