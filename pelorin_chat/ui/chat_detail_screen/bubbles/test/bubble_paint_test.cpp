// A rounded box drawn from its small sprite looks as the box filled and stroked
// as a path, at any size, position and pixel ratio.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "ui/chat_detail_screen/bubbles/bubble_paint.h"

namespace {

using namespace app;

TEST(BubblePaint, RoundedBoxFromItsSpriteLooksAsThePath) {
  static int argc = 1;
  static char name[] = "bubble_paint";
  static char* argv[] = {name};
  if (!qApp) new QApplication(argc, argv);
  struct Case {
    QRectF box;
    qreal radius;
    bool edge;
    qreal dpr;
  };
  // Whole and fractional positions, with and without an edge, at three pixel ratios. The 20 x 20
  // box is smaller than its two radii of 14 together, so its corners have to be reduced.
  const Case cases[] = {
      {{10, 10, 300, 120}, 14, true, 1},   {{10.4, 7.6, 240.3, 61.5}, 14, true, 1}, {{5, 5, 60, 30}, 14, false, 1},
      {{5, 5, 20, 20}, 14, true, 1},       {{12, 9, 180, 44}, 10, false, 1},        {{10, 10, 200, 90}, 14, true, 2},
      {{3.5, 4.25, 150, 40}, 8, false, 1.5},
  };
  const QColor fill = QColor::fromRgb(0x2A5BD7), edge = QColor(0, 0, 0, 140);
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("%1x%2 at %3,%4 dpr %5").arg(c.box.width()).arg(c.box.height()).arg(c.box.x()).arg(c.box.y()).arg(c.dpr).toStdString());
    const QSize size(int((c.box.right() + 10) * c.dpr), int((c.box.bottom() + 10) * c.dpr));
    QImage want(size, QImage::Format_ARGB32_Premultiplied), got(size, QImage::Format_ARGB32_Premultiplied);
    for (QImage* image : {&want, &got}) {
      image->setDevicePixelRatio(c.dpr);
      image->fill(QColor(240, 242, 245));
    }
    {
      QPainter p(&want);
      p.setRenderHint(QPainter::Antialiasing);
      // The expected box has its edges on whole device pixels: at ratio 1, 10.4 to 250.7 becomes
      // 10 to 251, 241 wide instead of 240.3. Without this, blurred sides would differ from the
      // sprite's along their whole length.
      const QRectF r(std::round(c.box.left() * c.dpr) / c.dpr, std::round(c.box.top() * c.dpr) / c.dpr,
                     (std::round(c.box.right() * c.dpr) - std::round(c.box.left() * c.dpr)) / c.dpr,
                     (std::round(c.box.bottom() * c.dpr) - std::round(c.box.top() * c.dpr)) / c.dpr);
      QPainterPath shape;
      shape.addRoundedRect(r, c.radius, c.radius);
      p.fillPath(shape, fill);
      if (c.edge) {
        p.setPen(QPen(edge, 0.8));
        p.drawPath(shape);
      }
    }
    {
      QPainter p(&got);
      // An invalid colour stands for "no edge".
      paintRoundedBox(p, c.box, c.radius, fill, c.edge ? edge : QColor(), 0.8);
    }
    int differing = 0, filled = 0;
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) {
        const QRgb a = want.pixel(x, y), b = got.pixel(x, y);
        // Counts pixels of the pure fill colour, so that two empty images can't pass as equal.
        if (a == fill.rgba()) ++filled;
        // Up to 24 steps in a channel are put down to antialiasing, and 8 pixels in the whole
        // image may differ by more.
        if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 24)
          ++differing;
      }
    EXPECT_GT(filled, 100);
    EXPECT_LE(differing, 8);
  }
}

}  // namespace
