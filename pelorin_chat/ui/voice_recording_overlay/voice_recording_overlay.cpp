/*
 * Paints the recording strip and the pills above it from the latest inputs, the overlay clocks and
 * the amplitude buffer, and hit-tests the two buttons. setInputs() and the amplitude signal change
 * that state and request a repaint; while the widget is shown, tick() requests one about every 16
 * ms, which turns the clocks into visible motion. paintFrame() sets the exit's fade as the
 * painter's opacity first, and paintStrip(), paintMic() and paintLock() multiply their own
 * opacities into it. The button rectangles serve both painting and mouse handling, so what is
 * drawn and what reacts stay in step.
 */
#include "ui/voice_recording_overlay/voice_recording_overlay.h"

#include <QEasingCurve>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "app_ui_kit/audio_recorder_sheet.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/voice_recording_overlay/voice_overlay_geometry.h"

namespace app {

using namespace voice_overlay;

namespace {

constexpr auto kFrame = std::chrono::milliseconds(16);

void paintArrowUp(QPainter& p, const QPointF& c, double size, const QColor& color) {
  QPen pen(color, size / 9);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // Half the arrow's height: at size 20 it is 7, so the shaft is 14 long and the head spreads 5.6
  // to each side of the tip.
  const double h = size * 0.35;
  p.drawLine(QPointF(c.x(), c.y() + h), QPointF(c.x(), c.y() - h));
  p.drawPolyline(QPolygonF{QPointF(c.x() - h * 0.8, c.y() - h * 0.2), QPointF(c.x(), c.y() - h), QPointF(c.x() + h * 0.8, c.y() - h * 0.2)});
}

void paintChevron(QPainter& p, const QPointF& c, double size, const QColor& color, bool left) {
  QPen pen(color, 2);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const double h = size / 2;
  if (left) {
    p.drawPolyline(QPolygonF{QPointF(c.x() + h / 2, c.y() - h), QPointF(c.x() - h / 2, c.y()), QPointF(c.x() + h / 2, c.y() + h)});
  } else {  // upwards
    p.drawPolyline(QPolygonF{QPointF(c.x() - h, c.y() + h / 2), QPointF(c.x(), c.y() - h / 2), QPointF(c.x() + h, c.y() + h / 2)});
  }
}

// A padlock; open, its shackle stands raised to the left.
void paintLockGlyph(QPainter& p, const QPointF& c, double size, const QColor& color, bool closed) {
  const QRectF body(c.x() - size * 0.32, c.y() - size * 0.05, size * 0.64, size * 0.45);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawRoundedRect(body, 2, 2);
  QPen pen(color, size / 10);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const double w = size * 0.4;
  const double lift = closed ? 0 : size * 0.15;
  const double shift = closed ? 0 : -size * 0.18;
  QPainterPath shackle;
  shackle.moveTo(c.x() - w / 2 + shift, body.top() - lift);
  // Starts at the left end of the box (180 degrees) and sweeps clockwise over the top to the right
  // end, since Qt counts positive angles counter-clockwise.
  shackle.arcTo(QRectF(c.x() - w / 2 + shift, body.top() - size * 0.4 - lift, w, size * 0.5), 180, -180);
  shackle.lineTo(c.x() + w / 2 + shift, body.top() - lift + (closed ? 0 : -size * 0.05));
  p.drawPath(shackle);
}

}  // namespace

// The member order matters: _inputs is declared before _clocks, so the argument has already been
// moved into _inputs when its cancelling flag is read for the clocks.
VoiceRecordingOverlay::VoiceRecordingOverlay(Clock& clock, VoiceRecordingOverlayInputs inputs, QWidget* parent)
    : QWidget(parent), _clock(clock), _inputs(std::move(inputs)), _clocks(clock, _inputs.cancelling), _frame(clock) {
  setObjectName(QStringLiteral("VoiceRecordingOverlay"));
  setAttribute(Qt::WA_TranslucentBackground);
  setMinimumHeight(int(kStripHeight) + kAboveStrip);
}

// Cuts the connection while the members still exist; left to the QObject base destructor, it would
// outlive _amplitudes, which the slot appends to.
VoiceRecordingOverlay::~VoiceRecordingOverlay() { QObject::disconnect(_subscription); }

// Only a change of the cancelling flag touches the exit clock, so repeated inputs during a cancel
// do not restart the exit. Both this test and the phase test need the old inputs and therefore
// come before the move.
void VoiceRecordingOverlay::setInputs(VoiceRecordingOverlayInputs inputs) {
  if (inputs.cancelling && !_inputs.cancelling) _clocks.startExit();
  else if (!inputs.cancelling && _inputs.cancelling) _clocks.resetExit();
  const bool phaseChanged = inputs.phase != _inputs.phase;
  _inputs = std::move(inputs);
  // A new phase draws or clears the microphone and the lock above the strip.
  if (phaseChanged) update();
  else updateFrame();
}

void VoiceRecordingOverlay::updateFrame() {
  // Locked, only the strip is drawn: the transparent area above it (over the
  // message list) is not repainted with every frame.
  if (_inputs.phase == VoiceRecordingPhase::locked) update(stripRect().toAlignedRect());
  else update();
}

// Passing the current stream again keeps the connection, so each sample arrives once. Changing or
// removing the stream leaves the levels gathered so far in the buffer.
void VoiceRecordingOverlay::setAmplitudeStream(kit::RecordingSession* stream) {
  if (stream == _stream) return;
  QObject::disconnect(_subscription);
  _stream = stream;
  if (!stream) return;
  _subscription = connect(stream, &kit::RecordingSession::amplitude, this, [this](double value) {
    appendAmplitude(_amplitudes, value);
    // A hidden overlay still collects levels and skips just the repaint, so the waveform is up to
    // date when it is shown again.
    if (isVisible()) updateFrame();
  });
}

QRectF VoiceRecordingOverlay::stripRect() const { return QRectF(0, height() - kStripHeight, width(), kStripHeight); }

QRectF VoiceRecordingOverlay::deleteButtonRect() const {
  const QRectF s = stripRect();
  return QRectF(s.left() + 4, s.center().y() - 20, 40, 40);
}

QRectF VoiceRecordingOverlay::sendButtonRect() const {
  const QRectF s = stripRect();
  return QRectF(s.right() - 48, s.top(), 48, 48);  // the 32-unit circle inside an 8-unit margin
}

QRectF VoiceRecordingOverlay::waveformRect() const {
  const QRectF s = stripRect();
  const double left = s.left() + 130;
  // In a widget 420 wide the waveform runs from 130 to 368, a width of 238. On a very narrow
  // widget the difference would turn negative, so it stops at 0.
  return QRectF(left, s.center().y() - kWaveformHeight / 2, std::max(0.0, sendButtonRect().left() - 4 - left), kWaveformHeight);
}

// 24 from the right edge is also the middle of the 48-wide send button, so the microphone and the
// send circle share one centre.
QPointF VoiceRecordingOverlay::micCentre() const { return QPointF(width() - 24, stripRect().center().y()); }

std::optional<QRectF> VoiceRecordingOverlay::lockPillRect() const {
  // The chevron clock is passed as 0 because only the visibility and the rise are used here.
  const LockPill lock = lockPill(_inputs.phase == VoiceRecordingPhase::pressing, _inputs.sending, _inputs.lockProgress, 0);
  if (!lock.visible) return std::nullopt;
  // The rise separates the pill's bottom from the strip: at lock progress 0 the pill's top lies
  // 120 above the strip, at progress 1 it lies 168 above, which still fits within kAboveStrip
  // (176).
  return QRectF(width() - 4 - 44, stripRect().top() - lock.rise - 56, 44, 56);
}

double VoiceRecordingOverlay::screenWidth() const { return window() ? window()->width() : width(); }

void VoiceRecordingOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintFrame(p);
}

void VoiceRecordingOverlay::paintFrame(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  const ExitParts exit = exitParts(_clocks.exit());
  // QPainter::setOpacity() replaces the value rather than multiplying it. That is why the paint
  // methods read this opacity first, multiply by it and restore it afterwards; setting a bare
  // value there would undo the fade.
  p.setOpacity(1 - std::clamp(exit.fade, 0.0, 1.0));
  paintStrip(p);
  if (_inputs.phase == VoiceRecordingPhase::pressing) {
    paintMic(p);
    paintLock(p);
  }
}

void VoiceRecordingOverlay::paintStrip(QPainter& p) {
  const QRectF s = stripRect();
  const kit::ThemeData theme = kit::ThemeData::of(this);
  const AppLocalizations t = textsFor(this);
  p.setPen(Qt::NoPen);
  p.setBrush(kit::ListColors::background(this));
  p.drawRoundedRect(s, _inputs.cornerRadius, _inputs.cornerRadius);
  const bool locked = _inputs.phase == VoiceRecordingPhase::locked;
  // Locked, the dot and the timer move 40 to the right to clear the delete button, which occupies
  // 4 to 44.
  const double dotX = locked ? s.left() + 52 : s.left() + 12;
  const double opacity = p.opacity();
  p.setOpacity(opacity * redDotOpacity(_clocks.redDot()));
  p.setBrush(QColor::fromRgba(kAlarmRed));
  p.drawEllipse(QRectF(dotX, s.center().y() - 5, 10, 10));
  p.setOpacity(opacity);
  const kit::TextStyle timer{.size = 14, .weight = 500, .color = theme.colors.onSurface};
  const QRectF timerBox(dotX + 16, s.top(), 56, s.height());
  kit::paintText(p, timerBox, timerText(_inputs.elapsed), timer, Qt::AlignVCenter | Qt::AlignLeft);
  if (locked) {
    const QColor del = QColor::fromRgba(kDeleteRed);
    kit::paintIcon(p, kit::Icon::deleteIcon, deleteButtonRect().adjusted(8, 8, -8, -8), _inputs.sending ? theme.colors.disabled : del);
    QPen pen(QColor::fromRgba(kRecordingBlue), 3);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF wave = waveformRect();
    for (const QLineF& bar : waveformBars(_amplitudes, wave.width(), wave.height())) {
      // The round caps of the 3-wide pen add 1.5 at each end, so the line is shortened by as much
      // to keep the bar's length. For bars shorter than 3 the inset is half the length, which
      // keeps the ends from crossing.
      const double inset = std::min(1.5, bar.length() / 2);
      p.drawLine(QLineF(bar.x1(), bar.y1() + inset, bar.x2(), bar.y2() - inset).translated(wave.topLeft()));
    }
    const QRectF send = sendButtonRect().adjusted(8, 8, -8, -8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kRecordingBlue));
    p.drawEllipse(send);
    if (_inputs.sending) kit::paintSpinner(p, QRectF(send.center() - QPointF(8, 8), QSizeF(16, 16)), Qt::white, _clocks.pulse(), 2);
    else paintArrowUp(p, send.center(), 20, Qt::white);
    // The slide hint belongs to the pressing phase alone, so the locked strip is finished here.
    return;
  }
  const SlideHint hint = slideHint(_inputs.cancelProgress, _clocks.chevron());
  const double left = timerBox.right() + 8 + hint.offsetX;
  // The hint's text ends before the last 48 units, where the microphone pill rests.
  const double right = s.right() - 48;
  p.setOpacity(opacity * std::clamp(hint.opacity, 0.0, 1.0));
  const QColor muted = kit::ListColors::secondary(this);
  paintChevron(p, QPointF(left + 6 + hint.chevronX, s.center().y()), 10, muted, true);
  kit::paintText(p, QRectF(left + 16, s.top(), std::max(0.0, right - left - 16), s.height()), t.voiceSlideHint(),
                 kit::TextStyle{.size = 13, .color = muted}, Qt::AlignVCenter | Qt::AlignLeft);
  p.setOpacity(opacity);
}

void VoiceRecordingOverlay::paintMic(QPainter& p) {
  const double shrink = _inputs.cancelling ? exitParts(_clocks.exit()).shrink : 0;
  static const QEasingCurve easeOut(QEasingCurve::OutCubic);
  // The flash ring takes this eased value, while micPill() gets the raw intro clock because it
  // applies its own curve.
  const double intro = easeOut.valueForProgress(_clocks.intro());
  const MicPill pill = micPill(_inputs.cancelProgress, shrink, _inputs.sending, _clocks.intro(), _clocks.pulse());
  const QPointF c = micCentre();
  const double opacity = p.opacity();
  p.setPen(Qt::NoPen);
  // The rings are faint and mostly larger than the strip: without
  // antialiasing they cost a fraction and look the same.
  p.setRenderHint(QPainter::Antialiasing, false);
  // The rings use the pill's t, so they fade as the cancel slide goes on and come back as the exit
  // shrinks the pill.
  for (const PulseCircle& ring : micPulse(pill.t, _inputs.sending, _clocks.pulse(), intro, screenWidth())) {
    p.setOpacity(opacity * ring.opacity);
    p.setBrush(pill.color);
    p.drawEllipse(c, ring.radius, ring.radius);
  }
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setOpacity(opacity);
  // The saved state lets the pill be drawn around the origin; the matching restore() also brings
  // back the opacity and the untransformed coordinates for paintLock().
  p.save();
  p.translate(c);
  p.scale(pill.scale, pill.scale);
  // Centred on the button at rest; it grows to the left.
  const QRectF body(22 - pill.width, -22, pill.width, 44);
  // A soft glow (blur 16, spread 2) in two layers of the pill's colour.
  for (int i = 2; i >= 1; --i) {
    QColor g = pill.color;
    // The outer layer (i = 2) has alpha 0.1125 and grows by 12, the inner one 0.225 and 7. Where
    // they overlap they add up, so the glow weakens outwards.
    g.setAlphaF(0.45 / (2 * i));
    p.setBrush(g);
    const double grow = 2 + i * 5;
    p.drawRoundedRect(body.adjusted(-grow, -grow, grow, grow), 22 + grow, 22 + grow);
  }
  p.setBrush(pill.color);
  p.drawRoundedRect(body, 22, 22);
  if (pill.progressRing) {
    kit::paintSpinner(p, QRectF(-11, -11, 22, 22), Qt::white, _clocks.pulse(), 2);
  } else {
    kit::paintIcon(p, kit::Icon::mic, QRectF(-12, -12, 24, 24), Qt::white);
    if (pill.labelOpacity > 0) {
      p.setOpacity(opacity * pill.labelOpacity);
      // The 34 taken off at the right keeps the label clear of the icon: at full width 160 the
      // text box runs from -126 to -12, exactly the icon's left edge.
      kit::paintText(p, QRectF(body.left() + 12, -22, body.width() - 12 - 34, 44), textsFor(this).voiceCancelLabel(),
                     kit::TextStyle{.size = 14, .weight = 600, .color = Qt::white}, Qt::AlignVCenter | Qt::AlignLeft);
      p.setOpacity(opacity);
    }
  }
  p.restore();
}

void VoiceRecordingOverlay::paintLock(QPainter& p) {
  const std::optional<QRectF> rect = lockPillRect();
  if (!rect) return;
  // The rectangle has already settled the visibility, so pressing is simply passed as true; this
  // second call supplies the chevron's moving position and the closed state.
  const LockPill lock = lockPill(true, _inputs.sending, _inputs.lockProgress, _clocks.chevron());
  // Enters over 220 ms: opacity 0 to 1, scale 0.7 to 1 (ease-out-back).
  const double enter = std::min(1.0, _clocks.intro() * 380 / 220);
  const double scale = 0.7 + 0.3 * easeOutBack(enter);
  const double opacity = p.opacity();
  p.save();
  p.setOpacity(opacity * enter);
  p.translate(rect->center());
  p.scale(scale, scale);
  // After the translation the origin is the pill's centre, so the scale grows the pill from its
  // middle, and this is the 44 by 56 rectangle around it.
  const QRectF body(-22, -28, 44, 56);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  // A soft shadow under the pill, then the pill with its thin outline.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 28));
  p.drawRoundedRect(body.translated(0, 2).adjusted(-1, -1, 1, 1), 23, 23);
  p.setPen(QPen(theme.colors.outlineVariant, 1));
  p.setBrush(theme.colors.surface);
  p.drawRoundedRect(body, 22, 22);
  const QColor color = lock.closed ? QColor::fromRgba(kRecordingBlue) : kit::ListColors::secondary(this);
  paintLockGlyph(p, QPointF(0, -8), 20, color, lock.closed);
  paintChevron(p, QPointF(0, 14 + lock.chevronY), 8, kit::ListColors::secondary(this), false);
  p.restore();
}

void VoiceRecordingOverlay::mouseReleaseEvent(QMouseEvent* event) {
  // While pressing, no buttons are drawn, and while sending, a second click must not cancel or
  // send again.
  if (_inputs.phase != VoiceRecordingPhase::locked || _inputs.sending) return;
  if (deleteButtonRect().contains(event->position())) {
    if (_inputs.onCancel) _inputs.onCancel();
  } else if (sendButtonRect().contains(event->position())) {
    if (_inputs.onSend) _inputs.onSend();
  }
}

bool VoiceRecordingOverlay::event(QEvent* event) {
  // The buttons are painted rather than being child widgets, so the tooltip has to be chosen by
  // position; anywhere else a tooltip still showing is hidden.
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (_inputs.phase == VoiceRecordingPhase::locked && deleteButtonRect().contains(help->pos()))
      QToolTip::showText(help->globalPos(), textsFor(this).voiceCancelLabel(), this);
    else QToolTip::hideText();
    return true;
  }
  return QWidget::event(event);
}

void VoiceRecordingOverlay::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Starts the chain of frames that tick() keeps alive; hideEvent() cancels the pending one, so a
  // hidden overlay requests no frames.
  _frame.start(kFrame, [this] { tick(); });
}

void VoiceRecordingOverlay::hideEvent(QHideEvent* event) {
  _frame.cancel();
  QWidget::hideEvent(event);
}

void VoiceRecordingOverlay::tick() {
  updateFrame();
  // Each tick arms the next one, which makes the timer's cancellation enough to end the animation.
  _frame.start(kFrame, [this] { tick(); });
}

}  // namespace app
