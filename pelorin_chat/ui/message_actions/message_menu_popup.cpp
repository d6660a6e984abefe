/*
 * Shows the message menu and turns a pick into the string the popup closes with. The rows are one
 * widget that paints its entries and keeps a single highlighted index, fed by both pointer and
 * keyboard; a pick leaves it as a signal. The menu widget stacks the optional reaction strip above
 * the rows and sends both kinds of choice through the same closing method. Painting, hit testing
 * and sizing share the fixed row height and margins, so these must change together.
 */
#include "ui/message_actions/message_menu_popup.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app_ui_kit/navigator.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"
#include "ui/message_actions/reaction_picker_strip.h"

namespace app {

namespace {
constexpr int kSide = 16, kIconGap = 14, kIcon = 24;
}

MessageMenuRows::MessageMenuRows(QList<MessageMenuEntry> entries, QWidget* parent)
    : QWidget(parent), _entries(std::move(entries)) {
  // Without tracking, move events arrive just while a button is held, and the highlight would not
  // follow the pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(kRowHeight * int(_entries.size()));
}

QSize MessageMenuRows::sizeHint() const {
  // The same style as in painting; a different one would make the measured width wrong for the
  // drawn labels.
  const kit::TextStyle s = kit::ThemeData::of(this).text.titleMedium.withWeight(400);
  qreal w = 0;
  for (const MessageMenuEntry& e : _entries) w = std::max(w, kit::textWidth(e.label, s));
  // A widest label of 100.2 gives 101 + 16 + 24 + 14 + 16 = 171, and three entries give a height
  // of 132.
  return QSize(int(std::ceil(w)) + kSide + kIcon + kIconGap + kSide, kRowHeight * int(_entries.size()));
}

QRect MessageMenuRows::rowRect(int index) const { return QRect(0, index * kRowHeight, width(), kRowHeight); }

int MessageMenuRows::rowAt(const QPoint& pos) const {
  // Tested before the division, which rounds towards zero: y = -10 would otherwise count as row 0.
  // Inside, y = 95 gives row 2.
  if (!rect().contains(pos)) return -1;
  const int i = pos.y() / kRowHeight;
  return i < _entries.size() ? i : -1;
}

void MessageMenuRows::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ThemeData t = kit::ThemeData::of(this);
  const kit::TextStyle style = t.text.titleMedium.withWeight(400);
  const Qt::LayoutDirection dir = layoutDirection();
  for (int i = 0; i < _entries.size(); ++i) {
    const MessageMenuEntry& e = _entries[i];
    const QRect r = rowRect(i);
    const QColor color = e.danger ? QColor(kit::kDangerRed) : t.colors.onSurface;
    if (i == _hover) p.fillRect(r, kit::withAlpha(t.colors.onSurface, 0.06));
    paintMessageMenuIcon(p, e.icon, kit::mirroredIn(QRectF(kSide, r.top() + (kRowHeight - kIcon) / 2.0, kIcon, kIcon), width(), dir),
                         color);
    const int textLeft = kSide + kIcon + kIconGap;
    kit::paintText(p, kit::mirroredIn(QRectF(textLeft, r.top(), width() - textLeft - kSide, kRowHeight), width(), dir), e.label,
                   style.withColor(color), kit::mirroredAlign(Qt::AlignLeft | Qt::AlignVCenter, dir));
  }
}

void MessageMenuRows::setCurrent(int index) {
  // Moves within one row cause no repaint.
  if (index == _hover) return;
  _hover = index;
  update();
}

void MessageMenuRows::mouseMoveEvent(QMouseEvent* e) { setCurrent(rowAt(e->position().toPoint())); }

void MessageMenuRows::leaveEvent(QEvent*) { setCurrent(-1); }

void MessageMenuRows::keyPressEvent(QKeyEvent* e) {
  const int last = int(_entries.size()) - 1;
  switch (e->key()) {
    case Qt::Key_Down:
      // With no highlight, Down starts at the first row and Up at the last. After that they stop
      // at the ends and do not wrap around.
      setCurrent(_hover < 0 ? 0 : std::min(_hover + 1, last));
      break;
    case Qt::Key_Up:
      setCurrent(_hover < 0 ? last : std::max(_hover - 1, 0));
      break;
    case Qt::Key_Home:
      setCurrent(0);
      break;
    case Qt::Key_End:
      setCurrent(last);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // With nothing highlighted the key goes to the base class and skips the accept below, so a
      // parent may still handle it.
      if (_hover < 0) return QWidget::keyPressEvent(e);
      emit chosen(_entries[_hover].id);
      break;
    default:
      return QWidget::keyPressEvent(e);
  }
  e->accept();
}

void MessageMenuRows::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // The row under the pointer at release counts, not the one where the press began.
  const int i = rowAt(e->position().toPoint());
  if (i >= 0) emit chosen(_entries[i].id);
}

DesktopMessageMenu::DesktopMessageMenu(const ChatMessageActions& actions, QList<MessageMenuEntry> entries, QWidget* parent)
    : QWidget(parent), _rows(new MessageMenuRows(std::move(entries))) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (actions.onReact) {
    _pill = makeMessageMenuReactionPill(actions.myReaction, [this](const QString& emoji) {
      close(QStringLiteral("react:") + emoji);
    });
    column->addWidget(_pill);
    column->addSpacing(8);
  }
  column->addWidget(_rows);
  // The keyboard goes to the rows when the popup takes it.
  setFocusProxy(_rows);
  connect(_rows, &MessageMenuRows::chosen, this, [this](const QString& id) { close(id); });
}

void DesktopMessageMenu::close(const QString& choice) { kit::closeRoute(this, QVariant(choice)); }

QSize DesktopMessageMenu::sizeHint() const {
  QSize s = _rows->sizeHint();
  if (_pill) {
    s.setWidth(std::max(s.width(), _pill->sizeHint().width()));
    // The strip's height depends on its width, so it is asked at the capped width: a strip 340
    // wide is measured at 300. The 8 is the spacing added in the constructor and must match it.
    s.setHeight(s.height() + 8 + _pill->heightForWidth(std::min(s.width(), kMaxWidth)));
  }
  s.setWidth(std::min(s.width(), kMaxWidth));
  return s;
}

int DesktopMessageMenu::heightForWidth(int w) const {
  // The rows are equally high at any width; just the strip can wrap.
  int h = _rows->sizeHint().height();
  if (_pill) h += 8 + _pill->heightForWidth(w);
  return h;
}

}  // namespace app
