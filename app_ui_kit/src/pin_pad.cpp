#include "app_ui_kit/pin_pad.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <cmath>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/theme.h"

namespace kit {

using namespace std::chrono_literals;

namespace {
constexpr qreal kPromptGap = 20;
constexpr qreal kDotsBand = 48;
constexpr qreal kDotSide = 18;
constexpr qreal kBandGap = 20;
constexpr qreal kPadMaxWidth = 320;
constexpr qreal kKeyWidth = 80;
constexpr qreal kKeyHeight = 60;
constexpr qreal kLengthSlot = 40;
constexpr int kMinLength = 4;
constexpr int kMaxLength = 8;

qreal dotMargin(int length) { return length <= 5 ? 12 : length <= 7 ? 8 : 6; }
}  // namespace

qreal pinShakeOffset(qreal t) {
  const qreal b = QEasingCurve(QEasingCurve::OutBounce).valueForProgress(qBound<qreal>(0, t, 1));
  return 32 * (0.5 - std::abs(0.5 - b));
}

// ---- the model -------------------------------------------------------------

PinPadModel::PinPadModel(int length, Check onCompleted, QObject* parent)
    : QObject(parent), _check(std::move(onCompleted)), _length(qMax(1, length)) {}

bool PinPadModel::append(QChar digit) {
  if (_busy || _entered.size() >= _length || !digit.isDigit()) return false;
  _error = false;
  _entered.append(digit);
  if (_entered.size() >= _length) _busy = true;
  emit changed();
  if (_busy) app::fireAndForget(verify(), QStringLiteral("PinPad/verify"));
  return true;
}

void PinPadModel::backspace() {
  if (_busy || _entered.isEmpty()) return;
  _entered.chop(1);
  emit changed();
}

void PinPadModel::clear() {
  if (_busy || _entered.isEmpty()) return;
  _entered.clear();
  emit changed();
}

void PinPadModel::setLength(int length) {
  length = qMax(1, length);
  if (length == _length) return;
  _length = length;
  _entered.clear();
  emit changed();
}

QCoro::Task<> PinPadModel::verify() {
  QPointer self(this);
  // Let the last dot be drawn filled before the check starts.
  auto frame = kitClock().sleep(0ms);
  co_await frame;
  if (!self) co_return;
  const app::TimerId spinnerTimer = kitClock().startTimer(200ms, [self] {
    if (!self || !self->_busy || self->_error) return;
    self->_showSpinner = true;
    emit self->changed();
  });
  bool accepted = false;
  try {
    if (_check) {
      auto check = _check(_entered);
      accepted = co_await check;
    }
  } catch (...) {
    // A check that fails counts as a rejection, so the pad never stays busy.
    accepted = false;
  }
  kitClock().cancelTimer(spinnerTimer);
  if (!self) co_return;
  _showSpinner = false;
  if (accepted) {
    _busy = false;
    _entered.clear();
    emit changed();
    co_return;
  }
  _error = true;
  emit changed();
  emit rejected();
  auto hold = kitClock().sleep(500ms);
  co_await hold;
  if (!self) co_return;
  _busy = false;
  _error = false;
  _entered.clear();
  emit changed();
}

// ---- the panel -------------------------------------------------------------

PinPadPanel::PinPadPanel(PinPadOptions options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)), _model(new PinPadModel(_options.length, _options.onCompleted, this)) {
  setObjectName(QStringLiteral("PinPadPanel"));
  setFocusPolicy(Qt::StrongFocus);
  for (int i = 0; i < _model->length(); ++i) {
    _dotFill.append(0);
    _dotTarget.append(0);
    _dotAnim.append(nullptr);
  }
  connect(_model, &PinPadModel::changed, this, &PinPadPanel::onModelChanged);
  connect(_model, &PinPadModel::rejected, this, &PinPadPanel::onRejected);
}

void PinPadPanel::setOptions(PinPadOptions options) {
  _options = std::move(options);
  _model->setCheck(_options.onCompleted);
  _model->setLength(_options.length);
  updateGeometry();
  update();
}

void PinPadPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  setFocus(Qt::OtherFocusReason);
}

void PinPadPanel::onModelChanged() {
  while (_dotFill.size() < _model->length()) {
    _dotFill.append(0);
    _dotTarget.append(0);
    _dotAnim.append(nullptr);
  }
  while (_dotFill.size() > _model->length()) {
    if (_dotAnim.last()) _dotAnim.last()->stop();
    _dotFill.removeLast();
    _dotTarget.removeLast();
    _dotAnim.removeLast();
  }
  for (int i = 0; i < _dotFill.size(); ++i) {
    const qreal target = (i < _model->entered().size() && !_model->error()) ? 1 : 0;
    // Compared with where the dot is going, not where it is drawn: a PIN
    // accepted before its last dot's fill has moved must still empty it.
    if (_dotTarget[i] == target) continue;
    _dotTarget[i] = target;
    if (_dotAnim[i]) _dotAnim[i]->stop();
    _dotAnim[i] = animate(this, 220, _dotFill[i], target, QEasingCurve::OutBack, [this, i](qreal v) {
      if (i < _dotFill.size()) _dotFill[i] = v;
      update();
    });
  }
  const bool spinner = _model->showSpinner() && !_model->error();
  if (spinner != _spinnerShown) {
    _spinnerShown = spinner;
    // One fade at a time: a fade that is still running when the spinner goes
    // again must not end after the new one and leave the keys dimmed.
    if (_padFade) _padFade->stop();
    _padFade = animate(this, 150, _padOpacity, spinner ? 0.35 : 1.0, QEasingCurve::InOutQuad, [this](qreal v) {
      _padOpacity = v;
      update();
    });
    if (spinner && !_spinnerLoop) {
      _spinnerLoop = loopPhase(this, 1000, [this](qreal phase) {
        _spinnerPhase = phase;
        update();
      });
    } else if (!spinner && _spinnerLoop) {
      _spinnerLoop->stop();
      _spinnerLoop->deleteLater();
      _spinnerLoop = nullptr;
    }
  }
  update();
}

void PinPadPanel::onRejected() {
  animate(this, 500, 0, 1, QEasingCurve::Linear, [this](qreal t) {
    _shake = pinShakeOffset(t);
    update();
  }, [this] {
    _shake = 0;
    update();
  });
}

qreal PinPadPanel::promptHeight() const {
  if (_options.prompt.isEmpty()) return 0;
  const TextStyle style = textThemeOf(this).bodyLarge;
  return textHeight(_options.prompt, style, width(), 0) + kPromptGap;
}

QSize PinPadPanel::sizeHint() const {
  const qreal height = promptHeight() + kDotsBand + kBandGap + 4 * kKeyHeight;
  return QSize(int(kPadMaxWidth), int(std::ceil(height)));
}

QRectF PinPadPanel::dotsBand() const { return QRectF(0, promptHeight(), width(), kDotsBand); }

QRectF PinPadPanel::padRect() const {
  const qreal w = qMin<qreal>(kPadMaxWidth, width());
  return QRectF((width() - w) / 2, promptHeight() + kDotsBand + kBandGap, w, 4 * kKeyHeight);
}

bool PinPadPanel::lengthButtonShown(QChar key) const {
  if (!_options.onLengthChanged) return false;
  if (key == QLatin1Char('-')) return _model->length() >= kMinLength + 1;
  if (key == QLatin1Char('+')) return _model->length() <= kMaxLength - 1;
  return false;
}

QRectF PinPadPanel::keyRect(QChar key) const {
  if (key == QLatin1Char('-') || key == QLatin1Char('+')) {
    if (!lengthButtonShown(key)) return {};
    const int n = _model->length();
    const qreal dotsWidth = n * (kDotSide + 2 * dotMargin(n));
    const QRectF band = dotsBand();
    const qreal left = band.center().x() - dotsWidth / 2;
    const qreal x = key == QLatin1Char('-') ? left - kLengthSlot : left + dotsWidth;
    return QRectF(x, band.top() + (kDotsBand - kLengthSlot) / 2, kLengthSlot, kLengthSlot);
  }
  int row = -1, column = -1;
  if (key >= QLatin1Char('1') && key <= QLatin1Char('9')) {
    const int d = key.digitValue() - 1;
    row = d / 3;
    column = d % 3;
  } else if (key == QLatin1Char('0')) {
    row = 3;
    column = 1;
  } else if (key == QLatin1Char('L')) {
    const bool shown = _options.leadingIcon != Icon::none || (_options.showClearKey && !_model->entered().isEmpty());
    if (!shown) return {};
    row = 3;
    column = 0;
  } else if (key == QLatin1Char('B')) {
    row = 3;
    column = 2;
  } else {
    return {};
  }
  const QRectF pad = padRect();
  const qreal cx = pad.left() + pad.width() * (2 * column + 1) / 6.0;
  const qreal cy = pad.top() + kKeyHeight * (row + 0.5);
  return QRectF(cx - kKeyWidth / 2, cy - kKeyHeight / 2, kKeyWidth, kKeyHeight);
}

QChar PinPadPanel::keyAt(const QPointF& pos) const {
  static const QString keys = QStringLiteral("1234567890LB-+");
  for (QChar key : keys) {
    if (keyRect(key).contains(pos)) return key;
  }
  return QChar();
}

void PinPadPanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || _model->busy()) return;
  const QChar key = keyAt(event->position());
  if (key.isNull()) return;
  if (key.isDigit()) {
    _model->append(key);
  } else if (key == QLatin1Char('B')) {
    _model->backspace();
  } else if (key == QLatin1Char('L')) {
    if (_options.leadingIcon != Icon::none) {
      if (_options.onLeadingTap) _options.onLeadingTap();
    } else {
      _model->clear();
    }
  } else if (key == QLatin1Char('-') && _options.onLengthChanged) {
    _options.onLengthChanged(_model->length() - 1);
  } else if (key == QLatin1Char('+') && _options.onLengthChanged) {
    _options.onLengthChanged(_model->length() + 1);
  }
}

void PinPadPanel::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  if (text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9')) {
    _model->append(text[0]);
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Backspace) {
    _model->backspace();
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Escape && !_model->entered().isEmpty()) {
    _model->clear();
    event->accept();
    return;
  }
  event->ignore();  // Escape with nothing typed goes on to the screen
}

void PinPadPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeData theme = ThemeData::of(this);
  const QColor primary = AppKitTheme::of(this).primary;
  const QColor onSurface = theme.colors.onSurface;

  if (!_options.prompt.isEmpty()) {
    TextStyle style = textThemeOf(this).bodyLarge;
    if (!style.color.isValid()) style.color = onSurface;
    paintText(p, QRectF(0, 0, width(), promptHeight() - kPromptGap), _options.prompt, style, Qt::AlignHCenter | Qt::AlignTop, 0);
  }

  const QRectF band = dotsBand();
  if (_spinnerShown && !_model->error()) {
    const QRectF box(band.center().x() - 9, band.center().y() - 9, 18, 18);
    paintSpinner(p, box, primary, _spinnerPhase, 2.5);
  } else {
    const int n = _model->length();
    const qreal margin = dotMargin(n);
    const QColor ring = _model->error() ? theme.colors.error : primary;
    qreal x = band.center().x() - n * (kDotSide + 2 * margin) / 2 + _shake;
    for (int i = 0; i < n; ++i) {
      const QRectF dot(x + margin, band.center().y() - kDotSide / 2, kDotSide, kDotSide);
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(ring, 2));
      p.drawEllipse(dot.adjusted(1, 1, -1, -1));
      const qreal fill = i < _dotFill.size() ? _dotFill[i] : 0;
      if (fill > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(primary);
        const qreal r = (kDotSide / 2) * qMin<qreal>(fill, 1.2);
        p.drawEllipse(dot.center(), r, r);
      }
      x += kDotSide + 2 * margin;
    }
    for (QChar key : {QLatin1Char('-'), QLatin1Char('+')}) {
      const QRectF r = keyRect(key);
      if (r.isEmpty()) continue;
      paintIcon(p, key == QLatin1Char('-') ? Icon::remove : Icon::add, r.adjusted(9, 9, -9, -9), onSurface);
    }
  }

  p.setOpacity(_padOpacity);
  TextStyle digits = TextStyle{28, 500}.scaledFor(this);
  digits.color = onSurface;
  for (QChar key : QStringLiteral("1234567890")) paintText(p, keyRect(key), QString(key), digits, Qt::AlignCenter);
  paintIcon(p, Icon::backspace, keyRect(QLatin1Char('B')).adjusted(26, 16, -26, -16), onSurface);
  const QRectF leading = keyRect(QLatin1Char('L'));
  if (!leading.isEmpty()) {
    const QRectF icon(leading.center().x() - 14, leading.center().y() - 14, 28, 28);
    if (_options.leadingIcon != Icon::none) {
      paintIcon(p, _options.leadingIcon, icon, _options.leadingIcon == Icon::fingerprint ? QColor::fromRgb(kBrandBlue) : onSurface);
    } else {
      paintIcon(p, Icon::close, icon, onSurface);
    }
  }
}

}  // namespace kit
