// Painted text kept as pixels: a paragraph painted from its kept picture gives
// the pixels of painting it directly (formats, device pixel ratios, sub-pixel
// origins, backdrops, selection and pen changes, translucent painters), leaves
// what lies beside its ink alone, and the images stay within their byte budget;
// a box that may still change keeps its paragraph painted directly.
#include <gtest/gtest.h>

#include <QPainter>

#include "app_ui_kit/rich_text/painted_text_cache.h"
#include "app_ui_kit/rich_text/text_boxes.h"
#include "kit_test_support.h"

using kit::PaintedTextCache;
using kit::RichParagraph;
using kit::SpanStyle;
using kit::TextSpan;

namespace {
// Bold, italic, a link (underlined, antialiased), a quote box and a list.
RichParagraph formatted(const QString& variant = {}) {
  SpanStyle bold, italic, link;
  bold.weight = 700;
  italic.italic = true;
  link.color = QColor(0x32, 0x6A, 0xFB);
  link.underline = true;
  TextSpan root;
  root.children = {TextSpan::ofText(QStringLiteral("Plain, "), {}), TextSpan::ofText(QStringLiteral("bold "), bold),
                   TextSpan::ofText(QStringLiteral("fjord italic "), italic),
                   TextSpan::ofText(QStringLiteral("https://pelorin.example/") + variant, link),
                   TextSpan::ofText(QStringLiteral("\n"), {})};
  root.children.push_back(TextSpan::ofBox(std::make_shared<kit::QuoteBox>(
      QColor(0x32, 0x6A, 0xFB), QColor(50, 106, 251, 26), TextSpan::ofText(QStringLiteral("a quoted line"), {}))));
  std::vector<kit::ListBox::Row> rows(2);
  for (auto& row : rows) {
    row.marker = QStringLiteral("•");
    row.markerWidth = 16;
    row.body = {TextSpan::ofText(QStringLiteral("a listed row ✓"), {})};
  }
  root.children.push_back(TextSpan::ofBox(std::make_shared<kit::ListBox>(rows)));
  QFont font;
  font.setPixelSize(15);
  RichParagraph p(std::move(root), font);
  p.layOut(300);
  return p;
}

struct Target {
  QImage::Format format;
  qreal dpr;
  QPointF at;
  QColor backdrop;
  qreal opacity;
  QPointF shift;  // the painter's translation
};

// The backdrop with a red bar 4 px above the paragraph, then the paragraph.
QImage painted(const RichParagraph& p, const Target& t, bool kept, const QColor& pen = QColor(0x1F, 0x1F, 0x1F)) {
  QImage image((QSizeF(360, p.size().height() + 60) * t.dpr).toSize(), t.format);
  image.setDevicePixelRatio(t.dpr);
  image.fill(t.backdrop);
  QPainter painter(&image);
  painter.translate(t.shift);
  painter.fillRect(QRectF(t.at.x(), t.at.y() - 6, 300, 2), Qt::red);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(t.opacity);
  painter.setPen(pen);
  if (kept)
    p.paintOnBackdrop(painter, t.at, t.backdrop);
  else
    p.paint(painter, t.at);
  return image;
}
// Painted twice: the second time from a kept picture where one can be kept.
QImage paintedKept(const RichParagraph& p, const Target& t, const QColor& pen = QColor(0x1F, 0x1F, 0x1F)) {
  painted(p, t, true, pen);
  return painted(p, t, true, pen);
}
}  // namespace

TEST(PaintedTextCache, AKeptPictureGivesThePixelsOfPaintingDirectly) {
  kit_test::app();
  const QColor white(Qt::white), dark(0x1F, 0x1F, 0x1F);
  const struct Case {
    const char* name;
    Target target;
    bool kept;  // painted from a kept picture (else directly, the painter not fit)
  } cases[] = {
      {"whole pixels", {QImage::Format_ARGB32_Premultiplied, 1, {20, 30}, white, 1}, true},
      {"an opaque image", {QImage::Format_RGB32, 1, {20, 30}, white, 1}, true},
      {"twice the pixels", {QImage::Format_ARGB32_Premultiplied, 2, {20, 30}, white, 1}, true},
      {"a ratio of 1.5", {QImage::Format_RGB32, 1.5, {21, 31}, white, 1}, true},
      {"a ratio of 1.25", {QImage::Format_ARGB32_Premultiplied, 1.25, {23, 30}, white, 1}, true},
      {"a sub-pixel origin", {QImage::Format_ARGB32_Premultiplied, 1, {20.25, 3733.596875}, white, 1}, true},
      {"twice the pixels, a half-pixel origin", {QImage::Format_RGB32, 2, {20.5, 30.5}, white, 1}, true},
      {"a painter shifted between pixels", {QImage::Format_RGB32, 1.5, {20, 30.75}, white, 1, {0.5, 0.25}}, true},
      {"a dark backdrop", {QImage::Format_ARGB32_Premultiplied, 1, {20, 30}, dark, 1}, true},
      {"a translucent painter", {QImage::Format_ARGB32_Premultiplied, 1, {20, 30}, white, 0.5}, false},
      {"a backdrop that is not opaque", {QImage::Format_ARGB32_Premultiplied, 1, {20, 30}, QColor(255, 255, 255, 128), 1}, false},
      {"another pixel format", {QImage::Format_RGB888, 1, {20, 30}, white, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RichParagraph p = formatted();
    const QImage direct = painted(p, c.target, false);
    PaintedTextCache& cache = PaintedTextCache::forThisThread();
    const int misses = cache.misses(), hits = cache.hits();
    EXPECT_EQ(painted(p, c.target, true), direct);  // seen once: directly
    EXPECT_EQ(painted(p, c.target, true), direct);  // painting the picture
    EXPECT_EQ(painted(p, c.target, true), direct);  // from the kept picture
    EXPECT_EQ(cache.misses() - misses, c.kept ? 1 : 0);
    EXPECT_EQ(cache.hits() - hits, c.kept ? 1 : 0);
  }
}

// What changes the picture names another one: a selection, the pen, a new
// layout.
TEST(PaintedTextCache, WhatChangesThePictureIsPaintedAnew) {
  kit_test::app();
  const Target target{QImage::Format_ARGB32_Premultiplied, 1, {20, 30}, Qt::white, 1};
  RichParagraph p = formatted(QStringLiteral("states"));
  EXPECT_EQ(paintedKept(p, target), painted(p, target, false));
  p.setSelection(3, 40, QColor(50, 106, 251, 77));
  EXPECT_EQ(paintedKept(p, target), painted(p, target, false));
  p.clearSelection();
  EXPECT_EQ(paintedKept(p, target, Qt::darkGreen), painted(p, target, false, Qt::darkGreen));
  // Moved by whole pixels and between them, at a fractional ratio too.
  Target moved = target;
  moved.at += QPointF(7, 3);
  EXPECT_EQ(paintedKept(p, moved), painted(p, moved, false));
  moved.dpr = 1.5;
  for (const QPointF& at : {QPointF(20, 30), QPointF(21, 30), QPointF(22.5, 33), QPointF(24, 31.25)}) {
    moved.at = at;
    EXPECT_EQ(paintedKept(p, moved), painted(p, moved, false));
  }
  p.layOut(200);
  EXPECT_EQ(paintedKept(p, target), painted(p, target, false));
  // Laid out again at the same width, the picture is the same one.
  PaintedTextCache& cache = PaintedTextCache::forThisThread();
  const int misses = cache.misses(), hits = cache.hits();
  p.layOut(200);
  EXPECT_EQ(painted(p, target, true), painted(p, target, false));
  EXPECT_EQ(cache.misses(), misses);
  EXPECT_EQ(cache.hits(), hits + 1);
}

TEST(PaintedTextCache, ImagesStayWithinTheirBudgetLeastRecentlyUsedFirstOut) {
  kit_test::app();
  const RichParagraph a = formatted(QStringLiteral("a")), b = formatted(QStringLiteral("b")),
                      c = formatted(QStringLiteral("c"));
  QImage image(360, 300, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  const auto draw = [](const RichParagraph& p) {
    return [&p](QPainter& painter, const QPointF& at) { p.paint(painter, at); };
  };
  QPainter painter(&image);
  painter.setPen(Qt::black);
  // Room for two of the three pictures.
  PaintedTextCache probe(64 * 1024 * 1024);
  probe.paint(painter, {10, 10}, a.size(), 1, Qt::white, 0, 0, {}, draw(a));
  probe.paint(painter, {10, 10}, a.size(), 1, Qt::white, 0, 0, {}, draw(a));
  const qsizetype one = probe.usedBytes();
  ASSERT_GT(one, 0);
  PaintedTextCache cache(2 * one + one / 2);
  const auto paint = [&](const RichParagraph& p, quint64 key) {
    cache.paint(painter, {10, 10}, p.size(), key, Qt::white, 0, 0, {}, draw(p));
  };
  // Each painted twice: seen, then kept.
  paint(a, 1), paint(a, 1);
  paint(b, 2), paint(b, 2);
  paint(a, 1);  // a is now the most recently used
  paint(c, 3), paint(c, 3);  // b goes
  EXPECT_EQ(cache.count(), 2);
  EXPECT_LE(cache.usedBytes(), 2 * one + one / 2);
  const int hits = cache.hits(), misses = cache.misses();
  paint(a, 1);
  paint(c, 3);
  EXPECT_EQ(cache.hits() - hits, 2);
  paint(b, 2), paint(b, 2);
  EXPECT_EQ(cache.misses() - misses, 1);
  EXPECT_EQ(cache.hits() - hits, 2);
}

// A box whose picture may still change (an avatar that loads), even inside a
// quote, keeps its paragraph painted directly.
TEST(PaintedTextCache, ABoxThatMayStillChangeIsPaintedEachTime) {
  kit_test::app();
  struct Loading : kit::InlineBox {
    QSizeF layOut(qreal, const QFont&) override { return size(); }
    QSizeF size() const override { return {16, 16}; }
    void paint(QPainter& p, const QPointF& at) const override { p.fillRect(QRectF(at, size()), Qt::gray); }
    QString plainText() const override { return {}; }
    bool paintsSteadily() const override { return false; }
  };
  TextSpan quoted;
  quoted.children = {TextSpan::ofText(QStringLiteral("a quoted "), {}), TextSpan::ofBox(std::make_shared<Loading>())};
  TextSpan root;
  root.children = {TextSpan::ofText(QStringLiteral("see\n"), {}),
                   TextSpan::ofBox(std::make_shared<kit::QuoteBox>(Qt::blue, Qt::white, quoted))};
  QFont font;
  font.setPixelSize(15);
  RichParagraph p(std::move(root), font);
  p.layOut(300);
  EXPECT_FALSE(p.paintsSteadily());
  PaintedTextCache& cache = PaintedTextCache::forThisThread();
  const int misses = cache.misses(), hits = cache.hits();
  const Target target{QImage::Format_ARGB32_Premultiplied, 1, {20, 30}, Qt::white, 1};
  EXPECT_EQ(paintedKept(p, target), painted(p, target, false));
  painted(p, target, true);
  EXPECT_EQ(cache.misses(), misses);
  EXPECT_EQ(cache.hits(), hits);
}
