/*
 * Shows the face mode as a stack of child widgets: the mirrored video, the overlay, the prompt,
 * and the processing, done and error screens. One state object drives them: each of its change
 * signals runs rebuild, which picks the prompt, shows or hides the layers and lays them out again
 * only when a place has changed. Camera frames take a separate path, in which the registrar's
 * listener queues a refresh on the UI thread that copies the pixels and repaints the video. The
 * animations only supply progress values, which the painting code reads when it draws.
 */
#include "ui/face_verification/face_mode/face_mode_view.h"

#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QResizeEvent>
#include <QToolButton>
#include <atomic>
#include <cmath>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"
#include "engine/texture_registrar.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/face_verification/face_mode/face_interrupted_sheet.h"
#include "ui/face_verification/face_mode/liveness_diagnostic_filter.h"
#include "ui/face_verification/win_camera_label.h"

namespace app {

namespace {

// Qt measures arcs in sixteenths of a degree, counterclockwise, so the negative start makes the
// arc run clockwise as phase grows. Phase 0.25 starts at -1440, a quarter turn; the span of 270
// degrees leaves a quarter of the ring open.
void paintSpinner(QPainter& p, const QRectF& box, const QColor& color, double phase, double width) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, width);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  // The pen is centred on the path, so half its width is taken off each side to keep the stroke
  // inside the box.
  const double inset = width / 2;
  p.drawArc(box.adjusted(inset, inset, -inset, -inset), int(-phase * 360 * 16), 270 * 16);
  p.restore();
}

// The diagnostic runs' filter button: a funnel on a dark disc, filled while a
// stored selection leaves steps out.
class FaceFilterButton : public QAbstractButton {
 public:
  FaceFilterButton(std::function<bool()> active, QWidget* parent) : QAbstractButton(parent), _active(std::move(active)) {
    setObjectName(u"FaceDiagnosticFilter"_qs);
    setToolTip(u"Жесты диагностики"_qs);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 40);
  }
  // An empty callback counts as no filter. The callback is asked at each paint, so the button has
  // to be updated after the selection changes, as rebuild does.
  bool filled() const { return _active && _active(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawEllipse(QRectF(rect()));
    paintFilterIcon(p, QRectF(8, 8, 24, 24), Qt::white, filled());
  }

 private:
  std::function<bool()> _active;
};

}  // namespace

// ---- the texture ----------------------------------------------------------

struct FaceTextureView::Relay {
  // Read only in the queued call on the UI thread; the listener itself touches just the flag. It
  // turns null when the view is destroyed.
  QPointer<FaceTextureView> view;
  // True from the moment a refresh is queued until it begins. It is atomic because the listener
  // sets it and the queued call clears it, and the two need not share a thread.
  std::atomic<bool> pending{false};
};

namespace {
// The registrar has one frame listener: the newest view holds it (UI thread only).
const void* frameListenerOwner = nullptr;
}  // namespace

// Without a registrar no listener is set, and the view shows only the pictures given to setFrame.
FaceTextureView::FaceTextureView(engine::TextureRegistrar* textures, QWidget* parent)
    : QWidget(parent), _textures(textures), _relay(std::make_shared<Relay>()) {
  setObjectName(u"FaceTextureView"_qs);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _relay->view = this;
  if (_textures) {
    frameListenerOwner = _relay.get();
    // The listener holds a weak reference, so a frame that arrives after the view and its relay
    // are gone finds nothing to lock and returns.
    std::weak_ptr<Relay> weak = _relay;
    _textures->SetFrameListener([weak](int64_t) {
      const std::shared_ptr<Relay> relay = weak.lock();
      // exchange returns the old value: the first frame sees false and queues a refresh, while
      // those that follow before it runs see true and queue nothing. However many frames arrive
      // while the UI thread is busy, one refresh is waiting.
      if (!relay || relay->pending.exchange(true)) return;
      // Queued on the application object rather than the view, because the view may be destroyed
      // before the call runs; the lambda checks for that itself.
      QMetaObject::invokeMethod(
          qApp,
          [weak] {
            const std::shared_ptr<Relay> r = weak.lock();
            if (!r) return;
            // Cleared before the copy, so a frame that arrives during refresh queues another call
            // instead of being missed.
            r->pending = false;
            if (r->view && r->view->refresh()) r->view->update();
          },
          Qt::QueuedConnection);
    });
  }
}

FaceTextureView::~FaceTextureView() {
  // The relay's address tells whether this view still holds the listener. If a newer view has
  // registered since, clearing it here would stop that view's frames.
  if (_textures && frameListenerOwner == _relay.get()) {
    _textures->SetFrameListener(nullptr);
    frameListenerOwner = nullptr;
  }
}

// Only a moved rectangle repaints at once. A new id or frame size matters to the copying alone and
// takes effect at the next refresh.
void FaceTextureView::setTexture(int64_t textureId, QSize frameSize, QRectF scaledRect) {
  _textureId = textureId;
  _frameSize = frameSize;
  if (_scaledRect != scaledRect) {
    _scaledRect = scaledRect;
    update();
  }
}

// Returns false and keeps the last picture when there is no registrar, the id is negative or the
// copy fails, so a missed frame does not blank the video.
bool FaceTextureView::refresh() {
  if (!_textures || _textureId < 0) return false;
  std::vector<uint8_t> bytes;
  size_t width = 0, height = 0;
  // The delivered size may differ from the requested one, so the buffer is checked against the
  // delivered size at four bytes per pixel: 640 by 480 needs 1228800 bytes. A shorter buffer would
  // let QImage read past its end.
  if (!_textures->CopyFrame(_textureId, size_t(_frameSize.width()), size_t(_frameSize.height()), bytes, width,
                            height) ||
      width == 0 || height == 0 || bytes.size() < width * height * 4) {
    return false;
  }
  // This QImage constructor only wraps the bytes, which are freed when the function returns; copy
  // gives _frame pixels of its own.
  _frame = QImage(bytes.data(), int(width), int(height), int(width * 4), QImage::Format_RGBA8888).copy();
  return true;
}

// Shows a picture without going through the registrar; the next successful refresh replaces it.
void FaceTextureView::setFrame(QImage frame) {
  _frame = std::move(frame);
  update();
}

void FaceTextureView::paintEvent(QPaintEvent*) {
  if (_frame.isNull() || _scaledRect.isEmpty()) return;
  QPainter p(this);
  p.setClipRect(rect());
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Mirrored about the rectangle's vertical axis, like a mirror.
  p.translate(_scaledRect.center().x(), 0);
  // Together with the two translations this maps x to twice the centre minus x. For a rectangle
  // from 100 to 300 the centre is 200, so 100 and 300 change places and the picture stays within
  // the same rectangle.
  p.scale(-1, 1);
  p.translate(-_scaledRect.center().x(), 0);
  p.drawImage(_scaledRect, _frame);
}

// ---- the no-stream notice -------------------------------------------------

WinCameraNoStreamNotice::WinCameraNoStreamNotice(const QString& text, const QString& tooltip,
                                                 std::function<void()> action, QWidget* parent)
    : QWidget(parent) {
  setObjectName(u"WinCameraNoStreamNotice"_qs);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 4, 4, 4);
  row->setSpacing(4);
  auto* label = new QLabel(text, this);
  label->setObjectName(u"WinCameraNoStreamText"_qs);
  label->setWordWrap(true);
  QFont font = kit::withEmojiFallback(label->font());
  font.setPixelSize(14);
  font.setWeight(QFont::Medium);
  label->setFont(font);
  label->setStyleSheet(u"color: #ffffff; background: transparent;"_qs);
  row->addWidget(label, 1);
  auto* copy = new QToolButton(this);
  copy->setObjectName(u"WinCameraNoStreamCopy"_qs);
  copy->setToolTip(tooltip);
  copy->setAutoRaise(true);
  copy->setFixedSize(36, 36);
  // The style's own hover panel is light and would hide the white icon: a faint white circle instead.
  copy->setStyleSheet(u"QToolButton { border: none; border-radius: 18px; background: transparent; }"
                      " QToolButton:hover { background: rgba(255, 255, 255, 40); }"
                      " QToolButton:pressed { background: rgba(255, 255, 255, 70); }"_qs);
  // 36 device pixels stand for 18 logical ones, which keeps the icon sharp at double density. With
  // the ratio set before painting, the icon is drawn in the 18-unit coordinates.
  QPixmap icon(18 * 2, 18 * 2);
  icon.setDevicePixelRatio(2);
  icon.fill(Qt::transparent);
  {
    // The block ends the painter before the pixmap is handed to the icon.
    QPainter p(&icon);
    kit::paintIcon(p, kit::Icon::copy, QRectF(0, 0, 18, 18), Qt::white);
  }
  copy->setIcon(QIcon(icon));
  copy->setIconSize(QSize(18, 18));
  // The callback is captured by value, since the constructor's argument is gone by the time of a
  // click; an empty one makes the button do nothing.
  connect(copy, &QToolButton::clicked, this, [action] {
    if (action) action();
  });
  row->addWidget(copy);
}

void WinCameraNoStreamNotice::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath panel;
  panel.addRoundedRect(QRectF(rect()), 12, 12);
  QColor black(Qt::black);
  black.setAlphaF(0.55f);
  p.fillPath(panel, black);
}

// ---- the layers -----------------------------------------------------------

void FaceLayer::paintEvent(QPaintEvent*) {
  // The layer only forwards its painter. In this view the callbacks are FaceModeView methods that
  // read its members, so the layers have to be deleted before those members.
  QPainter p(this);
  _paint(p);
}

// The prompt: the current text fading and scaling in, the previous one out.
void FaceModeView::paintPrompt(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // When no fade is running t is 1: the current text is drawn in full and the previous one, at
  // progress 0, is skipped. Halfway through, both are drawn at half opacity, the current one
  // further dimmed by its pulse.
  const double t = _crossFade->state() == QAbstractAnimation::Running ? _crossFade->currentValue().toDouble() : 1.0;
  const QEasingCurve back(QEasingCurve::OutBack);
  const QRectF box(QPointF(0, 0), QSizeF(_promptLabel->size()));
  const auto draw = [&](const QString& text, double progress, double opacity) {
    if (text.isEmpty() || progress <= 0) return;
    const QColor color = promptColor();
    p.save();
    p.setOpacity(std::clamp(progress, 0.0, 1.0) * opacity);
    // The scale grows from 0.5 to 1. OutBack overshoots to about 1.1 before it settles, so the
    // text briefly reaches about 1.05 of its size, while the opacity follows the plain progress.
    const double scale = 0.5 + 0.5 * back.valueForProgress(std::clamp(progress, 0.0, 1.0));
    p.translate(box.center());
    p.scale(scale, scale);
    p.translate(-box.center());
    p.setFont(FaceOverlayPainter::promptFont());
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    if (FaceOverlayPainter::promptHasShadow(color)) {
      // black54 with blur 8 at zero offset: a few soft offsets around the text.
      QColor shadow = QColor::fromRgba(0x8A000000);
      // The four copies overlap, so each takes a quarter of the alpha: 0x8A is about 0.54, which
      // leaves about 0.135 for each.
      shadow.setAlphaF(shadow.alphaF() / 4);
      p.setPen(shadow);
      for (const QPointF d : {QPointF(-1.5, 0), QPointF(1.5, 0), QPointF(0, -1.5), QPointF(0, 1.5)}) {
        p.drawText(box.translated(d), flags, text);
      }
    }
    p.setPen(color);
    p.drawText(box, flags, text);
    p.restore();
  };
  // The old text runs the same curve backwards. It gets no pulse, because _prompt already
  // describes the new one.
  draw(_previousPrompt, 1 - t, 1.0);
  draw(_prompt.text, t, promptOpacity());
}

// The processing and done overlays.
void FaceModeView::paintStateOverlay(QPainter& p) {
  QColor background = screenBackground();
  background.setAlphaF(0.7f);
  p.fillRect(QRect(QPoint(0, 0), size()), background);
  const QPointF c = _state->displayRect().center();
  if (_state->state() == FaceScreenState::processing) {
    const QColor color = isDarkTheme() ? QColor(Qt::white) : QColor::fromRgba(0xFF326AFB);
    // The arrow pulse also serves as the spinner's clock, one turn in 1100 ms. With reduced motion
    // it is not started and the arc stands still.
    paintSpinner(p, QRectF(c.x() - 20, c.y() - 20, 40, 40), color, _arrowPulse->currentValue().toDouble(), 4);
  } else {
    // rebuild shows this layer only while processing or done, so this branch is the done state.
    paintFaceRoundMark(p, QRectF(c.x() - 40, c.y() - 40, 80, 80), QColor::fromRgba(0xFF7EEF3C), FaceRoundMark::check);
  }
}

// ---- the view --------------------------------------------------------------

FaceModeView::FaceModeView(FaceModeParams params, FaceModeServices services, engine::TextureRegistrar* textures,
                           QWidget* parent)
    : QWidget(parent), _state(new FaceModeState(std::move(params), std::move(services), this)) {
  setObjectName(u"FaceModeView"_qs);
  const AppLocalizations texts = textsFor(this);
  // Siblings created later lie on top: the overlay covers the video, the prompt covers the
  // overlay, and the state overlay covers them all.
  _texture = new FaceTextureView(textures, this);
  _overlay = new FaceLayer(this, u"FaceOverlayLayer"_qs, [this](QPainter& p) { paintOverlays(p); }, true);
  _promptLabel = new FaceLayer(this, u"FacePrompt"_qs, [this](QPainter& p) { paintPrompt(p); }, true);

  _connecting = new QWidget(this);
  _connecting->setObjectName(u"FaceConnectingCamera"_qs);
  {
    auto* column = new QVBoxLayout(_connecting);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // An empty placeholder that only reserves room in the column; paintEvent finds it by name and
    // draws the arc on the view itself.
    auto* spinner = new QWidget(_connecting);
    spinner->setFixedSize(36, 36);
    spinner->setObjectName(u"FaceConnectingSpinner"_qs);
    auto* text = new QLabel(texts.faceConnectingCamera(), _connecting);
    text->setObjectName(u"FaceConnectingText"_qs);
    QFont font = text->font();
    font.setPixelSize(16);
    text->setFont(font);
    text->setAlignment(Qt::AlignCenter);
    column->addStretch(1);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);
  }
  _noStream = new WinCameraNoStreamNotice(texts.cameraNoStream(), texts.copyCameraLog(),
                                          _state->services().copyCameraLog, this);
  _stateOverlay = new FaceLayer(this, u"FaceStateOverlay"_qs, [this](QPainter& p) { paintStateOverlay(p); }, false);
  // The error state's message (the capture's error screen adds its retry).
  _errorView = new QWidget(this);
  _errorView->setObjectName(u"FaceErrorView"_qs);
  {
    auto* column = new QVBoxLayout(_errorView);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(16);
    // Left without a picture here; rebuild paints it the first time an error is shown.
    auto* icon = new QLabel(_errorView);
    icon->setObjectName(u"FaceErrorIcon"_qs);
    icon->setFixedSize(64, 64);
    auto* message = new QLabel(_errorView);
    message->setObjectName(u"FaceErrorMessage"_qs);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    QFont font = message->font();
    font.setPixelSize(16);
    message->setFont(font);
    auto* retry = new kit::PrimaryButton(kit::PrimaryButton::Options{.label = texts.faceVerificationTitle(),
                                                                     .icon = kit::Icon::sync},
                                         _errorView);
    retry->setObjectName(u"FaceErrorRetry"_qs);
    retry->setOnPressed([this] {
      // The service is looked up at the press, and an unset one makes the button do nothing.
      if (_state->services().retryFromError) _state->services().retryFromError();
    });
    auto* settings = new kit::SecondaryButton(
        kit::SecondaryButton::Options{.label = texts.openSettings(), .margin = QMargins(12, 0, 12, 0)}, _errorView);
    settings->setObjectName(u"FaceErrorOpenSettings"_qs);
    settings->setOnPressed([this] {
      if (_state->services().openCameraSettings) _state->services().openCameraSettings();
    });
    column->addStretch(1);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(message);
    column->addSpacing(8);
    column->addWidget(retry);
    column->addWidget(settings);
    column->addStretch(1);
  }

  _filterButton = new FaceFilterButton(_state->services().diagnosticFilterActive, this);
  connect(_filterButton, &QAbstractButton::clicked, this, [this] {
    if (_state->services().openDiagnosticFilter) _state->services().openDiagnosticFilter();
  });

  // Prompt pulse 1 → 0.3 ease-in-out, forth and back; step flash 1 → 0 ease-out
  // quadratic, resting at its end; the arrow pulse 0 → 1 repeating.
  _flash = new QVariantAnimation(this);
  _flash->setDuration(1600);  // 800 ms forth, 800 ms back
  _flash->setStartValue(0.0);
  _flash->setEndValue(1.0);
  _flash->setLoopCount(-1);
  _stepFlash = new QVariantAnimation(this);
  _stepFlash->setDuration(700);
  _stepFlash->setStartValue(0.0);
  _stepFlash->setEndValue(1.0);
  _arrowPulse = new QVariantAnimation(this);
  _arrowPulse->setDuration(1100);
  _arrowPulse->setStartValue(0.0);
  _arrowPulse->setEndValue(1.0);
  _arrowPulse->setLoopCount(-1);
  _crossFade = new QVariantAnimation(this);
  _crossFade->setDuration(400);
  _crossFade->setStartValue(0.0);
  _crossFade->setEndValue(1.0);
  // Each animation repaints the layers that read its value: the pulse and the fade go to the
  // prompt, the step flash and the arrow to the overlay. The arrow pulse also goes to the state
  // overlay, for its spinner.
  connect(_flash, &QVariantAnimation::valueChanged, _promptLabel, qOverload<>(&QWidget::update));
  connect(_crossFade, &QVariantAnimation::valueChanged, _promptLabel, qOverload<>(&QWidget::update));
  connect(_stepFlash, &QVariantAnimation::valueChanged, _overlay, qOverload<>(&QWidget::update));
  connect(_arrowPulse, &QVariantAnimation::valueChanged, _overlay, qOverload<>(&QWidget::update));
  connect(_arrowPulse, &QVariantAnimation::valueChanged, _stateOverlay, qOverload<>(&QWidget::update));
  // With reduced motion neither loop starts. The code that reads them checks for a running
  // animation and falls back to fixed values: full opacity for the prompt and the middle of the
  // pulse for the arrow.
  if (!kit::Motion::reduced()) {
    _flash->start();
    _arrowPulse->start();
  }
  connect(_state, &FaceModeState::changed, this, &FaceModeView::rebuild);
  connect(_state, &FaceModeState::stepFlash, this, [this] {
    if (kit::Motion::reduced()) return;
    // start does nothing on a running animation, so it is stopped first; a second step passed
    // within 700 ms then flashes from the beginning.
    _stepFlash->stop();
    _stepFlash->start();
  });
  // Only the return to the foreground matters; the camera keeps running in the background.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) _state->onResumed();
  });
  // Visibility, colours and layout are set before the state is initialised; from then on the
  // changed signal keeps them current.
  rebuild();
  _state->initState();
}

FaceModeView::~FaceModeView() {
  _state->dispose();
  // The painters read the state until the children go.
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

bool FaceModeView::isDarkTheme() const { return kit::ThemeData::of(this).isDark(); }
QColor FaceModeView::screenBackground() const { return isDarkTheme() ? QColor(Qt::black) : kit::ListColors::background(this); }
QColor FaceModeView::onBackground() const {
  return isDarkTheme() ? QColor(Qt::white) : kit::ListItemTextColors::itemText(this);
}
QColor FaceModeView::progressColor() const { return isDarkTheme() ? QColor(Qt::white) : QColor::fromRgba(0xFF326AFB); }

QColor FaceModeView::promptColor() const {
  if (_state->visibilityWarning()) return QColor::fromRgba(isDarkTheme() ? 0xFFFFB300 : 0xFFE65100);
  return onBackground();
}

double FaceModeView::promptOpacity() const {
  if (!_prompt.pulses || kit::Motion::reduced() || _flash->state() != QAbstractAnimation::Running) return 1.0;
  const double t = _flash->currentValue().toDouble();
  // Folds the linear run into forth and back: 0.25 and 0.75 both give 0.5, and 0.5 gives 1. The
  // opacity is then 0.65 at the quarter points and 0.3 in the middle.
  const double phase = t < 0.5 ? 2 * t : 2 - 2 * t;
  return 1.0 - 0.7 * QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(phase);
}

double FaceModeView::stepFlashOpacity() const {
  // Before its first run the animation stands at 0, which would read as a full flash, so one that
  // is not running counts as none. While it runs, half the time leaves a quarter of the flash.
  if (_stepFlash->state() != QAbstractAnimation::Running) return 0.0;
  const double v = _stepFlash->currentValue().toDouble();
  return 1.0 - QEasingCurve(QEasingCurve::OutQuad).valueForProgress(v);
}

FaceOverlayPainter FaceModeView::overlayPainter() const {
  const FaceModeState& s = *_state;
  FaceOverlayPainter painter;
  painter.borderState = s.ovalState();
  painter.displayRect = s.displayRect();
  // Fields not set here keep the painter's defaults: matched directions are passed only without a
  // challenge, the target direction only with one.
  if (!s.useChallenge() && s.calibration().isCalibrated && s.photoTaken()) painter.matched = s.matchedDirections();
  painter.calibrationProgress = s.calibration().isCalibrated ? 0 : s.calibration().progress();
  painter.highlight = s.flashDirection();
  if (s.useChallenge()) painter.targetDirection = s.challenge().targetDirection();
  painter.timeLeft = s.timeLeft();
  painter.arrowPulse = _arrowPulse->state() == QAbstractAnimation::Running ? _arrowPulse->currentValue().toDouble() : 0.5;
  painter.warning = s.visibilityWarning();
  painter.progressColor = progressColor();
  painter.maskColor = screenBackground();
  return painter;
}

// The strip above the oval, 24 in from each side. With the centre at 400 and a radius of 180 it is
// 220 high. The clamps keep its sides from going negative when the oval reaches the top or the
// view is narrower than 48.
QRectF FaceModeView::promptBand() const {
  const QRectF display = _state->displayRect();
  const double r = FaceOverlayPainter::ovalRadii(display);
  const double bottom = std::max(0.0, display.center().y() - r);
  return QRectF(24, 0, std::max(0.0, width() - 48.0), bottom);
}

// The camera is known but no frame has been seen. Once noStream is set, this turns false and
// rebuild shows the notice instead.
bool FaceModeView::firstFrameSpinnerShown() const {
  return _state->cameraInfo() && _state->state() == FaceScreenState::camera && !_state->streamSeen() &&
         !_state->noStream();
}

// Runs after each state change, resize and theme change, so it compares with what is already shown
// before it restarts the fade, the colours or the layout.
void FaceModeView::rebuild() {
  const FacePrompt next = facePrompt(*_state, textsFor(this));
  // Compared by text, not by rule: rules 3 and 10 can both say not to move, and going from one to
  // the other starts no fade. _prompt is replaced in either case, so the pulse follows the new
  // rule.
  if (next.text != _prompt.text) {
    _previousPrompt = _prompt.text;
    _crossFade->stop();
    // There is nothing to fade from after an empty prompt, so the new text appears at once; the
    // same holds with reduced motion.
    if (!kit::Motion::reduced() && !_previousPrompt.isEmpty()) _crossFade->start();
    else _previousPrompt.clear();
  }
  _prompt = next;
  const bool camera = _state->cameraInfo().has_value();
  _connecting->setVisible(!camera && _state->state() != FaceScreenState::error);
  _texture->setVisible(camera);
  _overlay->setVisible(camera);
  _promptLabel->setVisible(camera);
  _noStream->setVisible(camera && _state->state() == FaceScreenState::camera && _state->noStream());
  const bool covered = _state->state() == FaceScreenState::processing || _state->state() == FaceScreenState::done;
  _stateOverlay->setVisible(camera && covered);
  // Created when a second camera is first known, and from then on only shown or hidden. Qt does
  // not show a child added to an already visible parent, hence the explicit show.
  if (_state->state() == FaceScreenState::camera && _state->cameraCount() > 1 && !_cameraLabel) {
    _cameraLabel = new WinCameraLabel(_state->cameraName().value_or(textsFor(this).chooseCamera()), [this] {
      if (_state->services().pickCamera) _state->services().pickCamera();
    }, this);
    _cameraLabel->show();
  }
  if (_cameraLabel) {
    const QString label = _state->cameraName().value_or(textsFor(this).chooseCamera());
    if (_cameraLabel->text() != label) {
      _cameraLabel->setText(label);
      // New text changes the label's preferred size, which the key does not hold, so the key is
      // dropped to force a layout below.
      _layoutKey.reset();
    }
    _cameraLabel->setVisible(_state->state() == FaceScreenState::camera && _state->cameraCount() > 1);
  }
  _filterButton->setVisible(camera && _state->diagnosticChallenge() && _state->state() == FaceScreenState::camera);
  _filterButton->update();
  const bool error = _state->state() == FaceScreenState::error;
  _errorView->setVisible(error);
  if (error) {
    auto* message = _errorView->findChild<QLabel*>(u"FaceErrorMessage"_qs);
    message->setText(_state->errorMessage().value_or(textsFor(this).faceVerificationFailed()));
    auto* icon = _errorView->findChild<QLabel*>(u"FaceErrorIcon"_qs);
    // Painted at the first error and kept for later ones.
    if (icon->pixmap().isNull()) {
      QPixmap picture(128, 128);
      picture.setDevicePixelRatio(2);
      picture.fill(Qt::transparent);
      QPainter p(&picture);
      kit::paintIcon(p, kit::Icon::errorOutline, QRectF(0, 0, 64, 64), QColor::fromRgba(0xFFDE3B3B));
      // The painter has to let go of the pixmap before the label takes it.
      p.end();
      icon->setPixmap(picture);
    }
  }
  // Colours and places change with the theme, the size and the camera, not with each event.
  const QColor text = onBackground();
  if (text != _textColor) {
    _textColor = text;
    for (QLabel* label : {_connecting->findChild<QLabel*>(u"FaceConnectingText"_qs),
                          _errorView->findChild<QLabel*>(u"FaceErrorMessage"_qs)}) {
      QPalette palette = label->palette();
      palette.setColor(QPalette::WindowText, text);
      label->setPalette(palette);
    }
  }
  // The label is part of the key because it can appear while the size and the rectangle stay the
  // same, and it still needs a place.
  const LayoutKey key{size(), _state->displayRect(), _cameraLabel != nullptr};
  if (key != _layoutKey) {
    _layoutKey = key;
    layoutChildren();
    update();
  }
  _overlay->update();
  _promptLabel->update();
  // Without a camera the view's own paintEvent draws the connecting spinner, so the view needs a
  // repaint besides its layers.
  if (!camera) update();
}

void FaceModeView::layoutChildren() {
  const QRect all = rect();
  // The full-size layers share the view's origin, so the state's display rectangle can be used in
  // them as it is. The prompt differs: it has its own band and paints in coordinates that start at
  // its corner.
  _texture->setGeometry(all);
  _overlay->setGeometry(all);
  _stateOverlay->setGeometry(all);
  _connecting->setGeometry(all);
  _errorView->setGeometry(all);
  _filterButton->move(width() - _filterButton->width() - 12, 12);
  // Keeps the button above the full-size layers, which would otherwise cover it.
  _filterButton->raise();
  const QRectF display = _state->displayRect();
  const double r = FaceOverlayPainter::ovalRadii(display);
  const QPointF c = display.center();
  if (const auto& info = _state->cameraInfo()) {
    _texture->setTexture(info->textureId, QSize(info->width, info->height), face_geometry::scaledCameraRect(display));
  }
  _promptLabel->setGeometry(promptBand().toAlignedRect());
  const int noticeWidth = std::max(0, width() - 48);
  // The width is fixed first so that adjustSize can work out the height of the wrapped text.
  _noStream->setFixedWidth(noticeWidth);
  _noStream->adjustSize();
  _noStream->move(24, int(c.y() - 24));
  if (_cameraLabel) {
    const QSize hint = _cameraLabel->sizeHint();
    // The label is centred between 52 below the oval and 48 above the lower edge. With the centre
    // at 400, a radius of 180, a height of 900 and a label 40 high, the space runs from 632 to 852
    // and the label starts at 722. If the space is too short, it stays at the top of it.
    const double top = c.y() + r + 52;
    const double bottom = height() - 48.0;
    _cameraLabel->setGeometry(QRect(int((width() - hint.width()) / 2.0), int(top + std::max(0.0, (bottom - top - hint.height()) / 2)),
                                    std::min(hint.width(), width() - 48), hint.height()));
  }
}

void FaceModeView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The state gets the new size before rebuild, which reads the display rectangle from it.
  _state->setLayoutSize(QSizeF(event->size()));
  rebuild();
}

void FaceModeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), screenBackground());
  if (_connecting->isVisible()) {
    if (auto* spinner = _connecting->findChild<QWidget*>(u"FaceConnectingSpinner"_qs)) {
      // A box of 16 centred in the placeholder of 36 leaves 10 on each side. The placeholder is
      // nested in _connecting, so its position is mapped to the view.
      const QRect box(spinner->mapTo(this, QPoint(10, 10)), QSize(16, 16));
      paintSpinner(p, box, progressColor(), _arrowPulse->currentValue().toDouble(), 2.5);
    }
  }
}

void FaceModeView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The painters read their colours from the theme as they draw, so a theme change needs a repaint
  // as well as new label palettes.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) rebuild();
}

void FaceModeView::paintOverlays(QPainter& p) {
  const FaceModeState& s = *_state;
  const QSizeF size(width(), height());
  const QRectF display = s.displayRect();
  // The same rectangle that layoutChildren gives the video, so the contours and the picture share
  // one frame.
  const QRectF camera = face_geometry::scaledCameraRect(display);
  // Contours are painted before the overlay painter, which therefore draws over them.
  if (s.showCalibrationContour() && s.calibrationContours() && s.photoTaken()) {
    FaceContourPainter contours{s.calibrationContours(), camera, true};
    contours.paint(p, size);
  }
  if (s.showFaceContourDots()) {
    FaceContourPainter dots{s.liveContours(), camera, false};
    dots.paint(p, size);
  }
  overlayPainter().paint(p, size);
  if (const double flash = stepFlashOpacity(); flash > 0) {
    const QPointF c = display.center();
    // The radius follows the shorter side: a view of 400 by 800 gives 360. Past it the gradient
    // stays at its last, fully transparent stop.
    QRadialGradient glow(c, 0.9 * std::min(size.width(), size.height()));
    glow.setColorAt(0, QColor::fromRgba(0x8C7EEF3C));
    glow.setColorAt(1, QColor::fromRgba(0x007EEF3C));
    // Saved so that the flash's opacity does not carry over to the counter and the spinner drawn
    // later.
    p.save();
    p.setOpacity(flash);
    p.fillRect(rect(), glow);
    p.restore();
  }
  // Diagnostic mode: which repeat of the chosen step runs.
  const FaceLivenessChallenge& challenge = s.challenge();
  if (s.diagnosticChallenge() && s.state() == FaceScreenState::camera && challenge.diagnosticRepeats > 1 &&
      !challenge.steps().empty()) {
    QFont font = p.font();
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(onBackground());
    // stepIndex counts from 0, so index 2 of 5 shows as 3. If the index reaches 5 after the last
    // repeat, the minimum keeps the count at 5.
    const QString text = u"Повтор %1 из %2"_qs.arg(std::min(challenge.stepIndex + 1, challenge.diagnosticRepeats))
                             .arg(challenge.diagnosticRepeats);
    p.drawText(QRectF(0, 16, width(), 20), Qt::AlignHCenter | Qt::AlignTop, text);
  }
  if (firstFrameSpinnerShown()) {
    const QPointF c = display.center();
    paintSpinner(p, QRectF(width() / 2.0 - 18, c.y() - 18, 36, 36), Qt::white,
                 _arrowPulse->currentValue().toDouble(), 3.5);
  }
}

}  // namespace app
