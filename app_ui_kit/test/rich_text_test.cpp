// The rich paragraph: a span tree's links found at a point, boxes given the
// height of their line and the links inside them, small gap lines, and the
// text a selection reads; a styled run draws exactly as its own font; right
// to left, lines end at the right of the width they are shown in, each block
// takes its own text's direction and a table's columns run from the right;
// symbols of text presentation come from the text symbol fonts; text laid
// out from kept words breaks, measures and paints as Qt's layout does.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <functional>
#include <thread>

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
      // The box at the right of its right-to-left line, the markers at the box's right.
      EXPECT_LE(markerLast, 300);
      EXPECT_GE(markerLast, 300 - 4);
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

namespace {
// The rectangles of a paragraph's lines (those holding text), top to bottom.
QVector<QRectF> lineRects(const RichParagraph& p) { return p.selectionRects(0, p.textLength()); }

const char* kArabicWords = "هذه رسالة طويلة نسبيا تلتف على عدة أسطر داخل الفقاعة حتى نرى أين تنتهي";
}  // namespace

// Right to left every line, the first and the wrapped ones, ends at the
// paragraph's right: at the width it was laid out at, and at the narrower or
// wider width it is shown in; its lines break where they did. Left to right
// nothing moves.
TEST(RichParagraph, RightToLeftLinesEndAtTheRightOfTheWidthTheyAreShownIn) {
  kit_test::app();
  RichParagraph probe(spans({txt(kArabicWords)}), font());
  probe.layOut(1000);
  const qreal oneLine = probe.naturalWidth();
  const qreal width = std::ceil(oneLine / 2.6);  // three lines
  struct Case {
    const char* name;
    qreal shownIn;  // 0: as laid out
  };
  for (const Case& c : {Case{"as laid out", 0}, Case{"shrunk to its natural width", -1}, Case{"wider", width + 40}}) {
    SCOPED_TRACE(c.name);
    RichParagraph p(spans({txt(kArabicWords)}), font());
    p.layOut(width);
    const QVector<QRectF> laid = lineRects(p);
    ASSERT_EQ(laid.size(), 3);
    const qreal shown = c.shownIn < 0 ? std::ceil(p.naturalWidth()) : c.shownIn;
    if (c.shownIn != 0) p.fitTo(shown);
    const qreal right = c.shownIn == 0 ? width : shown;
    EXPECT_EQ(p.size().width(), right);
    const QVector<QRectF> lines = lineRects(p);
    ASSERT_EQ(lines.size(), 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(lines[i].right(), right, 1.0) << "line " << i;
      EXPECT_EQ(lines[i].width(), laid[i].width()) << "line " << i;  // the same words on it
      EXPECT_EQ(lines[i].top(), laid[i].top());
    }
    EXPECT_LT(lines[2].left(), right - 20);  // a line that reaches the left edge proves nothing
    // What is painted lies where the lines are.
    const QImage img = painted(p, int(std::ceil(std::max(width, right))) + 2);
    int inkRight = -1;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (img.pixelColor(x, y).lightness() < 128) inkRight = std::max(inkRight, x);
    EXPECT_NEAR(inkRight, right, 3);
  }
  // Left to right: lines start at the left, and fitting changes nothing.
  RichParagraph english(spans({txt("A message long enough to wrap into a few lines in its bubble")}), font());
  english.layOut(200);
  const QVector<QRectF> before = lineRects(english);
  ASSERT_GE(before.size(), 2);
  english.fitTo(std::ceil(english.naturalWidth()));
  EXPECT_EQ(english.size().width(), 200);
  EXPECT_EQ(lineRects(english), before);
  for (const QRectF& r : before) EXPECT_NEAR(r.left(), 0, 1.0);
}

// A link on a wrapped right-to-left line (short, so right alignment moves
// it) of a paragraph shown narrower than it was laid out is found where it is
// drawn, and a position there reads it.
TEST(RichParagraph, ALinkOnAWrappedRightToLeftLineIsFoundWhereItIsDrawn) {
  kit_test::app();
  const TextSpan message = spans({txt(kArabicWords), txt(" "), linkSpan("الرابط", "https://x.example/a")});
  RichParagraph p(message, font());
  p.layOut(400);
  const qreal natural = std::ceil(p.naturalWidth());
  p.fitTo(natural);
  const int linkStart = int(QString::fromUtf8(kArabicWords).size()) + 1;
  const int linkEnd = linkStart + int(QString::fromUtf8("الرابط").size());
  const QVector<QRectF> lines = lineRects(p);
  ASSERT_GE(lines.size(), 2);
  const QVector<QRectF> link = p.selectionRects(linkStart, linkEnd);
  ASSERT_EQ(link.size(), 1);
  const QRectF at = link.front();
  EXPECT_EQ(at.top(), lines.back().top());  // on the last, wrapped line
  EXPECT_LT(lines.back().left(), natural - 100);
  EXPECT_GT(lines.back().left(), 40);       // short: it does not reach the left
  EXPECT_NEAR(lines.back().right(), natural, 1.0);
  const std::optional<SpanLink> hit = p.linkAt(at.center());
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->target, "https://x.example/a");
  const int pos = p.positionAt(at.center());
  EXPECT_GE(pos, linkStart);
  EXPECT_LE(pos, linkEnd);
  // At the left of that line, where a left-aligned line would hold it, nothing is linked.
  EXPECT_FALSE(p.linkAt(QPointF(4, at.center().y())));
}

// Each block of a message takes the direction of its own first strong
// character: an English paragraph in an Arabic message starts at the left, a
// block of emoji and punctuation runs as the message's first block does.
TEST(RichParagraph, EachBlockRunsInTheDirectionOfItsOwnText) {
  kit_test::app();
  const auto gap = [] {
    TextSpan s = txt("\n");
    s.endsBlock = true;
    return s;
  };
  // The first and last inked columns of each line that shows text.
  const auto inkedLines = [](const RichParagraph& p) {
    const QImage img = painted(p, int(p.size().width()));
    QVector<std::pair<int, int>> out;
    for (const QRectF& line : lineRects(p)) {
      int first = img.width(), last = -1;
      for (int y = int(line.top()); y < int(line.bottom()) && y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
          if (img.pixelColor(x, y).lightness() < 160) first = std::min(first, x), last = std::max(last, x);
      if (last >= 0) out.append({first, last});
    }
    return out;
  };
  const std::vector<TextSpan> message = {txt("مرحبا بالجميع\n"), gap(), txt("Hello everyone\n"), gap(), txt("... !!")};
  RichParagraph own(spans(message), font());
  own.layOut(300);
  const QVector<std::pair<int, int>> lines = inkedLines(own);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_NEAR(lines[0].second, 300, 3);  // Arabic: at the right
  EXPECT_NEAR(lines[1].first, 0, 3);     // English: at the left
  EXPECT_LT(lines[1].second, 200);
  EXPECT_NEAR(lines[2].second, 300, 3);  // no strong character: as the first block
  EXPECT_GT(lines[2].first, 200);
  // A direction given for the paragraph is every block's.
  RichParagraph given(spans(message), font(), Qt::LeftToRight);
  given.layOut(300);
  for (const auto& [first, last] : inkedLines(given)) {
    EXPECT_NEAR(first, 0, 3);
    EXPECT_LT(last, 200);
  }
}

namespace {
// A 2 x 3 table whose columns' text is drawn in their own colours.
std::shared_ptr<kit::TableBox> colouredTable(const char* const cells[2][3]) {
  const QColor colours[3] = {Qt::blue, Qt::red, QColor(0, 160, 0)};
  std::vector<std::vector<TextSpan>> rows(2);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      SpanStyle s;
      s.color = colours[c];
      rows[size_t(r)].push_back(txt(cells[r][c], s));
    }
  return std::make_shared<kit::TableBox>(std::vector<TextSpan>{}, rows, std::vector<kit::TableBox::Align>(3),
                                         QColor(Qt::magenta), QColor(Qt::cyan));
}

// Pixels near one of the pure colours above (antialiased glyph edges blend to white).
std::pair<int, int> columnsNear(const QImage& img, const QColor& colour) {
  int first = img.width(), last = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      const bool near = std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
                        std::abs(c.blue() - colour.blue()) < 40;
      if (near) first = std::min(first, x), last = std::max(last, x);
    }
  return {first, last};
}

QImage borderMask(const QImage& img) {
  QImage mask(img.size(), QImage::Format_Mono);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      mask.setPixel(x, y, c.red() > c.green() + 40 && c.blue() > c.green() + 40 ? 1 : 0);  // the magenta lines
    }
  return mask;
}
}  // namespace

// In right-to-left text a table's first column stands at the right and its
// cells' text keeps to their right; its size and lines stay. An English
// table is drawn exactly as before, whatever the paragraph.
TEST(RichParagraph, ATableInRightToLeftTextRunsItsColumnsFromTheRight) {
  kit_test::app();
  const char* const arabic[2][3] = {{"الصنف", "الكمية", "السعر"}, {"شاي", "٢", "٣٫٥٠"}};
  const char* const english[2][3] = {{"Item", "Qty", "Price"}, {"Tea", "2", "3.50"}};
  const auto draw = [](const char* const cells[2][3], Qt::LayoutDirection direction, QSizeF* size) {
    auto table = colouredTable(cells);
    RichParagraph p(spans({TextSpan::ofBox(table)}), font(), direction);
    p.layOut(360);
    *size = table->size();
    return painted(p, 360);
  };
  QSizeF rtlSize, ltrSize;
  const QImage rtl = draw(arabic, Qt::LayoutDirectionAuto, &rtlSize);
  const QImage ltr = draw(arabic, Qt::LeftToRight, &ltrSize);
  EXPECT_EQ(rtlSize, ltrSize);
  EXPECT_EQ(borderMask(rtl), borderMask(ltr));
  const auto [c0First, c0Last] = columnsNear(rtl, Qt::blue);
  const auto [c1First, c1Last] = columnsNear(rtl, Qt::red);
  const auto [c2First, c2Last] = columnsNear(rtl, QColor(0, 160, 0));
  ASSERT_GE(c0Last, 0);
  ASSERT_GE(c2Last, 0);
  EXPECT_GT(c0First, c1Last);
  EXPECT_GT(c1First, c2Last);
  EXPECT_NEAR(c0Last, 360 - 8, 3);          // the first column's text at its cell's right
  EXPECT_NEAR(c1Last, 360 * 2 / 3 - 8, 3);  // and the second's at its own
  const auto [l0First, l0Last] = columnsNear(ltr, Qt::blue);
  const auto [l1First, l1Last] = columnsNear(ltr, Qt::red);
  EXPECT_LT(l0Last, l1First);
  EXPECT_NEAR(l0First, 8, 3);
  // English: the paragraph's own direction draws what a left-to-right one does.
  QSizeF a, b;
  EXPECT_EQ(draw(english, Qt::LayoutDirectionAuto, &a), draw(english, Qt::LeftToRight, &b));
}

// A text's direction is its first strong character's; digits, punctuation and
// emoji decide nothing, nor does text inside an isolate.
TEST(RichParagraph, TheFirstStrongCharacterGivesTheDirection) {
  using Dir = std::optional<Qt::LayoutDirection>;
  const struct {
    const char* text;
    Dir direction;
  } cases[] = {
      {"", std::nullopt},
      {"12:30 👍 ...", std::nullopt},
      {"1. Hello مرحبا", Qt::LeftToRight},
      {"٣ مرحبا Hello", Qt::RightToLeft},
      {"שלום", Qt::RightToLeft},
      {"\u2067Hello\u2069 مرحبا", Qt::RightToLeft},  // an isolated run is passed over
      {"\u2067Hello", std::nullopt},                 // an isolate left open holds the rest
      {"Ünïcode", Qt::LeftToRight},
  };
  for (const auto& c : cases) EXPECT_EQ(kit::firstStrongDirection(QString::fromUtf8(c.text)), c.direction) << c.text;
  // A span tree's: the first text or box that has one.
  auto quote = std::make_shared<kit::QuoteBox>(Qt::magenta, Qt::cyan, txt("اقتباس"));
  EXPECT_EQ(spans({txt("> "), TextSpan::ofBox(quote), txt(" Hello")}).textDirection(), Qt::RightToLeft);
  EXPECT_EQ(spans({txt("42 "), txt("")}).textDirection(), std::nullopt);
}

// A symbol whose default presentation is text and that the run's own font
// lacks is drawn from the text symbol fonts (a ballot box as text, not as a
// colour picture); one asked for as emoji (U+FE0F, a skin tone, a joined
// sequence), one the font has and ordinary text keep the run's own fonts.
TEST(RichParagraph, TextPresentationSymbolsComeFromTheTextSymbolFonts) {
  kit_test::app();
  const QString symbolFamily = QStringLiteral("DejaVu Sans");
  kit::setTextSymbolFontFamilies({symbolFamily});
  QFont base = font();
  base.setFamilies({QFontInfo(base).family(), QStringLiteral("Noto Color Emoji")});
  const struct Case {
    const char* text;
    const char* fromSymbolFonts;
  } cases[] = {
      {"☑ done", "☑"},
      {"☑☑ twice, ▪ and ☑", "☑☑▪☑"},
      {"☑️ as emoji", ""},
      {"☝🏻 toned", ""},
      {"❤‍🔥 joined", ""},
      {"© 2026, #1", ""},
      {"plain words", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const kit::FlatText flat = kit::flattenSpans(spans({txt(c.text)}), base);
    QString fromSymbols;
    int covered = 0;
    for (const QTextLayout::FormatRange& r : flat.formats) {
      covered += r.length;
      const QStringList families = r.format.font().families();
      if (families.contains(symbolFamily)) {
        fromSymbols += flat.text.mid(r.start, r.length);
        // After the run's own family, ahead of its emoji font.
        EXPECT_EQ(families, QStringList({base.families()[0], symbolFamily, QStringLiteral("Noto Color Emoji")}));
      }
    }
    EXPECT_EQ(covered, flat.text.size());
    EXPECT_EQ(fromSymbols, QString::fromUtf8(c.fromSymbolFonts));
  }
  kit::setTextSymbolFontFamilies({});
}

// Left-to-right text is laid out from words shaped once and kept: it breaks
// into the same lines as Qt's own layout of the whole block, with the same
// heights, widths, positions, links and selection, and paints the same
// shapes (to within a pixel's edges) at every width.
TEST(RichParagraph, WordLayoutLaysOutAsQtDoes) {
  kit_test::app();
  SpanStyle bold, italic, code, link, gap, struck;
  bold.weight = 700;
  italic.italic = true;
  code.family = QStringLiteral("monospace");
  code.background = QColor(0, 0, 0, 26);
  link.color = Qt::blue;
  link.underline = true;
  link.decorationColor = Qt::blue;
  gap.fontSize = 8;
  gap.lineHeight = 1.0;
  struck.lineThrough = true;
  const auto quote = [] {
    return TextSpan::ofBox(std::make_shared<kit::QuoteBox>(Qt::magenta, Qt::cyan, spans({txt("a quoted line of words")})));
  };
  const struct Case {
    const char* name;
    std::function<TextSpan()> make;
    // Qt's own answer for a point inside a skin-toned emoji is its line's
    // end, so there positions are not compared with Qt's.
    bool positions = true;
  } cases[] = {
      {"plain words", [] { return spans({txt("Plain words that wrap across a few lines of a narrow bubble.")}); }},
      {"styles within words",
       [&] {
         return spans({txt("Bold", bold), txt("ly "), txt("italic", italic), txt(", "), txt("struck", struck),
                       txt(" and "), txt("build.sh", code), txt(" in one line of text.")});
       }},
      {"links, numbers and punctuation",
       [&] {
         return spans({txt("See "), linkSpan("https://pelorin.example/notes/101?x=1", "https://pelorin.example"),
                       txt(", call "), txt("+7 (900) 000-00-00", link), txt(" or "), txt("8 900 000 00 00", link),
                       txt("; mail team@mail.example (not—this) now!")});
       }},
      {"a word longer than a line",
       [] { return spans({txt("Before averyveryverylongwordwithoutanyplacetobreakitatall after.")}); }},
      {"spaces: runs, leading, trailing, no-break",
       [] { return spans({txt("  two  spaces   three\u00A0kept\u00A0together and trailing   ")}); }},
      {"line feeds, gap lines and a box",
       [&] {
         TextSpan g = txt("\n", gap);
         g.endsBlock = true;
         return spans({txt("Heading", bold), txt("\n"), g, txt("First paragraph\nsecond line"), txt("\n"), g, quote(),
                        txt(" after the box "), quote(), txt("\n"), g, txt("Last.")});
       }},
      {"emoji and symbols", [] { return spans({txt("Emoji 🙂🙂 and ❤️ with ☑ boxes, ▪ squares, © and €.")}); }},
      {"a toned emoji makes its run's lines taller",
       [] { return spans({txt("A toned 👍🏽 in a run that goes on over the lines after it.")}); }, false},
      {"Cyrillic and Greek with marks", [] { return spans({txt("Привет, как дела? Καλημέρα κόσμε, e\u0301te\u0301.")}); }},
  };
  const qreal widths[] = {40, 97.5, 160, 233, 400};
  for (const Case& c : cases)
    for (const qreal width : widths) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
      kit::setWordLayoutEnabled(false);
      RichParagraph qt(c.make(), font());
      qt.layOut(width);
      kit::setWordLayoutEnabled(true);
      RichParagraph words(c.make(), font());
      words.layOut(width);
      ASSERT_EQ(words.textLength(), qt.textLength());
      EXPECT_EQ(words.size(), qt.size());
      EXPECT_NEAR(words.naturalWidth(), qt.naturalWidth(), 0.01);
      const QVector<QRectF> lines = words.selectionRects(0, words.textLength()),
                            qtLines = qt.selectionRects(0, qt.textLength());
      ASSERT_EQ(lines.size(), qtLines.size());
      for (qsizetype i = 0; i < lines.size(); ++i) {
        EXPECT_NEAR(lines[i].left(), qtLines[i].left(), 0.01) << i;
        EXPECT_NEAR(lines[i].right(), qtLines[i].right(), 0.01) << i;
        EXPECT_EQ(lines[i].top(), qtLines[i].top()) << i;
        EXPECT_EQ(lines[i].bottom(), qtLines[i].bottom()) << i;
      }
      for (qreal y = -2; y < qt.size().height() + 4; y += 3)
        for (qreal x = -3; x < width + 6; x += 2.5) {
          if (c.positions) {
            EXPECT_EQ(words.positionAt({x, y}), qt.positionAt({x, y})) << x << "," << y;
          }
          const std::optional<SpanLink> link = words.linkAt({x, y}), qtLink = qt.linkAt({x, y});
          EXPECT_EQ(link.has_value(), qtLink.has_value()) << x << "," << y;
        }
      // Ink where Qt inks, give or take a pixel's edge; the selection too.
      const int w = int(width) + 8;
      const auto ink = [&](const RichParagraph& p) {
        const QImage img = painted(p, w);
        int inked = 0;
        for (int y = 0; y < img.height(); ++y)
          for (int x = 0; x < img.width(); ++x) inked += img.pixelColor(x, y) != QColor(Qt::white);
        return inked;
      };
      const int qtInk = ink(qt);
      EXPECT_NEAR(ink(words), qtInk, qtInk / 12 + 8);
      // From a point to before the last character, as a drag selects.
      words.setSelection(2, words.textLength() - 1, Qt::green);
      qt.setSelection(2, qt.textLength() - 1, Qt::green);
      const auto [first, last] = columnsOf(painted(words, w), Qt::green);
      const auto [qtFirst, qtLast] = columnsOf(painted(qt, w), Qt::green);
      EXPECT_NEAR(first, qtFirst, 1);
      EXPECT_NEAR(last, qtLast, 1);
    }
}

// A paragraph made on one thread and laid out on another (whose fonts and
// kept words are its own) lays out as one made there.
TEST(RichParagraph, AParagraphMadeOnOneThreadIsLaidOutOnAnother) {
  kit_test::app();
  SpanStyle bold;
  bold.weight = 700;
  const auto message = [&] { return spans({txt("Words made on one thread and laid out "), txt("elsewhere", bold)}); };
  RichParagraph here(message(), font());
  here.layOut(120);
  RichParagraph made(message(), font());
  std::thread([&made] { made.layOut(120); }).join();
  EXPECT_EQ(made.size(), here.size());
  EXPECT_EQ(made.selectionRects(0, made.textLength()), here.selectionRects(0, here.textLength()));
}
