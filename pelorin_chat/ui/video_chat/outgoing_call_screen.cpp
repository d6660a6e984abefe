/*
 * Runs an outgoing call from the permission check to the hand-over to the room. A queued call
 * after construction starts bootstrap(), a coroutine that does every stage in order and, after
 * each wait, checks whether the screen still exists and whether it was cancelled. onCancel() and
 * onCallCancelled() can cut in at those waits; they set _cancelled, and bootstrap() reacts when it
 * resumes. The flags _creating, _joining and _cancelled drive what refresh() shows, as a painted
 * page or as a card, and _joining also decides whether the destructor cleans up or leaves the
 * audio to the room.
 */
#include "ui/video_chat/outgoing_call_screen.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

#include "app_core_kit/clock.h"
#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/calls/call_audio.h"
#include "services/calls/call_sounds.h"
#include "services/calls/call_wakelock.h"
#include "ui/calls/call_controls.h"
#include "ui/calls/call_small_views.h"
#include "ui/use_cases/call_bookkeeping.h"
#include "ui/video_chat/call_card.h"
#include "ui/video_chat/call_screen_parts.h"
#include "ui/video_chat/call_screen_ports.h"

namespace app {

namespace {

void outgoingLine(const QString& text) { printConsoleLine(QStringLiteral("[OutgoingCallScreen] ") + text); }


// The one place that holds the call audio in use, created at first use. The function returns a
// reference to the static pointer, so setAudio() can swap the object through it, while a coroutine
// that copied the shared_ptr keeps its own alive.
std::shared_ptr<OutgoingCallAudio>& installedAudio() {
  static std::shared_ptr<OutgoingCallAudio> audio = std::make_shared<OutgoingCallAudio>();
  return audio;
}

// Releases the outgoing call audio once the ringback's players have closed.
QCoro::Task<> releaseAfter(std::shared_ptr<CallRingback> ringback, std::shared_ptr<OutgoingCallAudio> audio) {
  if (ringback) {
    if (std::shared_ptr<DoneSignal> closing = ringback->closing()) {
      DoneSignal::Awaiter closed{closing};
      co_await closed;
    }
  }
  QCoro::Task<> releasing = audio->release();
  co_await std::move(releasing);
}

// The card's Cancel action.
QCoro::Task<> cancelFrom(QPointer<OutgoingCallScreen> screen) {
  if (screen) screen->onCancel();
  co_return;
}

}  // namespace

// ---- audio ----

QCoro::Task<> OutgoingCallAudio::prepare(bool audioOnly) {
  QCoro::Task<> preparing = prepareCallAudio(audioOnly, false);
  co_await std::move(preparing);
}

std::shared_ptr<CallRingback> OutgoingCallAudio::createSounds(bool audioOnly) {
  return std::make_shared<CallRingback>(audioOnly, callScreenPorts().clock);
}

QCoro::Task<> OutgoingCallAudio::release() {
  QCoro::Task<> releasing = releaseOutgoingCallAudio();
  co_await std::move(releasing);
}

OutgoingCallAudio& OutgoingCallScreen::audio() { return *installedAudio(); }

// A null argument installs a fresh default object, so installedAudio() is never null and audio()
// can dereference it unchecked. A reference obtained earlier from audio() does not keep the old
// object alive.
void OutgoingCallScreen::setAudio(std::shared_ptr<OutgoingCallAudio> audio) {
  installedAudio() = audio ? std::move(audio) : std::make_shared<OutgoingCallAudio>();
}

QCoro::Task<> OutgoingCallScreen::present(QWidget* context, QString avatarUrl, QString name, QStringList targetIds, bool audioOnly,
                                          std::optional<QString> subtitle) {
  QCoro::Task<> showing =
      CallPresenter::showOutgoing(context, audioOnly, std::move(avatarUrl), std::move(name), std::move(targetIds), std::move(subtitle));
  co_await std::move(showing);
}

// ---- the screen ----

OutgoingCallScreen::OutgoingCallScreen(OutgoingCallView call, std::function<void()> close, QWidget* parent)
    : QWidget(parent),
      _call(std::move(call)),
      _close(std::move(close)),
      _wakelockTag(QStringLiteral("outgoing-%1").arg(quintptr(this), 0, 16)) {
  setObjectName(QStringLiteral("OutgoingCallScreen"));
  // The tag holds this screen's address in hexadecimal, so two screens alive at once have
  // different tags. The destructor releases with the same tag.
  fireAndForget(CallWakelock::acquire(_wakelockTag), QStringLiteral("OutgoingCallScreen/wakelock"));
  if (compact()) {
    rebuildCard();
  } else {
    buildPage();
    // The wave runs only on the page, as the card form has no _avatar.
    _waveAnimation = startCallWave(this, [this](qreal value) {
      if (_avatar) _avatar->setWaveValue(value);
    });
  }
  // The listener is given a QPointer rather than this, and the destructor removes it by the id
  // kept in _cancelListener.
  QPointer<OutgoingCallScreen> self(this);
  _cancelListener = VideoRoomBookkeeping::onCallCancelledChanged([self](const std::optional<CallCancelledInfo>& value) {
    if (self) self->onCallCancelled(value);
  });
  // The start-up runs once the screen has been laid out.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // With this as the context object, Qt drops the queued call if the screen is destroyed
        // first. _started keeps the start-up to a single run.
        if (_started) return;
        _started = true;
        fireAndForget(bootstrap(), QStringLiteral("OutgoingCallScreen/bootstrap"));
      },
      Qt::QueuedConnection);
}

OutgoingCallScreen::~OutgoingCallScreen() {
  // Set first, so that neither dismiss() nor onCallCancelled() does anything more for a screen
  // that is going away.
  _dismissed = true;
  fireAndForget(CallWakelock::release(_wakelockTag), QStringLiteral("OutgoingCallScreen/wakelock"));
  VideoRoomBookkeeping::removeCallCancelledListener(_cancelListener);
  // The preview is moved out of the members into a static coroutine, which owns renderer and
  // stream and needs nothing from the dying screen.
  if (_previewRenderer || _previewStream) {
    fireAndForget(disposePreviewArtifacts(std::exchange(_previewRenderer, nullptr), std::exchange(_previewStream, nullptr)),
                  QStringLiteral("OutgoingCallScreen/preview"));
  }
  if (_joining) return;  // the room took over the call audio and the waiting state
  // Covers a screen closed before or after the join attempt: bootstrap() sets _joining back to
  // false when the room did not take over, and the waiting marks are then cleared here.
  if (_roomId) {
    VideoRoomBookkeeping::clearWaitingForPeer(*_roomId);
    VideoRoomBookkeeping::clearInitiatorWaiting(*_roomId);
  }
  dropCallAudio();
}

QString OutgoingCallScreen::statusText() const {
  const AppLocalizations t = textsFor(this);
  return _creating ? t.creatingCall() : t.calling();
}

// To be called after each change of _creating, _cancelled or _joining. The card is put together
// anew from the flags; the page only needs its button, its dots and a repaint, since paintEvent()
// reads the status text itself.
void OutgoingCallScreen::refresh() {
  if (compact()) {
    rebuildCard();
    return;
  }
  if (_cancelButton) _cancelButton->setEnabled(!_cancelled);
  // The dots follow the status text's width.
  if (_dots) _dots->setGeometry(callStatusRow(width(), 32, statusText(), kit::textThemeOf(this).bodyMedium).dots.toRect());
  update();
}

// Each co_await can outlive the screen, so self is tested before a member is touched again. What
// is needed after a wait is copied into locals first, such as call and room. Leaving early goes
// through dismiss(), and the destructor then gives back what was taken up to that point.
QCoro::Task<> OutgoingCallScreen::bootstrap() {
  QPointer<OutgoingCallScreen> self(this);
  const CallScreenPorts& ports = callScreenPorts();
  const OutgoingCallView call = _call;
  // 1-3: the permissions.
  kit::MediaPermissionResult permission = kit::MediaPermissionResult::granted;
  // Without a checkPermission port the result stays granted. The argument is true for a video
  // call, where the camera is needed too.
  if (ports.checkPermission) {
    QCoro::Task<kit::MediaPermissionResult> checking = ports.checkPermission(!call.audioOnly);
    permission = co_await std::move(checking);
  }
  if (!self) co_return;
  if (_cancelled) {
    dismiss();
    co_return;
  }
  if (permission != kit::MediaPermissionResult::granted) {
    if (ports.showPermissionDenied) {
      QCoro::Task<> telling = ports.showPermissionDenied(this, permission);
      co_await std::move(telling);
    }
    // A refusal ends the call before audio is held or a room exists, so closing the screen is all
    // that is left to do.
    if (self) dismiss();
    co_return;
  }
  // 4-6: the call audio, the sounds and the preview.
  _audioHeld = true;
  // Set before the wait, so that a screen closed while prepare() is still running releases the
  // audio in its destructor through dropCallAudio().
  std::shared_ptr<OutgoingCallAudio> audio = installedAudio();
  QCoro::Task<> preparing = audio->prepare(call.audioOnly);
  co_await std::move(preparing);
  if (!self) co_return;
  if (_cancelled) {
    dismiss();
    co_return;
  }
  _ringback = audio->createSounds(call.audioOnly);
  fireAndForget(_ringback->playConnecting(), QStringLiteral("OutgoingCallScreen/connecting"));
  // Not awaited: the room is created while the camera opens, and a camera that fails does not hold
  // up the call. The card form shows no self-view, so it opens no camera.
  if (!call.audioOnly && !compact()) fireAndForget(initPreview(), QStringLiteral("OutgoingCallScreen/preview"));
  // 7: the room, which invites the callees.
  _creating = true;
  refresh();
  std::optional<QString> created;
  std::exception_ptr failure;
  try {
    if (ports.createRoomForTargets) {
      QCoro::Task<std::optional<QString>> creating = ports.createRoomForTargets(call.audioOnly, call.memberIds);
      created = co_await std::move(creating);
    }
  } catch (...) {
    // A handler can't contain co_await, so the exception is kept and reported further down, where
    // waiting is allowed.
    failure = std::current_exception();
  }
  bool numeric = false;
  // toLongLong() reports through numeric whether the whole text is a number: "4711" gives room
  // 4711, while "47x" or no value leaves numeric false.
  const qint64 room = created ? created->toLongLong(&numeric, 10) : 0;
  // self is tested first, because _cancelled can't be read once the screen is gone. This runs even
  // without a screen: the room exists by now, and the destructor could not clear it because
  // _roomId was never set.
  if (!failure && numeric && (!self || _cancelled)) {
    // Cancelled (or closed) while the room was made: the callees ring, so the
    // invitation is withdrawn and the room forgotten.
    outgoingLine(QStringLiteral("room %1 came back after the cancel: cancelInvite").arg(room));
    fireAndForget(cancelInviteQuietly(room), QStringLiteral("OutgoingCallScreen/cancelInvite"));
    VideoRoomBookkeeping::clearWaitingForPeer(room);
    VideoRoomBookkeeping::clearInitiatorWaiting(room);
    if (self) {
      _creating = false;
      dismiss();
    }
    co_return;
  }
  if (!self) co_return;
  if (numeric) _roomId = room;
  if (failure) {
    // The sounds stop before the error is shown, as the wait for that message can last as long as
    // the user leaves it open. After a cancel the error is not shown at all.
    dropCallAudio();
    _creating = false;
    refresh();
    if (!_cancelled && ports.showApiError) {
      // Names the request for the error message by the number of callees: one member gives
      // CreateRoomAndInviteOne, two or more give CreateRoomAndInviteMany.
      const QString method = call.memberIds.size() >= 2 ? QStringLiteral("CreateRoomAndInviteMany") : QStringLiteral("CreateRoomAndInviteOne");
      QCoro::Task<> telling = ports.showApiError(this, method, describeException(failure));
      co_await std::move(telling);
    }
    if (self) dismiss();
    co_return;
  }
  // 8-11.
  _creating = false;
  refresh();
  if (_cancelled) {
    dismiss();
    co_return;
  }
  // No value without an exception is treated as not being logged in. The same path is taken when
  // there is no createRoomForTargets port.
  if (!created) {
    if (ports.showSnackBar) ports.showSnackBar(this, textsFor(this).loginRequiredForCall());
    dismiss();
    co_return;
  }
  if (!numeric) {
    dismiss();
    co_return;
  }
  // 12: ringing and the hand-over.
  std::shared_ptr<CallRingback> ringback = _ringback;
  if (ringback) fireAndForget(ringback->play(), QStringLiteral("OutgoingCallScreen/ringing"));
  // Set before the preview is released: an initPreview() still waiting for the camera sees the
  // flag when it resumes and disposes of its stream instead of showing it. From here on onCancel()
  // also takes its join branch.
  _joining = true;
  refresh();
  // Awaited, so the preview's tracks are stopped and its renderer is disposed of before the join
  // begins.
  QCoro::Task<> releasing = releasePreview();
  co_await std::move(releasing);
  if (!self) co_return;
  if (ports.answerToVideoCall) {
    VideoRoomBookkeeping::AnswerOptions options;
    // Tells the join that the audio was already prepared above; the ringback goes along with it.
    // replaceCurrentRoute can take this screen away while the join is awaited, hence the check of
    // self afterwards.
    options.audioPrepared = true;
    options.context = this;
    options.replaceCurrentRoute = true;
    options.initParams = VideoRoomInitParams{!call.audioOnly, true, call.title, call.avatarUrl, call.subtitle};
    options.ringback = ringback;
    QCoro::Task<> answering = ports.answerToVideoCall(true, room, std::move(options));
    co_await std::move(answering);
  }
  // 13: the room did not take over (its join reported its own error).
  if (!self) co_return;
  // A cancel during the join has already set _cancelled, so this withdraws the invitation only
  // when nobody has cancelled yet. Setting the flag here also makes a later press of Cancel do
  // nothing.
  if (!_cancelled) {
    _cancelled = true;
    fireAndForget(cancelInviteQuietly(room), QStringLiteral("OutgoingCallScreen/cancelInvite"));
  }
  dropCallAudio();
  // With _joining false again, the destructor clears the waiting marks of the room instead of
  // leaving them to the join.
  _joining = false;
  refresh();
  dismiss();
}

// Static, so it can finish after the screen has gone. A failure is only written to the console,
// since the callers start it without waiting for a result.
QCoro::Task<> OutgoingCallScreen::cancelInviteQuietly(qint64 room) {
  const auto& cancel = callScreenPorts().cancelInvite;
  if (!cancel) co_return;
  std::exception_ptr failure;
  try {
    QCoro::Task<> cancelling = cancel(QString::number(room));
    co_await std::move(cancelling);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) outgoingLine(QStringLiteral("cancelInvite error: ") + describeException(failure));
}

// The first call wins. What follows depends on the stage: while the room is being created _roomId
// is empty, so the screen closes at once and bootstrap() withdraws the invitation when the room
// arrives; during the join the invitation is withdrawn here.
void OutgoingCallScreen::onCancel() {
  if (_cancelled) return;
  _cancelled = true;
  if (_ringback) _ringback->stop();
  refresh();
  if (_joining && _roomId) {
    outgoingLine(QStringLiteral("cancel during join, roomId=%1").arg(*_roomId));
    fireAndForget(cancelInviteQuietly(*_roomId), QStringLiteral("OutgoingCallScreen/cancelInvite"));
    // Marks the room cancelled for the join under way. The screen is not dismissed here:
    // bootstrap() does that once answerToVideoCall returns.
    VideoRoomBookkeeping::markRoomCancelled(*_roomId, _call.title, std::nullopt, std::nullopt);
    return;
  }
  if (_roomId) {
    VideoRoomBookkeeping::clearWaitingForPeer(*_roomId);
    VideoRoomBookkeeping::clearInitiatorWaiting(*_roomId);
  }
  dismiss();
}

void OutgoingCallScreen::onCallCancelled(const std::optional<CallCancelledInfo>& value) {
  // Reacts only to this screen's own room: with _roomId 42, news about room 41 is ignored, as is
  // an empty value or any news before the room is known. No invitation is withdrawn, as the cancel
  // came from the bookkeeping.
  if (_dismissed || _cancelled || !value || !_roomId || value->roomId != *_roomId) return;
  outgoingLine(QStringLiteral("_onCallCancelled match roomId=%1 title=%2").arg(*_roomId).arg(value->title));
  _cancelled = true;
  if (_ringback) _ringback->stop();
  refresh();
  dismiss();
}

// Callable from every path, as only the first call has an effect. The card form leaves closing to
// its callback; the page form takes its route off the navigator.
void OutgoingCallScreen::dismiss() {
  if (_dismissed) return;
  _dismissed = true;
  if (compact()) {
    _close();
    return;
  }
  kit::Route* route = kit::Route::of(this);
  if (!route || !route->isActive()) return;
  kit::Navigator* nav = route->navigator();
  // pop() is tried only when this route is on top, since it would otherwise close whatever lies
  // above. If another route covers this one, or pop() returns false, the route is removed
  // directly.
  if (nav->current() == route && nav->pop()) return;
  nav->removeRoute(route);
}

// May be called repeatedly: the ringback is moved out and _audioHeld cleared, so the audio is
// released once per prepare(). Without held audio only the sounds are stopped.
void OutgoingCallScreen::dropCallAudio() {
  std::shared_ptr<CallRingback> ringback = std::exchange(_ringback, nullptr);
  if (ringback) ringback->stop();
  if (!_audioHeld) return;
  _audioHeld = false;
  fireAndForget(releaseAfter(std::move(ringback), installedAudio()), QStringLiteral("OutgoingCallScreen/releaseAudio"));
}

// ---- the preview ----

QCoro::Task<> OutgoingCallScreen::initPreview() {
  QPointer<OutgoingCallScreen> self(this);
  const CallScreenPorts& ports = callScreenPorts();
  if (!ports.createRenderer || !ports.getUserMedia) co_return;
  webrtc::RendererPtr renderer;
  webrtc::StreamPtr stream;
  std::exception_ptr failure;
  try {
    renderer = ports.createRenderer();
    if (!renderer) co_return;
    QCoro::Task<> initialising = renderer->initialize();
    co_await std::move(initialising);
    webrtc::MediaConstraints constraints;
    // The preview asks for the camera alone and leaves the microphone closed.
    constraints.audio = false;
    constraints.video = webrtc::VideoConstraints{1280, 720, 30, QStringLiteral("user"), QString()};
    QCoro::Task<webrtc::StreamPtr> opening = ports.getUserMedia(constraints);
    stream = co_await std::move(opening);
    // The camera can take a while to open. If the screen has closed, been cancelled or moved on to
    // the join by then, releasePreview() and the destructor found empty members, so the stream has
    // to be disposed of here.
    if (!self || _cancelled || _joining) {
      QCoro::Task<> disposing = disposePreviewArtifacts(renderer, stream);
      co_await std::move(disposing);
      co_return;
    }
    renderer->setSrcObject(stream);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    outgoingLine(QStringLiteral("preview init failed: ") + describeException(failure));
    if (renderer || stream) fireAndForget(disposePreviewArtifacts(renderer, stream), QStringLiteral("OutgoingCallScreen/preview"));
    co_return;
  }
  if (!self) co_return;
  _previewRenderer = renderer;
  _previewStream = stream;
  _previewReady = true;
  // Every new frame asks for a repaint; paintEvent() fetches the picture itself. Qt drops the
  // connection when either side is destroyed.
  connect(renderer.get(), &webrtc::VideoRenderer::frameChanged, this, [this] { update(); });
  update();
}

QCoro::Task<> OutgoingCallScreen::releasePreview() {
  // The members are emptied before the wait, so paintEvent() no longer draws from a renderer being
  // disposed of, and a destructor running meanwhile does not dispose of it again.
  webrtc::RendererPtr renderer = std::exchange(_previewRenderer, nullptr);
  webrtc::StreamPtr stream = std::exchange(_previewStream, nullptr);
  _previewReady = false;
  update();
  if (!renderer && !stream) co_return;
  QCoro::Task<> disposing = disposePreviewArtifacts(std::move(renderer), std::move(stream));
  co_await std::move(disposing);
}

// Accepts null for either part. The renderer is detached from the stream first, then the tracks
// stop and the stream goes, and the renderer goes last.
QCoro::Task<> OutgoingCallScreen::disposePreviewArtifacts(webrtc::RendererPtr renderer, webrtc::StreamPtr stream) {
  // Each step ignores its own failure; the next one still runs.
  if (renderer) {
    try {
      renderer->setSrcObject(nullptr);
    } catch (...) {
    }
  }
  if (stream) {
    try {
      for (const webrtc::TrackPtr& track : stream->getTracks()) track->stop();
    } catch (...) {
    }
    try {
      stream->dispose();
    } catch (...) {
    }
  }
  if (renderer) {
    try {
      renderer->dispose();
    } catch (...) {
    }
  }
  // The only coroutine keyword in this function; without it the body would be an ordinary function
  // with no returned Task.
  co_return;
}

// ---- the page ----

void OutgoingCallScreen::buildPage() {
  // The widgets get this as parent, so Qt deletes them with the screen and the raw member pointers
  // need no cleanup.
  _avatar = new calls::WaitingCallAvatar(_call.title, _call.avatarUrl, std::nullopt, this);
  kit::TextStyle dotsStyle = kit::textThemeOf(this).bodyMedium.withColor(kit::withAlpha(Qt::white, 0.7));
  _dots = new calls::CallStatusDots(dotsStyle, this);
  kit::PrimaryButton::Options cancel;
  cancel.label = textsFor(this).cancel();
  cancel.icon = kit::Icon::callEnd;
  cancel.background = QColor(kit::kDangerRed);
  auto* button = new kit::PrimaryButton(cancel, this);
  button->setObjectName(QStringLiteral("OutgoingCancel"));
  button->setOnPressed([this] { onCancel(); });
  _cancelButton = button;
}

// Gathers the card's whole content from the flags on every change, yet keeps the control and
// cancel widgets of the first build and updates only their options. For the compact form only.
void OutgoingCallScreen::rebuildCard() {
  QPointer<OutgoingCallScreen> self(this);
  calls::CallCardAction::Options cancel{kit::Icon::callEnd, textsFor(this).cancel(), nullptr, true};
  // After a cancel the action stays null, so the rebuilt card has no second cancel to offer.
  if (!_cancelled) cancel.action = [self] { return cancelFrom(self); };
  calls::CallCardLayoutInputs in;
  // Cancelled comes before creating, and creating before ringing: a cancel while the room is being
  // created shows the idle motion, although _creating is still true.
  in.motion = _cancelled ? calls::CallCardMotion::idle : _creating ? calls::CallCardMotion::creating : calls::CallCardMotion::ringing;
  const QString status = statusText();
  // The status widget is replaced only when its text differs, so a rebuild for another reason
  // keeps the one on show. The QPointer turns null if the card has deleted the old one.
  if (!_cardStatus || _cardStatus->text() != status) _cardStatus = new calls::CallCardStatusText(status);
  in.status = _cardStatus;
  in.name = _call.title;
  in.avatarUrl = _call.avatarUrl;
  in.subtitle = _call.subtitle;
  if (!_cardView) {
    in.controls = calls::callCardControls(this, nullptr);
    _cancelButton = new calls::CallCardAction(cancel);
  } else {
    in.controls = {_cardView->controls().begin(), _cardView->controls().end()};
    // The cast holds because in card form _cancelButton is only ever set to the CallCardAction
    // made above; the page form stores a PrimaryButton in the same member.
    static_cast<calls::CallCardAction*>(_cancelButton)->setOptions(cancel);
  }
  in.actions = {_cancelButton};
  _cardView = showCardForm(this, _cardView, std::move(in));
}

QSize OutgoingCallScreen::sizeHint() const { return _cardView ? _cardView->sizeHint() : QWidget::sizeHint(); }

// The card form follows its layout's height.
bool OutgoingCallScreen::event(QEvent* e) {
  if (e->type() == QEvent::LayoutRequest) followCardForm(this, _cardView);
  return QWidget::event(e);
}

namespace {

struct PageGeometry {
  qreal statusTop = 32;
  qreal nameTop = 0, nameHeight = 0;
  qreal subtitleTop = 0, subtitleHeight = 0;
  qreal avatarTop = 0;
};

}  // namespace

// Walks down the page with the same offsets as paintEvent(), which draws the texts; a change to a
// gap or a font has to be made in both, or the avatar overlaps the text.
void OutgoingCallScreen::resizeEvent(QResizeEvent*) {
  if (compact()) {
    if (_cardView) _cardView->setGeometry(rect());
    return;
  }
  const kit::TextTheme text = kit::textThemeOf(this);
  const kit::TextStyle name = text.headlineSmall.withSize(26).withWeight(600);
  const kit::TextStyle body = text.bodyMedium;
  qreal y = 32 + 24;
  // One line of the sample text "Ag" gives the title's height, so it does not vary with the
  // letters in the name.
  if (!_call.title.trimmed().isEmpty()) y += 12 + std::ceil(kit::textHeight(QStringLiteral("Ag"), name, 1000));
  const QString subtitle = _call.subtitle.value_or(QString()).trimmed();
  if (!subtitle.isEmpty()) y += 6 + std::ceil(kit::textHeight(subtitle, body, width() - 48, 2));
  y += 32;
  const int buttonHeight = _cancelButton ? _cancelButton->sizeHint().height() : 48;
  const int bottom = height() - 12 - buttonHeight;
  if (_cancelButton) _cancelButton->setGeometry(0, bottom, width(), buttonHeight);
  if (_avatar) {
    // With neither title nor subtitle y is 56 + 32 = 88. On a page 800 high with a button of 48,
    // bottom is 740, which leaves 740 - 12 - 88 = 640, capped at 340. On a very low page the
    // height stops at 0 instead of going negative.
    const int avatarHeight = std::max(0, bottom - 12 - int(y));
    _avatar->setGeometry(int((width() - 280) / 2), int(y), 280, std::min(avatarHeight, 340));
  }
  if (_dots) _dots->setGeometry(callStatusRow(width(), 32, statusText(), body).dots.toRect());
}

void OutgoingCallScreen::paintEvent(QPaintEvent*) {
  if (compact()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), Qt::black);
  // Until the first frame arrives the page stays black.
  if (_previewReady && _previewRenderer) {
    const QImage frame = _previewRenderer->frame();
    if (!frame.isNull()) {
      // Cover, mirrored, under the shade.
      const QSizeF scaled = QSizeF(frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
      p.save();
      // Moving the origin to the right edge and flipping x turns x into width - x, so the caller
      // sees themselves as in a mirror. save() and restore() keep the flip away from the texts
      // drawn later.
      p.translate(width(), 0);
      p.scale(-1, 1);
      // Centres the enlarged frame: 1280 x 720 on a 400 x 800 page scales to about 1422 x 800 and
      // starts at x = -511, so the sides are cut off and no bar is left.
      p.drawImage(QRectF(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled), frame);
      p.restore();
      QLinearGradient shade(0, 0, 0, height());
      // Black at 0x33 of 0xff, a fifth, at the top and bottom edges, fading to nothing halfway
      // down.
      shade.setColorAt(0, QColor::fromRgba(0x33000000));
      shade.setColorAt(0.5, Qt::transparent);
      shade.setColorAt(1, QColor::fromRgba(0x33000000));
      p.fillRect(rect(), shade);
    }
  }
  const kit::TextTheme text = kit::textThemeOf(this);
  const QColor dim = kit::withAlpha(Qt::white, 0.7);
  const kit::TextStyle body = text.bodyMedium.withColor(dim);
  const QString status = statusText();
  paintCallStatusRow(p, callStatusRow(width(), 32, status, body), status, body);
  qreal y = 32 + 24;
  if (!_call.title.trimmed().isEmpty()) {
    const kit::TextStyle name = text.headlineSmall.withSize(26).withWeight(600).withColor(Qt::white);
    // The same measure as in resizeEvent(), so the texts end where the avatar's position expects
    // them to.
    const qreal h = std::ceil(kit::textHeight(QStringLiteral("Ag"), name, 1000));
    kit::paintText(p, QRectF(24, y + 12, width() - 48, h), _call.title, name, Qt::AlignHCenter | Qt::AlignTop);
    y += 12 + h;
  }
  const QString subtitle = _call.subtitle.value_or(QString()).trimmed();
  if (!subtitle.isEmpty()) {
    const qreal h = std::ceil(kit::textHeight(subtitle, body, width() - 48, 2));
    kit::paintText(p, QRectF(24, y + 6, width() - 48, h), subtitle, body, Qt::AlignHCenter | Qt::AlignTop, 2);
  }
}

}  // namespace app
