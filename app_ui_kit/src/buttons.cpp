/*
 * Paints the kit's buttons, avatar, pill, badges, switcher, link and switch by hand. BusyButton is
 * the base of the primary and secondary buttons: a click runs a plain handler, or an asynchronous
 * one during which the button is busy and disabled, and both subclasses share its placing of
 * label, icon and spinner. The size hints repeat the paddings and text styles of the painting
 * code, so the two have to change together. Where a look is kept as a pixmap, its key must hold
 * the inputs that change the picture.
 */
#include "app_ui_kit/buttons.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QVariantAnimation>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/name_initials.h"
#include "app_ui_kit/sheet_parts.h"

namespace kit {

// Places a spinner beside a label that is centred in maxWidth. With label 100, room 200 and
// spinner 26, the 34 px needed fit: the label moves 17 right and the spinner starts 34 before it,
// so the pair stays centred. With label 180 only 20 are free, so the label is hidden and the
// spinner goes to its middle, at 77.
SpinnerSlot spinnerSlotFor(qreal labelWidth, qreal maxWidth, qreal spinnerWidth, bool rtl) {
  const qreal free = maxWidth - labelWidth;
  // A NaN difference counts as enough room; the comparison alone would be false for it.
  if (std::isnan(free) || spinnerWidth + 8 <= free) {
    const qreal shift = (spinnerWidth + 8) / 2;
    // The spinner sits before the label: left for left-to-right text, right otherwise.
    if (!rtl) return {shift, -(spinnerWidth + 8), true};
    return {-shift, labelWidth + 8, true};
  }
  return {0, (labelWidth - spinnerWidth) / 2, false};
}

// ---- busy handling ----

BusyButton::BusyButton(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  connect(this, &QAbstractButton::clicked, this, &BusyButton::handlePress);
  // A new button has no handler yet and therefore starts disabled.
  refreshEnabled();
}

void BusyButton::setOnPressed(Handler h) {
  _handler = std::move(h);
  // Only one kind of handler is held at a time; handlePress() tries the plain one first, so a
  // leftover would hide the asynchronous one.
  _async = nullptr;
  refreshEnabled();
}

void BusyButton::setOnPressedAsync(AsyncHandler h) {
  _async = std::move(h);
  _handler = nullptr;
  refreshEnabled();
}

void BusyButton::refreshEnabled() { setEnabled(hasHandler() && !_busy); }

// Runs after() once, whether the action succeeds or throws. The action is taken by value, so the
// coroutine owns it for as long as it waits.
QCoro::Task<> awaitThenAlways(QCoro::Task<> action, std::function<void()> after) {
  std::exception_ptr failure;
  try {
    co_await std::move(action);
  } catch (...) {
    failure = std::current_exception();
  }
  if (after) after();
  // The action's failure goes on to the application's uncaught-error handling.
  if (failure) std::rethrow_exception(failure);
}

void BusyButton::handlePress() {
  if (_busy) return;
  if (_handler) {
    _handler();
    return;
  }
  if (!_async) return;
  // Set before the handler is called, so the button is already disabled while the action starts.
  setBusy(true);
  // The action may outlive the button, so its end must not touch a deleted one.
  QPointer<BusyButton> self(this);
  app::fireAndForget(awaitThenAlways(_async(), [self] {
                       if (self) self->setBusy(false);
                     }),
                     QStringLiteral("Button/press"));
}

void BusyButton::setBusy(bool on) {
  // Repeated calls with the same value neither start a second loop nor emit the signal again.
  if (_busy == on) return;
  _busy = on;
  refreshEnabled();
  // With reduced motion, or with the spinner turned off, the button still goes busy but no loop
  // runs, so _spin stays null.
  if (on && showSpinner && !Motion::reduced()) {
    _spin = loopPhase(this, 900, [this](qreal phase) {
      _phase = phase;
      update();
    });
  } else if (!on && _spin) {
    _spin->deleteLater();
    _spin = nullptr;
  }
  update();
  emit busyChanged(on);
}

// Here labelW covers the icon as well as the text, and left is the left edge of that group. In a
// box 200 wide, text of 60 with an icon gives 60 + 34 = 94 and left = 53. A spinner beside it
// moves the group by 17 to 70 and stands at 36, so all 128 px are centred.
void BusyButton::paintLabelWithSpinner(QPainter& p, const QRectF& box, const QString& label, const TextStyle& style,
                                       Icon icon, bool spinnerReplacesIcon) {
  const bool spinning = _busy && showSpinner;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The 8 px gap only before a label: an icon alone is centred.
  const qreal iconW = icon != Icon::none ? 26 + (label.isEmpty() ? 0 : 8) : 0;
  // Text too long for the box is limited to the box's width, which keeps left from going outside
  // it.
  const qreal labelW = label.isEmpty() ? iconW : std::min(box.width(), textWidth(label, style) + iconW);
  // An icon alone is centred in the button, however narrow its padded box is.
  qreal left = box.left() + (box.width() - labelW) / 2;
  const QRectF spinnerBox(0, box.center().y() - 13, 26, 26);
  // The spinner takes over the icon's box, so the label does not move when the button becomes
  // busy.
  if (spinning && spinnerReplacesIcon && icon != Icon::none) {
    // In the icon's place: before the label, at its right right to left.
    paintSpinner(p, spinnerBox.translated(rtl ? left + labelW - 26 : left, 0), style.color, _phase, 2);
  } else if (spinning) {
    const SpinnerSlot slot = spinnerSlotFor(labelW, box.width(), 26, rtl);
    paintSpinner(p, spinnerBox.translated(left + slot.spinnerX + slot.labelShift, 0), style.color, _phase, 2);
    left += slot.labelShift;
    // The spinner stands where the label would be, so neither label nor icon is drawn.
    if (!slot.labelVisible) return;
  }
  // The icon comes before the label in reading order: at its right right to left.
  if (icon != Icon::none && !(spinning && spinnerReplacesIcon)) {
    const QRectF iconBox(rtl ? left + labelW - 26 : left, box.center().y() - 13, 26, 26);
    if (_iconMirrored) {
      p.save();
      // Flips the icon about its own centre, so that it stays in its box.
      p.translate(iconBox.center());
      p.scale(-1, 1);
      p.translate(-iconBox.center());
    }
    paintIcon(p, icon, iconBox, style.color);
    if (_iconMirrored) p.restore();
  }
  paintText(p, QRectF(rtl ? left : left + iconW, box.top(), labelW - iconW, box.height()), label, style,
            Qt::AlignLeft | Qt::AlignVCenter);
}

// ---- primary and secondary ----

PrimaryButton::PrimaryButton(Options options, QWidget* parent) : BusyButton(parent), _o(std::move(options)) {
  setText(_o.label);
  // An application copy still becomes busy and disabled during an asynchronous press, but shows no
  // spinner.
  showSpinner = !_o.applicationCopy;
  setContentsMargins(_o.margin);
  setSizePolicy(_o.expand ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
}

PrimaryButton::PrimaryButton(const QString& label, QWidget* parent) : PrimaryButton(Options{label}, parent) {}

QSize PrimaryButton::sizeHint() const {
  // The 34 is the icon's 26 plus its 8 px gap in paintLabelWithSpinner(). Text of 100 with an icon
  // asks for 100 + 48 + 34 = 182 before margins.
  const int w = int(textWidth(text(), TextStyle{16, 600}.scaledFor(this))) + 48 + (_o.icon != Icon::none ? 34 : 0);
  return QSize(w + _o.margin.left() + _o.margin.right(), 48 + _o.margin.top() + _o.margin.bottom());
}

QColor PrimaryButton::backgroundColor() const {
  // An explicit background wins, then the brand blue of an application copy, then the theme's
  // primary colour; an overlay button takes the chosen one at 85% opacity.
  QColor bg = _o.background.value_or(_o.applicationCopy ? QColor(kBrandBlue) : AppColors::primaryOf(this));
  if (_o.overlay) bg = withAlpha(bg, 0.85);
  return bg;
}

void PrimaryButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(contentsRect());
  QColor bg = backgroundColor();
  QColor fg = _o.foreground;
  if (!isEnabled()) {
    const ThemeData t = ThemeData::of(this);
    bg = withAlpha(t.colors.onSurface, 0.12);
    fg = t.colors.disabled;
    // A busy button is disabled too, so it is told apart here and keeps its own colours, faded,
    // instead of the grey ones.
    if (isBusy()) {
      bg = withAlpha(backgroundColor(), 0.6);
      fg = withAlpha(_o.foreground, 0.9);
    }
  } else if (isDown()) {
    bg = bg.darker(115);
  } else if (underMouse()) {
    bg = bg.lighter(108);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(bg);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  paintLabelWithSpinner(p, r.adjusted(16, 0, -16, 0), text(), TextStyle{16, 600, fg}.scaledFor(this), _o.icon, false);
}

SecondaryButton::SecondaryButton(Options options, QWidget* parent) : BusyButton(parent), _o(std::move(options)) {
  setText(_o.label);
  setContentsMargins(_o.margin);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

SecondaryButton::SecondaryButton(const QString& label, QWidget* parent) : SecondaryButton(Options{label}, parent) {}

// A null scope removes the count-down. While one is set, each change of its progress repaints the
// button.
void SecondaryButton::setProgressSource(AutoCloseScope* scope) {
  _progress = scope;
  if (scope) connect(scope, &AutoCloseScope::progressChanged, this, qOverload<>(&QWidget::update));
  update();
}

std::optional<qreal> SecondaryButton::drawnProgress() const {
  return _progress ? _progress->progress() : std::nullopt;
}

QSize SecondaryButton::sizeHint() const {
  const int w = int(textWidth(text(), TextStyle{16, 600}.scaledFor(this))) + 48 + (_o.icon != Icon::none ? 34 : 0);
  return QSize(w, 48 + _o.margin.top() + _o.margin.bottom());
}

void SecondaryButton::paintEvent(QPaintEvent*) {
  QColor color = _o.onDark ? QColor(Qt::white) : _o.color.value_or(AppColors::primaryOf(this));
  QColor outline = _o.onDark ? withAlpha(Qt::white, 0.9) : color;
  // A busy button is disabled as well but keeps its normal colours, so that its spinner does not
  // look greyed out.
  if (!isEnabled() && !isBusy()) {
    color = ThemeData::of(this).colors.disabled;
    outline = withAlpha(ThemeData::of(this).colors.onSurface, 0.12);
  }
  const bool hover = underMouse() && isEnabled();
  const std::optional<qreal> progress = drawnProgress();
  QPainter painter(this);
  // A painter that is not drawing pixels (one that records or prints the text) gets the look itself.
  if (progress || isBusy() || painter.paintEngine()->type() != QPaintEngine::Raster) {
    paintLook(painter, color, outline, hover, progress);
    return;
  }
  // Antialiasing the outline, the icon and the label costs about 0.1 ms a button. Without a spinner or
  // a count-down the look depends on these inputs alone, so every button that looks the same (a
  // selection bar shows the same entries again and again) draws the picture rendered once.
  const qreal dpr = devicePixelRatioF();
  const QMargins m = contentsMargins();
  // Whatever paintLook() starts to depend on must be added here, or a button would be given the
  // picture of a different-looking one. The label comes last, so a line break in it cannot be
  // mistaken for the end of another field.
  const QString key = QStringList{QStringLiteral("kitSecondaryButton"),
                                  QStringLiteral("%1x%2@%3").arg(width()).arg(height()).arg(dpr),
                                  QStringLiteral("%1,%2,%3,%4").arg(m.left()).arg(m.top()).arg(m.right()).arg(m.bottom()),
                                  QString::number(int(_o.icon)), QString::number(int(layoutDirection())),
                                  QStringLiteral("%1%2%3").arg(iconMirrored()).arg(hover).arg(_o.onDark),
                                  QString::number(color.rgba()), QString::number(outline.rgba()),
                                  _o.fillColor ? QString::number(_o.fillColor->rgba()) : QStringLiteral("-"),
                                  TextStyle{16, 600}.scaledFor(this).font().toString(), text()}
                          .join(QLatin1Char('\n'));
  QPixmap picture;
  // The cache may drop entries at any time; a miss just renders the picture again, and the local
  // copy is drawn whether or not the insert succeeds.
  if (!QPixmapCache::find(key, &picture)) {
    picture = QPixmap(size() * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setLayoutDirection(layoutDirection());  // as a painter on the button would have it
    paintLook(p, color, outline, hover, std::nullopt);
    p.end();
    QPixmapCache::insert(key, picture);
  }
  painter.drawPixmap(0, 0, picture);
}

void SecondaryButton::paintLook(QPainter& p, const QColor& color, const QColor& outline, bool hover,
                                std::optional<qreal> progress) {
  p.setRenderHint(QPainter::Antialiasing);
  // The half pixel puts a 1 px outline on the middle of a pixel row, where antialiasing does not
  // spread it over two.
  const QRectF r = QRectF(contentsRect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal radius = r.height() / 2;
  QPainterPath shape;
  shape.addRoundedRect(r, radius, radius);
  if (_o.fillColor) p.fillPath(shape, *_o.fillColor);
  if (progress) {
    p.save();
    // Clipped to the pill so that the progress follows its round ends; save and restore keep the
    // clip off the outline. At progress 0.25 a button 200 wide is filled for 50, and values
    // outside 0 to 1 are clamped.
    p.setClipPath(shape);
    p.fillRect(QRectF(r.left(), r.top(), r.width() * std::clamp(*progress, 0.0, 1.0), r.height()),
               AppColors::secondaryBackgroundOf(this));
    p.restore();
  }
  if (hover) p.fillPath(shape, withAlpha(color, 0.06));
  p.setPen(QPen(outline, _o.onDark ? 2 : 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);
  // Passing true puts the spinner in the icon's place, where the primary button sets it beside the
  // icon.
  paintLabelWithSpinner(p, r.adjusted(16, 0, -16, 0), text(), TextStyle{16, 600, color}.scaledFor(this), _o.icon, true);
}

PrimaryFab::PrimaryFab(Icon icon, const QString& tooltip) : _icon(icon) {
  setToolTip(tooltip);
  setFixedSize(56, 56);
  setCursor(Qt::PointingHandCursor);
}

void PrimaryFab::setBusy(bool busy) {
  _busy = busy;
  setEnabled(!busy);
  update();
}

void PrimaryFab::paintEvent(QPaintEvent*) {
  const QColor primary = AppColors::primaryOf(this);
  const qreal dpr = devicePixelRatioF();
  const size_t key = qHashMulti(0, int(_icon), _busy, primary.rgba(), width(), height(), dpr);
  // The null check covers the first paint, when no picture exists to go with the stored key.
  if (_picture.isNull() || key != _pictureKey) {
    _pictureKey = key;
    _picture = QPixmap(size() * dpr);
    _picture.setDevicePixelRatio(dpr);
    _picture.fill(Qt::transparent);
    QPainter p(&_picture);
    paintSurface(p, QRectF(rect()).adjusted(3, 2, -3, -4), 16, primary, 3);
    // The surface runs from y = 2 to 52 within the 56 px, so its middle is at 27. Subtracting 26
    // instead of 24 puts the icon from 15 to 39, around that same middle.
    const QRectF box((width() - 24) / 2.0, (height() - 26) / 2.0, 24, 24);
    // The busy spinner is drawn at a fixed phase and does not turn, which is what lets it share
    // the cached picture.
    if (_busy) {
      paintSpinner(p, box, Qt::white, 0.2, 2.5);
    } else {
      paintIcon(p, _icon, box, Qt::white);
    }
  }
  QPainter p(this);
  p.drawPixmap(0, 0, _picture);
}

// ---- avatar and pill ----

InitialsAvatar::InitialsAvatar(QString name, int radius) : _name(std::move(name)), _r(radius) {
  setFixedSize(2 * radius, 2 * radius);
}

void InitialsAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The avatars' initials look: the name's palette colour, its initials in
  // the on-primary colour at 0.6 × radius.
  const ColorScheme& colors = ThemeData::of(this).colors;
  p.setPen(Qt::NoPen);
  p.setBrush(avatarColor(_name, colors));
  p.drawEllipse(rect());
  paintText(p, rect(), nameInitials(_name), TextStyle{_r * 0.6, 600, colors.onPrimary}, Qt::AlignCenter);
}

SelectedPill::SelectedPill(QWidget* leading, QString label, Icon trailing, bool removable)
    : _leading(leading), _trailing(removable ? Icon::close : trailing), _removable(removable) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  if (_leading) {
    _leading->setParent(this);
    // Clicks on the leading widget go through to the pill.
    _leading->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
}

namespace {
TextStyle pillStyle(const QWidget* c) { return ThemeData::of(c).text.bodySmall.withWeight(600); }
}

// Static, so a width can be found without building a pill. Text of 50 at scale 1 gives 12 + 4 + 24
// + 6 + 50 = 96, or 32 + 56 + 24 = 112 with a trailing icon. The scale applies to the leading
// widget, the text and the icon, not to the gaps.
int SelectedPill::measureWidth(const QWidget* context, bool hasTrailing, const QString& label, qreal scale) {
  qreal w = (hasTrailing ? 4 : 12) + 4 + 24 * scale;
  if (!label.isEmpty()) w += 6 + textWidth(label, pillStyle(context).withSize(pillStyle(context).size * scale));
  if (hasTrailing) w += 18 * scale + 2 + 4;
  return int(std::ceil(w));
}

int SelectedPill::measureHeight(const QWidget*, qreal scale) { return int(std::ceil(24 * scale + 8)); }

QSize SelectedPill::sizeHint() const {
  return QSize(measureWidth(this, _trailing != Icon::none, text()), measureHeight(this));
}

void SelectedPill::resizeEvent(QResizeEvent*) {
  if (_leading) _leading->setGeometry(4, (height() - 24) / 2, 24, 24);
}

void SelectedPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeData t = ThemeData::of(this);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(t.colors.onSurface, underMouse() ? 0.14 : 0.10));
  p.drawRoundedRect(QRectF(rect()), 20, 20);
  qreal x = 4 + 24;
  if (!text().isEmpty()) {
    x += 6;
    const qreal right = width() - (_trailing != Icon::none ? 4 + 18 + 2 : 12);
    paintText(p, QRectF(x, 0, right - x, height()), text(), pillStyle(this).withColor(t.colors.onSurface),
              Qt::AlignLeft | Qt::AlignVCenter);
  }
  if (_trailing != Icon::none) {
    const qreal size = _removable ? 14 : 18;
    // Both icon sizes share a centre 13 px from the right edge: 18 px spans 22 to 4 from it, and
    // the smaller close icon spans 20 to 6.
    paintIcon(p, _trailing, QRectF(width() - 4 - size - (_removable ? 2 : 0), (height() - size) / 2, size, size),
              withAlpha(t.colors.onSurface, 0.7));
  }
}

// ---- badges ----

BadgeCapsule::BadgeCapsule(int count, QColor borderColor, int height, int minWidth, int fontSize)
    : _count(count), _border(borderColor), _h(height), _minW(minWidth), _font(fontSize) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setCount(count);
}

// No text below 1, so zero and negative counts show nothing; 99 gives "99" and 100 gives "99+".
std::optional<QString> BadgeCapsule::textFor(int count) {
  if (count < 1) return std::nullopt;
  return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

void BadgeCapsule::setCount(int count) {
  _count = count;
  const QSize s = sizeHint();
  setFixedSize(s);
  setVisible(textFor(count).has_value() || !parentWidget());
  update();
}

QSize BadgeCapsule::sizeHint() const {
  const auto text = textFor(_count);
  if (!text) return QSize(0, 0);
  // Text 22 wide gives 22 + 10 = 32, or the minimum width if that is larger, and the border then
  // adds 3.
  const int w = std::max(_minW, int(std::ceil(textWidth(*text, TextStyle{qreal(_font), 600}))) + 10);
  return QSize(w + 3, _h + 3);  // the 1.5 px border lies outside the capsule
}

void BadgeCapsule::paintEvent(QPaintEvent*) {
  const auto text = textFor(_count);
  if (!text) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF capsule = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  p.setPen(Qt::NoPen);
  p.setBrush(_border);
  // The whole widget is filled in the border colour and the smaller blue capsule is drawn over it,
  // which leaves a ring of 1.5 px.
  p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  p.setBrush(QColor(kBrandBlue));
  p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
  paintText(p, capsule, *text, TextStyle{qreal(_font), 600, Qt::white}, Qt::AlignCenter);
}

BadgeWidget::BadgeWidget(QWidget* parent, int count, int right, int top, QColor borderColor)
    : BadgeCapsule(count, borderColor), _right(right), _top(top) {
  setParent(parent);
  // Setting the parent hides the widget, and the visibility rule also depends on having one, so
  // the count is applied again.
  setCount(count);
  parent->installEventFilter(this);
  place();
}

void BadgeWidget::setCount(int count) {
  BadgeCapsule::setCount(count);
  // A new count can change the badge's width, so it is moved to keep its distance from the right
  // edge.
  place();
}

bool BadgeWidget::eventFilter(QObject*, QEvent* e) {
  if (e->type() == QEvent::Resize) place();
  // Only watches the parent; returning false lets the parent handle its own event.
  return false;
}

void BadgeWidget::place() {
  // In a parent 100 wide, a badge of 21 with right = 4 goes to x = 75.
  if (parentWidget()) move(parentWidget()->width() - _right - width(), _top);
  raise();
}

// ---- segmented switcher ----

PillSegmentedSwitcher::PillSegmentedSwitcher(QStringList labels, int selectedIndex)
    : _labels(std::move(labels)), _selected(selectedIndex) {
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

// Sums the widths up to the index, because they vary with the text and the selected segment has 22
// px more for its check mark. Texts of 30 and 40 with the first selected give 96 at x = 4 and 84
// at x = 100. An index out of range gives an empty rectangle.
QRect PillSegmentedSwitcher::segmentRect(int index) const {
  int x = 4;
  for (int i = 0; i < _labels.size(); ++i) {
    const bool check = i == _selected && !_labels[i].isEmpty();
    const int w = 44 + int(std::ceil(textWidth(_labels[i], TextStyle{14, 500}.scaledFor(this)))) + (check ? 22 : 0);
    if (i == index) return QRect(x, 4, w, height() - 8);
    x += w;
  }
  return QRect();
}

// Uses the same widths as segmentRect() plus 4 px at each end, 188 for texts of 30 and 40; if the
// two differ, the segments no longer fit the widget.
QSize PillSegmentedSwitcher::sizeHint() const {
  int w = 8;
  for (int i = 0; i < _labels.size(); ++i) {
    w += 44 + int(std::ceil(textWidth(_labels[i], TextStyle{14, 500}.scaledFor(this)))) + (i == _selected && !_labels[i].isEmpty() ? 22 : 0);
  }
  return QSize(w, 8 + 20 + 20);
}

void PillSegmentedSwitcher::setSelectedIndex(int index) {
  if (index == _selected) return;
  // Remembered so that paintEvent() can fade the old segment out while the new one fades in.
  _previous = _selected;
  _selected = index;
  // The check mark moves to a label of the new segment, or disappears if that has none, so the
  // total width can change.
  setFixedSize(sizeHint());
  QPointer<PillSegmentedSwitcher> self(this);
  animate(this, 180, 0, 1, QEasingCurve::OutCubic, [self](qreal v) {
    if (!self) return;
    self->_mix = v;
    self->update();
  });
}

// Reports the pressed segment without selecting it; the selection moves only when
// setSelectedIndex() is called.
void PillSegmentedSwitcher::mousePressEvent(QMouseEvent* e) {
  for (int i = 0; i < _labels.size(); ++i) {
    if (segmentRect(i).contains(e->position().toPoint())) {
      emit changed(i);
      return;
    }
  }
}

void PillSegmentedSwitcher::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 140));
  p.drawRoundedRect(QRectF(rect()), 28, 28);
  for (int i = 0; i < _labels.size(); ++i) {
    const QRectF r = segmentRect(i);
    // At _mix = 0.25 the new segment is filled to a quarter and the previous one to three
    // quarters; the others stay empty.
    qreal fill = i == _selected ? _mix : (i == _previous ? 1 - _mix : 0);
    if (fill > 0) {
      p.setBrush(withAlpha(QColor(kBrandBlue), fill));
      p.drawRoundedRect(r, 24, 24);
    }
    if (_labels[i].isEmpty()) continue;
    qreal x = r.left() + 22;
    if (i == _selected) {
      paintIcon(p, Icon::check, QRectF(x, r.center().y() - 8, 16, 16), Qt::white);
      // 16 px of check mark and a gap of 6, the same 22 that segmentRect() adds.
      x += 22;
    }
    paintText(p, QRectF(x, r.top(), r.right() - 22 - x, r.height()), _labels[i], TextStyle{14, 500, Qt::white}.scaledFor(this),
              Qt::AlignLeft | Qt::AlignVCenter);
  }
}

// ---- link and switch ----

AppTextLink::AppTextLink(const QString& label, Icon icon) : _icon(icon) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

void AppTextLink::setLabel(const QString& label, Icon icon) {
  setText(label);
  _icon = icon;
  // The size hint depends on the label and the icon, so the layout has to ask for it again.
  updateGeometry();
  update();
}

QSize AppTextLink::sizeHint() const {
  const int w = int(std::ceil(textWidth(text(), textThemeOf(this).labelLarge)));
  return QSize(24 + w + (_icon != Icon::none ? 24 : 0), 20 + 20);
}

void AppTextLink::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor c = AppColors::primaryOf(this);
  if (underMouse()) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(c, 0.08));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
  }
  const TextStyle s = textThemeOf(this).labelLarge.withColor(c);
  // A long label is limited to the width left beside the icon, so the icon stays inside the link.
  // With width 200, text of 60 and an icon the group is 84 wide, starts at 58 and has its icon at
  // 122.
  const qreal tw = std::min(textWidth(text(), s), qreal(width() - 24 - (_icon != Icon::none ? 24 : 0)));
  const qreal total = tw + (_icon != Icon::none ? 24 : 0);
  const qreal left = (width() - total) / 2;
  paintText(p, QRectF(left, 0, tw + 1, height()), text(), s, Qt::AlignLeft | Qt::AlignVCenter);
  if (_icon != Icon::none) paintIcon(p, _icon, QRectF(left + tw + 4, (height() - 20) / 2.0, 20, 20), c);
}

SettingsSwitch::SettingsSwitch(bool value) : _pos(value ? 1 : 0) {
  setCheckable(true);
  // Set before the signal is connected, so the initial value appears without an animation.
  setChecked(value);
  setFixedSize(40, 24);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::toggled, this, [this](bool on) {
    QPointer<SettingsSwitch> self(this);
    // Starts from the knob's current position, so a toggle in mid-movement turns back from there
    // without a jump.
    animate(this, 150, _pos, on ? 1 : 0, QEasingCurve::OutCubic, [self](qreal v) {
      if (!self) return;
      self->_pos = v;
      self->update();
    });
  });
}

void SettingsSwitch::nextCheckState() { setChecked(!isChecked()); }

void SettingsSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeData t = ThemeData::of(this);
  // The same position drives the track colour and the knob, so they change together.
  const QColor track = lerpColor(t.colors.surfaceContainerHighest, AppColors::primaryOf(this), _pos);
  p.setPen(Qt::NoPen);
  p.setBrush(track);
  p.drawRoundedRect(QRectF(rect()), 12, 12);
  p.setBrush(Qt::white);
  const qreal d = 18;
  // In the 40 px switch the knob's left edge runs from 3 to 3 + (40 − 18 − 6) = 19, which leaves 3
  // px at either end.
  p.drawEllipse(QRectF(3 + _pos * (width() - d - 6), 3, d, d));
}

}  // namespace kit
