/*
 * Puts the pills into a sideways scroll area without visible scroll bars and adds that to the
 * caller's row. The hidden horizontal bar still holds the position, which both the wheel and a
 * change of its range set.
 */
#include "ui/people/pill_row.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace app::people {

namespace {

class ChipScroller : public QScrollArea {
 public:
  ChipScroller() {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
  }

 protected:
  void wheelEvent(QWheelEvent* e) override {
    const QPoint delta = e->angleDelta();
    // A sideways delta wins over a vertical one. Turning the wheel down gives a negative delta, so
    // -120 raises the value by 120 and moves towards the newest pills.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (delta.x() != 0 ? delta.x() : delta.y()));
    e->accept();
  }
};

}  // namespace

void addPillScroller(QHBoxLayout* row, const QList<QWidget*>& pills) {
  auto* chips = new QWidget;
  chips->setAutoFillBackground(false);
  auto* chipRow = new QHBoxLayout(chips);
  chipRow->setContentsMargins(0, 0, 0, 0);
  chipRow->setSpacing(8);
  for (QWidget* pill : pills) chipRow->addWidget(pill);
  // Takes the spare width, so a few pills stay at their own size on the left.
  chipRow->addStretch(1);
  auto* scroll = new ChipScroller;
  scroll->setWidget(chips);
  row->addWidget(scroll, 1);
  // The range is known only after the layout has run, so the jump to the end waits for this
  // signal; scrolling right after adding a pill would use the old maximum.
  QObject::connect(scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, scroll,
                   [scroll](int, int max) { scroll->horizontalScrollBar()->setValue(max); });
}

}  // namespace app::people
