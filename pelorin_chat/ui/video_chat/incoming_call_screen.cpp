#include "ui/video_chat/incoming_call_screen.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/files/avatar_image_cache.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/name_initials.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/panels.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/media/player/media_player.h"
#include "ui/calls/call_small_views.h"
#include "ui/use_cases/call_bookkeeping.h"
#include "ui/video_chat/call_card.h"
#include "ui/video_chat/call_screen_parts.h"
#include "ui/video_chat/call_screen_ports.h"

namespace app {

namespace {

void incomingLine(const QString& text) { printConsoleLine(QStringLiteral("[IncomingCallScreen] ") + text); }

constexpr qreal kAvatarSize = 120;
constexpr qreal kRingsSize = 280;
constexpr qreal kAvatarBoxHeight = 340;

bool isWebAddress(const QString& text) {
  return text.startsWith(QStringLiteral("http://")) || text.startsWith(QStringLiteral("https://"));
}

QCoro::Task<> closePlayer(std::shared_ptr<MediaPlayer> player) {
  if (!player) co_return;
  std::exception_ptr failure;
  try {
    QCoro::Task<> pausing = player->pause();
    co_await std::move(pausing);
  } catch (...) {
    failure = std::current_exception();
  }
  // A failed stop still disposes the player.
  try {
    QCoro::Task<> disposing = player->dispose();
    co_await std::move(disposing);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) incomingLine(QStringLiteral("player dispose: ") + describeException(failure));
}

}  // namespace

std::optional<QString> bundledAvatarAsset(const QString& text) {
  const QString path = text.trimmed();
  if (path.isEmpty() || path.startsWith(u'/') || path.startsWith(u':') || path.contains(u'\\') || path.contains(u':')) {
    return std::nullopt;
  }
  const QStringList parts = path.split(u'/');
  if (parts.contains(QStringLiteral("..")) || parts.contains(QStringLiteral("."))) return std::nullopt;
  const QString resource = QStringLiteral(":/") + QDir::cleanPath(path);
  if (!QFile::exists(resource)) return std::nullopt;
  return resource;
}

IncomingCallScreen::IncomingCallScreen(IncomingCallView call, std::optional<IncomingCardCallbacks> card, QWidget* parent)
    : QWidget(parent), _call(std::move(call)), _card(std::move(card)), _clock(callScreenClock()) {
  setObjectName(QStringLiteral("IncomingCallScreen"));
  QPointer<IncomingCallScreen> self(this);
  VideoRoomBookkeeping::setCurrentCallScreen(_call.roomId, [self] {
    if (self) self->popSelf();
  });
  loadAssetAvatar();
  // A web avatar arrives through the shared cache.
  connect(&kit::AvatarImageCache::shared(), &kit::AvatarImageCache::pictureChanged, this, [this] { update(); });
  if (compact()) {
    rebuildCard();
  } else {
    buildPage();
    _waveAnimation = startCallWave(this, [this](qreal value) {
      _wave = value;
      update(avatarBox().toAlignedRect());
    });
  }
  const CallScreenPorts& ports = callScreenPorts();
  if (ports.createRingtonePlayer) _ringtone = ports.createRingtonePlayer(QString::fromLatin1(kRingtoneAsset));
  fireAndForget(startRingtone(), QStringLiteral("IncomingCallScreen/ringtone"));
  _ringTimer = _clock.startTimer(kRing, [this] {
    _ringTimer = 0;
    onRingTimeout();
  });
}

IncomingCallScreen::~IncomingCallScreen() {
  VideoRoomBookkeeping::clearCurrentCallScreen(_call.roomId);
  cancelRing();
  if (!_ringtoneStopped) {
    _ringtoneStopped = true;
    fireAndForget(closePlayer(std::move(_ringtone)), QStringLiteral("IncomingCallScreen/dispose"));
  }
}

QString IncomingCallScreen::shownName() const {
  const QString name = _call.callerName.trimmed();
  return name.isEmpty() ? textsFor(this).noName() : name;
}

QString IncomingCallScreen::statusText() const {
  const AppLocalizations t = textsFor(this);
  return _accepting ? t.callConnecting() : t.incomingCall();
}

QString IncomingCallScreen::avatarKind() const {
  const QString avatar = _call.avatarUrl.trimmed();
  if (avatar.isEmpty()) return QStringLiteral("placeholder");
  if (isWebAddress(avatar)) return QStringLiteral("network");
  return _assetAvatar.isNull() ? QStringLiteral("placeholder") : QStringLiteral("asset");
}

void IncomingCallScreen::loadAssetAvatar() {
  const QString avatar = _call.avatarUrl.trimmed();
  if (avatar.isEmpty() || isWebAddress(avatar)) return;
  if (const std::optional<QString> resource = bundledAvatarAsset(avatar)) _assetAvatar = QImage(*resource);
}

void IncomingCallScreen::cancelRing() {
  if (_ringTimer) _clock.cancelTimer(std::exchange(_ringTimer, 0));
}

QString IncomingCallScreen::dotsText() const { return _dots ? _dots->text() : QString(); }

// ---- ringtone ----

QCoro::Task<> IncomingCallScreen::startRingtone() {
  QPointer<IncomingCallScreen> self(this);
  const CallScreenPorts& ports = callScreenPorts();
  if (ports.prepareCallAudio) {
    QCoro::Task<> preparing = ports.prepareCallAudio(false);
    co_await std::move(preparing);
  }
  if (!self || _ringtoneStopped || !_ringtone) co_return;
  std::shared_ptr<MediaPlayer> player = _ringtone;
  std::exception_ptr failure;
  try {
    QCoro::Task<> opening = player->initialize();
    co_await std::move(opening);
    if (self && !_ringtoneStopped) {
      QCoro::Task<> looping = player->setLooping(true);
      co_await std::move(looping);
    }
    if (self && !_ringtoneStopped) {
      QCoro::Task<> playing = player->play();
      co_await std::move(playing);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) incomingLine(QStringLiteral("player play error: ") + describeException(failure));
}

QCoro::Task<> IncomingCallScreen::stopRingtone() {
  if (_ringtoneStopped) co_return;
  _ringtoneStopped = true;
  QCoro::Task<> closing = closePlayer(std::move(_ringtone));
  co_await std::move(closing);
}

// ---- actions ----

QCoro::Task<> IncomingCallScreen::onAccept() {
  QPointer<IncomingCallScreen> self(this);
  cancelRing();
  QCoro::Task<> stopping = stopRingtone();
  co_await std::move(stopping);
  if (!self) co_return;
  const IncomingCallView call = _call;
  VideoRoomBookkeeping::markHandledElsewhere(call.roomId);
  const CallScreenPorts& ports = callScreenPorts();
  if (ports.releaseCallAudio) {
    QCoro::Task<> releasing = ports.releaseCallAudio(call.roomId);
    co_await std::move(releasing);
  }
  bool numeric = false;
  const qint64 room = call.roomId.toLongLong(&numeric, 10);
  if (!numeric || !self || _popped) co_return;
  if (!compact()) {
    popSelf();
  } else {
    _accepting = true;
    rebuildCard();
    if (_card->accepted) _card->accepted();
  }
  if (ports.answerToVideoCall) {
    VideoRoomBookkeeping::AnswerOptions options;
    options.initParams = VideoRoomInitParams{!call.audioOnly, false, call.callerName, call.avatarUrl, std::nullopt};
    QCoro::Task<> answering = ports.answerToVideoCall(false, room, std::move(options));
    co_await std::move(answering);
  }
  if (self) popSelf();
}

QCoro::Task<> IncomingCallScreen::onDecline() {
  QPointer<IncomingCallScreen> self(this);
  cancelRing();
  QCoro::Task<> stopping = stopRingtone();
  co_await std::move(stopping);
  if (!self) co_return;
  const QString room = _call.roomId;
  const bool timedOut = _timedOut;
  VideoRoomBookkeeping::markHandledElsewhere(room);
  const CallScreenPorts& ports = callScreenPorts();
  if (ports.releaseCallAudio) {
    QCoro::Task<> releasing = ports.releaseCallAudio(room);
    co_await std::move(releasing);
  }
  std::exception_ptr failure;
  try {
    const auto& send = timedOut ? ports.declineInvite : ports.rejectInvite;
    if (send) {
      QCoro::Task<> sending = send(room);
      co_await std::move(sending);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) incomingLine(QStringLiteral("decline/reject error: ") + describeException(failure));
  // The missed-call notice after a time-out shows nothing on this platform.
  if (ports.requestHistoryRefresh) {
    std::exception_ptr refreshFailure;
    try {
      QCoro::Task<> refreshing = ports.requestHistoryRefresh();
      co_await std::move(refreshing);
    } catch (...) {
      refreshFailure = std::current_exception();
    }
    if (refreshFailure) incomingLine(QStringLiteral("history refresh: ") + describeException(refreshFailure));
  }
  if (self) popSelf();
}

void IncomingCallScreen::onRingTimeout() {
  _timedOut = true;
  if (!_popped) fireAndForget(onDecline(), QStringLiteral("IncomingCallScreen/timeout"));
}

void IncomingCallScreen::popSelf() {
  if (_popped) return;
  _popped = true;
  VideoRoomBookkeeping::markCurrentCallScreenDismissed(_call.roomId);
  if (compact()) {
    cancelRing();
    fireAndForget(stopRingtone(), QStringLiteral("IncomingCallScreen/stop"));
    if (_card->close) _card->close();
    return;
  }
  kit::Route* route = kit::Route::of(this);
  if (!route || !route->isActive()) return;
  kit::Navigator* nav = route->navigator();
  const CallScreenPorts& ports = callScreenPorts();
  const bool frames = ports.producingFrames ? ports.producingFrames() : true;
  if (nav->current() == route && frames && nav->pop()) return;
  nav->removeRoute(route);
}

// ---- the page ----

void IncomingCallScreen::buildPage() {
  const AppLocalizations t = textsFor(this);
  kit::PrimaryButton::Options accept;
  accept.label = t.accept();
  accept.icon = kit::Icon::phone;
  accept.margin = {};
  auto* acceptButton = new kit::PrimaryButton(accept);
  acceptButton->setObjectName(QStringLiteral("IncomingAccept"));
  acceptButton->setOnPressedAsync([this] { return onAccept(); });
  kit::PrimaryButton::Options decline;
  decline.label = t.decline();
  decline.icon = kit::Icon::callEnd;
  decline.background = QColor(kit::kDangerRed);
  decline.margin = {};
  auto* declineButton = new kit::PrimaryButton(decline);
  declineButton->setObjectName(QStringLiteral("IncomingDecline"));
  declineButton->setOnPressedAsync([this] { return onDecline(); });
  _accept = acceptButton;
  _decline = declineButton;
  _panel = kit::bottomButtonPanel(acceptButton, declineButton, QColor(Qt::transparent));
  _panel->setParent(this);
  const kit::ColorScheme colors = kit::ThemeData::of(this).colors;
  const QColor dim = colors.onSurfaceVariant.isValid() ? colors.onSurfaceVariant : colors.onSurface;
  _dots = new calls::CallStatusDots(kit::textThemeOf(this).bodyMedium.withColor(dim), this);
}

void IncomingCallScreen::rebuildCard() {
  const AppLocalizations t = textsFor(this);
  QPointer<IncomingCallScreen> self(this);
  const bool enabled = !_accepting;
  calls::CallCardAction::Options decline{kit::Icon::callEnd, t.decline(), nullptr, true};
  calls::CallCardAction::Options accept{kit::Icon::phone, t.accept(), nullptr, false};
  if (enabled) {
    decline.action = [self] { return self->onDecline(); };
    accept.action = [self] { return self->onAccept(); };
  }
  if (!_cardView) {
    _cardStatus = new calls::CallCardStatusLabel(statusText());
    _decline = new calls::CallCardAction(decline);
    _accept = new calls::CallCardAction(accept);
  } else {
    _cardStatus->setText(statusText());
    static_cast<calls::CallCardAction*>(_decline)->setOptions(decline);
    static_cast<calls::CallCardAction*>(_accept)->setOptions(accept);
  }
  calls::CallCardLayoutInputs in;
  in.motion = _accepting ? calls::CallCardMotion::idle : calls::CallCardMotion::incoming;
  in.status = _cardStatus;
  in.name = _call.callerName;
  in.avatarUrl = isWebAddress(_call.avatarUrl.trimmed()) ? _call.avatarUrl : QString();
  in.actions = {_decline, _accept};
  _cardView = showCardForm(this, _cardView, std::move(in));
}

QSize IncomingCallScreen::sizeHint() const { return _cardView ? _cardView->sizeHint() : QWidget::sizeHint(); }

// The card form follows its layout's height.
bool IncomingCallScreen::event(QEvent* e) {
  if (e->type() == QEvent::LayoutRequest) followCardForm(this, _cardView);
  return QWidget::event(e);
}

QRectF IncomingCallScreen::avatarBox() const {
  const kit::TextTheme text = kit::textThemeOf(this);
  const qreal nameHeight = std::ceil(kit::textHeight(QStringLiteral("Ag"), text.headlineSmall.withSize(26), 1000));
  const qreal top = 32 + 24 + 12 + nameHeight + 32;
  return QRectF((width() - kRingsSize) / 2, top, kRingsSize, kAvatarBoxHeight);
}

void IncomingCallScreen::resizeEvent(QResizeEvent*) {
  if (_panel) {
    const int h = _panel->sizeHint().height();
    _panel->setGeometry(0, height() - h, width(), h);
  }
  if (_cardView) _cardView->setGeometry(rect());
  if (_dots) _dots->setGeometry(callStatusRow(width(), 32, statusText(), kit::textThemeOf(this).bodyMedium).dots.toRect());
}

void IncomingCallScreen::paintEvent(QPaintEvent*) {
  if (compact()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  const kit::ColorScheme& colors = theme.colors;
  p.fillRect(rect(), colors.surface);
  const kit::TextTheme text = kit::textThemeOf(this);
  const QColor dim = colors.onSurfaceVariant.isValid() ? colors.onSurfaceVariant : colors.onSurface;
  // The status row: icon, "Incoming call" and the dots in a 24-wide box, centred.
  const kit::TextStyle body = text.bodyMedium.withColor(dim);
  const QString status = statusText();
  const qreal rowTop = 32;
  paintCallStatusRow(p, callStatusRow(width(), rowTop, status, body), status, body);
  // The name.
  const kit::TextStyle name = text.headlineSmall.withSize(26).withWeight(600).withColor(colors.onSurface);
  const qreal nameTop = rowTop + 24 + 12;
  kit::paintText(p, QRectF(24, nameTop, width() - 48, kit::textHeight(QStringLiteral("Ag"), name, 1000)), shownName(), name,
                 Qt::AlignHCenter | Qt::AlignTop);
  // The ringing avatar: three rings behind the circle.
  const QRectF box = avatarBox();
  const QPointF centre(box.center().x(), box.top() + kAvatarBoxHeight / 2);
  p.setPen(Qt::NoPen);
  for (int k = 0; k < 3; ++k) {
    const calls::WaitingRing ring = calls::waitingRing(k, _wave, kAvatarSize, kRingsSize);
    p.setBrush(kit::withAlpha(colors.primary, ring.opacity));
    p.drawEllipse(centre, ring.diameter / 2, ring.diameter / 2);
  }
  const QPointF topLeft(centre.x() - kAvatarSize / 2, centre.y() - kAvatarSize / 2);
  if (!_assetAvatar.isNull()) {
    // The bundled picture, cover, in the bordered circle.
    const QRectF circle(topLeft, QSizeF(kAvatarSize, kAvatarSize));
    calls::paintCallAvatar(p, topLeft, kAvatarSize, _call.callerName, QString(), colors);
    QPainterPath clip;
    clip.addEllipse(circle.adjusted(2, 2, -2, -2));
    p.save();
    p.setClipPath(clip);
    const QSizeF scaled = QSizeF(_assetAvatar.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(circle.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), _assetAvatar);
    p.restore();
  } else {
    const QString url = isWebAddress(_call.avatarUrl.trimmed()) ? _call.avatarUrl.trimmed() : QString();
    calls::paintCallAvatar(p, topLeft, kAvatarSize, _call.callerName, url, colors);
  }
}

}  // namespace app
