/*
 * Each test lays out a small document in memory, has it written as PDF bytes by build(), then
 * reads those bytes back through the command-line tools wrapped in pdf_tools to compare text, page
 * numbers, word positions, fonts or link targets. Page numbers come from the form feeds in the
 * extracted text, so order and paging are checked on the finished file and not on layout objects.
 * The tests share one application object and the fonts that main() registers before any test runs.
 * The interface direction is application-wide too, so a test that changes it has to put it back.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <algorithm>

#include "app_print_kit/pdf_layout.h"
#include "pdf_tools.h"

using namespace print;
using namespace print::testing;

namespace {

// One family list serves Latin, Arabic and Bengali runs alike: the shaping test gives its runs
// only this style and still expects each script's own face in the file.
TextStyle base(qreal size = 11) {
  TextStyle s;
  s.families = {QStringLiteral("Roboto"), QStringLiteral("Noto Sans Arabic"), QStringLiteral("Noto Sans Bengali"),
                QStringLiteral("Noto Emoji")};
  s.size = size;
  return s;
}

BlockPtr text(const QString& t, TextStyle style = base()) { return richText({TextRun{t, style, {}}}, style); }

// The given blocks replace whatever doc.content held, while format, title, header and footer are
// kept. An exception from buildPdf passes straight through to the test, before a dump file is
// written.
QByteArray build(std::vector<BlockPtr> content, PdfDocument doc = {}) {
  doc.content = std::move(content);
  const QByteArray pdf = buildPdf(doc);
  // Setting the variable is enough, even to an empty value. The counter lives as long as the
  // process, so the dumps are numbered from 1 in the order the tests build them.
  if (qEnvironmentVariableIsSet("PRINT_DUMP")) {
    static int n = 0;
    QFile f(QStringLiteral("/tmp/print_dump_%1.pdf").arg(++n));
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
  }
  return pdf;
}

// Numbers run from 1 to count without padding, so "row 1" is also the start of "row 10"; searches
// for a single line have to allow for that.
QStringList numberedLines(int count, const QString& prefix) {
  QStringList lines;
  for (int i = 1; i <= count; ++i) lines << prefix + QString::number(i);
  return lines;
}

// Every line of `lines` appears in `text`, in this order.
void expectInOrder(const QString& text, const QStringList& lines) {
  qsizetype at = 0;
  for (const QString& line : lines) {
    // The search resumes behind the previous match, so a repeated line needs an occurrence of its
    // own. A failed assertion leaves only this helper; the calling test goes on.
    const qsizetype found = text.indexOf(line, at);
    ASSERT_GE(found, 0) << "missing or out of order: " << line.toStdString();
    at = found + line.size();
  }
}

// The page (from 1) on which `needle` first shows in pdftotext's output.
int pageOf(const QString& text, const QString& needle) {
  const qsizetype at = text.indexOf(needle);
  // pdftotext closes each page with a form feed, so the count before the match is the number of
  // finished pages: two form feeds before it mean page 3. 0 stands for text that was not found.
  return at < 0 ? 0 : int(text.left(at).count(QChar(u'\f'))) + 1;
}

}  // namespace

TEST(PdfLayout, TallBlocksSplitAcrossPagesInsteadOfFailing) {
  // A code-block-like container of 400 lines, a table of 150 rows and a kept
  // group taller than a page all print, in order, over several pages.
  const QStringList code = numberedLines(400, QStringLiteral("code line "));
  ContainerStyle box{QColor(238, 238, 238), 2, QColor(158, 158, 158), 3, 6, 6, 6, 6};
  std::vector<std::vector<TableCell>> rows;
  for (int i = 1; i <= 150; ++i) rows.push_back({TableCell{{TextRun{QStringLiteral("row %1").arg(i), base(), {}}}, base()}});
  std::vector<BlockPtr> groupLines;
  for (int i = 1; i <= 120; ++i) groupLines.push_back(text(QStringLiteral("kept %1").arg(i)));
  const QByteArray pdf = build({container(text(code.join(u'\n')), box), table({}, rows, {0.5, Qt::gray, {}}),
                                keepTogether(groupLines)});
  const QString out = pdfText(pdf);
  // The three lists are joined in the order of the blocks, so a block printed too early or a line
  // lost at a page break fails here.
  expectInOrder(out, code + numberedLines(150, QStringLiteral("row ")) + numberedLines(120, QStringLiteral("kept ")));
  // At a bare 11 points each, the 670 lines need 7370 points, a little over ten pages of 728.51
  // usable points, so the bound doesn't depend on the exact line spacing.
  EXPECT_GE(pdfPageCount(pdf), 10);
  EXPECT_EQ(pdfPageSize(pdf), QSizeF(595, 842));
  // The oversized group starts right after the table, on the same page.
  EXPECT_EQ(pageOf(out, QStringLiteral("kept 1\n")), pageOf(out, QStringLiteral("row 150")));
  pdfPageScreenshot(pdf, 2, QStringLiteral("split_code_block_page2"));
}

TEST(PdfLayout, GroupsMoveWholeAndBreaksStartPages) {
  // 841.89 less both margins leaves 728.51 points, of which the spacer takes 688.51. The line
  // "first" uses part of the remaining 40, so the three lines of the group, at 11 points or more
  // each, no longer fit and must move to page 2 together.
  const qreal contentHeight = 841.89 - 2 * 56.69;
  const QByteArray pdf = build({pageBreak(), text(QStringLiteral("first")), spacer(contentHeight - 40),
                                keepTogether({text(QStringLiteral("group head")), text(QStringLiteral("group body")),
                                              text(QStringLiteral("group tail"))}),
                                pageBreak(), pageBreak(), text(QStringLiteral("after break"))});
  const QString out = pdfText(pdf);
  // The leading break and the second of the two adjacent breaks both meet an empty page, so
  // neither adds a page to the three.
  EXPECT_EQ(pdfPageCount(pdf), 3);
  EXPECT_EQ(pageOf(out, QStringLiteral("first")), 1);  // a break on an empty page adds none
  EXPECT_EQ(pageOf(out, QStringLiteral("group head")), 2);
  EXPECT_EQ(pageOf(out, QStringLiteral("group tail")), 2);
  EXPECT_EQ(pageOf(out, QStringLiteral("after break")), 3);
}

TEST(PdfLayout, OnlyWebMailAndPhoneTargetsBecomeLinkAnnotations) {
  const QStringList targets = {"https://example.org/a", "http://example.org/b", "mailto:a@example.org",
                               "tel:+15551234",        "javascript:alert(1)",  "file:///etc/passwd",
                               "ftp://example.org/c",  "pelorin://chat/1",     "HTTPS://EXAMPLE.ORG/D"};
  std::vector<TextRun> runs;
  // Each target is both the printed text and the link of its run. The newline run between them has
  // no link, which keeps neighbouring targets apart.
  for (const QString& t : targets) {
    runs.push_back(TextRun{t, base(), t});
    runs.push_back(TextRun{QStringLiteral("\n"), base(), {}});
  }
  const QByteArray pdf = build({richText(runs, base())});
  QStringList uris = pdfUris(pdf);
  // The order in qpdf's JSON need not be that on the page, so the list is sorted. Sorting goes by
  // character code, which puts "HTTPS" before "http"; the upper-case scheme is accepted and its
  // spelling kept.
  uris.sort();
  EXPECT_EQ(uris, QStringList({"HTTPS://EXAMPLE.ORG/D", "http://example.org/b", "https://example.org/a",
                               "mailto:a@example.org", "tel:+15551234"}));
  expectInOrder(pdfText(pdf), targets);  // the others still print as text
}

TEST(PdfLayout, HeaderAndFooterOnEveryPageWithNumberAndCount) {
  PdfDocument doc;
  doc.title = QStringLiteral("Doc title");
  doc.format = PageFormat::a5().landscape();
  doc.header = [](int, int) { return text(QStringLiteral("Header text")); };
  // The footer prints the total as well as the page number, so the callback must receive the final
  // page count even for page 1.
  doc.footer = [](int page, int count) {
    return richText({TextRun{QStringLiteral("Pelorin Chat · %1 / %2").arg(page).arg(count), base(9), {}}}, base(9),
                    Align::right);
  };
  const QByteArray pdf = build({text(numberedLines(120, QStringLiteral("body ")).join(u'\n'))}, doc);
  const int pages = pdfPageCount(pdf);
  ASSERT_GE(pages, 3);
  // The form feed after the last page would leave an empty piece at the end and make the list one
  // longer than the page count.
  const QStringList pageTexts = pdfText(pdf).split(QChar(u'\f'), Qt::SkipEmptyParts);
  // The loop below indexes pageTexts by page number, so a differing size has to stop the test
  // here.
  ASSERT_EQ(pageTexts.size(), pages);
  for (int n = 1; n <= pages; ++n) {
    EXPECT_TRUE(pageTexts[n - 1].contains(QStringLiteral("Header text"))) << n;
    EXPECT_TRUE(pageTexts[n - 1].contains(QStringLiteral("Pelorin Chat · %1 / %2").arg(n).arg(pages))) << n;
  }
  EXPECT_EQ(pdfPageSize(pdf), QSizeF(595, 420));
}

TEST(PdfLayout, ArabicAndBengaliShapeWithTheirFacesEmbedded) {
  TextStyle bold = base(14);
  bold.bold = true;
  const QByteArray pdf = build({richText({TextRun{QStringLiteral("Latin "), bold, {}},
                                          TextRun{QStringLiteral("مرحبا بالعالم"), base(14), {}},
                                          TextRun{QStringLiteral(" নমস্কার বিশ্ব"), base(14), {}}},
                                         base(14))});
  const QStringList fonts = pdfFonts(pdf);
  // Names are matched as substrings, so a face with a style suffix after the family name still
  // counts.
  for (const char* face : {"Roboto-Bold", "NotoSansArabic", "NotoSansBengali"})
    EXPECT_TRUE(fonts.filter(QLatin1String(face)).size() > 0) << face << " not in " << fonts.join(' ').toStdString();
  EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Latin")));
  // Without a screenshot folder an empty path is the right answer; only an empty path while the
  // folder is set fails.
  EXPECT_FALSE(pdfPageScreenshot(pdf, 1, QStringLiteral("arabic_bengali")).isEmpty() &&
               !qEnvironmentVariableIsEmpty("PELORIN_SCREENSHOT_DIR"));
}

// A paragraph's base direction is that of its first strong character, whatever
// the interface's: its runs are ordered and its leading edge chosen from it.
TEST(PdfLayout, ParagraphsTakeTheDirectionOfTheirText) {
  const qreal left = PageFormat::a4().marginLeft;
  const qreal right = PageFormat::a4().width - PageFormat::a4().marginRight;
  TextStyle link = base(14);
  link.underline = true;
  const auto arabicWithLink = [&] {
    return richText({TextRun{QStringLiteral("افتح "), base(14), {}},
                     TextRun{QStringLiteral("Pelorin"), link, QStringLiteral("https://x.example/")},
                     TextRun{QStringLiteral(" الآن."), base(14), {}}},
                    base(14));
  };
  // Both rounds expect the same positions, which shows that the interface direction has no
  // influence on the paragraphs.
  for (const Qt::LayoutDirection ui : {Qt::LeftToRight, Qt::RightToLeft}) {
    QGuiApplication::setLayoutDirection(ui);
    SCOPED_TRACE(ui == Qt::LeftToRight ? "left-to-right interface" : "right-to-left interface");
    {
      // The brackets and the full stop have no direction of their own, so a right-to-left base
      // would move them to the other side of "world".
      const std::vector<WordBox> words = pdfWords(build({text(QStringLiteral("Hello (world)."))}));
      ASSERT_EQ(words.size(), 2u);
      EXPECT_EQ(words[0].word, u"Hello");
      EXPECT_EQ(words[1].word, u"(world).");
      EXPECT_NEAR(words[0].xMin, left, 2);
      EXPECT_LT(words[0].xMax, words[1].xMin);
    }
    {
      std::vector<WordBox> words = pdfWords(build({arabicWithLink()}));
      // Right to left: the first word at the right edge, the link between
      // the words (pdftotext cuts Arabic into letters), the full stop at the
      // left end.
      std::sort(words.begin(), words.end(), [](const WordBox& a, const WordBox& b) { return a.xMin < b.xMin; });
      const auto link = std::find_if(words.begin(), words.end(), [](const WordBox& w) { return w.word == u"Pelorin"; });
      // Finding the link also proves that the list isn't empty, which front(), back() and end() -
      // 1 below rely on.
      ASSERT_NE(link, words.end());
      EXPECT_NE(link, words.begin());
      EXPECT_NE(link, words.end() - 1);
      EXPECT_EQ(words.front().word, u".");
      EXPECT_NEAR(words.back().xMax, right, 2);
    }
  }
  // The direction belongs to the application, so later tests in this process would inherit
  // right-to-left.
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST(PdfLayout, PageWithoutRoomFails) {
  PdfDocument doc;
  // The two 50s use up a full 100-point side, so no content area remains and even a single letter
  // has to be refused.
  doc.format = PageFormat{100, 100, 50, 50, 10, 10};
  EXPECT_THROW(build({text(QStringLiteral("x"))}, doc), PdfBuildError);
}

int main(int argc, char** argv) {
  // The font database needs a live application object, so this comes before the fonts are loaded.
  QGuiApplication app(argc, argv);
  loadPrintFontsForTests();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
