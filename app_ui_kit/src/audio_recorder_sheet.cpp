/*
 * Shows a bottom sheet that records sound and hands back the recording, or an empty result when it
 * was dropped. showAudioRecorderSheet() builds the body inside a route, attaches it and awaits the
 * route's result. The body starts a session, feeds its elapsed time and amplitudes to the widgets,
 * and ends through close(), which lets only the first ending through. Starting, finishing and
 * discarding are coroutines that can outlive the body, so they hold a QPointer to it and check it
 * after each await.
 */
#include "app_ui_kit/audio_recorder_sheet.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QtDebug>

#include "app_ui_kit/amount_field.h"
#include "app_ui_kit/error_description.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/sheets.h"
#include "app_ui_kit/theme.h"
#include "app_ui_kit/voice_waveform.h"

namespace kit {

namespace {

const QColor kRecordRed = QColor::fromRgba(0xFFDE3B3B);

// The recording mark: a red dot whose opacity runs 0.3 → 1 → 0.3, 500 ms each way.
class BlinkingDot : public QWidget {
 public:
  BlinkingDot() {
    setObjectName("recordingDot");
    setFixedSize(12, 12);
    // With reduced motion no loop starts and the dot stays at its initial full opacity.
    if (!Motion::reduced()) {
      loopPhase(this, 1000, [this](qreal phase) {
        // A triangle over one phase: 0.25 gives 0.3 + 0.7 × 0.5 = 0.65, 0.5 gives the peak of 1,
        // and 0.75 gives 0.65 again.
        _opacity = 0.3 + 0.7 * (phase < 0.5 ? phase * 2 : (1 - phase) * 2);
        update();
      });
    }
  }
  qreal opacity() const { return _opacity; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(_opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(kRecordRed);
    p.drawEllipse(rect());
  }

 private:
  qreal _opacity = 1;
};

// The elapsed time in tabular figures, so the digits do not shift as they change.
class ElapsedLabel : public StyledLabel {
 public:
  ElapsedLabel() : StyledLabel(formatRecordingElapsed(std::chrono::milliseconds(0)), Role::custom, Qt::AlignLeft, 1) {
    setObjectName("elapsed");
    setStyle([](const QWidget* c) { return ThemeData::of(c).text.headlineSmall; });
  }

 protected:
  // Paints the text itself so that the tabular font can replace the one in the resolved style;
  // colour and size still come from the theme.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const TextStyle style = resolvedStyle();
    p.setFont(tabularFiguresFont(style.font()));
    p.setPen(style.color);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
  }
};

// The sheet's body and its recording state.
class AudioRecorderBody : public QWidget {
 public:
  explicit AudioRecorderBody(AudioRecorderSheetOptions o) : _o(std::move(o)) {
    setObjectName("audioRecorderSheet");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 0);
    column->setSpacing(0);
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    _discard = new RoundIconButton(Icon::deleteIcon, RoundIconButton::Fill::surfaceHighest, 44);
    _discard->setIconColor(kRecordRed);
    _discard->setObjectName("discard");
    _discard->setToolTip(_o.discardTooltip);
    _finish = new RoundIconButton(Icon::check, RoundIconButton::Fill::primary, 44);
    _finish->setObjectName("finish");
    row->addWidget(_discard);
    row->addWidget(new StyledLabel(_o.title, StyledLabel::Role::titleLarge, Qt::AlignCenter, 1), 1);
    row->addWidget(_finish);
    header->setFixedHeight(44);
    column->addWidget(header);
    column->addSpacing(24);
    _elapsed = new ElapsedLabel;
    auto* timeRow = new QWidget;
    auto* timeLine = new QHBoxLayout(timeRow);
    timeLine->setContentsMargins(0, 0, 0, 0);
    timeLine->setSpacing(0);
    timeLine->addStretch(1);
    timeLine->addWidget(new BlinkingDot, 0, Qt::AlignVCenter);
    timeLine->addSpacing(10);
    timeLine->addWidget(_elapsed, 0, Qt::AlignVCenter);
    timeLine->addStretch(1);
    column->addWidget(timeRow);
    column->addSpacing(16);
    _waveform = new VoiceWaveform;
    column->addWidget(_waveform);
    column->addSpacing(16);
    setFocusPolicy(Qt::StrongFocus);
    connect(_discard, &QAbstractButton::clicked, this, [this] { requestDiscard(); });
    connect(_finish, &QAbstractButton::clicked, this, [this] { startFinish(); });
  }
  ~AudioRecorderBody() override {
    // Closed without a result: a session still held is cancelled (its file goes).
    if (_session) _session->cancel();
  }

  void attach() {
    // The back action and Escape do not close the sheet; they ask to discard.
    if (Route* route = Route::of(this)) {
      route->addPopBlocker(this);
      connect(route, &Route::popRefused, this, [this] { requestDiscard(); });
    }
    // A QCoro task runs at once up to its first suspension and goes on after its Task object is
    // gone, so the result can be dropped here.
    auto task = start();
    Q_UNUSED(task);
  }

  void requestDiscard() {
    auto task = discard();
    Q_UNUSED(task);
  }
  void startFinish() {
    auto task = finish();
    Q_UNUSED(task);
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape) {
      requestDiscard();
      return;
    }
    QWidget::keyPressEvent(e);
  }

 private:
  // Ends the sheet once; later calls return at the flag. After a successful finish() _session is
  // already empty, so the cancelling below runs only when a recording is dropped.
  void close(const QVariant& result) {
    if (_closed) return;
    _closed = true;
    // Without a result the recording is dropped: its file goes with it.
    if (_session) {
      // Disconnected before cancelling, so nothing the session still emits reaches this body.
      _session->disconnect(this);
      _session->cancel();
      _session.reset();
    }
    // The blocker goes first, so this body no longer holds back the route it is about to close.
    if (Route* route = Route::of(this)) route->removePopBlocker(this);
    closeRoute(this, result);
  }

  QCoro::Task<> start() {
    QPointer<AudioRecorderBody> self(this);
    std::shared_ptr<RecordingSession> session;
    std::exception_ptr failure;
    try {
      auto starting = _o.startSession();
      session = co_await std::move(starting);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      qDebug().noquote() << "[audio_recorder_sheet] start failed:" << exceptionMessage(failure);
      if (self && !self->_closed) {
        // onError receives the body as its context and therefore runs before the close.
        if (self->_o.onError) self->_o.onError(self, exceptionMessage(failure));
        self->close(QVariant());
      }
      co_return;
    }
    if (!self || self->_closed) {
      if (session) session->cancel();  // the sheet went while the session started
      co_return;
    }
    // From here the body holds the session until finish() takes it, or until close() or the
    // destructor cancels it.
    _session = session;
    connect(session.get(), &RecordingSession::elapsedChanged, this,
            [this](std::chrono::milliseconds e) { _elapsed->setText(formatRecordingElapsed(e)); });
    connect(session.get(), &RecordingSession::amplitude, _waveform, &VoiceWaveform::append);
  }

  QCoro::Task<> finish() {
    // Until start() has stored a session the finish button does nothing, and a second click while
    // stopping is ignored.
    if (!_session || _finishing) co_return;
    _finishing = true;
    // Moved out of the member so that neither close() nor the destructor can cancel the session
    // while it stops. The local pointer keeps it alive across the await even if the body is
    // destroyed.
    std::shared_ptr<RecordingSession> session = std::move(_session);
    _session.reset();
    session->disconnect(this);
    QPointer<AudioRecorderBody> self(this);
    std::optional<RecordingResult> result;
    std::exception_ptr failure;
    try {
      auto stopping = session->stop();
      result = co_await std::move(stopping);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      qDebug().noquote() << "[audio_recorder_sheet] stop failed:" << exceptionMessage(failure);
      if (self && !self->_closed) {
        if (self->_o.onError) self->_o.onError(self, exceptionMessage(failure));
        self->close(QVariant());
      }
      co_return;
    }
    // The result is set here, because a failed stop() has already returned above.
    if (self && !self->_closed) self->close(QVariant::fromValue(*result));
  }

  // The button, Escape and the back action all lead here; _confirming keeps a second question from
  // opening over the first, and _finishing rules the question out once the recording is being
  // stopped.
  QCoro::Task<> discard() {
    if (_finishing || _confirming) co_return;
    _confirming = true;
    QPointer<AudioRecorderBody> self(this);
    bool yes = false;
    std::exception_ptr failure;
    try {
      auto asking = _o.confirmDiscard(this);
      yes = co_await std::move(asking);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) co_return;
    // Cleared before the failure is passed on, so the user can be asked again.
    self->_confirming = false;
    if (failure) std::rethrow_exception(failure);
    // Checked again after the wait: if finish() began while the question was open, the finish wins
    // and the answer is ignored.
    if (yes && !self->_closed && !self->_finishing) self->close(QVariant());
  }

  AudioRecorderSheetOptions _o;
  RoundIconButton* _discard;
  RoundIconButton* _finish;
  StyledLabel* _elapsed;
  VoiceWaveform* _waveform;
  // Null until start() succeeds, and null again once finish() or close() has taken the session.
  std::shared_ptr<RecordingSession> _session;
  // Stays true once set, since finishing ends in a close whether stop() succeeds or fails.
  bool _finishing = false;
  bool _confirming = false;
  bool _closed = false;
};

}  // namespace

QCoro::Task<std::optional<RecordingResult>> showAudioRecorderSheet(QWidget* context, AudioRecorderSheetOptions options) {
  AudioRecorderBody* body = nullptr;
  Route* route = openAppBottomSheet(context, [&body, options](QWidget*) -> QWidget* {
    body = new AudioRecorderBody(options);
    return body;
  });
  // Called once the route exists, because attach() looks the route up from the body to register
  // its blocker.
  if (body) body->attach();
  auto waiting = awaitRouteAs<RecordingResult>(route);
  std::optional<RecordingResult> result = co_await std::move(waiting);
  co_return result;
}

}  // namespace kit
