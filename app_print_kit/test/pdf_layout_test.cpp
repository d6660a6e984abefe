#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>

#include "app_print_kit/pdf_layout.h"
#include "pdf_tools.h"

using namespace print;
using namespace print::testing;

namespace {

TextStyle base(qreal size = 11) {
  TextStyle s;
  s.families = {QStringLiteral("Roboto"), QStringLiteral("Noto Sans Arabic"), QStringLiteral("Noto Sans Bengali"),
                QStringLiteral("Noto Emoji")};
  s.size = size;
  return s;
}

BlockPtr text(const QString& t, TextStyle style = base()) { return richText({TextRun{t, style, {}}}, style); }

QByteArray build(std::vector<BlockPtr> content, PdfDocument doc = {}) {
  doc.content = std::move(content);
  const QByteArray pdf = buildPdf(doc);
  if (qEnvironmentVariableIsSet("PRINT_DUMP")) {
    static int n = 0;
    QFile f(QStringLiteral("/tmp/print_dump_%1.pdf").arg(++n));
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
  }
  return pdf;
}

QStringList numberedLines(int count, const QString& prefix) {
  QStringList lines;
  for (int i = 1; i <= count; ++i) lines << prefix + QString::number(i);
  return lines;
}

// Every line of `lines` appears in `text`, in this order.
void expectInOrder(const QString& text, const QStringList& lines) {
  qsizetype at = 0;
  for (const QString& line : lines) {
    const qsizetype found = text.indexOf(line, at);
    ASSERT_GE(found, 0) << "missing or out of order: " << line.toStdString();
    at = found + line.size();
  }
}

// The page (from 1) on which `needle` first shows in pdftotext's output.
int pageOf(const QString& text, const QString& needle) {
  const qsizetype at = text.indexOf(needle);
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
  expectInOrder(out, code + numberedLines(150, QStringLiteral("row ")) + numberedLines(120, QStringLiteral("kept ")));
  EXPECT_GE(pdfPageCount(pdf), 10);
  EXPECT_EQ(pdfPageSize(pdf), QSizeF(595, 842));
  // The oversized group starts right after the table, on the same page.
  EXPECT_EQ(pageOf(out, QStringLiteral("kept 1\n")), pageOf(out, QStringLiteral("row 150")));
  pdfPageScreenshot(pdf, 2, QStringLiteral("split_code_block_page2"));
}

TEST(PdfLayout, GroupsMoveWholeAndBreaksStartPages) {
  const qreal contentHeight = 841.89 - 2 * 56.69;
  const QByteArray pdf = build({pageBreak(), text(QStringLiteral("first")), spacer(contentHeight - 40),
                                keepTogether({text(QStringLiteral("group head")), text(QStringLiteral("group body")),
                                              text(QStringLiteral("group tail"))}),
                                pageBreak(), pageBreak(), text(QStringLiteral("after break"))});
  const QString out = pdfText(pdf);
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
  for (const QString& t : targets) {
    runs.push_back(TextRun{t, base(), t});
    runs.push_back(TextRun{QStringLiteral("\n"), base(), {}});
  }
  const QByteArray pdf = build({richText(runs, base())});
  QStringList uris = pdfUris(pdf);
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
  doc.footer = [](int page, int count) {
    return richText({TextRun{QStringLiteral("Pelorin Chat · %1 / %2").arg(page).arg(count), base(9), {}}}, base(9),
                    Align::right);
  };
  const QByteArray pdf = build({text(numberedLines(120, QStringLiteral("body ")).join(u'\n'))}, doc);
  const int pages = pdfPageCount(pdf);
  ASSERT_GE(pages, 3);
  const QStringList pageTexts = pdfText(pdf).split(QChar(u'\f'), Qt::SkipEmptyParts);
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
  for (const char* face : {"Roboto-Bold", "NotoSansArabic", "NotoSansBengali"})
    EXPECT_TRUE(fonts.filter(QLatin1String(face)).size() > 0) << face << " not in " << fonts.join(' ').toStdString();
  EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Latin")));
  EXPECT_FALSE(pdfPageScreenshot(pdf, 1, QStringLiteral("arabic_bengali")).isEmpty() &&
               !qEnvironmentVariableIsEmpty("PELORIN_SCREENSHOT_DIR"));
}

TEST(PdfLayout, PageWithoutRoomFails) {
  PdfDocument doc;
  doc.format = PageFormat{100, 100, 50, 50, 10, 10};
  EXPECT_THROW(build({text(QStringLiteral("x"))}, doc), PdfBuildError);
}

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  loadPrintFontsForTests();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
