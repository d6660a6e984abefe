// Plain message text as tables: markdown flattened, names put in for mention
// tokens, card links and bare ids, and the list, table and link tests.
#include <gtest/gtest.h>

#include "utils/message_markdown.h"
#include "utils/mention_parser.h"
#include "testing/mention_ids.h"

using app::MentionParser;
using app::MessageMarkdown;

namespace {

using testing_support::kAnnUserId;
using testing_support::kUnknownUserId;

// Knows one user and returns an empty string for the others, which tells the callers to leave the
// text as written. The blanks around the name are deliberate: the expected texts hold "@Ann" and
// "(Ann)", so the callers must trim what a resolver returns.
QString names(const QString& id) {
  if (id == kAnnUserId) return QStringLiteral(" Ann ");
  return QString();
}

QString u(const char* s) { return QString::fromUtf8(s); }
}  // namespace

// Block boundaries, list items and hard breaks become one space, and runs of blanks shrink to one.
// A plain line feed inside a paragraph, quote or code block survives, which is why the code block
// row ends in "let b;\n after": the block's own last line feed, then the joining space.
TEST(MessageMarkdownStrip, FlattensMarkdown) {
  // Marks that form no markdown stay as text: a lone "-" or "1.", the "*" in 2*3, the underscores
  // in snake_case_name and a reference without a definition.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"**bold** and _it_", "bold and it"},
      {"# Title\nbody text", "Title body text"},
      {"Title\n===\nnext", "Title next"},
      {"- [x] done", "done"},
      {"- [ ] open\n- second", "open second"},
      {"1. one\n2) two", "one two"},
      {"a  b\tc \td", "a b c d"},
      {"first line\nsecond line", "first line\nsecond line"},
      {"hard  \nbreak", "hard break"},
      {"para one\n\npara two", "para one para two"},
      {"[site](https://x.example/a) here", "site here"},
      {"![the alt](pic.png)", "the alt"},
      {"[**bold** link](t)", "bold link"},
      // Reference links: the text, the definition gone.
      {"see [the menu][m] now\n\n[m]: https://x.example/m", "see the menu now"},
      {"[Menu] and [it][]\n\n[menu]: /m \"Title\"\n[it]: /i", "Menu and it"},
      {"[undefined][nowhere]", "[undefined][nowhere]"},
      {"> quoted\n> more", "quoted\nmore"},
      {"```js\nlet a = 1;\nlet b;\n```\nafter", "let a = 1;\nlet b;\n after"},
      {"`co*de*` x", "co*de* x"},
      {"~~gone~~ ~one~ ++under++", "gone one under"},
      {"c++ and 2*3", "c++ and 2*3"},
      {"snake_case_name", "snake_case_name"},
      {"\\*not em\\*", "*not em*"},
      {"a &amp; b &lt;3", "a & b <3"},
      {"x < y & z > w", "x < y & z > w"},
      {"https://x.example/*a*_b_ end", "https://x.example/*a*_b_ end"},
      {"<https://x.example>", "https://x.example"},
      {"| a | b |\n| --- | --- |\n| 1 | 2 |", "a b 1 2"},
      {"above\n\n---\n\nbelow", "above below"},
      {"-", "-"},
      {"1.", "1."},
      {"   ", ""},
      // As banners show them.
      {"Lunch at **noon** <today>?", "Lunch at noon <today>?"},
      {"__bold__ and `code` and ```block```", "bold and code and block"},
      {"# Title\n> quoted\n- [x] done", "Title quoted done"},
      {"- a\n  - nested\n- b", "a nested b"},
      {"<div>\nx\n</div>\n\nafter", "<div>\nx\n</div> after"},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageMarkdown::strip(u(c.in)), u(c.out)) << c.in;
}

// A mention keeps its "@" before the name, while a card link or a bare id is replaced whole by the
// name. An id inside another site's address is left alone, so that the address still works.
TEST(MessageMarkdownStrip, NamesUsersThroughResolvers) {
  // One lookup fills both places, so the rows differ only in how the id is written.
  const MessageMarkdown::StripResolvers both{names, names};
  struct Case {
    QString in;
    QString out;
  } cases[] = {
      {"hi @" + kAnnUserId + "!", "hi @Ann!"},
      {"hi @" + kUnknownUserId, "hi @" + kUnknownUserId},
      {"**@" + kAnnUserId + "**", "@Ann"},
      {"see pelorin://card?user-id=" + kAnnUserId + ".", "see Ann."},
      {"see pelorin://card?user-id=" + kUnknownUserId + ".", "see pelorin://card?user-id=" + kUnknownUserId + "."},
      {"id " + kAnnUserId + " here", "id Ann here"},
      {"https://other.example/p/" + kAnnUserId, "https://other.example/p/" + kAnnUserId},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageMarkdown::strip(c.in, both), c.out) << c.in.toStdString();
  // Without resolvers the raw token stays.
  EXPECT_EQ(MessageMarkdown::strip("hi @" + kAnnUserId), "hi @" + kAnnUserId);
}

TEST(MessageMarkdownPlain, ResolversOnTheirOwn) {
  // The mention ends with the id even when a letter follows directly, so the "x" stays as text
  // behind the name.
  EXPECT_EQ(MentionParser::renderPlain("@" + kAnnUserId + "x and @" + kUnknownUserId, names), "@Annx and @" + kUnknownUserId);
  EXPECT_EQ(MentionParser::renderPlain("", names), "");
  // A bare id after "@" or inside a longer run is no bare id.
  EXPECT_EQ(MessageMarkdown::renderBareUserIdsPlain("@" + kAnnUserId + " " + kAnnUserId + "B", names), "@" + kAnnUserId + " " + kAnnUserId + "B");
  EXPECT_EQ(MessageMarkdown::renderBareUserIdsPlain("(" + kAnnUserId + ")", names), "(Ann)");
  // The whole link gives way to the name, and the ")," after it is not taken as part of the
  // address.
  EXPECT_EQ(MessageMarkdown::renderCardLinksPlain("pelorin://user-id=" + kAnnUserId + "),", names), "Ann),");
  // The query alone does not make a card link: the same user-id under an https address of another
  // host stays.
  EXPECT_EQ(MessageMarkdown::renderCardLinksPlain("https://x.example/card?user-id=" + kAnnUserId, names),
            "https://x.example/card?user-id=" + kAnnUserId);
}

TEST(MessageMarkdownTests, ListTableAndLink) {
  struct Case {
    const char* text;
    bool list, table, link;
  } cases[] = {
      {"", false, false, false},
      {"-", false, false, false},
      {"-item", false, false, false},
      {"1) x", true, false, false},
      {"text\n   * item", true, false, false},
      {"    - four spaces", false, false, false},
      {"| a | b |\n| --- | --- |", false, true, false},
      {"a | b\n:---|---:", false, true, false},
      {"| a |\n| --- |", false, false, false},
      {"| a | b |\n| -- | -- |", false, false, false},
      {"mailto:x", false, false, true},
      {"tel:123", false, false, true},
      {"  example.com/path?q=1  ", false, false, true},
      {"me+tag@mail.example", false, false, true},
      {"two words", false, false, false},
      {"word", false, false, false},
      {":nothing", false, false, false},
  };
  // Each text goes through all three tests, so a row also shows that the other two refuse it.
  for (const Case& c : cases) {
    // A list needs a blank and text after its marker, on any line, indented by at most three
    // spaces: "   * item" passes, four spaces do not.
    EXPECT_EQ(MessageMarkdown::containsList(u(c.text)), c.list) << c.text;
    // A table needs two columns and at least three dashes per column; the outer pipes may be
    // missing, as in ":---|---:".
    EXPECT_EQ(MessageMarkdown::containsTable(u(c.text)), c.table) << c.text;
    // Blanks around the address are ignored, but blanks between words rule a link out.
    EXPECT_EQ(MessageMarkdown::looksLikeLink(u(c.text)), c.link) << c.text;
  }
}
