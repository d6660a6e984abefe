#include <gtest/gtest.h>

#include "app_print_kit/pdf_layout.h"
#include "app_print_kit/pdf_text_map.h"
#include "pdf_tools.h"

using namespace print;
using namespace print::testing;

TEST(PdfTextMap, GlyphLettersSpellOutPresentationForms) {
  const struct {
    const char16_t* mapped;
    const char16_t* letters;
  } cases[] = {
      {u"\uFB01", u"fi"},
      {u"\uFB03", u"ffi"},
      {u"\uFEE3", u"\u0645"},                 // meem, initial form
      {u"\uFE8E", u"\u0627"},                 // alef, final form
      {u"\uFEFB", u"\u0627\u0644"},           // lam-alef: alef left of lam, as on the page
      {u"\uFEF5", u"\u0622\u0644"},           // lam with alef madda
      {u"\uFC60", u"\u0651\u064E"},           // fatha with shadda, isolated: no space, in page order too
      {u"\uFB2A", u"\u05C1\u05E9"},           // Hebrew shin with shin dot
      {u"a", u"a"},                           // plain letters stay
      {u"\u0645", u"\u0645"},
      {u"\u00B2", u"\u00B2"},                 // other compatibility characters stay as typed
      {u"\uFF21", u"\uFF21"},
      {u"\uFE10", u"\uFE10"},                 // vertical forms stay
      {u"\u4F60", u"\u4F60"},
      {u"\U0001F600", u"\U0001F600"},
  };
  for (const auto& c : cases) {
    const QString mapped = QString::fromUtf16(c.mapped);
    EXPECT_EQ(glyphLetters(mapped), QString::fromUtf16(c.letters)) << mapped.toStdString();
  }
}

TEST(PdfTextMap, CMapDestinationsAreRespelledInPlace) {
  const QByteArray head = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n1 begincodespacerange\n"
                          "<0000> <FFFF>\nendcodespacerange\n";
  const QByteArray tail = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  const struct {
    const char* body;
    const char* expected;  // null: unchanged
  } cases[] = {
      // Qt's form: one range with an array.
      {"2 beginbfrange\n<0000> <0000> <0000>\n<0001> <0004> [<0627> <FEF5> <0646> <FB01> ]\nendbfrange\n",
       "2 beginbfrange\n<0000> <0000> <0000>\n<0001> <0004> [<0627> <06220644> <0646> <00660069> ]\nendbfrange\n"},
      {"1 beginbfchar\n<0003> <FEE3>\n<0004> <0041>\nendbfchar\n",
       "1 beginbfchar\n<0003> <0645>\n<0004> <0041>\nendbfchar\n"},
      // A counted range through presentation forms becomes an array.
      {"1 beginbfrange\n<0010> <0011> <FE8D>\nendbfrange\n",
       "1 beginbfrange\n<0010> <0011> [<0627> <0627> ]\nendbfrange\n"},
      {"1 beginbfrange\n<0010> <0012> <0041>\nendbfrange\n1 beginbfchar\n<0001> <D83DDE00>\nendbfchar\n", nullptr},
      // Broken entries are left as they stand.
      {"1 beginbfchar\n<0003> <FEE>\n<0004>\nendbfchar\n", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<QByteArray> out = withGlyphLetters(head + c.body + tail);
    if (!c.expected) {
      EXPECT_FALSE(out.has_value()) << c.body;
      continue;
    }
    ASSERT_TRUE(out.has_value()) << c.body;
    EXPECT_EQ(*out, head + c.expected + tail);
  }
}

TEST(PdfTextMap, UnreadableFileFailsTheBuild) {
  EXPECT_THROW(withOriginalTextMaps("%PDF-1.4 not a file"), PdfBuildError);
}
