/*
 * Lays out and paints the composer's rounded pill, with a banner, a divider and a button row
 * inside it, and a separate hint bubble that animates above it. ComposerBottomInput stores the
 * state given to apply(), which decides what in the row shows and is enabled. Text changes only
 * realign the buttons, and focus changes only repaint, because border and join are worked out from
 * focus at paint time. HoldHintPill drives itself with a 16 ms timer and remembers the last pill
 * rectangle, so each frame can place it again.
 */
#include "ui/chat_detail_screen/composer/composer_bottom_input.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"

namespace app::composer {

namespace {
constexpr int kMargin = 8;
}  // namespace

// ---- hold hint -----------------------------------------------------------------------------

HoldHintPill::HoldHintPill(Clock& clock, QWidget* parent) : QWidget(parent), _clock(clock), _timer(clock) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
}

QString HoldHintPill::identity() const {
  if (!_text) return QStringLiteral("hold_hint_empty");
  // The text is filled in last, so a "%1" inside it is not taken for a placeholder. The icon is
  // part of the key: the same text with another icon counts as a new hint.
  return QStringLiteral("hold_hint_%1_%2").arg(int(_icon)).arg(*_text);
}

void HoldHintPill::setHint(const std::optional<QString>& text, kit::Icon icon) {
  const QString before = identity();
  _text = text;
  if (text) _icon = icon;
  // Setting the same hint again must not restart a fade that is running or done.
  if (identity() == before) return;
  _startMs = _clock.monotonicMs();
  _progress = kit::Motion::reduced() ? 1 : 0;
  setVisible(_text.has_value());
  if (_progress < 1) _timer.start(std::chrono::milliseconds(16), [this] { tick(); });
  placeAbove(_pill);
  raise();
  update();
}

void HoldHintPill::tick() {
  // 110 ms after the start this gives 110 / 220 = 0.5. A late tick is capped at 1, and then no
  // further timer is started.
  _progress = std::min(1.0, double(_clock.monotonicMs() - _startMs) / 220.0);
  if (_progress < 1) _timer.start(std::chrono::milliseconds(16), [this] { tick(); });
  placeAbove(_pill);
  update();
}

void HoldHintPill::placeAbove(const QRect& pill) {
  // Kept even while no hint shows, because setHint() and tick() place the bubble against this
  // stored rectangle.
  _pill = pill;
  if (!_text) return;
  const kit::TextStyle style{.size = 14, .weight = 500};
  // paintEvent() gives the text width() - 48, so the 52 added here leaves 4 px spare: a 100 px
  // text makes a 152 px bubble with a 104 px text box. The bubble never gets wider than the pill.
  const int w = std::min(pill.width(), int(kit::textWidth(*_text, style)) + 24 + 28);
  const int h = 36;
  // Runs from 36 / 4 = 9 px too low at progress 0 to 0 at progress 1.
  const double slide = (1 - kit::easeOutCubic(_progress)) * h / 4.0;
  setGeometry(pill.center().x() - w / 2, int(pill.top() - 6 - h + slide), w, h);
}

void HoldHintPill::paintEvent(QPaintEvent*) {
  if (!_text) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(kit::easeOutCubic(_progress));
  p.setPen(Qt::NoPen);
  p.setBrush(kit::withAlpha(QColor::fromRgba(kit::kBrandBlue), 0.92));
  p.drawRoundedRect(QRectF(rect()), 18, 18);
  kit::paintIcon(p, _icon, QRectF(12, height() / 2.0 - 9, 18, 18), Qt::white);
  kit::paintText(p, QRectF(36, 0, width() - 48, height()), *_text,
                 kit::TextStyle{.size = 14, .weight = 500, .color = Qt::white}, Qt::AlignLeft | Qt::AlignVCenter);
}

// ---- the bottom input ------------------------------------------------------------------------

ComposerBottomInput::ComposerBottomInput(Clock& clock, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("composer-bottom-input"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kMargin, 0, kMargin, kMargin);
  column->setSpacing(0);
  _banner = new ComposerBannerArea(clock, this);
  column->addWidget(_banner);
  _divider = new QWidget(this);
  _divider->setFixedHeight(1);
  _divider->setAutoFillBackground(true);
  column->addWidget(_divider);
  _row = new QWidget(this);
  _row->setObjectName(QStringLiteral("composer-row"));
  _row->setMinimumHeight(48);
  _rowLayout = new QHBoxLayout(_row);
  _rowLayout->setContentsMargins(0, 0, 0, 0);
  _rowLayout->setSpacing(0);
  _emoji = new ComposerIconButton(kit::Icon::emoji, QStringLiteral("Emoji"), _row);
  _input = new ComposerInput(_row);
  _input->setObjectName(QStringLiteral("composer_input"));
  _attach = new ComposerIconButton(kit::Icon::attach, QStringLiteral("Attach"), _row);
  _send = new SendCircle(_row);
  _action = new QWidget(_row);
  _action->setFixedSize(48, 48);
  _rowLayout->addWidget(_emoji);
  _rowLayout->addWidget(_input, 1);
  _rowLayout->addWidget(_attach);
  _rowLayout->addWidget(_send);
  _rowLayout->addWidget(_action);
  column->addWidget(_row);
  _input->installEventFilter(this);
  connect(_input, &ComposerInput::focusChanged, this, [this] { update(); });
  connect(_input, &ComposerInput::valueChanged, this, [this] { alignButtons(); });
  apply({});
}

void ComposerBottomInput::setActionButton(QWidget* button) {
  // Read before the removal, so the new button takes the same place in the row.
  const int at = _rowLayout->indexOf(_action);
  _rowLayout->removeWidget(_action);
  _action->deleteLater();
  _action = button;
  button->setParent(_row);
  _rowLayout->insertWidget(at, button);
  apply(_state);
}

void ComposerBottomInput::apply(const ComposerViewState& state) {
  _state = state;
  // Both are needed: the state must ask for a banner and the banner area must have a current one,
  // else a line would show with nothing above it.
  _divider->setVisible(state.hasBanner && _banner->current());
  _attach->setVisible(!state.hasContent);
  _action->setVisible(!state.hasContent);
  _send->setVisible(state.hasContent);
  _send->setIcon(state.editing ? kit::Icon::check : kit::Icon::arrowUp);
  _send->setBusy(state.sending);
  _emoji->setEnabled(!state.sending);
  _attach->setEnabled(!state.sending);
  alignButtons();
  update();
}

void ComposerBottomInput::alignButtons() {
  const bool multiline = _input->toPlainText().contains(u'\n');
  // _multiline starts as false, so without _aligned the first call on a one-line text would return
  // before any alignment was set.
  if (multiline == _multiline && _aligned) return;
  _multiline = multiline;
  _aligned = true;
  const Qt::Alignment a = multiline ? Qt::AlignBottom : Qt::AlignVCenter;
  // The casts give the braced list one element type, which the loop needs to deduce it.
  for (QWidget* w : {static_cast<QWidget*>(_emoji), static_cast<QWidget*>(_attach), static_cast<QWidget*>(_send),
                     _action}) {
    _rowLayout->setAlignment(w, a);
  }
}

void ComposerBottomInput::setGeometryDebug(bool on) {
  if (on == _geometryDebug) return;
  _geometryDebug = on;
  update();
}

// Uses the same margins as the column layout, so the pill encloses the children exactly: a 400 x
// 64 widget has its pill at (8, 0), 384 x 56.
QRect ComposerBottomInput::pillRect() const { return rect().adjusted(kMargin, 0, -kMargin, -kMargin); }

// The 56 is the row's minimum height of 48 plus the bottom margin of 8.
QSize ComposerBottomInput::sizeHint() const { return QWidget::sizeHint().expandedTo(QSize(320, 56)); }

bool ComposerBottomInput::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _input && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  // The base returns false, so the input still handles its own focus events.
  return QWidget::eventFilter(watched, event);
}

void ComposerBottomInput::paintEvent(QPaintEvent*) {
  const kit::ThemeData theme = kit::ThemeData::of(this);
  const QColor line = theme.colors.outlineVariant;
  // Setting a palette schedules another repaint, so it is done only when the theme's line colour
  // differs from the current one.
  if (_divider->palette().color(QPalette::Window) != line) {
    QPalette pal = _divider->palette();
    pal.setColor(QPalette::Window, line);
    _divider->setPalette(pal);
  }
  QPainter p(this);
  _pill.paint(p, pillRect().topLeft(),
              {.size = pillRect().size(),
               .joined = _state.joined && _input->hasFocus(),
               .fill = kit::ListColors::item(this),
               .border = _input->hasFocus() ? QColor::fromRgba(kit::kBrandBlue) : line});
  if (_geometryDebug) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::red, 1));
    // Half a pixel inwards puts the 1 px pen on pixel centres, inside the rectangle.
    p.drawRect(QRectF(pillRect()).adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(QPen(Qt::green, 1));
    p.drawRect(QRectF(_row->geometry()).adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(QPen(Qt::blue, 1));
    // The input is a child of the row, so its position has to be mapped; the row's geometry is
    // already in this widget's coordinates.
    p.drawRect(QRectF(QRect(_input->mapTo(this, QPoint(0, 0)), _input->size())).adjusted(0.5, 0.5, -0.5, -0.5));
  }
}

}  // namespace app::composer
