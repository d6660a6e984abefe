/*
 * Builds the small pieces from which the card, the pill and the tile show and steer a call: status
 * texts, spinner, buttons and their press actions. Nothing here listens to the session. The timer
 * and the buttons show a snapshot, so whoever owns them must call refresh() or build new options
 * after a change. Press actions hold the session weakly; each one runs a coroutine that locks it,
 * ends at once if it is gone, and otherwise keeps it alive until the awaited operation finishes.
 * Size hints and painting measure with the same fonts and fixed gaps, so the two must change
 * together.
 */
#include "ui/video_chat/call_card.h"

#include <QPainter>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/time_labels.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/calls/call_small_views.h"
#include "ui/shell/shell_slots.h"
#include "ui/video_chat/call_card_internal.h"
#include "ui/video_chat/call_session.h"

namespace app::calls {

namespace card_detail {

// The weak pointer is taken by value and so copied into the coroutine frame: a button may get new
// options, and lose the lambda that started this, while the call is still awaited. The strong
// pointer in the frame keeps the session alive across co_await.
QCoro::Task<> cancelWaitingOf(std::weak_ptr<CallSession> weak) {
  std::shared_ptr<CallSession> session = weak.lock();
  if (!session) co_return;
  QCoro::Task<> cancelling = session->cancelWaiting();
  co_await std::move(cancelling);
}

QCoro::Task<> hangUpOf(std::weak_ptr<CallSession> weak) {
  std::shared_ptr<CallSession> session = weak.lock();
  if (!session) co_return;
  QCoro::Task<> hanging = session->hangup();
  co_await std::move(hanging);
}

QCoro::Task<> toggleMicrophoneOf(std::weak_ptr<CallSession> weak) {
  std::shared_ptr<CallSession> session = weak.lock();
  if (!session) co_return;
  QCoro::Task<> toggling = session->toggleMicrophone();
  co_await std::move(toggling);
}

// An ended session is not live, whatever joined() still says.
bool sessionLive(const CallSession& s) { return s.joined() && !s.ended(); }

}  // namespace card_detail

using namespace card_detail;

// The owner must not be null, as it is dereferenced at once. There is no widget to take the texts
// from here, hence the null context.
VideoRoomControlButton::Options callEndButtonOptions(const std::shared_ptr<CallSession>& owner, int icon, int padding) {
  const CallSession& session = *owner;
  const bool live = sessionLive(session);
  const AppLocalizations l10n = textsFor(nullptr);
  VideoRoomControlButton::Options o;
  o.icon = kit::Icon::callEnd;
  o.isOn = true;
  o.enabled = live;
  o.iconSize = icon;
  o.padding = padding;
  o.paddingGiven = true;
  o.background = QColor(kCallRed);
  o.active = true;  // the red at full opacity
  std::weak_ptr<CallSession> weak = owner;
  // Cancel or hang up is chosen when the options are built, not at the press. Once the peer
  // answers, the options must be built again, or the button would go on calling cancelWaiting().
  if (session.waitingForAnswer()) {
    o.tooltip = l10n.cancel();
    o.onPressed = [weak] { return cancelWaitingOf(weak); };
  } else {
    o.tooltip = l10n.hangup();
    o.onPressed = [weak] { return hangUpOf(weak); };
  }
  return o;
}

// Reads the theme on each call; the size hints and paint events ask again each time rather than
// keep a copy.
kit::TextStyle callCardStatusStyle(const QWidget* context) {
  return kit::textThemeOf(context).bodySmall.withColor(kWhite70);
}

// ---- timer, status ----

CallTimerText::CallTimerText(std::shared_ptr<CallSession> session, std::optional<kit::TextStyle> style, QWidget* parent)
    : QWidget(parent), _session(std::move(session)), _style(std::move(style)) {
  setObjectName(QStringLiteral("CallTimerText"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  refresh();
}

// A style given to the constructor wins over the theme's status style.
kit::TextStyle CallTimerText::style() const { return _style ? *_style : callCardStatusStyle(this); }

// Cheap to call often: while the formatted clock is unchanged, neither layout nor painting is
// triggered. A new text may need another width, so the layout is told as well.
void CallTimerText::refresh() {
  const QString next = kit::formatClockDuration(_session->callDuration());
  if (next == _text) return;
  _text = next;
  updateGeometry();
  update();
}

QSize CallTimerText::sizeHint() const {
  const QFontMetricsF m(callTabularFigures(style().font()));
  // Rounding up and adding 1 leaves paintEvent, which elides to width(), room for the whole text:
  // an advance of 33.2 gives a width of 35. Both must use the tabular font, or the clock could be
  // cut off.
  return QSize(int(std::ceil(m.horizontalAdvance(_text))) + 1, int(std::ceil(m.height())));
}

void CallTimerText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const kit::TextStyle s = style();
  p.setFont(callTabularFigures(s.font()));
  p.setPen(s.color);
  p.drawText(rect(), Qt::AlignLeading | Qt::AlignVCenter, QFontMetricsF(p.font()).elidedText(_text, Qt::ElideRight, width()));
}

CallCardStatusText::CallCardStatusText(QString text, QWidget* parent) : QWidget(parent), _text(std::move(text)) {
  setObjectName(QStringLiteral("CallCardStatusText"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _dots = new CallStatusDots(callCardStatusStyle(this), this);
}

QSize CallCardStatusText::sizeHint() const {
  const kit::TextStyle s = callCardStatusStyle(this);
  return QSize(int(std::ceil(kit::textWidth(_text, s))) + CallStatusDots::kWidth,
               std::max(_dots->sizeHint().height(), int(std::ceil(QFontMetricsF(s.font()).height()))));
}

// Puts the dots right behind the text, or at the right edge when space is short. A text 60.4 wide
// in an ample widget puts them at x = 61; in a widget narrower than the dots the position is held
// at 0.
void CallCardStatusText::resizeEvent(QResizeEvent*) {
  const qreal textW = std::min<qreal>(kit::textWidth(_text, callCardStatusStyle(this)), width() - CallStatusDots::kWidth);
  _dots->setGeometry(int(std::ceil(std::max<qreal>(0, textW))), 0, CallStatusDots::kWidth, height());
}

void CallCardStatusText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The text gets the width without the dots, so a long one ends before them instead of running
  // underneath.
  kit::paintText(p, QRectF(0, 0, std::max(0, width() - CallStatusDots::kWidth), height()), _text, callCardStatusStyle(this),
                 Qt::AlignLeading | Qt::AlignVCenter);
}

CallCardStatusLabel::CallCardStatusLabel(QString text, QWidget* parent) : QWidget(parent), _text(std::move(text)) {
  setObjectName(QStringLiteral("CallCardStatusLabel"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CallCardStatusLabel::setText(QString text) {
  if (text == _text) return;
  _text = std::move(text);
  updateGeometry();
  update();
}

QSize CallCardStatusLabel::sizeHint() const {
  const kit::TextStyle s = callCardStatusStyle(this);
  const QFontMetricsF m(callTabularFigures(s.font()));
  return QSize(int(std::ceil(m.horizontalAdvance(_text))) + 1, int(std::ceil(m.height())));
}

void CallCardStatusLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const kit::TextStyle s = callCardStatusStyle(this);
  p.setFont(callTabularFigures(s.font()));
  p.setPen(s.color);
  p.drawText(rect(), Qt::AlignLeading | Qt::AlignVCenter, QFontMetricsF(p.font()).elidedText(_text, Qt::ElideRight, width()));
}

CallCardSpinner::CallCardSpinner(int size, QWidget* parent) : QWidget(parent), _size(size) {
  setObjectName(QStringLiteral("CallCardSpinner"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(size, size);
  kit::loopPhase(this, 1000, [this](qreal phase) {
    _phase = phase;
    update();
  });
}

void CallCardSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset of 1 is half the stroke of 2: size 14 gives a 12 × 12 box at (1, 1).
  kit::paintSpinner(p, QRectF(1, 1, _size - 2, _size - 2), kWhite70, _phase, 2);
}

// ---- buttons ----

CallMicButton::CallMicButton(std::shared_ptr<CallSession> session, bool enabled, bool compact, QWidget* parent)
    : VideoRoomControlButton({}, parent), _session(std::move(session)), _compact(compact) {
  setObjectName(QStringLiteral("CallMicButton"));
  refresh(enabled);
}

// Replaces the whole set of options from the session's current state. The enabled flag is not
// remembered, so each caller has to pass it again. The session must not be null.
void CallMicButton::refresh(bool enabled) {
  const AppLocalizations l10n = textsFor(this);
  const bool on = _session->microphoneEnabled();
  Options o;
  o.icon = kit::Icon::mic;
  o.offIcon = kit::Icon::micOff;
  o.isOn = on;
  o.warnWhenOff = true;
  o.enabled = enabled;
  o.iconSize = _compact ? 18 : 20;
  o.padding = _compact ? 8 : 10;
  o.paddingGiven = true;
  o.tooltip = on ? l10n.microphone() : l10n.callMicMuted();
  std::weak_ptr<CallSession> weak = _session;
  o.onPressed = [weak] { return toggleMicrophoneOf(weak); };
  setOptions(o);
}

CallCardAction::CallCardAction(Options options, QWidget* parent) : kit::BusyButton(parent) {
  setObjectName(QStringLiteral("CallCardAction"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setOptions(std::move(options));
}

// The base button gets the text, while paintEvent draws the label from _o. Clearing the handler
// when there is no action keeps an earlier one from staying attached.
void CallCardAction::setOptions(Options options) {
  _o = std::move(options);
  setText(_o.label);
  setToolTip(QString());
  if (_o.action) {
    setOnPressedAsync(_o.action);
  } else {
    setOnPressedAsync(nullptr);
  }
  update();
}

QSize CallCardAction::sizeHint() const {
  const kit::TextStyle s = kit::TextStyle{14, 600}.scaledFor(this);
  // Label, icon 18, gap 8 and 12 of padding at either end: a label 60 wide gives 110 × 48.
  return QSize(int(std::ceil(kit::textWidth(_o.label, s))) + 18 + 8 + 24, 48);
}

void CallCardAction::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect());
  QColor bg = _o.destructive ? QColor(kCallRed) : kit::ThemeData::of(this).colors.primary;
  QColor fg = _o.destructive ? QColor(Qt::white) : kit::ThemeData::of(this).colors.onPrimary;
  // Busy is tested apart from disabled, so a button that is disabled while its action runs keeps
  // its own colour, dimmed, instead of turning grey. A disabled destructive action loses its red.
  if (!isEnabled() && !isBusy()) {
    bg = kit::withAlpha(Qt::white, 0.12);
    fg = kit::withAlpha(Qt::white, 0.38);
  } else if (isBusy()) {
    bg = kit::withAlpha(bg, 0.6);
  } else if (isDown()) {
    bg = bg.darker(115);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(bg);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  const kit::TextStyle s = kit::TextStyle{14, 600, fg}.scaledFor(this);
  const qreal inner = r.width() - 24;
  // Icon, gap and label are centred as one group; 26 is the icon's 18 plus the gap of 8. At width
  // 160 with a label of 60, inner is 136, left is 12 + 25 = 37 and the label runs from 63 to 123,
  // leaving 37 on the right. A label of 150 is limited to 110 and starts from left = 12.
  const qreal labelW = std::min<qreal>(kit::textWidth(_o.label, s), std::max<qreal>(0, inner - 26));
  const qreal left = r.left() + 12 + std::max<qreal>(0, (inner - 26 - labelW) / 2);
  const QRectF iconBox(left, r.center().y() - 9, 18, 18);
  if (isBusy()) {
    kit::paintSpinner(p, iconBox, fg, spinnerPhase(), 2);
  } else {
    kit::paintIcon(p, _o.icon, iconBox, fg);
  }
  kit::paintText(p, QRectF(left + 26, r.top(), labelW + 1, r.height()), _o.label, s, Qt::AlignLeading | Qt::AlignVCenter);
}

namespace {

// Session, navigator widget and port are looked up at the press, and if one is missing nothing
// happens. The reference into the ports is used only before the await.
QCoro::Task<> shareRoomOf(std::weak_ptr<CallSession> weak) {
  std::shared_ptr<CallSession> session = weak.lock();
  QWidget* current = appNavigatorContext();
  const auto& shareLink = CallCardHost::ports().shareRoomLink;
  if (!session || !current || !shareLink) co_return;
  QCoro::Task<> sharing = shareLink(current, session->controller()->roomNumber());
  co_await std::move(sharing);
}

}  // namespace

// Creates new buttons on each call, as children of context, in the order microphone, invite,
// share. The card layout keeps views by pointer, so a caller that wants to keep its buttons must
// pass the same list again rather than call this anew.
QList<QWidget*> callCardControls(QWidget* context, std::shared_ptr<CallSession> session) {
  const AppLocalizations l10n = textsFor(context);
  QList<QWidget*> out;
  auto base = [](kit::Icon icon) {
    VideoRoomControlButton::Options o;
    o.icon = icon;
    o.isOn = true;
    o.iconSize = 20;
    o.padding = 10;
    o.paddingGiven = true;
    return o;
  };
  if (session) {
    out << new CallMicButton(session, true, false, context);
  } else {
    // CallMicButton reads its session while being constructed, so without one a plain disabled
    // button takes its place.
    VideoRoomControlButton::Options mic = base(kit::Icon::mic);
    mic.enabled = false;
    out << new VideoRoomControlButton(mic, context);
  }
  VideoRoomControlButton::Options invite = base(kit::Icon::personAdd);
  invite.tooltip = l10n.callInviteAction();
  invite.enabled = session != nullptr;
  invite.onPressedSync = [] { CallPresenter::openInvite(); };
  out << new VideoRoomControlButton(invite, context);
  VideoRoomControlButton::Options share = base(kit::Icon::share);
  share.tooltip = l10n.share();
  share.enabled = session != nullptr;
  // With a null session this is an empty weak pointer, and shareRoomOf then returns without
  // sharing.
  std::weak_ptr<CallSession> weak = session;
  share.onPressed = [weak] { return shareRoomOf(weak); };
  out << new VideoRoomControlButton(share, context);
  // Names just the buttons that have none yet; the microphone button keeps the name it gave
  // itself.
  for (QWidget* w : out) w->setObjectName(w->objectName().isEmpty() ? QStringLiteral("CallCardControl") : w->objectName());
  return out;
}

}  // namespace app::calls
