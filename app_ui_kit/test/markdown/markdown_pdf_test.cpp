/*
 * Renders markdown to finished PDFs and reads the text, link targets, word positions and page
 * counts back, so the checks cover the markdown rendering and the PDF building together. pdfOf
 * joins the two steps under one fixed theme, on whose fonts, bullets and boxes the expected values
 * rest. The test of page breaks also looks at the rendered blocks before they become a PDF.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRegularExpression>

#include "app_ui_kit/markdown/markdown_pdf.h"
#include "pdf_tools.h"

using namespace print::testing;

namespace {

kit::MarkdownPdfTheme printTheme() {
  kit::MarkdownPdfTheme t;
  t.baseStyle.families = {QStringLiteral("Roboto"), QStringLiteral("Noto Sans Arabic"),
                          QStringLiteral("Noto Sans Bengali"), QStringLiteral("Noto Emoji")};
  t.baseStyle.size = 11;
  t.baseStyle.lineSpacing = 1.5;
  // mid(1) leaves out the base list's Roboto, which is already named as the second choice.
  t.monoStyle.families = QStringList{QStringLiteral("Roboto Mono"), QStringLiteral("Roboto")} + t.baseStyle.families.mid(1);
  t.monoStyle.size = 9.5;
  t.linkColor = QColor(25, 118, 210);
  t.quoteTextColor = QColor(66, 66, 66);
  t.quoteBarColor = QColor(158, 158, 158);
  t.quoteBackground = QColor(245, 245, 245);
  t.codeBackground = QColor(238, 238, 238);
  t.ruleColor = QColor(189, 189, 189);
  t.blockSpacing = 6;
  // One mark per list level, starting over after the third: the nested list in the cases below
  // expects the first bullet again on level four.
  t.bullets = {QStringLiteral("•"), QStringLiteral("–"), QStringLiteral("·")};
  t.tickedBox = QStringLiteral("☑");
  t.emptyBox = QStringLiteral("◻");
  return t;
}

QByteArray pdfOf(const QString& markdown, bool rulesBreakPage = false) {
  print::PdfDocument doc;
  doc.content = kit::MarkdownPdf::render(markdown, printTheme(), rulesBreakPage);
  return print::buildPdf(doc);
}

QString simplified(const QString& text) { return text.simplified(); }
// pdftotext does not see a space at the end of a differently styled run, so
// texts are compared without white space.
QString squeezed(QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); }

}  // namespace

TEST(MarkdownPdf, TextsAndLinkTargets) {
  struct Case {
    const char* markdown;
    const char* text;
    QStringList uris;
  };
  // A label that differs from its address is followed by the address in parentheses; an equal or
  // empty label prints the address once. The javascript address is printed but must give no link
  // target.
  const Case cases[] = {
      {"see https://example.org/x. next", "see https://example.org/x. next", {"https://example.org/x"}},
      {"(www.example.org) ok", "(www.example.org) ok", {"https://www.example.org"}},
      {"[label](https://a.org/l)", "label (https://a.org/l)", {"https://a.org/l"}},
      {"[https://a.org/](https://a.org/)", "https://a.org/", {"https://a.org/"}},
      {"[](https://a.org/e)", "https://a.org/e", {"https://a.org/e"}},
      {"write to a@example.org", "write to a@example.org", {"mailto:a@example.org"}},
      {"[run](javascript:alert(1))", "run (javascript:alert(1))", {}},
      {"3. three\n4. four", "3. three 4. four", {}},
      {"- a\n  - b\n    - c\n      - d", "• a – b · c • d", {}},
      {"- [x] done\n- [ ] open", "☑ done ◻ open", {}},
      {"-", "-", {}},
      {"a **b *c*** ~~d~~ ++e++ `f`", "a b c d e f", {}},
      {"> quoted\n>\n> > nested", "quoted nested", {}},
      {"# Title\n\ntext", "Title text", {}},
      {"```\ncode &amp; <x>\n```", "code &amp; <x>", {}},
      {"a &lt;b&gt; &amp;", "a <b> &", {}},
      {"❤️ `x❤︎` [y❤️](https://a.org/v) ![z❤️](p.png)\n\n```\nw❤️\n```", "❤ x❤ y❤ (https://a.org/v) z❤ w❤",
       {"https://a.org/v"}},
  };
  for (const Case& c : cases) {
    const QByteArray pdf = pdfOf(QString::fromUtf8(c.markdown));
    EXPECT_EQ(squeezed(pdfText(pdf)), squeezed(QString::fromUtf8(c.text))) << c.markdown;
    // A label drawn in two faces has one annotation per face.
    QStringList uris = pdfUris(pdf);
    uris.removeDuplicates();
    // A case with several targets must list them in sorted order, each once.
    uris.sort();
    EXPECT_EQ(uris, c.uris) << c.markdown;
    // c refers into the array, so the pointer difference is the case's index, used here to name
    // its screenshot.
    if (qEnvironmentVariableIsSet("PRINT_DUMP")) pdfPageScreenshot(pdf, 1, QString::number(&c - cases));
  }
}

TEST(MarkdownPdf, RulesBreakPagesOnlyWhenAsked) {
  const QString text = QStringLiteral("first\n\n---\n\n***\n\nsecond");
  const auto blocks = kit::MarkdownPdf::render(text, printTheme(), true);
  ASSERT_EQ(blocks.size(), 3u);  // paragraph, one break for two rules, paragraph; no gaps at the break
  EXPECT_TRUE(print::isPageBreak(blocks[1]));
  // Two breaks in a row would leave an empty page between the texts and give three pages.
  EXPECT_EQ(pdfPageCount(pdfOf(text, true)), 2);
  const auto lines = kit::MarkdownPdf::render(text, printTheme(), false);
  EXPECT_EQ(lines.size(), 7u);  // paragraph, rule, rule, paragraph with three gaps
  EXPECT_EQ(pdfPageCount(pdfOf(text, false)), 1);
  const auto leading = kit::MarkdownPdf::render(QStringLiteral("---\n\nx"), printTheme(), true);
  // Stops the test here, because front() on an empty vector is undefined.
  ASSERT_FALSE(leading.empty());
  EXPECT_TRUE(print::isPageBreak(leading.front()));
  EXPECT_TRUE(kit::MarkdownPdf::render(QString(), printTheme()).empty());
}

TEST(MarkdownPdf, TableKeepsHeaderAlignmentInBodyRows) {
  const QByteArray pdf = pdfOf(QStringLiteral("| L | C | R |\n|:--|:-:|--:|\n| aa | bb | cc | dd |\n"));
  const auto words = pdfWords(pdf);
  // Returns the first word that matches, so the cell texts must differ from one another. A missing
  // word is reported and gives an empty box, which lets the lambda return a value where a fatal
  // assertion could not.
  auto box = [&](const char* w) {
    for (const WordBox& b : words)
      if (b.word == QLatin1String(w)) return b;
    ADD_FAILURE() << "no word " << w;
    return WordBox{};
  };
  // Four equal columns over the 481.9-point content box from x 56.69.
  const qreal col = (595.28 - 2 * 56.69) / 4;
  auto cellLeft = [&](int c) { return 56.69 + c * col; };
  // Text is expected 4 points inside the cell's edge: "aa" starts near 60.69 and "cc" ends near
  // 414.12. The tolerance of 1.5 leaves room for the space around the glyphs.
  EXPECT_NEAR(box("aa").xMin, cellLeft(0) + 4, 1.5);
  EXPECT_NEAR((box("bb").xMin + box("bb").xMax) / 2, cellLeft(1) + col / 2, 1.5);
  EXPECT_NEAR(box("cc").xMax, cellLeft(3) - 4, 1.5);
  EXPECT_NEAR(box("dd").xMin, cellLeft(3) + 4, 1.5);  // beyond the header: left
  EXPECT_NEAR(box("R").xMax, cellLeft(3) - 4, 1.5);
}

TEST(MarkdownPdf, RejectedTextPrintsUnchanged) {
  // Nesting deeper than the parser allows still prints, as the raw text.
  const QString deep = QString(40, u'>') + QStringLiteral(" x");
  // Only the end is compared, so this shows that the text after the markers survives, not how many
  // markers print. simplified drops the white space that follows the last word.
  EXPECT_TRUE(simplified(pdfText(pdfOf(deep))).endsWith(u'x'));
}

int main(int argc, char** argv) {
  // The application object must exist before fonts are loaded and must outlive the tests, which is
  // why the file has its own main.
  QGuiApplication app(argc, argv);
  loadPrintFontsForTests();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
