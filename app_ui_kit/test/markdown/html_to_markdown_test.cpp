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

}  // namespace
