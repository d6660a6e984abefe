/*
 * Turns a hold on the composer's round button into a voice message, or into a camera pick in the
 * photo and video modes; a tap changes the mode instead. The button reports mouse and touch as
 * pointers to ChatVoice, whose hold timer tells a tap from a hold. A voice hold starts a recording
 * session, and the slide, the release or the strip's buttons end it in _cancelVoiceRecording or
 * _stopAndSendVoice. ChatVoice keeps the state; the strip reads it and update() pushes it to the
 * overlay. Coroutines that touch this state after a wait check self and mounted() first, because
 * the screen may go meanwhile.
 */
#include "ui/chat_detail_screen/attach/chat_voice.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "app_ui_kit/audio_recorder_sheet.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/standard_sheets.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/media/voice_recording.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat_detail_screen/attach/chat_attachments.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/composer/chat_composer.h"
#include "ui/chat_detail_screen/composer_slot.h"
#include "ui/file_actions/upload_size_check.h"
#include "ui/voice_recording_overlay/voice_recording_overlay.h"

namespace app::composer {

using namespace std::chrono_literals;

namespace {
constexpr QRgb kAccent = 0xFF326AFB;
constexpr QRgb kDanger = 0xFFDE3B3B;
// The key carries no chat id, so the chosen mode is shared by the chats that use the same
// preference store.
const QString kModeKey = QStringLiteral("composer_action_mode");

kit::Icon iconOf(ComposerActionMode mode) {
  switch (mode) {
    case ComposerActionMode::photo: return kit::Icon::camera;
    case ComposerActionMode::video: return kit::Icon::videocam;
    case ComposerActionMode::voice: break;
  }
  return kit::Icon::mic;
}

// Cuts to whole seconds and shows hours only from 3600 s on: 75 400 ms gives 01:15, and 3 725 000
// ms gives 1:02:05 (3725 / 60 % 60 = 2 minutes, 5 seconds left).
QString clockText(std::chrono::milliseconds elapsed) {
  const qint64 s = elapsed.count() / 1000;
  if (s >= 3600) return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QChar(u'0')).arg(s % 60, 2, 10, QChar(u'0'));
  return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QChar(u'0')).arg(s % 60, 2, 10, QChar(u'0'));
}
}  // namespace

// The tap order is a closed ring: voice, photo, video, voice again.
ComposerActionMode nextComposerActionMode(ComposerActionMode mode) {
  switch (mode) {
    case ComposerActionMode::voice: return ComposerActionMode::photo;
    case ComposerActionMode::photo: return ComposerActionMode::video;
    case ComposerActionMode::video: break;
  }
  return ComposerActionMode::voice;
}

// These words are what _saveActionMode stores. Changing one makes values already stored unknown to
// composerActionModeFromName, which then falls back to voice.
QString composerActionModeName(ComposerActionMode mode) {
  switch (mode) {
    case ComposerActionMode::photo: return QStringLiteral("photo");
    case ComposerActionMode::video: return QStringLiteral("video");
    case ComposerActionMode::voice: break;
  }
  return QStringLiteral("voice");
}

// Searches by the names that composerActionModeName gives, so the two directions cannot drift
// apart. A new mode must be added to this list too, or its stored name reads back as voice.
ComposerActionMode composerActionModeFromName(const QString& name) {
  for (ComposerActionMode m : {ComposerActionMode::voice, ComposerActionMode::photo, ComposerActionMode::video}) {
    if (composerActionModeName(m) == name) return m;
  }
  return ComposerActionMode::voice;
}

// ---- the button ---------------------------------------------------------------------------------

ComposerActionButton::ComposerActionButton(ChatVoice& voice, QWidget* parent) : QWidget(parent), _voice(voice) {
  setObjectName(QStringLiteral("ComposerActionButton"));
  setFixedSize(48, 48);
  // Without this attribute Qt gives the widget no touch events, only the mouse events it makes
  // from them, and the separate finger ids in event() would be lost.
  setAttribute(Qt::WA_AcceptTouchEvents);
  setCursor(Qt::PointingHandCursor);
}

void ComposerActionButton::setIcon(kit::Icon icon) {
  // ChatVoice::update() calls this on every change, also on each tick of the elapsed time, so an
  // unchanged icon must not cause a repaint.
  if (icon == _icon) return;
  _icon = icon;
  update();
}

void ComposerActionButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(kAccent));
  p.drawEllipse(QRectF(6, 6, 36, 36));
  kit::paintIcon(p, _icon, QRectF(13, 13, 22, 22), Qt::white);
}

void ComposerActionButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  _voice._onActionPointerDown({0, e->globalPosition()});
}

// Without mouse tracking, Qt sends moves only while a button is held, and it keeps sending them to
// the pressed widget outside its 48 pixels. The slide to cancel or lock depends on that.
void ComposerActionButton::mouseMoveEvent(QMouseEvent* e) { _voice._onActionPointerMove({0, e->globalPosition()}); }

void ComposerActionButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  _voice._onActionPointerUp({0, e->globalPosition()});
}

bool ComposerActionButton::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      // Touch points follow their own ids (mouse input is pointer 0).
      for (const QEventPoint& point : static_cast<QTouchEvent*>(e)->points()) {
        // Qt's point ids may start at 0, which is the mouse's number here, so they are shifted by
        // one: the finger with id 0 becomes pointer 1.
        const PointerEvent pe{int(point.id()) + 1, point.globalPosition()};
        if (e->type() == QEvent::TouchCancel) {
          _voice._onActionPointerCancel(pe);
        } else if (point.state() == QEventPoint::Pressed) {
          _voice._onActionPointerDown(pe);
        } else if (point.state() == QEventPoint::Released) {
          _voice._onActionPointerUp(pe);
        } else {
          // Points that did not move arrive here too when another finger changes;
          // _onMicPointerMove drops them because their progress is the same.
          _voice._onActionPointerMove(pe);
        }
      }
      // An accepted touch keeps Qt from making mouse events out of it, which would report the same
      // press a second time as pointer 0.
      e->accept();
      return true;
    }
    default:
      return QWidget::event(e);
  }
}

// ---- the strip --------------------------------------------------------------------------------

VoiceRecordingStrip::VoiceRecordingStrip(ChatVoice& voice, QWidget* parent) : QWidget(parent), _voice(voice) {
  setObjectName(QStringLiteral("VoiceRecordingStrip"));
  hide();
}

// The overlay's buttons where it draws them: at the bottom of a row taller than its strip.
static QRectF drawnByOverlay(const VoiceRecordingStrip& strip, const VoiceRecordingOverlay& overlay, QRectF rect) {
  // Both widgets are mapped to their common window, and the difference moves the rectangle from
  // overlay to strip coordinates. With the overlay at y 700 and the strip at y 740, it moves up by
  // 40.
  return rect.translated(overlay.mapTo(strip.window(), QPoint()) - strip.mapTo(strip.window(), QPoint()));
}

static bool overlayShown(const ChatVoice& voice) { return voice.overlay() && voice.overlay()->isVisible(); }

// Serves both the drawing and the hit test, so what is seen and what reacts stay the same. Without
// a visible overlay it is a 36 pixel square, 6 from the left edge and centred vertically.
QRectF VoiceRecordingStrip::deleteButton() const {
  if (overlayShown(_voice)) return drawnByOverlay(*this, *_voice.overlay(), _voice.overlay()->deleteButtonRect());
  return QRectF(6, height() / 2.0 - 18, 36, 36);
}

QRectF VoiceRecordingStrip::sendButton() const {
  if (overlayShown(_voice)) return drawnByOverlay(*this, *_voice.overlay(), _voice.overlay()->sendButtonRect());
  // 42 is the 36 pixel button plus the same 6 pixel margin as on the left.
  return QRectF(width() - 42, height() / 2.0 - 18, 36, 36);
}

void VoiceRecordingStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (overlayShown(_voice)) {
    // The overlay draws the strip; the rest of a taller row (the draft) is covered.
    const QRectF drawn = drawnByOverlay(*this, *_voice.overlay(), _voice.overlay()->stripRect());
    if (drawn.top() > 0) p.fillRect(QRectF(0, 0, width(), drawn.top()), kit::ListColors::background(this));
    return;
  }
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  p.setPen(Qt::NoPen);
  p.setBrush(kit::ListColors::item(this));
  p.drawRoundedRect(QRectF(rect()), 24, 24);
  // _cancelVoiceRecording keeps the strip visible for its exit time; the lower opacity marks it as
  // already cancelled.
  const double fade = _voice._voiceExiting ? 0.4 : 1.0;
  p.setOpacity(fade);
  const QColor text = theme.colors.onSurface;
  const kit::TextStyle timer{.size = 15, .weight = 600, .color = text};
  if (_voice._voicePhase == VoiceUiPhase::locked) {
    kit::paintIcon(p, kit::Icon::deleteIcon, deleteButton().adjusted(7, 7, -7, -7), QColor::fromRgba(kDanger));
    kit::paintText(p, QRectF(52, 0, 70, height()), clockText(_voice._voiceElapsed), timer, Qt::AlignVCenter | Qt::AlignLeft);
    // The amplitude wave: bars from the elapsed time's phase.
    p.setBrush(QColor::fromRgba(kAccent));
    // The 180 pixels leave room for the delete button, the timer and the send button. A width of
    // 360 gives 30 bars, the last from x 300 to 303, short of the send button at 318; below 186
    // there are none.
    const int bars = std::max(0, int((width() - 180) / 6));
    for (int i = 0; i < bars; ++i) {
      // The height runs from 4 to 18 and does not use the microphone level. Each 100 ms of elapsed
      // time gives a bar the height its right neighbour had, so the wave appears to run to the
      // left.
      const double h = 4 + 14 * std::abs(std::sin((i + _voice._voiceElapsed.count() / 100.0) * 0.7));
      p.drawRoundedRect(QRectF(126 + i * 6, height() / 2.0 - h / 2, 3, h), 1.5, 1.5);
    }
    p.setBrush(QColor::fromRgba(kAccent));
    p.drawEllipse(sendButton());
    if (_voice._voiceSending) {
      kit::paintSpinner(p, sendButton().adjusted(9, 9, -9, -9), Qt::white, 0.25, 2);
    } else {
      kit::paintIcon(p, kit::Icon::arrowUp, sendButton().adjusted(8, 8, -8, -8), Qt::white);
    }
    return;
  }
  p.setBrush(QColor::fromRgba(kDanger));
  p.drawEllipse(QPointF(20, height() / 2.0), 5, 5);
  kit::paintText(p, QRectF(32, 0, 70, height()), clockText(_voice._voiceElapsed), timer, Qt::AlignVCenter | Qt::AlignLeft);
  // The slide hint moves left with the press and fades as the cancel arms.
  const double shift = 60 * _voice._voiceCancelProgress;
  // The colour changes in one step when the cancel arms, while the position follows the progress,
  // up to 60 pixels to the left.
  QColor hint = _voice._voiceCancelArmed ? QColor::fromRgba(kDanger) : kit::ListColors::secondary(this);
  kit::paintText(p, QRectF(100 - shift, 0, width() - 200, height()),
                 QStringLiteral("‹ ") + textsFor(this).voiceSlideHint(), kit::TextStyle{.size = 14, .color = hint},
                 Qt::AlignCenter);
  // The lock rises with the slide up; the microphone sits where the button was.
  const double rise = 20 * _voice._voiceLockProgress;
  kit::paintIcon(p, kit::Icon::lock, QRectF(width() - 84, height() / 2.0 - 10 - rise, 20, 20), text);
  p.setBrush(QColor::fromRgba(kAccent));
  p.drawEllipse(sendButton());
  kit::paintIcon(p, kit::Icon::mic, sendButton().adjusted(8, 8, -8, -8), Qt::white);
}

void VoiceRecordingStrip::mouseReleaseEvent(QMouseEvent* e) {
  // Before the lock the finger still belongs to the action button, so the strip reacts only once
  // locked. The other two tests keep a second click from starting a cancel or a send while one is
  // running.
  if (_voice._voicePhase != VoiceUiPhase::locked || _voice._voiceSending || _voice._voiceExiting) return;
  if (deleteButton().contains(e->position())) {
    fireAndForget(_voice._cancelVoiceRecording(), QStringLiteral("[ChatDetail] voice cancel"));
  } else if (sendButton().contains(e->position())) {
    fireAndForget(_voice._stopAndSendVoice(), QStringLiteral("[ChatDetail] voice send"));
  }
}

// ---- the state ----------------------------------------------------------------------------------

ChatVoice::ChatVoice(ChatComposer& composer, ComposerHost& host, ChatAttachments& attachments, AttachServices services,
                     Clock& clock)
    : QObject(&composer),
      _composer(composer),
      _host(host),
      _attachments(attachments),
      _services(std::move(services)),
      _clock(clock),
      _actionLongPressTimer(clock) {
  // Button and strip must exist before _loadActionMode at the end of the constructor, because a
  // stored mode leads to update(), which uses both.
  _button = new ComposerActionButton(*this, nullptr);
  _composer.view()->setActionButton(_button);
  QWidget* row = _composer.view()->rowBox();
  _strip = new VoiceRecordingStrip(*this, row);
  // The strip covers the row by geometry and is in no layout, so it has to follow the row's size
  // through eventFilter.
  row->installEventFilter(this);
  _attachments.recordVoiceViaSheet = [this] {
    fireAndForget(_recordVoiceViaSheet(), QStringLiteral("[ChatDetail] voice sheet"));
  };
  _loadActionMode();
}

ChatVoice::~ChatVoice() {
  endVoice();
  // The overlay is a child of the window, not of this object, so it would outlive it. The pointer
  // is already null when the window was destroyed first, and deleting null does nothing.
  delete _overlay.data();
}

// False for good after endVoice(), even while the host is still there, so waiting coroutines stop
// at their next check.
bool ChatVoice::mounted() const { return !_ended && _host.mounted(); }
bool ChatVoice::sending() const { return _host.fields()._sending; }

// To be called after each change of the voice state or the mode: it shows or hides the strip,
// repaints it, passes the state to the overlay and sets the button's icon.
void ChatVoice::update() {
  ++_updates;
  const bool shown = _voicePhase != VoiceUiPhase::idle;
  if (shown != _strip->isVisible()) {
    _strip->setVisible(shown);
    if (shown) placeStrip();
  }
  _strip->update();
  syncOverlay();
  _button->setIcon(iconOf(_actionMode));
}

VoiceRecordingOverlay* ChatVoice::overlay() const { return _overlay; }

// Creates the overlay at the first recording and afterwards only hides it when idle, so later
// recordings use the same widget with new inputs.
void ChatVoice::syncOverlay() {
  const bool shown = _voicePhase != VoiceUiPhase::idle;
  if (!shown) {
    if (_overlay) _overlay->hide();
    return;
  }
  VoiceRecordingOverlayInputs in;
  in.phase = _voicePhase == VoiceUiPhase::locked ? VoiceRecordingPhase::locked : VoiceRecordingPhase::pressing;
  in.elapsed = _voiceElapsed;
  in.cancelProgress = _voiceCancelProgress;
  in.lockProgress = _voiceLockProgress;
  in.sending = _voiceSending;
  in.cancelling = _voiceExiting;
  if (!_overlay) {
    // The window is the parent, not the row, because the overlay reaches above the row by
    // kAboveStrip and a child of the row would be clipped.
    _overlay = new VoiceRecordingOverlay(_clock, in, _strip->window());
    // Clicks must fall through to the strip below, whose mouseReleaseEvent tests them against the
    // button rectangles of the overlay.
    _overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
  } else {
    _overlay->setInputs(in);
  }
  // Null until the recorder has started, and again once _stopAndSendVoice has taken the session
  // out.
  _overlay->setAmplitudeStream(_voiceSession.get());
  // Needed again here although update() may just have placed the strip: at the first showing, the
  // overlay did not exist yet.
  placeStrip();
  _overlay->show();
}

void ChatVoice::placeStrip() {
  _strip->setGeometry(_strip->parentWidget()->rect());
  _strip->raise();
  if (!_overlay) return;
  const QRect row(_strip->mapTo(_strip->window(), QPoint(0, 0)), _strip->size());
  const int strip = std::min(row.height(), 48);
  const int above = VoiceRecordingOverlay::kAboveStrip;
  // Aligns the overlay with the bottom of the row. QRect::bottom() is one less than the true edge,
  // hence the + 1: a row at y 700 with height 120 has its edge at 820, so the 48 pixel strip
  // starts at 772 and the overlay begins kAboveStrip higher.
  _overlay->setGeometry(row.left(), row.bottom() + 1 - strip - above, row.width(), strip + above);
  _overlay->raise();
}

bool ChatVoice::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && _strip->isVisible()) placeStrip();
  // The event is only watched, never consumed, so the row still does its own resize work.
  return QObject::eventFilter(watched, event);
}

void ChatVoice::showError(const QString& title, const QString& message) {
  // A showError given in the services replaces the sheet entirely.
  if (_services.showError) {
    _services.showError(&_composer, title, message);
    return;
  }
  fireAndForget(kit::showApiErrorBottomSheet(&_composer, kit::ApiErrorSheetRequest{.message = message, .title = title}),
                QStringLiteral("[ChatDetail] voice error sheet"));
}

void ChatVoice::showRecorderError(const VoiceRecorderError& error) {
  // The error's text form (its kind and the recorder's cause: a GStreamer
  // element's message, a device) is for the log; the sheet, which shows its
  // message only, says what failed in the user's language.
  qWarning().noquote() << "[ChatDetail] voice recording failed:" << error.toString();
  const QString failed = textsFor(&_composer).voiceSendFailed();
  showError(failed, failed);
}

void ChatVoice::_onActionPointerDown(const PointerEvent& e) {
  // One pointer at a time: a second finger is ignored until the first is up or cancelled. The
  // phase test also refuses a press while a recording is being sent or its exit time is running,
  // since the phase is not idle until then.
  if (sending() || _voicePhase != VoiceUiPhase::idle || _actionPointer) return;
  _actionPointer = e.pointer;
  _actionLongPressFired = false;
  const int pointer = e.pointer;
  const QPointF at = e.global;
  // A hold of 250 ms is a long press, anything shorter a tap. The position is the one from the
  // press, so movement during these 250 ms counts towards the slide.
  _actionLongPressTimer.start(250ms, [this, pointer, at] {
    if (!mounted() || _actionPointer != pointer) return;
    _actionLongPressFired = true;
    _runActionLongPress(pointer, at);
  });
}

void ChatVoice::_onActionPointerMove(const PointerEvent& e) {
  // Movement before the long press neither starts anything nor cancels the timer; a finger that
  // slips a little still gets its hold.
  if (_actionPointer != e.pointer || !_actionLongPressFired || _actionMode != ComposerActionMode::voice) return;
  if (_voicePhase == VoiceUiPhase::pressing) _onMicPointerMove(e);
}

void ChatVoice::_onActionPointerUp(const PointerEvent& e) {
  if (_actionPointer != e.pointer) return;
  _actionLongPressTimer.cancel();
  // The press state is cleared before anything else runs, so the button can take a new pointer
  // even if the release leads to a long send; _voicePhase then guards the recording.
  _actionPointer.reset();
  const bool fired = std::exchange(_actionLongPressFired, false);
  if (!fired) {
    _cycleActionMode();
  } else if (_actionMode == ComposerActionMode::voice) {
    fireAndForget(_onMicPointerUp(e), QStringLiteral("[ChatDetail] voice release"));
  }
}

// Differs from the release in two ways: a short press does not change the mode, and a recording is
// dropped, never sent.
void ChatVoice::_onActionPointerCancel(const PointerEvent& e) {
  if (_actionPointer != e.pointer) return;
  _actionLongPressTimer.cancel();
  _actionPointer.reset();
  const bool fired = std::exchange(_actionLongPressFired, false);
  if (fired && _actionMode == ComposerActionMode::voice) {
    fireAndForget(_onMicPointerCancel(e), QStringLiteral("[ChatDetail] voice pointer cancel"));
  }
}

void ChatVoice::_runActionLongPress(int pointer, QPointF position) {
  switch (_actionMode) {
    case ComposerActionMode::video:
      _attachments.startCameraPick(true);
      break;
    case ComposerActionMode::photo:
      _attachments.startCameraPick(false);
      break;
    case ComposerActionMode::voice:
      _startVoicePressFromAction(pointer, position);
      break;
  }
}

void ChatVoice::_cycleActionMode() {
  if (_voicePhase != VoiceUiPhase::idle) return;
  const ComposerActionMode next = nextComposerActionMode(_actionMode);
  _actionMode = next;
  // The new icon shows at once and the saving runs on its own, so a slow store does not hold up
  // the button.
  update();
  fireAndForget(_saveActionMode(next), QStringLiteral("[ChatDetail] _saveActionMode"));
  _composer.setHoldHint(_actionModeHintText(next), 3s, kit::Icon::touch);
}

QString ChatVoice::_actionModeHintText(ComposerActionMode mode) const {
  const AppLocalizations t = textsFor(&_composer);
  switch (mode) {
    case ComposerActionMode::photo: return t.composerActionPhotoHint();
    case ComposerActionMode::video: return t.composerActionVideoHint();
    case ComposerActionMode::voice: break;
  }
  return t.composerActionVoiceHint();
}

QCoro::Task<> ChatVoice::_saveActionMode(ComposerActionMode mode) {
  PreferenceStore* prefs = _services.preferences ? _services.preferences() : nullptr;
  if (!prefs) co_return;
  std::exception_ptr failure;
  try {
    QCoro::Task<> saving = prefs->setString(kModeKey, composerActionModeName(mode));
    co_await std::move(saving);
  } catch (...) {
    // A failed write is only logged: the new mode stays in use on this screen, but is not there
    // for the next load.
    failure = std::current_exception();
  }
  if (failure) qInfo().noquote() << "[ChatDetail] _saveActionMode: failed";
}

void ChatVoice::_loadActionMode() { fireAndForget(loadActionMode(), QStringLiteral("[ChatDetail] _loadActionMode")); }

QCoro::Task<> ChatVoice::loadActionMode() {
  PreferenceStore* prefs = _services.preferences ? _services.preferences() : nullptr;
  std::optional<QString> stored;
  try {
    if (prefs) stored = prefs->getString(kModeKey);
  } catch (const std::exception& e) {
    qInfo().noquote() << "[ChatDetail] _loadActionMode: " + QString::fromUtf8(e.what());
  }
  // Without a store, a stored value or a successful read, the mode keeps its initial value.
  if (!stored) co_return;
  _actionMode = composerActionModeFromName(*stored);
  update();
}

// ---- recording ----------------------------------------------------------------------------------

namespace {
// The strings are taken by value because the coroutine goes on after its caller has returned;
// references could then dangle.
QCoro::Task<bool> confirmDiscard(QWidget* context, QString cancel, QString del, QString question) {
  QCoro::Task<std::optional<bool>> asking = kit::showAppConfirmBottomSheet(
      context, cancel, del, kit::Icon::deleteIcon, QString(),
      kit::ConfirmSheetOptions{.iconColor = QColor::fromRgba(kDanger), .title = question});
  const std::optional<bool> answer = co_await std::move(asking);
  // No answer counts as no, so only an explicit yes discards the recording.
  co_return answer.value_or(false);
}
}  // namespace

// The start of a press's recording; when none started, the strip goes again.
QCoro::Task<> ChatVoice::runPressStart() {
  QPointer<ChatVoice> self(this);
  QCoro::Task<> starting = _startVoiceSession();
  co_await std::move(starting);
  // _startVoiceSession returns no result; a null _voiceSession stands for a refused permission, a
  // failed start and a press that ended too early alike.
  if (!self || _voiceSession || !mounted()) co_return;
  _voicePhase = VoiceUiPhase::idle;
  _voicePointer.reset();
  update();
}

void ChatVoice::_startVoicePressFromAction(int pointer, QPointF position) {
  // The previous press must have given up its pointer, or two recordings could share the slide
  // state.
  if (sending() || _voicePointer) return;
  _voicePointer = pointer;
  _voicePressOrigin = position;
  _voiceCancelArmed = _voiceLocked = false;
  _voiceCancelProgress = _voiceLockProgress = 0;
  // Set before the recorder runs, for two reasons: the strip shows at once, and _startVoiceSession
  // later reads phase and pointer to see whether the press still lasts.
  _voicePhase = VoiceUiPhase::pressing;
  update();
  fireAndForget(runPressStart(), QStringLiteral("[ChatDetail] voice start"));
}

QCoro::Task<bool> ChatVoice::_ensureVoicePermission() {
  QPointer<ChatVoice> self(this);
  // Without a permission check installed, recording counts as allowed.
  bool granted = true;
  if (AudioRecorderService::hasPermission) {
    QCoro::Task<bool> asking = AudioRecorderService::hasPermission();
    granted = co_await std::move(asking);
  }
  if (!granted && self && mounted()) {
    const QString text = textsFor(&_composer).voiceMicPermissionDenied();
    showError(text, text);
  }
  // The answer is returned even if the object has gone during the question, so the caller has to
  // check self itself.
  co_return granted;
}

// The microphone permission, then the voice-message player stopped so that
// the recording does not pick it up; false when recording may not start.
QCoro::Task<bool> ChatVoice::prepareToRecord() {
  QPointer<ChatVoice> self(this);
  QCoro::Task<bool> permission = _ensureVoicePermission();
  const bool granted = co_await std::move(permission);
  // Asked before the playback is stopped, so a refusal leaves a playing voice message alone.
  if (!granted || !self || !mounted()) co_return false;
  if (_services.stopVoicePlayback) {
    QCoro::Task<> stopping = _services.stopVoicePlayback();
    co_await std::move(stopping);
    if (!self || !mounted()) co_return false;
  }
  co_return true;
}

QCoro::Task<> ChatVoice::_startVoiceSession() {
  if (_voiceSession) co_return;
  QPointer<ChatVoice> self(this);
  QCoro::Task<bool> preparing = prepareToRecord();
  const bool ready = co_await std::move(preparing);
  if (!ready || !self) co_return;
  // Kept in a local until the start has succeeded. A cancel or release in the meantime finds
  // _voiceSession null and leaves the new session to the check below.
  std::shared_ptr<RecordingSession> session = AudioRecorderService::newSession ? AudioRecorderService::newSession() : nullptr;
  std::optional<VoiceRecorderError> failed;
  if (!session) {
    failed = VoiceRecorderError(VoiceRecorderError::Kind::startFailed, QStringLiteral("no recorder"));
  } else {
    try {
      QCoro::Task<> starting = session->start();
      co_await std::move(starting);
    } catch (const VoiceRecorderError& e) {
      failed = e;
    }
  }
  if (failed) {
    if (self && mounted()) showRecorderError(*failed);
    co_return;
  }
  // The screen went, or the press ended (released, cancelled) while the recorder started:
  // this recording never shows, so it stops here and its file goes.
  const bool pressEnded = !self || !mounted() || _voicePhase == VoiceUiPhase::idle || _voiceExiting ||
                          (_voicePhase == VoiceUiPhase::pressing && !_voicePointer);
  // Example: released 150 ms after the long press while the recorder needs 300 ms. The release has
  // cleared _voicePointer and begun the cancel, so the session is dropped here. A locked recording
  // also has no pointer but goes on, which is why the pointer counts only in the pressing phase.
  if (pressEnded) {
    session->cancel();
    co_return;
  }
  _voiceSession = session;
  _voiceElapsed = 0ms;
  _voiceElapsedSubscription = connect(session.get(), &kit::RecordingSession::elapsedChanged, this,
                                      [this](std::chrono::milliseconds elapsed) {
                                        if (!mounted()) return;
                                        _voiceElapsed = elapsed;
                                        update();
                                      });
}

// Distances are measured from the press: 140 pixels left arms the cancel, 200 left cancels at
// once, 80 up locks. At 70 left and 20 up the cancel progress is 0.5 and the lock progress 0.25.
// Sliding back from 150 to 100 disarms the cancel again.
void ChatVoice::_onMicPointerMove(const PointerEvent& e) {
  if (_voicePointer != e.pointer || _voicePhase != VoiceUiPhase::pressing || !_voicePressOrigin) return;
  const double dx = e.global.x() - _voicePressOrigin->x();
  const double dy = e.global.y() - _voicePressOrigin->y();
  const bool cancelArmed = dx <= -140;
  const bool lockReached = dy <= -80;
  // Tested before the lock, so a move that passes both limits cancels. The pointer is dropped
  // first, so that later moves and the release find nothing to do.
  if (dx <= -200) {
    _voicePointer.reset();
    fireAndForget(_cancelVoiceRecording(), QStringLiteral("[ChatDetail] voice slide cancel"));
    return;
  }
  const double cancelProgress = std::clamp(-dx / 140.0, 0.0, 1.0);
  const double lockProgress = std::clamp(-dy / 80.0, 0.0, 1.0);
  // Skips repaints for tiny moves, up to 2.8 pixels sideways (0.02 of 140) and 1.6 upwards. A
  // change of the armed or locked state still gets through, however small the move.
  if (std::abs(cancelProgress - _voiceCancelProgress) <= 0.02 && std::abs(lockProgress - _voiceLockProgress) <= 0.02 &&
      cancelArmed == _voiceCancelArmed && lockReached == _voiceLocked) {
    return;
  }
  _voiceCancelProgress = cancelProgress;
  _voiceLockProgress = lockProgress;
  _voiceCancelArmed = cancelArmed;
  if (lockReached) {
    _voiceLocked = true;
    _voicePhase = VoiceUiPhase::locked;
    // Without its pointer the recording ignores the coming release and runs on until the strip's
    // delete or send button is used.
    _voicePointer.reset();
  }
  update();
}

QCoro::Task<> ChatVoice::_onMicPointerUp(PointerEvent e) {
  if (_voicePointer != e.pointer) co_return;
  _voicePointer.reset();
  if (_voicePhase != VoiceUiPhase::pressing) co_return;
  // An armed cancel wins over the length: a long recording is dropped as well.
  if (_voiceCancelArmed) {
    QCoro::Task<> cancelling = _cancelVoiceRecording();
    co_await std::move(cancelling);
  } else if (_voiceElapsed > 999ms) {
    QCoro::Task<> sending = _stopAndSendVoice();
    co_await std::move(sending);
  } else {
    _composer.setHoldHint(textsFor(&_composer).voiceTooShort(), 3s, kit::Icon::touch);
    QCoro::Task<> cancelling = _cancelVoiceRecording();
    co_await std::move(cancelling);
  }
}

QCoro::Task<> ChatVoice::_onMicPointerCancel(PointerEvent e) {
  if (_voicePointer != e.pointer) co_return;
  _voicePointer.reset();
  // A locked recording never gets this far, since the lock has reset the pointer.
  if (_voicePhase != VoiceUiPhase::pressing) co_return;
  QCoro::Task<> cancelling = _cancelVoiceRecording();
  co_await std::move(cancelling);
}

QCoro::Task<> ChatVoice::_stopAndSendVoice() {
  if (!_voiceSession) co_return;
  QPointer<ChatVoice> self(this);
  // Taking the session out first makes a second call return at once, so a double click sends one
  // message. The local keeps the session alive until stop() is done.
  std::shared_ptr<RecordingSession> session = std::exchange(_voiceSession, nullptr);
  disconnect(_voiceElapsedSubscription);
  // The phase stays as it is, so the strip remains visible with its sending state until
  // _resetVoiceUi.
  _voiceSending = true;
  update();
  std::optional<kit::RecordingResult> result;
  std::optional<VoiceRecorderError> failed;
  try {
    QCoro::Task<kit::RecordingResult> stopping = session->stop();
    result = co_await std::move(stopping);
  } catch (const VoiceRecorderError& e) {
    failed = e;
  }
  // From here on the state is touched, so a screen that went while the recorder stopped ends the
  // send.
  if (!self || !mounted()) co_return;
  if (failed) {
    _resetVoiceUi();
    showRecorderError(*failed);
    co_return;
  }
  QCoro::Task<> sendingFile = _sendVoiceRecording(result->filePath);
  co_await std::move(sendingFile);
}

// Last step for both the held recording and the recorder sheet: size check, upload, then the reset
// of the strip. A service given in _services takes the place of the built-in check or upload.
QCoro::Task<> ChatVoice::_sendVoiceRecording(QString file) {
  QPointer<ChatVoice> self(this);
  bool fits = false;
  if (_services.ensureFileFitsLimit) {
    QCoro::Task<bool> checking = _services.ensureFileFitsLimit(&_composer, file);
    fits = co_await std::move(checking);
  } else {
    QCoro::Task<bool> checking = ensureFileFitsLimit(&_composer, _host.app(), file);
    fits = co_await std::move(checking);
  }
  if (!self) co_return;
  // A file that fails the check ends the strip without a message from this method.
  if (!fits) {
    if (mounted()) _resetVoiceUi();
    co_return;
  }
  if (!mounted()) co_return;
  // Without a caption and without the pending reply, which stays in the composer.
  std::optional<QString> error;
  try {
    if (_services.sendVoiceFile) {
      QCoro::Task<std::optional<QString>> sendingFile = _services.sendVoiceFile(_host.fields().chatId, file, QStringLiteral("audio/mp4"));
      error = co_await std::move(sendingFile);
    } else {
      QCoro::Task<ErrorText> sendingFile =
          _host.app().sendChatFile(_host.fields().chatId, file, std::nullopt, QStringLiteral("audio/mp4"));
      error = co_await std::move(sendingFile);
    }
  } catch (const std::exception& e) {
    // A thrown failure is turned into the same text form as a returned one, so both end in the
    // error sheet below; no text means the message was sent.
    error = QString::fromUtf8(e.what());
  }
  if (!self || !mounted()) co_return;
  // Done before the result is looked at, so the strip is gone and the button usable whether the
  // upload worked or not.
  _resetVoiceUi();
  if (!error) {
    _host.ownMessageAdded();
  } else {
    showError(textsFor(&_composer).voiceSendFailed(), *error);
  }
}

// Stops the recorder at once but leaves the phase unchanged for the exit time, which keeps the
// strip on screen and new presses out; only then is the state cleared.
QCoro::Task<> ChatVoice::_cancelVoiceRecording() {
  QPointer<ChatVoice> self(this);
  if (mounted() && !_voiceExiting) {
    _voiceExiting = true;
    update();
  }
  // Runs without the mounted() test, so the recording is stopped even when the screen has gone.
  // The session is null when the recorder is still starting; _startVoiceSession then drops it.
  std::shared_ptr<RecordingSession> session = std::exchange(_voiceSession, nullptr);
  disconnect(_voiceElapsedSubscription);
  // The session deletes its recorded file.
  if (session) session->cancel();
  // Leaves the exit animation its 320 ms before the strip is hidden.
  Clock::SleepAwaiter exitAnimation = _clock.sleep(320ms);
  co_await exitAnimation;
  if (!self || !mounted()) co_return;
  _voicePhase = VoiceUiPhase::idle;
  _voiceElapsed = 0ms;
  _voiceCancelArmed = _voiceLocked = false;
  _voicePressOrigin.reset();
  _voiceCancelProgress = _voiceLockProgress = 0;
  _voicePointer.reset();
  _voiceExiting = false;
  update();
}

// Ends a send, successful or not. It clears the same fields as the end of _cancelVoiceRecording,
// except that it resets _voiceSending and leaves _voiceExiting to the cancel.
void ChatVoice::_resetVoiceUi() {
  _voicePhase = VoiceUiPhase::idle;
  _voiceSending = false;
  _voiceCancelArmed = _voiceLocked = false;
  _voiceElapsed = 0ms;
  _voicePressOrigin.reset();
  _voiceCancelProgress = _voiceLockProgress = 0;
  _voicePointer.reset();
  update();
}

QCoro::Task<> ChatVoice::_recordVoiceViaSheet() {
  // A held recording already has the microphone, so the sheet does not open beside it.
  if (_voiceSession) co_return;
  QPointer<ChatVoice> self(this);
  QCoro::Task<bool> preparing = prepareToRecord();
  const bool ready = co_await std::move(preparing);
  if (!ready || !self) co_return;
  const AppLocalizations t = textsFor(&_composer);
  kit::AudioRecorderSheetOptions options;
  options.title = t.attachVoiceMessage();
  options.discardTooltip = t.cancel();
  // The sheet runs a session of its own; _voiceSession and the phase are not touched on this path,
  // so it does not bring up the strip.
  options.startSession = [] { return startRecordingSession(); };
  const QString del = t.delete_(), question = t.voiceDiscardQuestion(), cancel = t.cancel();
  options.confirmDiscard = [del, question, cancel](QWidget* context) -> QCoro::Task<bool> {
    // The strings are copied into the parameters of confirmDiscard, so the returned task does not
    // need this lambda to live on.
    return confirmDiscard(context, cancel, del, question);
  };
  QPointer<ChatVoice> weak(this);
  // The sheet has logged the error's text form (the cause with it).
  options.onError = [weak](QWidget*, const QString&) {
    if (!weak) return;
    const QString failed = textsFor(&weak->_composer).voiceSendFailed();
    weak->showError(failed, failed);
  };
  QCoro::Task<std::optional<kit::RecordingResult>> showing = kit::showAudioRecorderSheet(&_composer, options);
  const std::optional<kit::RecordingResult> result = co_await std::move(showing);
  // No result means that there is nothing to send.
  if (!self || !result || !mounted()) co_return;
  _voiceSending = true;
  update();
  QCoro::Task<> sendingFile = _sendVoiceRecording(result->filePath);
  co_await std::move(sendingFile);
}

// May be called more than once; the destructor calls it as well. A session still starting or
// stopping is held by its own coroutine and not reached here: after the start, the mounted() test
// in _startVoiceSession drops it.
void ChatVoice::endVoice() {
  if (_ended) return;
  // Set before the session is cancelled, so a signal sent during the cancel finds mounted() false
  // and updates nothing.
  _ended = true;
  _actionLongPressTimer.cancel();
  std::shared_ptr<RecordingSession> session = std::exchange(_voiceSession, nullptr);
  disconnect(_voiceElapsedSubscription);
  if (session) session->cancel();
}

}  // namespace app::composer
