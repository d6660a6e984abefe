// The banded scroll bar style draws the pixels of the application
// style's bar: idle, hovered and pressed, with short and long handles at the
// ends and in the middle, in bars taller than a band and shorter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include "app_ui_kit/banded_scroll_bar.h"

namespace {

using app::BandedScrollBarStyle;

struct Bars {
  QScrollBar plain{Qt::Vertical};
  QScrollBar banded{Qt::Vertical};
  explicit Bars(QSize size) {
    banded.setStyle(new BandedScrollBarStyle(&banded));
    for (QScrollBar* bar : {&plain, &banded}) {
      bar->resize(size);
      bar->setAttribute(Qt::WA_DontShowOnScreen);
      bar->show();
    }
  }
  void set(int max, int page, int value) {
    for (QScrollBar* bar : {&plain, &banded}) {
      bar->setRange(0, max);
      bar->setPageStep(page);
      bar->setValue(value);
    }
  }
  QPoint handleCentre() {
    QStyleOptionSlider opt;
    opt.initFrom(&plain);
    opt.orientation = Qt::Vertical;
    opt.minimum = plain.minimum();
    opt.maximum = plain.maximum();
    opt.sliderPosition = plain.sliderPosition();
    opt.sliderValue = plain.value();
    opt.pageStep = plain.pageStep();
    opt.singleStep = plain.singleStep();
    return plain.style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, &plain).center();
  }
  void send(QEvent::Type type, QPoint at) {
    for (QScrollBar* bar : {&plain, &banded}) {
      if (type == QEvent::HoverMove) {
        QHoverEvent e(type, at, bar->mapToGlobal(at), QPoint(-1, -1));
        QApplication::sendEvent(bar, &e);
      } else {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, bar->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
      }
    }
  }
  void expectSame(const char* what) {
    const QImage a = plain.grab().toImage();
    const QImage b = banded.grab().toImage();
    EXPECT_EQ(a, b) << what << " at " << plain.width() << "x" << plain.height() << " value " << plain.value() << "/"
                    << plain.maximum();
  }
};

TEST(BandedScrollBar, DrawsTheStylesPixelsInEveryState) {
  for (const QSize size : {QSize(10, 552), QSize(10, 720), QSize(12, 333), QSize(10, 40)}) {
    Bars bars(size);
    // A long history (the shortest handle) and a short one (a long handle).
    for (const auto& [max, page] : {std::pair{500'000, 552}, std::pair{300, 552}}) {
      for (const int value : {0, max / 2, max}) {
        bars.set(max, page, value);
        bars.expectSame("idle");
        const QPoint handle = bars.handleCentre();
        bars.send(QEvent::HoverMove, handle);
        bars.expectSame("hovered handle");
        bars.send(QEvent::MouseButtonPress, handle);
        bars.expectSame("pressed handle");
        bars.send(QEvent::MouseButtonRelease, handle);
        bars.send(QEvent::HoverMove, QPoint(size.width() / 2, 2));
        bars.expectSame("hovered end");
      }
    }
  }
}

// A repaint of a few rows (the bar's region clipped) gives the rows a whole
// paint gives, and leaves what lies outside the region as it was.
TEST(BandedScrollBar, APartialRepaintDrawsItsRowsAsAWholePaintDoes) {
  Bars bars(QSize(10, 720));
  bars.set(500'000, 552, 250'000);
  for (const QRect rows : {QRect(0, 100, 10, 40), QRect(0, 60, 10, 10), QRect(0, 700, 10, 20)}) {
    QImage plain(bars.plain.size(), QImage::Format_ARGB32_Premultiplied);
    QImage banded(plain.size(), plain.format());
    plain.fill(Qt::magenta);
    banded.fill(Qt::magenta);
    bars.plain.render(&plain, QPoint(), QRegion(rows));
    bars.banded.render(&banded, QPoint(), QRegion(rows));
    EXPECT_EQ(plain, banded) << "rows " << rows.top() << ".." << rows.bottom();
    EXPECT_EQ(banded.pixel(5, rows.top() > 0 ? rows.top() - 1 : rows.bottom() + 1), QColor(Qt::magenta).rgb());
  }
}

}  // namespace
