// Banner texts: markdown marks out, mentions as names.
#include <gtest/gtest.h>

#include "domain/push/banner_text.h"

namespace {

using app::renderMentionsPlain;
using app::stripMessageMarkdown;

// Marks go only where they format: <today>, the underscore in snake_case and the single asterisks
// in 2*3*4 stay. Heading, quote and task prefixes go with their space, and a link keeps its label.
TEST(BannerText, StripsMarkdownMarksAndKeepsTheText) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Lunch at **noon** <today>?", "Lunch at noon <today>?"},
      {"__bold__ and ~~gone~~ and `code` and ```block```", "bold and gone and code and block"},
      {"# Title\n> quoted\n- [x] done", "Title\nquoted\ndone"},
      {"see [the docs](https://x.test/a_b) now", "see the docs now"},
      {"snake_case and 2*3*4 stay", "snake_case and 2*3*4 stay"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(stripMessageMarkdown(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// An id has exactly 22 characters. The first 22 of the 23-character word are Ann's id, yet it
// stays as written, so no match stops halfway. An empty name leaves the id in the text.
TEST(BannerText, MentionsShowNamesOrTheirIds) {
  const auto names = [](const QString& id) { return id == "abcdefghijklmnopqrstuv" ? QStringLiteral(" Ann ") : QString(); };
  EXPECT_EQ(renderMentionsPlain("hi @abcdefghijklmnopqrstuv!", names), "hi @Ann!");
  EXPECT_EQ(renderMentionsPlain("@bbbbbbbbbbbbbbbbbbbbbb and @abcdefghijklmnopqrstuv", names), "@bbbbbbbbbbbbbbbbbbbbbb and @Ann");
  EXPECT_EQ(renderMentionsPlain("@abcdefghijklmnopqrstuvw is 23 long, @short too", names), "@abcdefghijklmnopqrstuvw is 23 long, @short too");
  EXPECT_EQ(renderMentionsPlain("", names), "");
}

}  // namespace
