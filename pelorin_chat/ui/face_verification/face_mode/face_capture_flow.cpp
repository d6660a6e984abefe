/*
 * Takes over once the liveness challenge hands over: it checks the face once more, takes and
 * normalises the photo, then uploads it and waits for the verdict, or sums up a dry run in a
 * sheet. Control enters through onCameraStarted, which creates the server task, and onHandOver,
 * which starts afterChallenge; both launch coroutines that nobody awaits. The coroutines share
 * FaceModeState with the view, plus the task, the normalised result and the send report kept here.
 * The order matters: the upload needs the task and the photo, and the stream is stopped only after
 * the photo is taken. After a wait the object or the screen may be gone, so the steps hold a
 * QPointer to the flow and test it, with alive(), before going on.
 */
#include "ui/face_verification/face_mode/face_capture_flow.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <coroutine>

#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/text_exception.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "config/debug_flags.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/sheets.h"
#include "app_ui_kit/theme.h"
#include "errors/api_error.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/face_verification/face_mode/face_mode_texts.h"
#include "ui/face_verification/liveness/face_dir_log.h"
#include "ui/face_verification/liveness/shutter_sound.h"
#include "ui/face_verification/windows_face_camera.h"

namespace app {

namespace {

// The failures this flow raises; their text form reads "Exception: " + message.
class FaceCaptureError : public TextError {
 public:
  using TextError::TextError;
  QString toString() const override { return u"Exception: "_qs + message(); }
};

// What the error sheet shows: the server's message of a business error, else the text form.
QString errorText(std::exception_ptr error) {
  // Rethrowing is how the type behind an exception_ptr is found. The first matching handler wins,
  // so the specific types stand before std::exception and the catch-all.
  try {
    std::rethrow_exception(error);
  } catch (const BusinessApiError& e) {
    return e.message();
  } catch (const TextError& e) {
    return e.toString();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return describeException(error);
  }
}

// Gives a code for a BusinessApiError only. Other failures give none, so a comparison such as
// businessCode(failure) == 270 is simply false for them.
std::optional<int> businessCode(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const BusinessApiError& e) {
    return e.code();
  } catch (...) {
    return std::nullopt;
  }
}

// One decimal place: 1234 ms becomes "1.2" and 0 becomes "0.0". The unit is added by the callers.
QString seconds(qint64 ms) { return QString::number(double(ms) / 1000.0, 'f', 1); }

// The final identity check's one pending answer: the detection handler (a
// similarity) or the state reset (none) fulfils it once; a wait on it ends
// after its time-out at the latest.
struct ProbeSlot {
  explicit ProbeSlot(Clock& c) : clock(c) {}
  Clock& clock;
  // Tells a finished slot from a waiting one; value alone cannot, since an empty value is itself
  // an answer (a reset or a time-out).
  bool done = false;
  std::optional<double> value;
  std::coroutine_handle<> waiter;
  // Zero means that no time-out is running, so there is nothing to cancel.
  TimerId timer = 0;

  void fulfil(std::optional<double> v) {
    // The first answer wins. Several detections, or a late one after the time-out, may still call
    // this; resuming the same coroutine handle twice would be undefined behaviour.
    if (done) return;
    done = true;
    value = v;
    // The time-out is cancelled before the waiter is resumed, so the two cannot both wake it.
    if (timer) clock.cancelTimer(std::exchange(timer, 0));
    // Resumed on a turn of its own, not inside the detection handler.
    if (waiter) clock.startTimer(std::chrono::milliseconds(0), [h = std::exchange(waiter, {})] { h.resume(); });
  }
};

// Lets a coroutine wait on a ProbeSlot. It shares ownership of the slot, and the awaiting
// coroutine reads the slot's value on waking: a similarity, or none.
struct ProbeAwaiter {
  std::shared_ptr<ProbeSlot> slot;
  std::chrono::milliseconds timeout;
  // If the answer came before the co_await, there is no suspension and no timer is started.
  bool await_ready() const noexcept { return slot->done; }
  void await_suspend(std::coroutine_handle<> handle) {
    slot->waiter = handle;
    // The timer holds the slot weakly, so a pending time-out does not keep it alive once the check
    // has gone.
    std::weak_ptr<ProbeSlot> weak = slot;
    slot->timer = slot->clock.startTimer(timeout, [weak] {
      const std::shared_ptr<ProbeSlot> s = weak.lock();
      if (!s || s->done) return;
      // The timer has just fired, so its id is dropped. With done set and value left empty, the
      // waiter sees "no answer", and a later fulfil does nothing.
      s->timer = 0;
      s->done = true;
      // The handle is taken out of the slot before the resume, so no stale handle stays behind
      // while the coroutine runs on. The local shared pointer keeps the slot alive meanwhile.
      if (s->waiter) std::exchange(s->waiter, {}).resume();
    });
  }
  std::optional<double> await_resume() const noexcept { return slot->value; }
};

// The black cover of the final flash: a spinner and "Don't move" in dim white.
class CaptureBlackout : public QWidget {
 public:
  CaptureBlackout(const QString& text, QWidget* parent) : QWidget(parent), _text(text) {
    setObjectName(u"FaceCaptureBlackout"_qs);
    // This attribute tells Qt not to clear the background first, so paintEvent must fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    QColor dim(255, 255, 255);
    dim.setAlphaF(0.38f);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    p.setPen(QPen(dim, 3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this
    // starts at the top and covers 270 degrees. The 28-pixel box ends 6 pixels above the centre
    // and the text starts 8 below it. Nothing animates the arc.
    p.drawArc(QRectF(c.x() - 14, c.y() - 34, 28, 28), 90 * 16, 270 * 16);
    QFont font = p.font();
    font.setPixelSize(16);
    p.setFont(font);
    p.drawText(QRectF(0, c.y() + 8, width(), 24), Qt::AlignHCenter | Qt::AlignTop, _text);
  }

 private:
  QString _text;
};

// Returns a label without a parent; the layout it is put into takes it over. The text wraps and
// can be selected with the mouse, so a message can be copied from the sheet.
QLabel* sheetText(const QString& text, int px, QFont::Weight weight, bool emoji) {
  auto* label = new QLabel(text);
  QFont font = emoji ? kit::withEmojiFallback(label->font()) : label->font();
  font.setPixelSize(px);
  font.setWeight(weight);
  label->setFont(font);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

class IconMark : public QWidget {
 public:
  IconMark(kit::Icon icon, QColor color, int size) : _icon(icon), _color(color) { setFixedSize(size, size); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    kit::paintIcon(p, _icon, QRectF(rect()), _color);
  }

 private:
  kit::Icon _icon;
  QColor _color;
};

// The alignment keeps the child at its own size in the middle instead of stretching it over the
// row. The row becomes the child's parent through the layout.
QWidget* centred(QWidget* child) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child, 0, Qt::AlignHCenter);
  return row;
}

// Sheets open on the navigator around the view; a view outside one shows none.
bool sheetHostFor(const QWidget* view) { return view && kit::Navigator::maybeOf(view); }

}  // namespace

// The arguments are taken by value, as the coroutine outlives the call that made it. With no
// navigator around the context it ends at once, and a caller awaiting it goes on as if the sheet
// had been closed.
QCoro::Task<> showFaceErrorSheet(QPointer<QWidget> context, QString message) {
  if (!sheetHostFor(context)) co_return;
  const AppLocalizations t = textsFor(context);
  kit::WidgetBuilder body = [message, t](QWidget*) -> QWidget* {
    auto* icon = new IconMark(kit::Icon::errorOutline, QColor::fromRgba(0xFFDE3B3B), 64);
    QLabel* text = sheetText(message, 16, QFont::Normal, false);
    text->setObjectName(u"FaceErrorSheetMessage"_qs);
    text->setAlignment(Qt::AlignCenter);
    auto* close = new kit::PrimaryButton(t.close());
    close->setObjectName(u"FaceErrorSheetClose"_qs);
    // The handler is stored in the button it refers to, so it holds a guarded pointer, which reads
    // null once the button is destroyed.
    QPointer<kit::PrimaryButton> guard(close);
    close->setOnPressed([guard] {
      if (guard) kit::closeRoute(guard);
    });
    return new kit::AppBottomSheetBody(kit::column({centred(icon), kit::gap(16), text, kit::gap(24), close}),
                                       QMargins(16, 8, 16, 0));
  };
  QCoro::Task<std::optional<bool>> sheet = kit::showAppBottomSheet<bool>(context, body);
  co_await std::move(sheet);
}


// The summary sheet's body: a fact-check header, the lines, the bold mismatch, the two buttons.
QWidget* buildDryRunSummaryBody(const QString& text, const std::optional<QString>& mismatch, const AppLocalizations& t) {
  // The checklist icon stands for the fact check.
  auto* header = new kit::AppBottomSheetInfoIcon(kit::Icon::list, std::nullopt, 56);
  header->setObjectName(u"FaceSummaryIcon"_qs);
  QList<QWidget*> middle;
  QLabel* lines = sheetText(text, 16, QFont::Normal, true);
  lines->setObjectName(u"FaceSummaryText"_qs);
  middle << lines;
  // The mismatch block is built only when there is one, together with the gap above it, so no
  // empty space is left without it.
  if (mismatch) {
    QLabel* bold = sheetText(*mismatch, 16, QFont::Bold, true);
    bold->setObjectName(u"FaceSummaryMismatch"_qs);
    middle << kit::gap(16) << bold;
  }
  auto* again = new kit::PrimaryButton(u"Повторить"_qs);
  again->setObjectName(u"FaceSummaryRepeat"_qs);
  auto* close = new kit::SecondaryButton(t.close());
  close->setObjectName(u"FaceSummaryClose"_qs);
  QPointer<QWidget> a(again), c(close);
  // The route's result carries the choice: true from this button, false from the other. A sheet
  // closed without a result gives none, which showDryRunSummary also reads as "do not repeat".
  again->setOnPressed([a] {
    if (a) kit::closeRoute(a, QVariant(true));
  });
  close->setOnPressed([c] {
    if (c) kit::closeRoute(c, QVariant(false));
  });
  const QList<QWidget*> top{centred(header)};
  const QList<QWidget*> bottom{kit::column({again, kit::gap(8), close}, 0, QMargins(16, 8, 16, 12))};
  auto* body = new kit::AppBottomSheetScrollBody(top, kit::column(middle, 0, QMargins(16, 8, 16, 8)), bottom);
  body->setObjectName(u"FaceDryRunSummary"_qs);
  return body;
}

QWidget* buildCameraPickerMenu(const QList<WindowsCameraDevice>& devices, const std::optional<QString>& current,
                               const QString& title) {
  QList<kit::MenuEntry> entries;
  for (const WindowsCameraDevice& device : devices) {
    // The row's handler runs long after this function has returned, so it captures its own copy of
    // the id and not a reference into the device list.
    const QString id = device.id;
    // An empty current compares unequal to every id, so no row is then marked. A press closes the
    // sheet with that device's id; saving it and restarting the camera is left to
    // showCameraPicker.
    entries.append(kit::AppBottomSheetMenuRadioItem(kit::Icon::videocam, device.name, current == id,
                                                    [id](QWidget* row) { kit::closeRoute(row, QVariant(id)); }));
  }
  auto* menu = new kit::AppBottomSheetMenu(entries, title);
  menu->setObjectName(u"FaceCameraPicker"_qs);
  return menu;
}

FaceControlPort FaceControlPort::of(std::shared_ptr<FaceControlApi> api) {
  // Each function in the port captures its own shared pointer to the client, so the client lives
  // as long as any copy of the port or of a single function.
  FaceControlPort port;
  port.createTask = [api] { return api->createFaceControlTask(); };
  port.uploadPhoto = [api](QString uri, QByteArray bytes) { return api->uploadPhoto(std::move(uri), std::move(bytes)); };
  port.sendDataList = [api](QList<FaceControlTaskActionDataItem> items, QString taskId) {
    return api->sendFaceControlDataList(std::move(items), std::move(taskId));
  };
  port.checkTask = [api](QString taskId) { return api->checkFaceControlTask(std::move(taskId)); };
  port.getUserId = [api](QString token) { return api->getUserId(std::move(token)); };
  return port;
}

// Turns a photo and its normalising result into the record used by the summary and the notes
// report. The result may be missing; the text is then "?" and the numbers stay at -1, meaning not
// measured.
FaceAuthPhoto faceAuthPhotoOf(const QByteArray& bytes, const std::optional<FacePhotoNormalizeResult>& result,
                              const std::optional<QString>& note) {
  const int width = result ? result->sourceWidth : 0;
  const int height = result ? result->sourceHeight : 0;
  const int crop = result ? result->cropSide : 0;
  const double glare = result ? result->screenGlarePercent : -1;
  const double over = result ? result->overexposedPercent : -1;
  FaceAuthPhoto photo;
  photo.bytes = bytes;
  photo.meanLuma = result ? result->meanLuma : -1;
  QStringList parts;
  // For a 1280 by 720 source, a crop side of 600 and the note "превью", the text becomes "1280×720
  // → кроп 600 (превью)". A part whose size is zero is left out along with its arrow.
  if (width > 0 && height > 0) parts << QString::number(width) + u'×' + QString::number(height);
  if (crop > 0) parts << u"кроп "_qs + QString::number(crop);
  QString source = parts.isEmpty() ? u"?"_qs : parts.join(u" → "_qs);
  if (note) source += u" ("_qs + *note + u')';
  photo.sourceFacts = source;
  // A negative glare means it was not measured, and the field is left as it was constructed. Zero
  // is a real measurement and is shown as 0.0%.
  if (glare >= 0) {
    photo.glare = u"экран "_qs + QString::number(glare, 'f', 1) + u"%, пересвет "_qs + QString::number(over, 'f', 1) + u'%';
  }
  return photo;
}

QString identitySummaryLine(bool identityAvailable, const FaceIdentityTracker& identity) {
  // The checks run from the least to the most complete state: no model, no reference face, a
  // reference with no comparisons, then the figures. The last line dereferences minSimilarity, so
  // the test for it must come first.
  if (!identityAvailable) return u"Идентичность: модель недоступна"_qs;
  if (!identity.referenceEmbedding) return u"Идентичность: репер не снят"_qs;
  if (identity.comparisons == 0 || !identity.minSimilarity) return u"Идентичность: репер снят, сверок нет"_qs;
  return u"Идентичность: %1 сверок, min cos=%2 (порог %3), провалов: %4"_qs.arg(identity.comparisons)
      .arg(*identity.minSimilarity, 0, 'f', 3)
      .arg(FaceIdentityTracker::kSimilarityThreshold)
      .arg(identity.lowMatches);
}

QString planaritySummaryLine(const PlanarityResult& r) {
  QString verdict;
  // A verdict needs at least 12 samples and a turn of 10 degrees on one axis; either axis will do.
  // With 20 samples, 8 degrees of yaw and 14 of pitch, likelyFlat() decides; with 6 and 9 degrees
  // the answer is "мало данных", however many samples there are.
  if (r.sampleCount < 12 || std::max(r.yawRange, r.pitchRange) < 10) verdict = u"мало данных"_qs;
  else verdict = r.likelyFlat() ? u"плоское?"_qs : u"3D"_qs;
  return u"Параллакс носа: slopeY=%1 slopeP=%2 (r %3/%4), Δyaw=%5° Δpitch=%6°, n=%7 → %8"_qs
      .arg(r.yawSlope, 0, 'f', 4)
      .arg(r.pitchSlope, 0, 'f', 4)
      .arg(r.yawCorrelation, 0, 'f', 2)
      .arg(r.pitchCorrelation, 0, 'f', 2)
      .arg(r.yawRange, 0, 'f', 1)
      .arg(r.pitchRange, 0, 'f', 1)
      .arg(r.sampleCount)
      .arg(verdict);
}

FaceCaptureFlow::FaceCaptureFlow(FaceModeState& state, FaceCaptureServices services, QWidget* view, QObject* parent)
    : QObject(parent), _state(state), _services(std::move(services)), _view(view) {
  // The report and the mismatch belong to one attempt, so they are dropped when the state resets
  // and do not appear in the next summary. Passing this as the context ends the connection with
  // the flow.
  connect(&_state, &FaceModeState::stateReset, this, [this] {
    _sendReport.clear();
    _fxidMismatch.reset();
  });
}

// The screen's disposal removes the cover and restores a window maximised for the capture.
FaceCaptureFlow::~FaceCaptureFlow() { undimScreenAfterCapture(); }

void FaceCaptureFlow::print(const QString& line) const { _state.print(line); }

// Says whether the screen still stands, which is a different question from whether this object
// does. Since it reads a member, a coroutine must test its QPointer first, as in "!self ||
// !alive()".
bool FaceCaptureFlow::alive() const { return !_state._disposed; }

bool FaceCaptureFlow::testerRealSend() const {
  // A dry run that sends for real: not a diagnostic challenge, the screen alive, and the account
  // holding the tester role. With no role lookup supplied the answer is false. It is worked out
  // anew at each call.
  return _state._params.dryRun && !_state._diagnosticChallenge && alive() && _services.hasRole &&
         _services.hasRole(u"face-auth-tester"_qs);
}

// The server task is created only when the camera runs. The device list is read in both cases:
// after a failed start no device id is passed, so the camera count is refreshed and the name stays
// as it was.
void FaceCaptureFlow::onCameraStarted(bool started) {
  if (started) fireAndForget(createTask(), u"FaceVerification/createTask"_qs);
  const std::optional<QString> deviceId = started && _state._cameraInfo ? _state._cameraInfo->deviceId : std::nullopt;
  fireAndForget(loadCameraName(deviceId), u"FaceVerification/loadCameraName"_qs);
}

void FaceCaptureFlow::onHandOver(FaceHandOver handOver) {
  fireAndForget(afterChallenge(handOver), u"FaceVerification/capture"_qs);
}

// ---- the task ---------------------------------------------------------------

QCoro::Task<> FaceCaptureFlow::createTask() {
  QPointer<FaceCaptureFlow> self(this);
  // An ordinary dry run creates nothing on the server, so _task stays unset unless this is a
  // tester's real send.
  if (_state._params.dryRun && !testerRealSend()) {
    print(u"[FaceVerification] dryRun: skip createFaceControlTask"_qs);
    co_return;
  }
  // C++ forbids co_await inside a catch handler, and showing the error sheet has to be awaited.
  // The exception is therefore kept here and handled after the try block; the other coroutines of
  // this flow do the same.
  std::exception_ptr failure;
  try {
    QCoro::Task<CreateFaceControlTaskResponse> creating = _services.faceControl.createTask();
    CreateFaceControlTaskResponse reply = co_await std::move(creating);
    if (!self) co_return;
    print(u"[FaceVerification] Task created: "_qs + reply.toString());
    if (reply.task) {
      for (const FaceControlAction& action : reply.task->actions) print(u"[FaceVerification]   action: "_qs + action.toString());
      print(u"[FaceVerification]   uploadUri: "_qs + reply.uploadUri.value_or(u"null"_qs));
    }
    // Stored even if the reply carries no task or upload address; uploadAndVerify and
    // runTesterRealSend check for that before they use it.
    _task = std::move(reply);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || !self) co_return;
  print(u"[FaceVerification] _createTask error: "_qs + describeException(failure) + u'\n');
  if (!alive()) co_return;
  // A tester's run goes on without a task: the failure is put in the report and the sheet is not
  // awaited. A real run cannot succeed without one, so it waits for the sheet to close and then
  // closes the screen with no result.
  if (_state._params.dryRun) {
    _sendReport.append(u"Отправка: задача не создана ("_qs + errorText(failure) + u')');
    fireAndForget(showErrorSheet(errorText(failure)), u"FaceVerification/errorSheet"_qs);
    co_return;
  }
  QCoro::Task<> sheet = showErrorSheet(errorText(failure));
  co_await std::move(sheet);
  if (self && alive() && _services.close) _services.close(std::nullopt);
}

// ---- after the challenge ----------------------------------------------------

QCoro::Task<> FaceCaptureFlow::afterChallenge(FaceHandOver handOver) {
  QPointer<FaceCaptureFlow> self(this);
  switch (handOver) {
    // A diagnostic run takes no photo; the camera is stopped and the summary shown directly.
    case FaceHandOver::diagnosticCompleted: {
      QCoro::Task<> stopping = stopImageStream();
      co_await std::move(stopping);
      if (!self) co_return;
      QCoro::Task<> summary = showDryRunSummary();
      co_await std::move(summary);
      co_return;
    }
    // In the legacy mode the photo is taken as soon as calibration is done, while the user still
    // has the circle to complete. Sending it is left to the legacyFullCircle hand-over below, so
    // tail() is not called here.
    case FaceHandOver::legacyCalibrated: {
      QCoro::Task<> capture = capturePhoto();
      co_await std::move(capture);
      co_return;
    }
    case FaceHandOver::legacyFullCircle: {
      QCoro::Task<> rest = tail(handOver);
      co_await std::move(rest);
      co_return;
    }
    case FaceHandOver::challengeCompleted:
      break;
  }
  QCoro::Task<bool> verifying = verifyIdentityBeforePhoto();
  const bool same = co_await std::move(verifying);
  // This test must come before the answer is used: verifyIdentityBeforePhoto also returns true
  // when the flow or the screen went away during its wait.
  if (!self || !alive()) co_return;
  if (!same) {
    _state.failChallenge(LivenessInterruptReason::faceChanged);
    co_return;
  }
  QCoro::Task<> capture = capturePhoto();
  co_await std::move(capture);
  // capturePhoto deals with its own failure, resetting the state and showing the sheet, and does
  // not throw. The _photoTaken flag is how this caller learns whether there is a photo to send.
  if (!self || !alive() || !_state._photoTaken) co_return;
  QCoro::Task<> rest = tail(handOver);
  co_await std::move(rest);
}

QCoro::Task<> FaceCaptureFlow::tail(FaceHandOver) {
  QPointer<FaceCaptureFlow> self(this);
  _state._captureStartMs = 0;
  // The processing screen is set before the first wait, so the view has already changed while the
  // camera is stopping.
  _state._state = FaceScreenState::processing;
  _state.rebuild();
  QCoro::Task<> stopping = stopImageStream();
  co_await std::move(stopping);
  if (!self || !alive()) co_return;
  if (_state._params.dryRun) {
    // The real send comes before the summary, because the summary prints the report lines that it
    // gathers.
    if (testerRealSend()) {
      QCoro::Task<> sending = runTesterRealSend();
      co_await std::move(sending);
      if (!self || !alive()) co_return;
    }
    QCoro::Task<> summary = showDryRunSummary();
    co_await std::move(summary);
  } else {
    QCoro::Task<> submitting = submitPhoto();
    co_await std::move(submitting);
  }
}

QCoro::Task<bool> FaceCaptureFlow::verifyIdentityBeforePhoto() {
  QPointer<FaceCaptureFlow> self(this);
  // With no model or no reference face there is nothing to compare with, so the check is skipped
  // and the photo goes ahead. False is returned only for a measured similarity below the
  // threshold.
  if (!_state._identityAvailable || !_state._identity.referenceEmbedding) co_return true;
  for (int attempt = 1; attempt <= kIdentityAttempts; ++attempt) {
    // Each attempt gets a slot of its own, since a slot takes a single answer and a timed-out one
    // is finished for good.
    auto slot = std::make_shared<ProbeSlot>(_state._clock);
    // The probe is set before the embedding is requested, so an answer that arrives at once is
    // kept; await_ready then sees it. The closure shares the slot and keeps it alive for the
    // handler.
    _state.setIdentityProbe([slot](std::optional<double> s) { slot->fulfil(s); });
    _state.requestEmbedding();
    ProbeAwaiter wait{slot, kIdentityWait};
    const std::optional<double> similarity = co_await wait;
    if (!self || !alive()) co_return true;
    // Cleared once the wait is over, so that later detections do not go on calling a finished
    // slot.
    _state._identityProbe = nullptr;
    // An empty value means a time-out or a state reset, and the loop tries again. Any similarity,
    // high or low, ends the check at this attempt: a mismatch is not retried.
    if (similarity) {
      const bool ok = *similarity >= FaceIdentityTracker::kSimilarityThreshold;
      _state.challengeLog(u"identity: финальная сверка cos=%1 → %2 (попытка %3)"_qs.arg(*similarity, 0, 'f', 3)
                              .arg(ok ? u"OK"_qs : u"MISMATCH"_qs)
                              .arg(attempt));
      co_return ok;
    }
    _state.challengeLog(u"identity: финальная сверка — таймаут (попытка %1/%2)"_qs.arg(attempt).arg(kIdentityAttempts));
  }
  _state.challengeLog(u"identity: финальная сверка — эмбеддинг не получен за %1 попыток, пропускаем"_qs.arg(kIdentityAttempts));
  co_return true;
}

// ---- the photo --------------------------------------------------------------

QCoro::Task<> FaceCaptureFlow::capturePhoto() {
  QPointer<FaceCaptureFlow> self(this);
  // Decided once for the whole capture, so the dimming and its undoing go together even if the
  // state changes during the waits.
  const bool flash = _state._useFinalFlash && alive();
  std::exception_ptr failure;
  try {
    if (flash) {
      QCoro::Task<> dimming = dimScreenForCapture();
      co_await std::move(dimming);
      if (!self) co_return;
    }
    std::optional<QByteArray> bytes;
    // A failure while taking the picture is held back until the cover is gone. Rethrowing at once
    // would skip the undim below and leave the screen black under the error sheet.
    std::exception_ptr takeFailure;
    try {
      QCoro::Task<std::optional<QByteArray>> taking = takePictureBytes();
      bytes = co_await std::move(taking);
    } catch (...) {
      takeFailure = std::current_exception();
    }
    if (!self) co_return;
    if (flash) undimScreenAfterCapture();
    if (takeFailure) std::rethrow_exception(takeFailure);
    // A missing picture is turned into an exception so that it takes the same path as any other
    // capture failure: log, reset, sheet.
    if (!bytes) throw FaceCaptureError(u"Camera returned no photo bytes"_qs);
    QCoro::Task<FacePhotoNormalizeResult> normalizing =
        normalizeFacePhotoOnWorker(FacePhotoNormalizeRequest{std::move(*bytes), _state._lastFaceBox});
    FacePhotoNormalizeResult result = co_await std::move(normalizing);
    if (!self || !alive()) co_return;
    // The copy has to be made before the next line moves the bytes out of result. What is kept
    // here supplies the source size, crop and glare for the report.
    _normalizeResult = result;
    _state._photoBytes = std::move(result.bytes);
    _state._photoTaken = true;
    _state.rebuild();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || !self) co_return;
  print(u"[FaceVerification] _capturePhoto error: "_qs + describeException(failure));
  if (!alive()) co_return;
  // The stream has not been stopped on this path, as that is left to tail(), so resetting the
  // state is enough. A failed submission has to go through restartFlow, which starts the camera
  // again.
  _state.resetState();
  _state.rebuild();
  QCoro::Task<> sheet = showErrorSheet(errorText(failure));
  co_await std::move(sheet);
}

QCoro::Task<> FaceCaptureFlow::dimScreenForCapture() {
  // A supplied hook replaces the built-in cover. Without a hook, the cover goes on the root
  // overlay; if the view has none, no cover is drawn and the capture continues.
  if (_services.blackout) {
    _services.blackout(true);
  } else if (kit::Overlay* overlay = _view ? kit::Overlay::rootOf(_view) : nullptr) {
    auto* cover = new CaptureBlackout(textsFor(_view).faceDontMove(), overlay);
    overlay->insert(cover);
    cover->show();
    _blackoutEntry = cover;
  }
  // Set even when no cover could be drawn; undimScreenAfterCapture treats the missing cover as
  // nothing to remove.
  _blackoutShown = true;
  const std::function<bool()> isMaximized =
      _services.window.isMaximized ? _services.window.isMaximized
                                   : std::function<bool()>([v = _view] { return v && v->window()->isMaximized(); });
  try {
    // A window that is already maximised is left alone and no flag is set, so undoing the capture
    // does not shrink a window the user had maximised.
    if (!isMaximized()) {
      // Set before the attempt, so a maximise that throws halfway is still followed by a restore.
      _maximizedForCapture = true;
      // The top-level window outlives the screen, so the restore can reach it after the screen went.
      if (_view) _maximizedWindow = _view->window();
      if (_services.window.maximize) _services.window.maximize();
      else if (_maximizedWindow) _maximizedWindow->showMaximized();
    }
  } catch (...) {
    print(u"[FaceVerification] maximize for capture failed: "_qs + describeException(std::current_exception()));
  }
  // The pause comes last, so the cover and the larger window have had kFlashPause to take effect
  // before the picture is taken.
  Clock::SleepAwaiter pause = _state._clock.sleep(kFlashPause);
  co_await pause;
}

void FaceCaptureFlow::undimScreenAfterCapture() {
  // May be called more than once: from capturePhoto after the picture and again from the
  // destructor. Each flag is cleared before its work is done, so a second call finds nothing to
  // do.
  if (_blackoutShown) {
    _blackoutShown = false;
    if (_services.blackout) _services.blackout(false);
    // The entry is a guarded pointer; if the overlay was destroyed first and took the cover with
    // it, this reads null and the removal is skipped.
    if (QWidget* cover = _blackoutEntry.data()) {
      if (kit::Overlay* overlay = qobject_cast<kit::Overlay*>(cover->parentWidget())) overlay->remove(cover);
      cover->deleteLater();
    }
    _blackoutEntry.clear();
  }
  if (!_maximizedForCapture) return;
  _maximizedForCapture = false;
  try {
    if (_services.window.unmaximize) _services.window.unmaximize();
    else if (_maximizedWindow) _maximizedWindow->showNormal();
  } catch (...) {
    // This can run from the destructor, so the line goes straight to the console and not through
    // _state. The exception must be caught here in any case: one that leaves a destructor ends the
    // program.
    printConsoleLine(u"[FaceVerification] unmaximize after capture failed: "_qs + describeException(std::current_exception()));
  }
  _maximizedWindow.clear();
}

QCoro::Task<std::optional<QByteArray>> FaceCaptureFlow::takePictureBytes() {
  QPointer<FaceCaptureFlow> self(this);
  if (ShutterSound* sound = _state._services.sound) sound->play();
  // A shared copy keeps the camera object alive across the wait, even if the state replaces its
  // own pointer in the meantime.
  const std::shared_ptr<WindowsFaceCamera> camera = _state._camera;
  // Having no camera is reported as no bytes; capturePhoto turns that into an error.
  if (!camera) co_return std::nullopt;
  QCoro::Task<std::optional<WinPicture>> taking = camera->takePicture();
  const std::optional<WinPicture> picture = co_await std::move(taking);
  if (!self) co_return std::nullopt;
  if (!picture) {
    print(u"[FaceVerification] Windows takePicture returned null"_qs);
    co_return std::nullopt;
  }
  // Remembers whether the picture was a high-resolution shot or a preview frame. faceAuthPhotoOf
  // puts this label in brackets after the source size.
  _photoSource = picture->hiRes ? u"hi-res"_qs : u"превью"_qs;
  co_return picture->bytes;
}

QCoro::Task<> FaceCaptureFlow::stopImageStream() {
  // The detections are cut off first, because stopping is asynchronous and results could otherwise
  // still reach the state while it is under way.
  QObject::disconnect(_state._detectionSub);
  const std::shared_ptr<WindowsFaceCamera> camera = _state._camera;
  if (!camera) co_return;
  try {
    QCoro::Task<> stopping = camera->stop();
    co_await std::move(stopping);
  } catch (...) {
    // A failure to stop is logged and goes no further, so it does not hold up the upload or the
    // summary. No member is used after the wait, which is why this coroutine needs no QPointer.
    printConsoleLine(u"[FaceVerification] stopImageStream error: "_qs + describeException(std::current_exception()));
  }
}

// ---- upload and verdict -----------------------------------------------------

QCoro::Task<std::optional<QString>> FaceCaptureFlow::uploadAndVerify() {
  QPointer<FaceCaptureFlow> self(this);
  // Reached when creating the task failed or has not finished yet. The exception goes to
  // submitPhoto or runTesterRealSend, each of which reports it in its own way.
  if (!_task || !_task->task || !_task->uploadUri) throw FaceCaptureError(u"Task not created or uploadUri missing"_qs);
  // A copy, because _task is a member that createTask may replace while the waits below are
  // running.
  const FaceControlTask task = *_task->task;
  const QByteArray photo = _state._photoBytes.value_or(QByteArray());
  QCoro::Task<QString> uploading = _services.faceControl.uploadPhoto(*_task->uploadUri, photo);
  const QString fileId = co_await std::move(uploading);
  if (!self) co_return std::nullopt;
  FaceAuthPhotoSlot::last = faceAuthPhotoOf(photo, _normalizeResult, _photoSource);
  QList<FaceControlTaskActionDataItem> items;
  // One photo answers every action of the task: three actions give three items with different
  // action ids and the same file id.
  for (const FaceControlAction& action : task.actions) items.append(FaceControlTaskActionDataItem{action.id, {fileId}});
  QCoro::Task<SendFaceControlDataListResponse> sending = _services.faceControl.sendDataList(items, task.id);
  const SendFaceControlDataListResponse reply = co_await std::move(sending);
  if (!self) co_return std::nullopt;
  print(u"[FaceVerification] sendDataList: "_qs + reply.toString());
  std::optional<QString> userId = reply.userId;
  // The server may give the user id straight away; polling is needed only if it is missing or
  // empty.
  if (!userId || userId->isEmpty()) {
    for (int n = 1; n <= kPollAttempts; ++n) {
      // The sleep comes before each check, the first included, so a run of kPollAttempts takes at
      // least that many intervals before it gives up.
      Clock::SleepAwaiter pause = _state._clock.sleep(kPollInterval);
      co_await pause;
      if (!self || !alive()) co_return std::nullopt;
      QCoro::Task<CheckFaceControlTaskResponse> checking = _services.faceControl.checkTask(task.id);
      const CheckFaceControlTaskResponse check = co_await std::move(checking);
      if (!self) co_return std::nullopt;
      print(u"[FaceVerification] checkTask attempt %1: "_qs.arg(n) + check.toString());
      // Both conditions must hold. Any other reply counts as "not yet" and the polling goes on,
      // whereas an exception from checkTask ends it at once.
      if (check.result == 0 && check.verified) {
        userId = check.userId;
        break;
      }
    }
  }
  // An empty id is turned into none, so callers have a single "not confirmed" value. None is also
  // what they get if the flow went away, so they test for that first.
  if (userId && userId->isEmpty()) userId.reset();
  co_return userId;
}

QCoro::Task<> FaceCaptureFlow::submitPhoto() {
  QPointer<FaceCaptureFlow> self(this);
  // Holds its own copy of the services, because the lines after the final pause may be written
  // when this flow no longer exists; print() would go through members then.
  const std::function<void(const QString&)> console = [services = _state._services](const QString& line) {
    if (services.print) services.print(line);
    else printConsoleLine(line);
  };
  const std::optional<QString> taskId = _task && _task->task ? std::optional<QString>(_task->task->id) : std::nullopt;
  std::optional<FaceVerificationResult> result;
  std::exception_ptr failure;
  try {
    QCoro::Task<std::optional<QString>> verifying = uploadAndVerify();
    const std::optional<QString> userId = co_await std::move(verifying);
    if (!self) co_return;
    // An unconfirmed verdict becomes an exception here, so it is handled like a network failure: a
    // sheet, then a new attempt.
    if (!userId || userId->isEmpty()) throw FaceCaptureError(u"Verification failed: userId not received"_qs);
    result = FaceVerificationToken{*userId, taskId};
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  // Code 270 is an accepted face whose account also needs a password, so it is turned from a
  // failure into a result. The result has to carry the task id; without one the code stays an
  // ordinary error.
  if (failure && businessCode(failure) == 270 && taskId) {
    failure = nullptr;
    result = FaceVerificationNeedsPassword{*taskId};
    if (_services.activationLog) _services.activationLog(u"FaceVerification"_qs, u"result=270, password required"_qs);
    else appLog(LogLabel::activation, u"FaceVerification"_qs, u"result=270, password required"_qs);
  }
  if (failure) {
    print(u"[FaceVerification] _submitPhoto error: "_qs + describeException(failure) + u'\n');
    if (!alive()) co_return;
    QCoro::Task<> sheet = showErrorSheetThenRestart(errorText(failure));
    co_await std::move(sheet);
    co_return;
  }
  if (!alive()) co_return;
  print(u"[FaceVerification] face accepted, showing done..."_qs);
  // The success state is shown for kDoneHold before the screen closes with the result.
  _state._state = FaceScreenState::done;
  _state.rebuild();
  Clock::SleepAwaiter hold = _state._clock.sleep(kDoneHold);
  co_await hold;
  // Worked out once, so the logged value and the decision below agree. After the pause either the
  // flow or the screen may be gone.
  const bool mounted = self && alive();
  const QString type = std::holds_alternative<FaceVerificationToken>(*result) ? u"FaceVerificationToken"_qs
                                                                              : u"FaceVerificationNeedsPassword"_qs;
  console(u"[FaceVerification] mounted=%1, popping with %2"_qs.arg(mounted ? u"true"_qs : u"false"_qs, type));
  if (!mounted) co_return;
  if (_services.close) _services.close(result);
  // Closing may destroy this flow, so this line uses the local console function and touches no
  // member.
  console(u"[FaceVerification] pop() called"_qs);
}

// ---- dry runs ---------------------------------------------------------------

QCoro::Task<> FaceCaptureFlow::runTesterRealSend() {
  QPointer<FaceCaptureFlow> self(this);
  if (!_task || !_task->task) {
    // If createTask failed it has already put its reason in the report; this line is added only
    // when nothing else explains the missing task.
    if (_sendReport.isEmpty()) _sendReport.append(u"Отправка: задача не создана (task=null)"_qs);
    co_return;
  }
  const QString taskId = _task->task->id;
  std::optional<QString> token;
  std::exception_ptr failure;
  try {
    QCoro::Task<std::optional<QString>> verifying = uploadAndVerify();
    token = co_await std::move(verifying);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || !alive()) co_return;
  // The same code as in submitPhoto, but here it only adds a line to the report: a tester's run
  // does not sign anyone in.
  if (failure && businessCode(failure) == 270) {
    _sendReport.append(u"Отправка: task "_qs + taskId + u" — лицо распознано, вход по паролю (270)"_qs);
    co_return;
  }
  if (failure) {
    _sendReport.append(u"Отправка: ошибка ("_qs + errorText(failure) + u')');
    QCoro::Task<> sheet = showErrorSheet(errorText(failure));
    co_await std::move(sheet);
    co_return;
  }
  if (!token) {
    _sendReport.append(u"Отправка: task "_qs + taskId + u" — верификация не подтверждена"_qs);
    co_return;
  }
  // Only the length of the token is written, so the token itself does not get into the summary or
  // the notes report.
  _sendReport.append(u"Отправка: task "_qs + taskId + u" — верификация OK, token "_qs + QString::number(token->size()) +
                     u" симв."_qs);
  // The token is then exchanged for the account it belongs to. The failure variable is free for
  // reuse, since every failing case above has returned.
  std::optional<GetUserIdResponse> reply;
  try {
    QCoro::Task<GetUserIdResponse> asking = _services.faceControl.getUserId(*token);
    reply = co_await std::move(asking);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || !alive()) co_return;
  if (failure) {
    _sendReport.append(u"GetUserId: ошибка ("_qs + errorText(failure) + u')');
    QCoro::Task<> sheet = showErrorSheet(errorText(failure));
    co_await std::move(sheet);
    co_return;
  }
  const QString providerId = QString::number(reply->providerId);
  // With a provider name and id 3 this reads "name (3)"; with no name, or an empty one, just "3".
  const QString provider = reply->provider && !reply->provider->isEmpty() ? *reply->provider + u" ("_qs + providerId + u')'
                                                                           : providerId;
  _sendReport.append(u"GetUserId: result=%1, fxid=%2, provider=%3, userId=%4"_qs.arg(reply->result)
                         .arg(reply->fxid.value_or(u"—"_qs), provider, reply->userId.value_or(u"—"_qs)));
  const QString account = _services.accountId ? _services.accountId().trimmed() : QString();
  const QString fxid = reply->fxid.value_or(QString()).trimmed();
  // Both ids must be known before they are compared. A missing account or a reply without an fxid
  // is no mismatch, and surrounding spaces are trimmed so that they do not make one.
  if (!account.isEmpty() && !fxid.isEmpty() && account != fxid) {
    _fxidMismatch = u"FXID не совпадает: аккаунт "_qs + account + u", ответ сервера "_qs + fxid;
  }
}

QStringList FaceCaptureFlow::dryRunSummaryLines() const {
  const FaceModeState& s = _state;
  const qint64 now = s.nowMs();
  // A moment of zero means it has not happened. Subtracting it would print the clock's whole
  // reading as a duration, so 0 is given instead.
  const auto since = [now](qint64 moment) { return moment ? now - moment : 0; };
  const AppLocalizations t = textsFor(&_state);
  QStringList lines;
  lines << u"Режим: "_qs + (s._useChallenge ? u"challenge"_qs : u"legacy (полный круг)"_qs);
  lines << u"Liveness: "_qs + seconds(since(s._calibratedAtMs)) + u" с"_qs;
  lines << u"Сбросов калибровки: "_qs + QString::number(s._calibration.resetCount);
  // The parallax samples are kept in different places: by the challenge itself in that mode, by
  // the state's own tracker in the legacy one.
  lines << planaritySummaryLine(s._useChallenge ? s._challenge.planarity() : s._planarity.evaluate());
  if (s._useChallenge) {
    lines << u"Сбросов челленджа: "_qs + QString::number(s._interruptCount);
    lines << u"Перемоток (teleport): "_qs + QString::number(s._challenge.teleportCount);
    lines << identitySummaryLine(s._identityAvailable, s._identity);
    const auto& stats = s._challenge.stepStats();
    const auto passed = std::count_if(stats.begin(), stats.end(), [](const LivenessStepStat& st) { return st.passed; });
    lines << u"Шаги (пройдено %1/%2):"_qs.arg(passed).arg(stats.size());
    if (s._calibrationDurationMs > 0) lines << u"  ✓ Калибровка — "_qs + seconds(s._calibrationDurationMs) + u" с"_qs;
    for (const LivenessStepStat& st : stats) {
      lines << u"  "_qs + (st.passed ? u"✓"_qs : u"✗"_qs) + u' ' + livenessStepLabel(st.step, t) + u" — "_qs +
                   seconds(st.elapsedMs) + u" с"_qs + (st.passed ? QString() : u" (не пройдено)"_qs);
    }
    // Zero is a valid length for this pause and a negative value means there was none, unlike the
    // calibration line above, which needs more than zero.
    if (s._challenge.finalPauseDurationMs >= 0) {
      lines << u"  ✓ Подготовка снимка — "_qs + seconds(s._challenge.finalPauseDurationMs) + u" с"_qs;
    }
  } else {
    lines << u"Направлений пройдено: "_qs + QString::number(s._matchedDirections.size());
  }
  const bool photo = s._photoBytes.has_value();
  if (!photo) {
    lines << u"Фото: нет"_qs;
  } else {
    // The size is rounded to whole units of 1024 bytes: 100000 bytes gives 97.66 and prints as 98.
    // "Not sent" is added only when the report is empty, as any line in it means that a send was
    // at least considered.
    lines << u"Фото: "_qs + QString::number(qRound(double(s._photoBytes->size()) / 1024.0)) + u" КБ"_qs +
                 (_sendReport.isEmpty() ? u" (не отправлено)"_qs : QString());
    const FaceAuthPhoto record = faceAuthPhotoOf(*s._photoBytes, _normalizeResult, _photoSource);
    lines << u"Источник: "_qs + record.sourceSummary();
    if (const std::optional<QString> glare = record.glareSummary()) lines << u"Блик: "_qs + *glare;
  }
  lines << _sendReport;
  lines << u"Полное время: "_qs + seconds(since(s._firstFrameMs)) + u" с"_qs;
  return lines;
}

QCoro::Task<> FaceCaptureFlow::showDryRunSummary() {
  QPointer<FaceCaptureFlow> self(this);
  if (!alive()) co_return;
  // A run that ended without a photo, such as a diagnostic one, leaves the last stored photo as it
  // was and sends no notes report.
  if (_state._photoBytes) {
    FaceAuthPhotoSlot::last = faceAuthPhotoOf(*_state._photoBytes, _normalizeResult, _photoSource);
    if (_services.sendPhotoToNotes) _services.sendPhotoToNotes(true, _sendReport, _fxidMismatch);
  }
  // The text is built before the sheet opens, so the total time does not include how long the user
  // spends reading it.
  const QString text = dryRunSummaryLines().join(u'\n');
  _state._state = FaceScreenState::done;
  _state.rebuild();
  // Stays false when no sheet can be shown or the sheet is dismissed; the screen then closes with
  // no result.
  bool again = false;
  if (_services.showSummarySheet) {
    QCoro::Task<bool> sheet = _services.showSummarySheet(text, _fxidMismatch);
    again = co_await std::move(sheet);
  } else if (sheetHostFor(_view)) {
    const AppLocalizations t = textsFor(_view);
    const std::optional<QString> mismatch = _fxidMismatch;
    QCoro::Task<std::optional<bool>> sheet = kit::showAppBottomSheet<bool>(
        _view, [text, mismatch, t](QWidget*) { return buildDryRunSummaryBody(text, mismatch, t); });
    again = (co_await std::move(sheet)).value_or(false);
  }
  if (!self || !alive()) co_return;
  if (again) restartFlow();
  else if (_services.close) _services.close(std::nullopt);
}

// ---- sheets, restart --------------------------------------------------------

QCoro::Task<> FaceCaptureFlow::showErrorSheet(QString message) {
  QPointer<FaceCaptureFlow> self(this);
  // Marks that a sheet covers the screen for as long as it is open. If the screen has gone by the
  // time the sheet closes, the flag is left alone.
  _state._sheetOpen = true;
  if (_services.showErrorSheet) {
    QCoro::Task<> sheet = _services.showErrorSheet(message);
    co_await std::move(sheet);
  } else {
    QCoro::Task<> sheet = showFaceErrorSheet(_view, message);
    co_await std::move(sheet);
  }
  if (!self || !alive()) co_return;
  _state._sheetOpen = false;
}

QCoro::Task<> FaceCaptureFlow::showErrorSheetThenRestart(QString message) {
  QPointer<FaceCaptureFlow> self(this);
  QCoro::Task<> sheet = showErrorSheet(std::move(message));
  co_await std::move(sheet);
  // The new attempt starts only after the user has closed the sheet, and only if the screen is
  // still there.
  if (self && alive()) restartFlow();
}

void FaceCaptureFlow::restartFlow() {
  _state.resetState();
  // The interruption count and the first-frame moment feed the summary, so they start from zero
  // here and the next summary covers the new attempt alone.
  _state._interruptCount = 0;
  _state._firstFrameMs = 0;
  _state._state = FaceScreenState::camera;
  _state.rebuild();
  // Starts the camera again, since stopImageStream has stopped it on the paths that lead here.
  fireAndForget(_state.initCamera(), u"FaceVerification/initCamera"_qs);
}

void FaceCaptureFlow::retryFromErrorView() {
  if (!alive()) return;
  _state.resetState();
  _state._state = FaceScreenState::camera;
  // The message is cleared together with the switch back to the camera state, so the old error is
  // not carried into the new attempt.
  _state._errorMessage.reset();
  _state.rebuild();
  fireAndForget(_state.initCamera(), u"FaceVerification/initCamera"_qs);
}

// ---- the camera label, the picker, the log ---------------------------------

QCoro::Task<> FaceCaptureFlow::loadCameraName(std::optional<QString> deviceId) {
  QPointer<FaceCaptureFlow> self(this);
  engine::BinaryMessenger* messenger = _state._services.messenger;
  if (!messenger) co_return;
  QCoro::Task<QList<WindowsCameraDevice>> listing = WindowsCamera::listDevices(*messenger);
  const QList<WindowsCameraDevice> devices = co_await std::move(listing);
  if (!self || !alive()) co_return;
  std::optional<QString> name;
  // With no id there is nothing to look up, but the count below is still updated. The list gives
  // the readable name; the camera info supplies only the id.
  if (deviceId) {
    for (const WindowsCameraDevice& device : devices) {
      if (device.id == *deviceId) {
        name = device.name;
        break;
      }
    }
  }
  _state._cameraCount = int(devices.size());
  // An id that is not in the list keeps the previous name instead of blanking the label.
  if (name) _state._cameraName = name;
  _state.rebuild();
  if (name && _state._diagnosticChallenge) _state.challengeLog(u"env: camera name=\""_qs + *name + u'"');
}

QCoro::Task<> FaceCaptureFlow::showCameraPicker() {
  QPointer<FaceCaptureFlow> self(this);
  engine::BinaryMessenger* messenger = _state._services.messenger;
  if (!messenger) co_return;
  QCoro::Task<QList<WindowsCameraDevice>> listing = WindowsCamera::listDevices(*messenger);
  const QList<WindowsCameraDevice> devices = co_await std::move(listing);
  // An empty device list shows no sheet at all.
  if (!self || !alive() || devices.isEmpty()) co_return;
  const std::optional<QString> current = _state._cameraInfo ? _state._cameraInfo->deviceId : std::nullopt;
  // Set after the early returns above, so none of them can leave the flag on with no sheet open.
  _state._sheetOpen = true;
  std::optional<QString> answer;
  if (_services.pickCamera) {
    QCoro::Task<std::optional<QString>> picking = _services.pickCamera(devices, current);
    answer = co_await std::move(picking);
  } else if (sheetHostFor(_view)) {
    const QString title = textsFor(_view).chooseCamera();
    QCoro::Task<std::optional<QString>> picking = kit::showAppBottomSheet<QString>(
        _view, [devices, current, title](QWidget*) { return buildCameraPickerMenu(devices, current, title); });
    answer = co_await std::move(picking);
  }
  if (!self || !alive()) co_return;
  _state._sheetOpen = false;
  // Nothing is saved or restarted if the sheet was dismissed, the same camera was picked, or there
  // is no preference store.
  if (!answer || answer == current || !_state._services.preferences) co_return;
  // The choice is not passed to initCamera, so it has to be in the preferences before the camera
  // is started again.
  QCoro::Task<> saving = WindowsCamera::saveDeviceId(*_state._services.preferences, answer);
  co_await std::move(saving);
  if (!self || !alive()) co_return;
  fireAndForget(_state.initCamera(), u"FaceVerification/initCamera"_qs);
}

QCoro::Task<> FaceCaptureFlow::copyCameraLog(std::optional<QString> effectiveDeviceId) {
  QPointer<FaceCaptureFlow> self(this);
  engine::BinaryMessenger* messenger = _state._services.messenger;
  if (!messenger) co_return;
  QCoro::Task<QString> reading = WindowsCamera::getLog(*messenger);
  const QString log = co_await std::move(reading);
  const std::optional<QString> saved =
      _state._services.preferences ? WindowsCamera::savedDeviceId(*_state._services.preferences) : std::nullopt;
  if (!self || !alive()) co_return;
  QString text = u"--- Face login camera log ---\n"_qs;
  // The saved and the effective id are written side by side because they can differ; comparing
  // them shows whether the remembered camera is the one in use.
  text += u"saved deviceId: "_qs + saved.value_or(u"<none>"_qs) + u'\n';
  text += u"effective deviceId: "_qs + effectiveDeviceId.value_or(u"<none>"_qs) + u'\n';
  text += u"--- native capture log ---\n"_qs;
  // An empty log is spelled out, so a reader can tell it from a text that was cut short.
  text += log.isEmpty() ? u"<empty>\n"_qs : log;
  if (_services.copyToClipboard) {
    _services.copyToClipboard(text);
  } else if (_view) {
    QCoro::Task<> copying = kit::copyToClipboardWithToast(_view, text, textsFor(_view).cameraLogCopied());
    co_await std::move(copying);
  }
}

// ---- the diagnostic filter -------------------------------------------------

bool FaceCaptureFlow::diagFilterActive() {
  return diagnosticFilterActive(DebugFlags::livenessDiagnosticSteps.value(), FaceLivenessChallenge::diagnosticStepPool());
}

QCoro::Task<> FaceCaptureFlow::openDiagnosticFilter() {
  QPointer<FaceCaptureFlow> self(this);
  const std::vector<LivenessStep> pool = FaceLivenessChallenge::diagnosticStepPool();
  const std::optional<QSet<QString>> stored = DebugFlags::livenessDiagnosticSteps.value();
  QSet<QString> selected;
  // No stored choice, or an empty one, means that every step is on, so the screen opens with the
  // whole pool ticked. Steps are identified by their text(), which must therefore match what was
  // stored.
  if (stored && !stored->isEmpty()) selected = *stored;
  else for (const LivenessStep& step : pool) selected.insert(step.text());
  const int repeats = DebugFlags::livenessDiagnosticRepeats.value();
  std::optional<LivenessDiagnosticFilterAnswer> answer;
  if (_services.openFilter) {
    QCoro::Task<std::optional<LivenessDiagnosticFilterAnswer>> opening = _services.openFilter(pool, selected, repeats);
    answer = co_await std::move(opening);
  } else if (sheetHostFor(_view)) {
    const AppLocalizations t = textsFor(_view);
    kit::Route* route = kit::openAppScreen(_view, [pool, selected, repeats, t](QWidget*) {
      return new LivenessDiagnosticFilterScreen(
          pool, [t](const LivenessStep& step) { return livenessStepParts(step, t); }, selected, repeats);
    }, kit::ScreenPresentation::fullscreen, u"LivenessDiagnosticFilterScreen"_qs);
    // If no route was opened there is nothing to wait for; the answer stays empty and the settings
    // are left as they are.
    if (route) {
      QCoro::Task<std::optional<LivenessDiagnosticFilterAnswer>> waiting =
          kit::awaitRouteAs<LivenessDiagnosticFilterAnswer>(route);
      answer = co_await std::move(waiting);
    }
  }
  if (!answer || !self || !alive()) co_return;
  // The stored value is passed as it was read, not the filled-in selection, so a choice that was
  // never made stays distinct from all steps ticked by hand. An empty result means there is
  // nothing to save, and the running challenge is not reset.
  const std::optional<DiagnosticFilterSave> save = diagnosticFilterSave(pool, stored, repeats, *answer);
  if (!save) co_return;
  QCoro::Task<> savingSteps = DebugFlags::setLivenessDiagnosticSteps(save->steps);
  co_await std::move(savingSteps);
  QCoro::Task<> savingRepeats = DebugFlags::setLivenessDiagnosticRepeats(save->repeats);
  co_await std::move(savingRepeats);
  if (!self || !alive()) co_return;
  // The challenge is reset only after both settings have been stored, so it does not restart
  // between the two writes with one new value and one old.
  _state.resetState();
  _state.rebuild();
}

}  // namespace app
