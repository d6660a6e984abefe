// Agreement HTML as markdown: hidden and head content dropped, headings,
// list items, anchors, entities and white space.
#include <gtest/gtest.h>

#include "ui/wizard/wizard_html.h"

namespace app::wizard::test {
namespace {

// Each case is a whole conversion. An anchor becomes a link only in lower case, while an
// upper-case one is stripped like other tags and leaves its text. Four line breaks in a row shrink
// to a single blank line.
TEST(WizardHtml, ToMarkdown) {
  struct Case {
    const char* name;
    QString html, markdown;
  };
  const std::vector<Case> cases = {
      {"hidden paragraph and head",
       "<html><head><title>T</title><style>p{}</style></head><body><p>Seen</p>"
       "<p style=\"display: none\">Hidden</p><script>x()</script></body></html>",
       "Seen"},
      {"h2 between paragraphs", "<p>First</p><h2> Terms </h2><p>Second</p>", "First\n\n## Terms\n\nSecond"},
      {"list items", "<ul><li> One </li><li>Two</li></ul>", "- One\n- Two"},
      {"upper-case anchor keeps its text", "<A HREF=\"https://x.test\">Site</A>", "Site"},
      {"a lower-case anchor", "See <a href='https://x.test'>terms</a>.", "See [terms](https://x.test)."},
      {"runs of line breaks", "a<br><br/><br /><br>b", "a\n\nb"},
      {"tags only", "<div> <span></span>\n\t</div>", ""},
      {"entities and blanks", "&laquo;A&raquo;&nbsp;&nbsp; &amp;lt; &#8212;", "«A» < —"},
      {"tabs and blanks fold", "a \t\t b<b>\t</b>c", "a b c"},
      {"an empty pair of brackets is no tag", "a <> b <i>c</i> d < e", "a <> b c d < e"},
  };
  // The case name is printed on failure, since the table shares one expectation.
  for (const Case& c : cases) EXPECT_EQ(wizardHtmlToMarkdown(c.html), c.markdown) << c.name;
  EXPECT_EQ(wizardHtmlToMarkdown(QString()), QString());
}

// This conversion touches only lower-case anchors and leaves other tags and entities as they are.
// Address and link text are trimmed; an empty address leaves the text, and an empty text is
// replaced by the address.
TEST(WizardHtml, LinksToMarkdown) {
  struct Case {
    QString text, markdown;
  };
  const std::vector<Case> cases = {
      {"<a href=\"\">Only text</a>", "Only text"},
      {"<a href=\" https://x.test \"></a>", "[https://x.test](https://x.test)"},
      {"<a class=\"l\" href='https://x.test'> <b>Bold</b> </a> and <p>rest</p>",
       "[<b>Bold</b>](https://x.test) and <p>rest</p>"},
      {"<A HREF=\"https://x.test\">Site</A>", "<A HREF=\"https://x.test\">Site</A>"},
      {"no anchors &amp; tags", "no anchors &amp; tags"},
  };
  for (const Case& c : cases) EXPECT_EQ(wizardHtmlLinksToMarkdown(c.text), c.markdown) << c.text.toStdString();
}

// Unicode ends at 10FFFF, so 110000 is one too high and stays as written, as does a number too
// long to parse. The hexadecimal mark is accepted only as a small x.
TEST(WizardHtml, Entities) {
  EXPECT_EQ(_decodeHtmlEntities("&#8212;|&#x2014;|&#X2014;|&#x110000;|&#99999999999999999999;"),
            QStringLiteral("—|—|&#X2014;|&#x110000;|&#99999999999999999999;"));
  // One call turns "&amp;lt;" first into "&lt;" and then into "<", so the ampersand has to be
  // decoded before the angle bracket.
  EXPECT_EQ(_decodeHtmlEntities("&amp;lt; &quot;q&quot; &apos;&#39; &ndash; &hellip;"),
            QStringLiteral("< \"q\" '' – …"));
  EXPECT_EQ(_decodeHtmlEntities("no ampersand"), QStringLiteral("no ampersand"));
}

}  // namespace
}  // namespace app::wizard::test
