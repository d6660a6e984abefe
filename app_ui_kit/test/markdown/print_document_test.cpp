// The print document's dialect, the address helpers and phone numbers, as
// tables of texts and the HTML of their trees.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "app_ui_kit/markdown/message_markdown.h"
#include "app_ui_kit/markdown/phone_links.h"
#include "markdown_html.h"

using kit::MessageMarkdown;
using kit::PhoneLinks;
namespace md = kit::markdown;

namespace {
QString html(const QString& text) {
  const auto nodes = MessageMarkdown::parse(text);
  return nodes ? md::test::renderHtml(*nodes) : QStringLiteral("(no list)");
}
QString u(const char* s) { return QString::fromUtf8(s); }
}  // namespace

TEST(PrintDocument, DialectBlocksAndInlines) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      // A lone marker stays text; "---" is a break; "-" under text underlines it.
      {"-", "<p>-</p>\n"},
      {"1.", "<p>1.</p>\n"},
      {"  *  ", "<p>*</p>\n"},
      {"---", "<hr />\n"},
      {"text\n-", "<h2>text</h2>\n"},
      {"- a\n-\n- b", "<ul>\n<li>a</li>\n</ul>\n<p>-</p>\n<ul>\n<li>b</li>\n</ul>\n"},
      {"> -", "<blockquote>\n<p>-</p>\n</blockquote>\n"},
      // Tildes and "++".
      {"~one~ and ~~two~~", "<p><del>one</del> and <del>two</del></p>\n"},
      {"a~b~c ~~~three~~~", "<p>a<del>b</del>c ~~~three~~~</p>\n"},
      {"~a~~", "<p>~a~~</p>\n"},
      {"un++der++line and c++ and +++x+++", "<p>un<u>der</u>line and c++ and +++x+++</p>\n"},
      {"**++both++**", "<p><strong><u>both</u></strong></p>\n"},
      // A closer of one marker that pairs with nothing leaves the openers
      // of the other marker to their own closers.
      {"_a b* c_", "<p><em>a b* c</em></p>\n"},
      {"*a b_ c*", "<p><em>a b_ c</em></p>\n"},
      {"__a b** c__", "<p><strong>a b** c</strong></p>\n"},
      // Pipe tables: alignment, a body row's extra cell kept, an escaped pipe.
      {"| a | b |\n|:--|--:|\n| 1 | 2 | 3 |\n| x \\| y |",
       "<table>\n<thead>\n<tr>\n<th align=\"left\">a</th>\n<th align=\"right\">b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n"
       "<td align=\"left\">1</td>\n<td align=\"right\">2</td>\n<td>3</td>\n</tr>\n<tr>\n<td align=\"left\">x | y</td>\n"
       "</tr>\n</tbody>\n</table>\n"},
      {"intro\na | b\n--- | :-:", "<p>intro</p>\n<table>\n<thead>\n<tr>\n<th>a</th>\n<th align=\"center\">b</th>\n</tr>\n</thead>\n</table>\n"},
      {"a | b\n---", "<h2>a | b</h2>\n"},
      {"| a | b |\n| --- |", "<p>| a | b |\n| --- |</p>\n"},
      // Cells read as views of their rows: an escaped pipe ending a row, an
      // empty cell, blank lines after the table, a table in a list item and
      // emphasis that never pairs across cells.
      {"| a \\| b |\n|---|\n| c \\|",
       "<table>\n<thead>\n<tr>\n<th>a | b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>c |</td>\n</tr>\n</tbody>\n</table>\n"},
      {"|a|b|\n|-|-|\n||x|\n\n\n",
       "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td></td>\n<td>x</td>\n</tr>\n"
       "</tbody>\n</table>\n"},
      {"- | a | b |\n  |---|---|\n  | *1 | 2* |",
       "<ul>\n<li>\n<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>*1</td>\n"
       "<td>2*</td>\n</tr>\n</tbody>\n</table>\n</li>\n</ul>\n"},
      {"> | a |\n> |---|\n> | 1 |", "<blockquote>\n<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n"
                                    "</tr>\n</tbody>\n</table>\n</blockquote>\n"},
      // Task items.
      {"- [x] done\n- [ ] open\n- [y] no",
       "<ul>\n<li class=\"task-list-item\"><input type=\"checkbox\" checked=\"true\" disabled=\"\" /> done</li>\n"
       "<li class=\"task-list-item\"><input type=\"checkbox\" disabled=\"\" /> open</li>\n<li>[y] no</li>\n</ul>\n"},
      {"- [X]\tdone\n- [x]x\n- [ ]", "<ul>\n<li class=\"task-list-item\"><input type=\"checkbox\" checked=\"true\" disabled=\"\" /> done</li>\n"
                                         "<li>[x]x</li>\n<li>[ ]</li>\n</ul>\n"},
      {"123456789.\n\n1234567890.\n\n7)  \t", "<p>123456789.</p>\n<p>1234567890.</p>\n<p>7)</p>\n"},
      {"1. [X] loose\n\n2. b",
       "<ol>\n<li class=\"task-list-item\">\n<p><input type=\"checkbox\" checked=\"true\" disabled=\"\" /> loose</p>\n</li>\n"
       "<li>\n<p>b</p>\n</li>\n</ol>\n"},
      // HTML stays text; the print document links nothing by itself.
      {"<div>\n*x*\n</div>", "&lt;div&gt;\n*x*\n&lt;/div&gt;"},
      {"a <b>c</b> & d", "<p>a &lt;b&gt;c&lt;/b&gt; &amp; d</p>\n"},
      {"see www.example.com and me@mail.example", "<p>see www.example.com and me@mail.example</p>\n"},
      {"```js extra\nlet a;\n```", "<pre><code class=\"language-js\">let a;\n</code></pre>\n"},
      // A line break in an image description is a line break of its text.
      {"![a\\\nb]()", "<p><img src=\"\" alt=\"a\nb\" /></p>\n"},
      {"![a  \nb *c*\nd](x)", "<p><img src=\"x\" alt=\"a\nb c\nd\" /></p>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(html(u(c.in)).toStdString(), c.out) << c.in;
  EXPECT_TRUE(MessageMarkdown::parse(QString())->empty());
}

TEST(PrintDocument, LineEndsNulsAndLoneSurrogatesAnywhere) {
  // The text is searched for them a block of characters at a time: each
  // kind, at the edges of the blocks and past them, reads as its replacement.
  struct Kind {
    QString written;
    QString read;
  } const kinds[] = {
      {QStringLiteral("\r\n"), QStringLiteral("\n")},
      {QStringLiteral("\r"), QStringLiteral("\n")},
      {QString(QChar(0)), QString(QChar(0xFFFD))},
      {QString(QChar(0xD800)), QString(QChar(0xFFFD))},
      {QString(QChar(0xDC00)), QString(QChar(0xFFFD))},
  };
  const QString line = QStringLiteral("*some* text of a line ").repeated(4);
  for (const Kind& kind : kinds) {
    for (const qsizetype at : {0, 1, 31, 32, 33, 63, 64, 80}) {
      QString written = line;
      QString read = line;
      written.insert(at, kind.written);
      read.insert(at, kind.read);
      EXPECT_EQ(html(written).toStdString(), html(read).toStdString()) << at << " " << kind.written.toStdString();
    }
  }
}

TEST(PrintDocument, PeersCannotNestWithoutBound) {
  // Deep quotes, lists, brackets and emphasis: the tree stays within its
  // bound and the deeper markers go on as text.
  const QString shapes[] = {
      QString(5000, u'>') + QStringLiteral(" x"),
      QStringLiteral("> ").repeated(200) + QStringLiteral("x"),
      QStringLiteral("- ").repeated(300) + QStringLiteral("x"),
      QString(3000, u'[') + QStringLiteral("x") + QStringLiteral("](y)").repeated(3000),
      QString(3000, u'*') + QStringLiteral("x") + QString(3000, u'*'),
      QStringLiteral("*a **a ").repeated(500) + QStringLiteral("b").repeated(10),
      QStringLiteral("~~a ++b ").repeated(400) + QStringLiteral("++~~").repeated(400),
      QStringLiteral("![").repeated(2000) + QStringLiteral("](x)").repeated(2000),
      QStringLiteral("![**").repeated(300) + QStringLiteral("x") + QStringLiteral("**](y)").repeated(300),
  };
  for (const QString& text : shapes) {
    const auto nodes = MessageMarkdown::parse(text);
    ASSERT_TRUE(nodes.has_value());
    EXPECT_LE(md::treeDepth(*nodes), md::kMaxTreeDepth) << text.left(20).toStdString();
  }
  const QString deep = md::test::renderHtml(*MessageMarkdown::parse(QString(100, u'>') + QStringLiteral(" x")));
  EXPECT_EQ(deep.count(QStringLiteral("<blockquote>")), md::kMaxBlockNesting);
  EXPECT_TRUE(deep.contains(QString(100 - md::kMaxBlockNesting, u'>').toHtmlEscaped() + QStringLiteral(" x")));
}

TEST(PrintDocument, UnmatchedAndDeepDelimitersStayLinear) {
  // Pairs too deep to wrap and closers without an opener: the work of the
  // inline phase grows with the text, not with its square. Each shape is
  // parsed at two sizes; quadratic work would grow sixteenfold.
  const md::MarkdownDocument document(MessageMarkdown::dialectOptions());
  const auto steps = [&](const QString& text) {
    md::ParseStats stats;
    document.parse(text, &stats);
    return stats.inlineSteps;
  };
  const auto nested = [](const char* open, const char* close, int n) {
    return u(open).repeated(n) + QStringLiteral("b") + u(close).repeated(n);
  };
  struct Shape {
    const char* name;
    std::function<QString(int)> make;
  } shapes[] = {
      {"nested emphasis", [&](int n) { return nested("*a ", " a*", n); }},
      {"nested strong", [&](int n) { return nested("**a ", " a**", n); }},
      {"nested underscores", [&](int n) { return nested("_a ", " a_", n); }},
      {"nested strike-through", [&](int n) { return nested("~~a ", " a~~", n); }},
      {"nested underline", [&](int n) { return nested("++a ", " a++", n); }},
      {"closers of another marker", [&](int n) { return nested("_a ", " a*", n); }},
      {"rule of three", [&](int n) { return nested("*a ", " a**", n); }},
      {"in a link", [&](int n) { return u("[").repeated(80) + nested("*a ", " a*", n) + u("](u)").repeated(80); }},
      {"in an image", [&](int n) { return u("![").repeated(80) + nested("*a ", " a*", n) + u("](u)").repeated(80); }},
      {"openers and strays", [&](int n) { return u("*a _b ~c ++d ").repeated(n) + u("x* y_ z~ w++ ").repeated(n); }},
  };
  for (const Shape& shape : shapes) {
    const QString small = shape.make(2000);
    const QString large = shape.make(8000);
    const qsizetype smallSteps = steps(small);
    const qsizetype largeSteps = steps(large);
    EXPECT_LE(largeSteps, 5 * smallSteps + 1000) << shape.name << ": " << smallSteps << " then " << largeSteps;
    EXPECT_LE(largeSteps, 2 * large.size()) << shape.name;
  }

  // The pairs beyond the depth bound stay text around the deepest ones.
  const int n = md::kMaxInlineNesting + 6;
  const int wrapped = md::kMaxInlineNesting - 1;
  const QString expected = QStringLiteral("<p>") + u("*a ").repeated(n - wrapped) + u("<em>a ").repeated(wrapped) + u("b") +
                           u(" a</em>").repeated(wrapped) + u(" a*").repeated(n - wrapped) + QStringLiteral("</p>\n");
  EXPECT_EQ(html(nested("*a ", " a*", n)), expected);
}

// A parse reuses the memory of the thread's last one: a parse started from a
// syntax inside another, and parses on several threads at once, give what a
// parse on its own gives.
TEST(PrintDocument, ParsesInsideParsesAndOnThreads) {
  // "{...}" is replaced by the HTML of its text parsed as a document.
  class NestedSyntax final : public md::InlineSyntax {
   public:
    bool mayStartAt(const QString& s, qsizetype pos) const override { return s[pos] == u'{'; }
    qsizetype match(md::InlineParser& parser, const QString& s, qsizetype pos) const override {
      const qsizetype close = s.indexOf(u'}', pos);
      if (close < 0) return 0;
      parser.addRawText(md::test::renderHtml(*MessageMarkdown::parse(s.mid(pos + 1, close - pos - 1))).trimmed());
      return close + 1 - pos;
    }
  };
  md::DocumentOptions options = MessageMarkdown::dialectOptions();
  options.inlineSyntaxes = {std::make_shared<NestedSyntax>()};
  const md::MarkdownDocument document(std::move(options));
  const QString text = u("# Notes\n\n- *one* {**two** and `three`}\n- four {> five} six\n\n| a | b |\n| - | - |\n| {_x_} | y |\n");
  EXPECT_EQ(md::test::renderHtml(document.parse(text)),
            u("<h1>Notes</h1>\n<ul>\n<li><em>one</em> <p><strong>two</strong> and <code>three</code></p></li>\n"
              "<li>four <blockquote>\n<p>five</p>\n</blockquote> six</li>\n</ul>\n"
              "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n"
              "<tbody>\n<tr>\n<td><p><em>x</em></p></td>\n<td>y</td>\n</tr>\n</tbody>\n</table>\n"));
  const QString expected = html(text);
  std::vector<QString> results(4);
  std::vector<std::thread> threads;
  for (QString& result : results) {
    threads.emplace_back([&text, &result] {
      for (int i = 0; i < 50; ++i) result = html(i % 2 ? text : text.repeated(3));
      result = html(text);
    });
  }
  for (std::thread& t : threads) t.join();
  for (const QString& result : results) EXPECT_EQ(result, expected);
}

TEST(AddressHelpers, NormalizeHrefAndTrailingPunctuation) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  ", ""},
      {"https://x.example/a", "https://x.example/a"},
      {"mailto:me@x.example", "mailto:me@x.example"},
      {"tel:+1 555", "tel:+1 555"},
      {"www.example.com", "https://www.example.com"},
      {"me+tag@mail.example", "mailto:me+tag@mail.example"},
      {"example.com/path?q=1", "https://example.com/path?q=1"},
      // A bare domain with a port is no scheme.
      {"example.com:8080/x", "https://example.com:8080/x"},
      {"example.com:8080", "https://example.com:8080"},
      {"localhost:8080", "localhost:8080"},
      {"word", "word"},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageMarkdown::normalizeHref(u(c.in)), u(c.out)) << c.in;

  QString address;
  QString tail;
  MessageMarkdown::splitTrailingPunctuation(QStringLiteral("x.example/a).,"), &address, &tail);
  EXPECT_EQ(address, u"x.example/a");
  EXPECT_EQ(tail, u").,");
  MessageMarkdown::splitTrailingPunctuation(QStringLiteral("?!"), &address, &tail);
  EXPECT_EQ(address, u"");

  EXPECT_EQ(MessageMarkdown::unescapeHtml(QStringLiteral("&lt;a&gt; &quot;b&quot; &#39;c&apos; &amp;lt;")),
            u"<a> \"b\" 'c' &lt;");

  // The kit's pattern has no bare domains.
  EXPECT_FALSE(MessageMarkdown::autoLinkPattern().match(QStringLiteral("example.com")).hasMatch());
  EXPECT_EQ(MessageMarkdown::autoLinkPattern().match(QStringLiteral("x WWW.A.B y")).captured(0), u"WWW.A.B");
}

TEST(PhoneLinksTest, FindsNumbersLeftToRight) {
  struct Case {
    const char* in;
    std::vector<std::string> targets;
  } cases[] = {
      {"call +7 (900) 000-00-00 now", {"tel:+79000000000"}},
      {"8 900 000 00 00", {"tel:89000000000"}},
      {"(495) 123-45-67", {"tel:4951234567"}},
      {"on 2024-01-15 at 123 45 67", {}},
      {"9 900 000 00 00", {}},
      {"x8 900 000 00 00", {}},
      {"8 900 000 00 00x", {}},
      {"+1 555 000 1234, +44 20 7946 0000", {"tel:+15550001234", "tel:+442079460000"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found;
    for (const kit::PhoneLinkMatch& m : PhoneLinks::allMatches(u(c.in))) found.push_back(m.target.toStdString());
    EXPECT_EQ(found, c.targets) << c.in;
  }
  const QString text = QStringLiteral("a +7 (900) 000-00-00.");
  const auto matches = PhoneLinks::allMatches(text);
  const auto it = matches.begin();
  EXPECT_EQ(text.mid(it->start, it->end - it->start), u"+7 (900) 000-00-00");
}
