// Pasted HTML as markdown: every fixture in the folder is one case, its .html
// with the .md it must give ("none": the paste falls back to plain text).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>

#include "app_ui_kit/markdown/html_to_markdown.h"

namespace {

QString readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

TEST(HtmlToMarkdownTest, EveryFixtureGivesItsMarkdown) {
  const QDir dir(QStringLiteral(PELORIN_HTML_PASTE_FIXTURES));
  const QStringList cases = dir.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
  ASSERT_GE(cases.size(), 30);
  for (const QString& name : cases) {
    const QString base = name.chopped(5);
    QString expected = readFile(dir.filePath(base + QStringLiteral(".md")));
    ASSERT_FALSE(expected.isEmpty()) << base.toStdString() << ": no .md";
    if (expected.endsWith(u'\n')) expected.chop(1);
    const std::optional<QString> got = kit::htmlToMarkdown(readFile(dir.filePath(name)));
    if (expected == u"none") {
      EXPECT_FALSE(got.has_value()) << base.toStdString() << " gave:\n" << got.value_or(QString()).toStdString();
    } else {
      EXPECT_EQ(got.value_or(QStringLiteral("<none>")).toStdString(), expected.toStdString()) << base.toStdString();
    }
  }
}

// Nesting far deeper than any page: no stack overflow, and the text survives.
TEST(HtmlToMarkdownTest, DeepNestingIsConvertedWithoutRecursingPerLevel) {
  for (const char* tag : {"div", "blockquote", "b", "ul"}) {
    const QString open = QStringLiteral("<%1>").arg(QLatin1String(tag));
    const QString html = QStringLiteral("<p>a <b>b</b></p>") + open.repeated(13000) + QStringLiteral("deep");
    const std::optional<QString> got = kit::htmlToMarkdown(html);
    ASSERT_TRUE(got.has_value()) << tag;
    EXPECT_TRUE(got->contains(QLatin1String("deep"))) << tag;
  }
}

// A table that stays text is walked again after its cells were converted:
// tables nested in such tables must not double the work per level. The second
// row of each has cells, but only empty ones.
TEST(HtmlToMarkdownTest, NestedTablesThatStayTextAreConvertedOnce) {
  const int levels = 200;
  const QString html = QStringLiteral("<p>a <b>b</b></p>") + QStringLiteral("<table><tr><td>x").repeated(levels) +
                       QStringLiteral("deep") +
                       QStringLiteral("</td><td></td></tr><tr><td> </td></tr></table>").repeated(levels);
  const std::optional<QString> got = kit::htmlToMarkdown(html);
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->contains(QLatin1String("deep")));
}

// Longer HTML than the bound pastes as plain text; HTML of exactly the bound
// is converted.
TEST(HtmlToMarkdownTest, HtmlLongerThanTheBoundGivesNone) {
  const QString content = QStringLiteral("<p>a <b>b</b></p><p>c</p><!--");
  const QString close = QStringLiteral("-->");
  const QString atBound = content + QString(kit::kMaxPastedHtmlChars - content.size() - close.size(), u'x') + close;
  ASSERT_EQ(atBound.size(), kit::kMaxPastedHtmlChars);
  EXPECT_EQ(kit::htmlToMarkdown(atBound).value_or(QStringLiteral("<none>")), u"a **b**\n\nc");
  EXPECT_FALSE(kit::htmlToMarkdown(atBound + u' ').has_value());
}

// Two MiB of nesting of each kind: the parser's work grows with the square of
// the nesting it sees (minutes here before the tags beyond the bound were cut
// out), the conversion's with the text. What lies inside and after stays.
TEST(HtmlToMarkdownTest, DeepNestingIsConvertedInLinearTime) {
  const struct {
    const char* open;
    const char* close;
  } shapes[] = {
      {"<ul><li><input type=checkbox>a", "</li></ul>"},
      {"<div>a", "</div>"},
      {"<span><b>a", "</b></span>"},
      {"<blockquote>a", "</blockquote>"},
      {"<table><tr><td>a</td><td>", "</td></tr><tr><td>c</td><td>d</td></tr></table>"},
      {"<b id=x>a", ""},  // never closed: what follows is bold too
  };
  for (const auto& shape : shapes) {
    const QString open = QString::fromLatin1(shape.open);
    const QString close = QString::fromLatin1(shape.close);
    const qsizetype n = 2 * 1024 * 1024 / (open.size() + close.size());
    const QString html = QStringLiteral("<p>a <b>b</b></p>") + open.repeated(n) + QStringLiteral("deep") +
                         close.repeated(n) + QStringLiteral("<p>c <i>d</i></p>");
    const std::optional<QString> got = kit::htmlToMarkdown(html);
    ASSERT_TRUE(got.has_value()) << shape.open;
    EXPECT_TRUE(got->startsWith(QLatin1String("a **b**"))) << shape.open;
    EXPECT_TRUE(got->contains(QLatin1String("deep"))) << shape.open;
    EXPECT_TRUE(got->endsWith(close.isEmpty() ? QLatin1String("c d**") : QLatin1String("c _d_"))) << shape.open;
  }
}

// Quotes and tables rework the text of those inside them: beyond the bound
// they are read as content of the one around them.
TEST(HtmlToMarkdownTest, QuotesAndTablesNestOnlyToTheBound) {
  const int levels = kit::kMaxPastedBlockNesting + 12;
  const QString quotes = QStringLiteral("<blockquote>").repeated(levels) + QStringLiteral("<b>x</b> y") +
                         QStringLiteral("</blockquote>").repeated(levels);
  EXPECT_EQ(kit::htmlToMarkdown(quotes).value_or(QString()).split(u'\n').last(),
            QStringLiteral("> ").repeated(kit::kMaxPastedBlockNesting) + QStringLiteral("**x** y"));
}

// The end tags that HTML implies: unclosed paragraphs, list items and table
// cells do not nest, so however many there are, none is cut out.
TEST(HtmlToMarkdownTest, ImpliedEndTagsAreNoNesting) {
  const int n = kit::kMaxPastedHtmlNesting * 3;
  const QString items = QStringLiteral("<ul>") + QStringLiteral("<li>a <b>b</b>").repeated(n) + QStringLiteral("</ul>");
  EXPECT_EQ(kit::htmlToMarkdown(items).value_or(QString()).count(QLatin1String("- a **b**")), n);
  const QString paragraphs = QStringLiteral("<p>a <b>b</b>").repeated(n);
  EXPECT_EQ(kit::htmlToMarkdown(paragraphs).value_or(QString()).count(QLatin1String("a **b**")), n);
  const QString rows = QStringLiteral("<table>") + QStringLiteral("<tr><td>a<td><b>b</b>").repeated(n) +
                       QStringLiteral("</table><p>after <i>it</i></p>");
  const QString table = kit::htmlToMarkdown(rows).value_or(QString());
  EXPECT_EQ(table.count(QLatin1String("| a | **b** |")), n);
  EXPECT_TRUE(table.endsWith(QLatin1String("after _it_")));
}

}  // namespace
