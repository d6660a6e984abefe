// Pipe tables written, read back and found around a caret.
#include <gtest/gtest.h>

#include "app_ui_kit/markdown/markdown_table_codec.h"

using kit::MarkdownTableCodec;
using Rows = MarkdownTableCodec::Rows;

// The first row is the header, the separator comes right after it, and no line break ends the
// text. A header alone still gets its separator.
TEST(MarkdownTableCodecTest, Serialize) {
  EXPECT_EQ(MarkdownTableCodec::serialize({{"A", "B"}, {"1", "2"}}), u"| A | B |\n| --- | --- |\n| 1 | 2 |");
  // The widest row sets the columns; cells are escaped, flattened and trimmed.
  EXPECT_EQ(MarkdownTableCodec::serialize({{"A", "B"}, {"1", "2", "3"}}),
            u"| A | B |  |\n| --- | --- | --- |\n| 1 | 2 | 3 |");
  EXPECT_EQ(MarkdownTableCodec::serialize({{" a|b ", "two\nlines"}}), u"| a\\|b | two lines |\n| --- | --- |");
  EXPECT_EQ(MarkdownTableCodec::serialize({{"a"}, {"1"}}), u"| a |\n| --- |\n| 1 |");
  EXPECT_EQ(MarkdownTableCodec::serialize({}), u"");
  // Rows without cells have no columns, so not even a separator is written.
  EXPECT_EQ(MarkdownTableCodec::serialize({{}, {}}), u"");
}

// Here the first row sets the columns, unlike in serialize: under a two-column header, a row of
// "1" gains an empty cell and a row of "1", "2", "3" loses its third.
TEST(MarkdownTableCodecTest, Parse) {
  // Blank lines are skipped and outer pipes are optional. A separator is dropped only right after
  // the header; dashes further down, or only two per cell, are read as data. A backslash goes only
  // when it escapes a pipe.
  struct Case {
    const char* in;
    Rows rows;
  } cases[] = {
      {"| A | B |\n| --- | --- |\n| 1 | 2 |", {{"A", "B"}, {"1", "2"}}},
      {"| A | B |\n\n| --- | --- |\n  \n| 1 | 2 |", {{"A", "B"}, {"1", "2"}}},
      {"| a\\|b | c\\ |\n|---|---|", {{"a|b", "c\\"}}},
      {"a | b", {{"a", "b"}}},
      {"| a |", {{"a"}}},
      {"| a | b |\n| 1 |\n| 1 | 2 | 3 |", {{"a", "b"}, {"1", ""}, {"1", "2"}}},
      {"| a | b |\n| -- | -- |", {{"a", "b"}, {"--", "--"}}},
      {"| a | b |\n| 1 | 2 |\n|---|---|", {{"a", "b"}, {"1", "2"}, {"---", "---"}}},
      {"| x \\|", {{"x |"}}},
      {"\n \n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(MarkdownTableCodec::parse(QString::fromUtf8(c.in)), c.rows) << c.in;
  // What serialize writes, parse reads back.
  const Rows rows{{"h1", "h|2", ""}, {"a", "", "c"}};
  // This holds because both rows have three cells and none has outer spaces: serialize pads
  // shorter rows and trims cells, so such rows would come back changed.
  EXPECT_EQ(MarkdownTableCodec::parse(MarkdownTableCodec::serialize(rows)), rows);
}

// A separator needs at least two cells, each of three or more dashes with an optional colon at
// either end. Spaces and tabs around the line do not matter.
TEST(MarkdownTableCodecTest, SeparatorLine) {
  struct Case {
    const char* line;
    bool separator;
  } cases[] = {
      {"| --- | --- |", true}, {"|---|---|", true},   {" \t:---|---:\t", true}, {"|:---:|---", true},
      {"--- | ---", true},     {"| --- |", false},    {"| -- | -- |", false},   {"---", false},
      {"| --- | x |", false},  {"| --- | --- | x", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MarkdownTableCodec::isTableSeparatorLine(QString::fromUtf8(c.line)), c.separator) << c.line;
}

TEST(MarkdownTableCodecTest, TableRangeAt) {
  const QString table = QStringLiteral("| a | b |\n| --- | --- |\n| 1 | 2 |");
  const QString text = QStringLiteral("intro\n") + table + QStringLiteral("\nafter");
  // "intro" and its line break take 6 characters and the table 9 + 1 + 13 + 1 + 9 = 33, so the
  // range is 6 to 39. A caret at 39, just past the last character, still counts as inside.
  const qsizetype start = 6;
  const qsizetype end = start + table.size();
  for (qsizetype caret : {start, start + 3, start + 12, end - 1, end}) {
    EXPECT_EQ(MarkdownTableCodec::tableRangeAt(text, caret), std::make_pair(start, end)) << caret;
  }
  EXPECT_EQ(MarkdownTableCodec::tableRangeAt(text, 2), std::nullopt);            // "intro"
  EXPECT_EQ(MarkdownTableCodec::tableRangeAt(text, text.size()), std::nullopt);  // "after"
  // A caret outside the text is moved to its nearest end: -5 acts as 0 and 999 as the table's
  // length.
  EXPECT_EQ(MarkdownTableCodec::tableRangeAt(table, -5), std::make_pair(qsizetype(0), table.size()));
  EXPECT_EQ(MarkdownTableCodec::tableRangeAt(table, 999), std::make_pair(qsizetype(0), table.size()));
  EXPECT_EQ(MarkdownTableCodec::tableRangeAt(QString(), 0), std::nullopt);
  // A one-column table has a separator that is not accepted, so it is not found.
  EXPECT_EQ(MarkdownTableCodec::tableRangeAt(MarkdownTableCodec::serialize({{"a"}, {"1"}}), 0), std::nullopt);
  // A blank line ends the table.
  const QString split = QStringLiteral("| a | b |\n| --- | --- |\n\n| 1 | 2 |");
  // 23 is the header's 9 characters, a line break and the separator's 13; the line break after it
  // is left out.
  EXPECT_EQ(MarkdownTableCodec::tableRangeAt(split, 0), std::make_pair(qsizetype(0), qsizetype(23)));
  // The row after the blank line has no separator of its own, so it is no table.
  EXPECT_EQ(MarkdownTableCodec::tableRangeAt(split, split.size()), std::nullopt);
}
