// The rich paragraph: a span tree's links found at a point, boxes given the
// height of their line and the links inside them, small gap lines, and the
// text a selection reads; a styled run draws exactly as its own font.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include "app_ui_kit/rich_text/text_boxes.h"
#include "kit_test_support.h"

using kit::RichParagraph;
using kit::SpanLink;
using kit::TextSpan;
using kit::SpanStyle;

namespace {
QFont font() {
  QFont f;
  f.setPixelSize(16);
  return f;
}
TextSpan txt(const char* text, const SpanStyle& style = {}) { return TextSpan::ofText(QString::fromUtf8(text), style); }
TextSpan linkSpan(const char* text, const char* target) {
  TextSpan s = txt(text);
  s.link = SpanLink{QString::fromUtf8(target), QString::fromUtf8(text), false, [](const SpanLink&) {}};
  return s;
}
TextSpan spans(std::vector<TextSpan> children) {
  TextSpan root;
  root.children = std::move(children);
  return root;
}
// The first and last pixel columns painted in exactly `colour` (-1: none).
std::pair<int, int> columnsOf(const QImage& img, const QColor& colour) {
  int first = img.width(), last = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y) == colour) first = std::min(first, x), last = std::max(last, x);
  return {first, last};
}
// The paragraph painted on white at its own size, black for runs without a colour.
QImage painted(const RichParagraph& p, int width) {
  QImage img(width, int(p.size().height()), QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter painter(&img);
  painter.setPen(Qt::black);
  p.paint(painter, {0, 0});
  return img;
}
}  // namespace

TEST(RichParagraph, LinkAtAPoint) {
  kit_test::app();
  RichParagraph p(spans({txt("see "), linkSpan("there", "https://x.example/"), txt(" then")}), font());
  p.layOut(400);
  const QFontMetricsF m(font());
  const qreal start = m.horizontalAdvance(QStringLiteral("see ")), width = m.horizontalAdvance(QStringLiteral("there"));
  const qreal y = p.size().height() / 2;
  ASSERT_TRUE(p.linkAt({start + width / 2, y}));
  EXPECT_EQ(p.linkAt({start + width / 2, y})->target, u"https://x.example/");
  EXPECT_FALSE(p.linkAt({start / 2, y}));               // on "see"
  EXPECT_FALSE(p.linkAt({start + width + 20, y}));      // on " then"
  EXPECT_FALSE(p.linkAt({390, y}));                     // past the end of the line
  EXPECT_FALSE(p.linkAt({start + width / 2, y + 40}));  // under the text
  // Wrapped onto a second line, the link is found there.
  p.layOut(m.horizontalAdvance(QStringLiteral("see th")));
  EXPECT_GT(p.size().height(), m.height() * 1.5);
  bool found = false;
  for (qreal x = 0; x < 60 && !found; x += 2) found = bool(p.linkAt({x, m.height() * 1.5}));
  EXPECT_TRUE(found);
}

TEST(RichParagraph, BoxesTakeTheirLineAndKeepTheirLinks) {
  kit_test::app();
  const QFontMetricsF m(font());
  TextSpan quoted = spans({txt("q "), linkSpan("inside", "https://q.example/")});
  auto quote = std::make_shared<kit::QuoteBox>(Qt::magenta, Qt::cyan, quoted);
  RichParagraph p(spans({txt("above\n"), TextSpan::ofBox(quote), txt("\nbelow")}), font());
  p.layOut(300);
  // Three lines: text, the box (its own height: text and 12 of space), text.
  EXPECT_NEAR(quote->size().height(), std::ceil(m.height()) + 12, 1.5);
  EXPECT_NEAR(p.size().height(), 2 * m.height() + quote->size().height(), 2);
  // The link inside the quote: 10 in, 6 down inside the box, under the first line.
  const qreal x = 10 + m.horizontalAdvance(QStringLiteral("q ")) + 10;
  const auto hit = p.linkAt({x, m.height() + 6 + m.height() / 2});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->target, u"https://q.example/");
  EXPECT_FALSE(p.linkAt({x, m.height() / 2}));
  // Painting draws the box's fill.
  QImage img(300, int(p.size().height()), QImage::Format_ARGB32);
  img.fill(Qt::white);
  {
    QPainter painter(&img);
    p.paint(painter, {0, 0});
  }
  EXPECT_EQ(img.pixelColor(40, int(m.height() + 4)), QColor(Qt::cyan));
}

TEST(RichParagraph, SmallGapLinesAndPlainText) {
  kit_test::app();
  SpanStyle small;
  small.fontSize = 4;
  RichParagraph gap(spans({txt("a\n"), txt("\n", small), txt("b")}), font());
  RichParagraph full(spans({txt("a\n\nb")}), font());
  EXPECT_LT(gap.heightForWidth(200) + 6, full.heightForWidth(200));

  std::vector<kit::ListBox::Row> rows(2);
  rows[0].marker = QStringLiteral("•");
  rows[0].body = {txt("one")};
  rows[1].marker = QStringLiteral("•");
  rows[1].body = {txt("two")};
  RichParagraph mixed(spans({txt("head\n"), TextSpan::ofBox(std::make_shared<kit::ListBox>(rows))}), font());
  EXPECT_EQ(mixed.plainText(), u"head\n• one\n• two");
}

// A gap line is only as high as its slot, though its font is taller: points
// in a gap find nothing, points just below it the line after it, in one
// layout and in blocks laid out apart.
TEST(RichParagraph, LinkAtInTheGapsBetweenBlocksAndLines) {
  kit_test::app();
  const QFontMetricsF m(font());
  SpanStyle blockGap, lineGap;
  blockGap.fontSize = 8;
  blockGap.lineHeight = 1.0;
  lineGap.fontSize = 4;
  lineGap.lineHeight = 1.0;
  const qreal h = m.height();
  for (const bool inBlocks : {false, true}) {
    SCOPED_TRACE(inBlocks ? "in blocks" : "in one layout");
    TextSpan endOfBlock = txt("\n", blockGap);
    endOfBlock.endsBlock = inBlocks;
    // "first" / 8 of gap / "second" / 4 of gap / "third", each a link.
    RichParagraph p(spans({linkSpan("first", "https://a.example/"), txt("\n"), endOfBlock,
                           linkSpan("second", "https://b.example/"), txt("\n"), txt("\n", lineGap),
                           linkSpan("third", "https://c.example/")}),
                    font());
    p.layOut(300);
    ASSERT_NEAR(p.size().height(), std::ceil(3 * h + 12), 1);
    const auto xOn = [&](const char* word) { return m.horizontalAdvance(QString::fromUtf8(word)) / 2; };
    const struct Row {
      const char* where;
      const char* word;  // the line's word (x on it)
      qreal y;
      const char* target;  // none: nothing
    } rows[] = {
        {"first, middle", "first", h / 2, "https://a.example/"},
        {"first, last pixel row", "first", h - 0.5, "https://a.example/"},
        {"block gap", "first", h + 4, nullptr},
        {"block gap, under the first word's line", "second", h + 7.5, nullptr},
        {"second, first pixel row", "second", h + 8.5, "https://b.example/"},
        {"second, middle", "second", h + 8 + h / 2, "https://b.example/"},
        {"line gap", "second", 2 * h + 10, nullptr},
        {"third, first pixel row", "third", 2 * h + 12.5, "https://c.example/"},
        {"below everything", "third", 3 * h + 20, nullptr},
    };
    for (const Row& r : rows) {
      SCOPED_TRACE(r.where);
      const std::optional<SpanLink> hit = p.linkAt({xOn(r.word), r.y});
      if (!r.target) {
        EXPECT_FALSE(hit) << hit->target.toStdString();
        continue;
      }
      ASSERT_TRUE(hit);
      EXPECT_EQ(hit->target, QString::fromUtf8(r.target));
    }
  }
}

// Blocks laid out apart draw, measure and read as the same text laid out
// in one: the same pixels (a selection across them too), size and positions.
TEST(RichParagraph, BlocksLaidOutApartDrawAsOneLayout) {
  kit_test::app();
  SpanStyle gapStyle, bold, link;
  gapStyle.fontSize = 8;
  gapStyle.lineHeight = 1.0;
  bold.weight = 700;
  link.color = Qt::blue;
  link.underline = true;
  const auto message = [&](bool inBlocks) {
    TextSpan gap = txt("\n", gapStyle);
    gap.endsBlock = inBlocks;
    TextSpan gap2 = gap;
    auto quote = std::make_shared<kit::QuoteBox>(Qt::magenta, Qt::cyan, spans({txt("quoted words")}));
    return spans({txt("Heading words", bold), txt("\n"), gap, txt("A paragraph that wraps onto a second line here, "),
                  txt("linked", link), txt(" and done."), txt("\n"), gap2, TextSpan::ofBox(quote), txt("\n"),
                  gap, txt("Last words.")});
  };
  RichParagraph apart(message(true), font()), one(message(false), font());
  apart.layOut(220);
  one.layOut(220);
  EXPECT_EQ(apart.size(), one.size());
  EXPECT_EQ(apart.naturalWidth(), one.naturalWidth());
  EXPECT_EQ(painted(apart, 220), painted(one, 220));
  apart.setSelection(3, apart.textLength() - 3, Qt::green);
  one.setSelection(3, one.textLength() - 3, Qt::green);
  EXPECT_EQ(painted(apart, 220), painted(one, 220));
  EXPECT_EQ(apart.selectionRects(3, apart.textLength() - 3), one.selectionRects(3, one.textLength() - 3));
  for (qreal y = 0; y < one.size().height(); y += 3) EXPECT_EQ(apart.positionAt({50, y}), one.positionAt({50, y})) << y;
}

// Right to left, a quote's bar and a list's markers stand at the box's right,
// the text to their left; left to right they stand at the left.
TEST(RichParagraph, BoxesInRightToLeftTextStartAtTheirRight) {
  kit_test::app();
  SpanStyle blue;
  blue.color = QColor(Qt::blue);
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::RightToLeft ? "rtl" : "ltr");
    const bool rtl = direction == Qt::RightToLeft;
    // A quote: its bar (magenta) at the start edge of its fill, the text after it.
    auto quote = std::make_shared<kit::QuoteBox>(Qt::magenta, Qt::cyan, txt("نص قصير جدا"));
    RichParagraph quoted(spans({TextSpan::ofBox(quote)}), font(), direction);
    quoted.layOut(300);
    QImage q(300, int(quoted.size().height()), QImage::Format_ARGB32);
    q.fill(Qt::white);
    {
      QPainter painter(&q);
      quoted.paint(painter, {0, 0});
    }
    const auto [barFirst, barLast] = columnsOf(q, Qt::magenta);
    const auto [fillFirst, fillLast] = columnsOf(q, Qt::cyan);
    ASSERT_GE(barLast, 0);
    if (rtl)
      EXPECT_GT(barFirst, fillLast - 4);
    else
      EXPECT_LT(barLast, fillFirst + 4);
    // A list: the markers (blue) at the start, the bodies (black) beyond them.
    std::vector<kit::ListBox::Row> rows(2);
    for (auto& row : rows) {
      row.marker = QStringLiteral("■");
      row.markerWidth = 18;
      row.markerStyle = blue;
    }
    rows[0].body = {txt("عنصر أول")};
    rows[1].body = {txt("عنصر ثان أطول")};
    auto list = std::make_shared<kit::ListBox>(rows);
    RichParagraph listed(spans({TextSpan::ofBox(list)}), font(), direction);
    listed.layOut(300);
    const QImage l = painted(listed, 300);
    const auto [markerFirst, markerLast] = columnsOf(l, Qt::blue);
    int textFirst = l.width(), textLast = -1;
    for (int y = 0; y < l.height(); ++y)
      for (int x = 0; x < l.width(); ++x)
        if (const QColor c = l.pixelColor(x, y); c.red() < 80 && c.green() < 80 && c.blue() < 80)
          textFirst = std::min(textFirst, x), textLast = std::max(textLast, x);
    ASSERT_GE(markerLast, 0);
    ASSERT_GE(textLast, 0);
    if (rtl) {
      EXPECT_GT(markerFirst, textLast);
      EXPECT_LE(markerLast, int(list->size().width()) + 1);  // inside the box, at its right
    } else {
      EXPECT_LT(markerLast, textFirst);
    }
  }
}

// Markers are shaped once and shared between rows and lists: a list whose
// marker differs only in colour or box width must not get another's.
// Paragraphs of the same text share one laid-out text, and only when their
// styles, base font and width are the same too.
TEST(RichParagraph, ALaidOutTextIsReusedOnlyForTheSameStylesFontAndWidth) {
  kit_test::app();
  const auto laidOut = [](const SpanStyle& style, const QFont& base, qreal width) {
    RichParagraph p(spans({txt("the same words laid out again and again", style)}), base);
    p.layOut(width);
    return p;
  };
  SpanStyle red, blue, large;
  red.color = Qt::red;
  blue.color = Qt::blue;
  large.color = Qt::red;
  large.fontSize = 32;
  QFont bold = font();
  bold.setBold(true);
  const RichParagraph first = laidOut(red, font(), 400);
  const RichParagraph again = laidOut(red, font(), 400);
  EXPECT_EQ(again.size(), first.size());
  EXPECT_EQ(painted(again, 400), painted(first, 400));

  const QImage inBlue = painted(laidOut(blue, font(), 400), 400);
  EXPECT_GE(columnsOf(inBlue, Qt::blue).second, 0);
  EXPECT_LT(columnsOf(inBlue, Qt::red).second, 0);
  EXPECT_GT(laidOut(large, font(), 400).size().height(), first.size().height() * 1.5);
  EXPECT_GT(laidOut(red, bold, 400).naturalWidth(), first.naturalWidth());
  EXPECT_GT(laidOut(red, font(), first.naturalWidth() / 2).size().height(), first.size().height() * 1.5);

  // A selection belongs to its paragraph, not to the text it shares.
  RichParagraph selected = laidOut(red, font(), 400);
  selected.setSelection(0, 5, Qt::green);
  EXPECT_GE(columnsOf(painted(selected, 400), Qt::green).second, 0);
  EXPECT_LT(columnsOf(painted(laidOut(red, font(), 400), 400), Qt::green).second, 0);
}

TEST(RichParagraph, ListsWithTheSameMarkerTextKeepTheirOwnColourAndPlace) {
  kit_test::app();
  const auto paintList = [](const QColor& colour, qreal markerWidth) {
    SpanStyle style;
    style.color = colour;
    std::vector<kit::ListBox::Row> rows(2);
    for (auto& row : rows) {
      row.marker = QStringLiteral("12.");
      row.markerWidth = markerWidth;
      row.markerAtEnd = true;
      row.markerStyle = style;
      row.body = {txt("item")};
    }
    RichParagraph listed(spans({TextSpan::ofBox(std::make_shared<kit::ListBox>(rows))}), font());
    listed.layOut(300);
    return painted(listed, 300);
  };
  const int blueLast = columnsOf(paintList(Qt::blue, 40), Qt::blue).second;
  ASSERT_GE(blueLast, 0);
  const QImage red = paintList(Qt::red, 40);
  EXPECT_GE(columnsOf(red, Qt::red).second, 0);
  EXPECT_LT(columnsOf(red, Qt::blue).second, 0);
  // A wider marker box puts the end-aligned number further right.
  EXPECT_NEAR(columnsOf(paintList(Qt::blue, 60), Qt::blue).second - blueLast, 20, 1);
}

TEST(RichParagraph, AStyledRunDrawsAsItsOwnFont) {
  kit_test::app();
  QFont boldBase = font();
  boldBase.setWeight(QFont::Bold);
  const auto style = [](auto set) {
    SpanStyle s;
    set(s);
    return s;
  };
  const struct Case {
    const char* name;
    QFont base;
    SpanStyle style;
  } cases[] = {
      {"bold", font(), style([](SpanStyle& s) { s.weight = 700; })},
      {"italic", font(), style([](SpanStyle& s) { s.italic = true; })},
      {"larger", font(), style([](SpanStyle& s) { s.fontSize = 24; })},
      {"monospace", font(), style([](SpanStyle& s) { s.family = QStringLiteral("monospace"); })},
      {"regular over a bold base", boldBase, style([](SpanStyle& s) { s.weight = 400; })},
      {"the base's own size", font(), style([](SpanStyle& s) { s.fontSize = 16; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RichParagraph styled(spans({txt("Styled words, 0123 ilWM", c.style)}), c.base);
    styled.layOut(400);
    RichParagraph plain(spans({txt("Styled words, 0123 ilWM")}), c.style.font(c.base));
    plain.layOut(400);
    EXPECT_EQ(styled.naturalWidth(), plain.naturalWidth());
    EXPECT_EQ(painted(styled, 400), painted(plain, 400));
  }
}
