/*
 * Draws the round call buttons, the row of them for a call, and the strip that leads back to a
 * minimised call. State flows one way: inputs or an observed state become button Options, from
 * which the button derives its size, colours and icon. Presses flow back through the handlers in
 * those options, and a button refuses further presses while an asynchronous handler runs.
 * CallBarHost keeps the strip as large as itself, and CallAvailabilityBuilder rebuilds its content
 * when the live-call flag notifies.
 */
#include "ui/calls/call_controls.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/panels.h"
#include "app_ui_kit/time_labels.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app::calls {

namespace {

// The alpha is truncated, not rounded: 255 * 0.87 is 221.85, which gives 221.
const QColor kBlack87(0, 0, 0, int(255 * 0.87));

}  // namespace

// ---- the round call button ----

VideoRoomControlButton::VideoRoomControlButton(Options options, QWidget* parent) : QAbstractButton(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, &VideoRoomControlButton::handlePress);
  setOptions(std::move(options));
}

void VideoRoomControlButton::setOptions(Options options) {
  _o = std::move(options);
  applyOptions();
}

// Tooltip, enabled state and cursor are touched only when they differ, as owners pass full options
// on every state change. WA_SetCursor tells whether the button has a cursor of its own, so the
// hand is set and unset once per change.
void VideoRoomControlButton::applyOptions() {
  if (toolTip() != _o.tooltip) setToolTip(_o.tooltip);
  if (isEnabled() != _o.enabled) setEnabled(_o.enabled);
  // The pointing hand only where a press does something.
  if (_o.enabled && !testAttribute(Qt::WA_SetCursor)) setCursor(Qt::PointingHandCursor);
  if (!_o.enabled && testAttribute(Qt::WA_SetCursor)) unsetCursor();
  // A fixed policy with the hint in place of a fixed size; a button not shown
  // yet is measured when it is, so building one posts no layout request.
  if (size() != sizeHint()) {
    resize(sizeHint());
    if (isVisible()) updateGeometry();
  }
  update();
}

void VideoRoomControlButton::handlePress() {
  // Busy lasts until the task from onPressed has finished, so a double click starts one command,
  // not two. An asynchronous handler wins over onPressedSync when both are given; the synchronous
  // one never makes the button busy.
  if (!_o.enabled || _busy) return;
  if (_o.onPressed) {
    setBusy(true);
    // The button can be destroyed while its command still runs, for instance when a hangup closes
    // the call's view, so the completion checks a QPointer before it touches the button.
    QPointer<VideoRoomControlButton> self(this);
    app::fireAndForget(kit::awaitThenAlways(_o.onPressed(), [self] {
                         if (self) self->setBusy(false);
                       }),
                       QStringLiteral("VideoRoomControlButton/press"));
  } else if (_o.onPressedSync) {
    _o.onPressedSync();
  }
}

void VideoRoomControlButton::setBusy(bool on) {
  // Returning on an unchanged value keeps a second spin loop from starting over a running one.
  // With reduced motion no loop starts, and the spinner is painted at a standing phase.
  if (_busy == on) return;
  _busy = on;
  if (on && !kit::Motion::reduced()) {
    _spin = kit::loopPhase(this, 900, [this](qreal phase) {
      _phase = phase;
      update();
    });
  } else if (!on && _spin) {
    _spin->deleteLater();
  }
  update();
}

kit::Icon VideoRoomControlButton::shownIcon() const {
  // The main icon also stands for the off state when no off icon was given.
  return _o.isOn || _o.offIcon == kit::Icon::none ? _o.icon : _o.offIcon;
}

ControlButtonLook VideoRoomControlButton::look() const {
  // The inverted look needs an enabled button, so a camera that is off in an audio-only call is
  // drawn dimmed instead of as a warning.
  if (_o.warnWhenOff && !_o.isOn && _o.enabled) return {Qt::white, kBlack87};
  // The factors multiply the alpha that the colours already have: a background at 0.5 on an
  // enabled, inactive button is drawn at 0.225. A disabled button ignores active and also dims its
  // icon.
  const double alpha = !_o.enabled ? 0.25 : (_o.active ? 1.0 : 0.45);
  QColor icon = _o.iconColor;
  if (!_o.enabled) icon = kit::withAlpha(icon, icon.alphaF() * 0.45);
  return {kit::withAlpha(_o.background, _o.background.alphaF() * alpha), icon};
}

void VideoRoomControlButton::setPulseScale(qreal scale) {
  _scale = scale;
  update();
}

QSize VideoRoomControlButton::sizeHint() const {
  // The box includes room for the pulse, so growing doesn't change the layout. The call bar's
  // speaker has (18 + 2 * 8) * 1.25 = 42.5, rounded up to 43; without paddingGiven the minimum of
  // 48 would apply.
  const int side = int(std::ceil((_o.iconSize + 2 * _o.padding) * _o.pulseRoom));
  const int minimum = _o.paddingGiven ? 0 : 48;
  return QSize(std::max(side, minimum), std::max(side, minimum));
}

void VideoRoomControlButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ControlButtonLook colors = look();
  // Circle and icon scale together about the centre. At scale 1.25 the speaker's circle is 42.5
  // wide and still fits its box of 43.
  const qreal side = (_o.iconSize + 2 * _o.padding) * _scale;
  const QPointF centre(width() / 2.0, height() / 2.0);
  p.setPen(Qt::NoPen);
  p.setBrush(colors.circle);
  p.drawEllipse(centre, side / 2, side / 2);
  const qreal icon = _o.iconSize * _scale;
  const QRectF iconBox(centre.x() - icon / 2, centre.y() - icon / 2, icon, icon);
  if (isBusy()) {
    kit::paintSpinner(p, iconBox, colors.icon, _phase, 2.5);
  } else {
    kit::paintIcon(p, shownIcon(), iconBox, colors.icon);
  }
}

// ---- bottom controls ----

VideoRoomBottomControls::VideoRoomBottomControls(Inputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addStretch();
  // The buttons are made once and only get new options later, so a running press keeps its busy
  // state when the inputs change. The stretches on both sides keep the row centred.
  for (auto*& b : _buttons) {
    b = new VideoRoomControlButton({}, this);
    row->addWidget(b, 0, Qt::AlignBottom);
  }
  row->addStretch();
  apply();
}

void VideoRoomBottomControls::setInputs(Inputs inputs) {
  _in = std::move(inputs);
  apply();
}

void VideoRoomBottomControls::apply() {
  const AppLocalizations l10n = textsFor(this);
  // The handler is copied into each closure, so a command already started doesn't depend on _in,
  // which setInputs() may replace meanwhile. Without a handler the result is an empty function,
  // which handlePress() passes over without going busy.
  auto command = [on = _in.onCommand](VideoRoomCommand c) -> std::function<QCoro::Task<>()> {
    if (!on) return {};
    return [on, c] { return on(c); };
  };
  VideoRoomControlButton::Options hangup;
  hangup.icon = kit::Icon::callEnd;
  hangup.background = QColor(kCallRedAccent);
  hangup.tooltip = l10n.hangup();
  hangup.onPressed = command(VideoRoomCommand::hangup);
  _buttons[0]->setOptions(hangup);

  // Microphone and camera: on/off icons, drawn inverted when off.
  auto toggle = [](kit::Icon icon, kit::Icon offIcon, bool on, QString tooltip, std::function<QCoro::Task<>()> run) {
    VideoRoomControlButton::Options o;
    o.icon = icon;
    o.offIcon = offIcon;
    o.isOn = on;
    o.warnWhenOff = true;
    o.tooltip = std::move(tooltip);
    o.onPressed = std::move(run);
    return o;
  };
  _buttons[1]->setOptions(toggle(kit::Icon::mic, kit::Icon::micOff, _in.microphoneOn, l10n.microphone(),
                                 command(VideoRoomCommand::toggleMicrophone)));
  VideoRoomControlButton::Options camera =
      toggle(kit::Icon::videocam, kit::Icon::videocamOff, _in.cameraOn,
             _in.cameraOn ? l10n.callCameraOn() : l10n.callCameraOff(), command(VideoRoomCommand::toggleVideo));
  camera.enabled = !_in.audioOnly;
  _buttons[2]->setOptions(camera);

  VideoRoomControlButton::Options invite;
  invite.icon = kit::Icon::personAdd;
  invite.tooltip = l10n.callInviteAction();
  invite.onPressedSync = _in.onInvite;
  _buttons[3]->setOptions(invite);

  VideoRoomControlButton::Options share;
  share.icon = kit::Icon::share;
  share.tooltip = l10n.share();
  share.onPressedSync = _in.onShareLink;
  _buttons[4]->setOptions(share);
}

// ---- the return-to-call bar ----

QString callBarText(const CallBarState& s, const AppLocalizations& l10n) {
  QString text = l10n.callReturnToCall();
  // The order of the checks matters: a call that is ending shows no duration, and one still
  // waiting for an answer shows the calling text instead of a running clock.
  if (!s.joined || s.ending) return text;
  if (s.waitingForAnswer) return text + QStringLiteral(" · ") + l10n.calling() + QStringLiteral("…");
  return text + QStringLiteral(" · ") + kit::formatClockDuration(s.duration);
}

bool callBarVisible(bool hasSession, bool audioCall, bool minimised, bool cardShown) {
  return hasSession && audioCall && minimised && !cardShown;
}

QFont callBarFont(const QWidget* context) {
  kit::TextStyle s = kit::textThemeOf(context).bodyMedium;
  s.weight = 600;
  QFont font = s.font();
  font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Segoe UI")});
  return font;
}

CallBar::CallBar(CallBarPorts ports, QWidget* parent) : QWidget(parent), _ports(std::move(ports)) {
  setFixedHeight(kHeight);
  setCursor(Qt::PointingHandCursor);
  _speaker = new VideoRoomControlButton({}, this);
  if (_ports.state) {
    _state = _ports.state->value();
    _listener = _ports.state->listen([this](const CallBarState& s) { onState(s); });
  }
  // Runs even without a state port, so that the button has its options and place. It also comes
  // before the hint, whose condition reads _state.
  onState(_state);
  if (_ports.takeSpeakerHint && _ports.takeSpeakerHint() && _state.canToggleSpeaker && !kit::Motion::reduced()) {
    _pulseLegsLeft = kPulseLegs;
    pulseLeg(true);
  }
}

CallBar::~CallBar() {
  // The observable belongs to the bar's creator and has to live until this point.
  if (_ports.state) _ports.state->unlisten(_listener);
}

QString CallBar::text() const { return callBarText(_state, textsFor(this)); }

void CallBar::onState(const CallBarState& s) {
  _state = s;
  const AppLocalizations l10n = textsFor(this);
  // The options start from their defaults on each state, so nothing from the speaker-on look
  // remains once the output changes.
  VideoRoomControlButton::Options o;
  o.icon = kit::Icon::volumeUp;
  o.iconSize = 18;
  o.padding = 8;
  o.paddingGiven = true;
  o.pulseRoom = 1.25;  // the hint's pulse (clipped to the strip's height)
  o.enabled = s.joined && !s.ending;
  o.tooltip = l10n.callAudioOutputSpeaker();
  if (s.speakerOutput) {
    o.active = true;
    o.background = Qt::white;
    o.iconColor = kBlack87;
  } else {
    o.background = Qt::black;
    o.iconColor = Qt::white;
  }
  o.onPressed = _ports.toggleSpeaker;
  _speaker->setOptions(o);
  // Spoken as the speaker toggle with its state; the bar speaks its text and the muted state.
  _speaker->setAccessibleName(l10n.callAudioOutputSpeaker());
  _speaker->setCheckable(true);
  _speaker->setChecked(s.speakerOutput);
  setAccessibleName(callBarText(s, l10n));
  setAccessibleDescription(s.microphoneOn ? QString() : l10n.callMicMuted());
  _speaker->setVisible(s.canToggleSpeaker);
  // New options can resize the button, so it is placed again here. The handler doesn't use its
  // event, which is why null will do.
  resizeEvent(nullptr);
  update();
}

void CallBar::pulseLeg(bool outward) {
  // Each leg is counted off before it runs and starts the next, reversed, when it ends. Two legs
  // go 1.0 to 1.25 and back to 1.0; an even count is what brings the button back to its normal
  // size.
  if (_pulseLegsLeft <= 0 || !_speaker) return;
  --_pulseLegsLeft;
  const qreal from = outward ? 1.0 : 1.25;
  const qreal to = outward ? 1.25 : 1.0;
  QPointer<CallBar> self(this);
  _pulse = kit::animate(
      this, kPulseMs, from, to, QEasingCurve::InOutQuad,
      [self](qreal v) {
        if (self) self->_speaker->setPulseScale(v);
      },
      [self, outward] {
        if (self) self->pulseLeg(!outward);
      });
}

QRectF CallBar::textRect() const {
  // The left 38 are margin, phone icon and gap (12 + 18 + 8). In a bar 400 wide, a speaker box of
  // 43 stands at x = 350, so the text ends at 342, or at 316 with the muted icon, leaving 278 for
  // it. The width stops at 0 in a very narrow bar.
  qreal right = width() - 12;
  if (_speaker->isVisible()) right = _speaker->x() - 8;
  if (showsMutedIcon()) right -= 18 + 8;
  return QRectF(12 + 18 + 8, 0, std::max<qreal>(0, right - (12 + 18 + 8)), height());
}

void CallBar::resizeEvent(QResizeEvent*) {
  // The speaker button's circle ends 12 from the edge; its box has room for the pulse.
  const int circle = 18 + 2 * 8;
  _speaker->move(width() - 12 - circle - (_speaker->width() - circle) / 2, (height() - _speaker->height()) / 2);
}

void CallBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(kCallBarGreen));
  const qreal iconTop = (height() - 18) / 2.0;
  kit::paintIcon(p, kit::Icon::phoneInTalk, QRectF(12, iconTop, 18, 18), Qt::white);
  const QFont font = callBarFont(this);
  const QRectF box = textRect();
  const QString shown = QFontMetricsF(font).elidedText(text(), Qt::ElideRight, box.width());
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(box, Qt::AlignLeading | Qt::AlignVCenter, shown);
  if (showsMutedIcon()) {
    // The muted icon follows the text as drawn, not the box's edge, so it stays beside a short
    // label. textRect() has already kept 26 free for it when the text is elided.
    const qreal textEnd = box.x() + QFontMetricsF(font).horizontalAdvance(shown);
    kit::paintIcon(p, kit::Icon::micOff, QRectF(textEnd + 8, iconTop, 18, 18), Qt::white);
  }
}

void CallBar::mouseReleaseEvent(QMouseEvent* e) {
  // The tap counts on release and only inside the bar, so dragging off it before letting go
  // cancels the tap.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _ports.onTap) _ports.onTap();
}

// ---- the bar's host ----

CallBarHost::CallBarHost(QWidget* child, QWidget* parent) : QWidget(parent), _strip(new kit::TopStripHost(child)) {
  _strip->setParent(this);
}

void CallBarHost::setBar(CallBar* bar) { _strip->setStrip(bar); }

// Null without a strip, which is how the feed tells that it has to make a bar.
CallBar* CallBarHost::bar() const { return qobject_cast<CallBar*>(_strip->strip()); }

void CallBarHost::resizeEvent(QResizeEvent*) { _strip->setGeometry(rect()); }

// ---- call availability ----

CallAvailabilityBuilder::CallAvailabilityBuilder(app::Observable<bool>& callLive, Builder builder, QWidget* parent)
    : QWidget(parent), _live(&callLive), _builder(std::move(builder)) {
  // The notified value is ignored, as build() asks callsAllowed() itself. The observable is kept
  // by pointer and must outlive this widget.
  _listener = _live->listen([this](const bool&) { build(); });
  build();
}

CallAvailabilityBuilder::~CallAvailabilityBuilder() { _live->unlisten(_listener); }

void CallAvailabilityBuilder::build() {
  // Taken before the old content goes, for the comparison at the end: replacing a 48 by 48 button
  // with another of that size asks for no new layout.
  const QSize before = sizeHint();
  delete _content;
  _content = _builder ? _builder(this, callsAllowed()) : nullptr;
  if (_content) {
    // The builder may return a widget with another parent or none, or null for no content. The
    // explicit show() is needed because a child added to a parent already on screen stays hidden.
    if (_content->parentWidget() != this) _content->setParent(this);
    _content->setGeometry(rect());
    _content->show();
  }
  // The layout around asks again only when the content's size changed.
  if (sizeHint() != before) updateGeometry();
}

QSize CallAvailabilityBuilder::sizeHint() const { return _content ? _content->sizeHint() : QSize(); }

void CallAvailabilityBuilder::resizeEvent(QResizeEvent*) {
  if (_content) _content->setGeometry(rect());
}

}  // namespace app::calls
