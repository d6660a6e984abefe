/*
 * Shows a screen of liveness steps with a switch each, a select-all button and a repeat counter,
 * and hands back the chosen set. Taps on rows, switches and buttons change only _selected or
 * _repeats, and then sync() pushes that state into the widgets. Every exit goes through
 * tryClose(), which refuses an empty selection and otherwise delivers one answer, to onAnswer or
 * as the route's value. The free functions compare such an answer with the pool and with what was
 * stored. Steps are identified by their text() throughout.
 */
#include "ui/face_verification/face_mode/liveness_diagnostic_filter.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_ui_kit/auth_frame.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

namespace {

// Steps with equal texts collapse into one key, so the set can be smaller than the vector.
QSet<QString> keysOf(const std::vector<LivenessStep>& steps) {
  QSet<QString> keys;
  for (const LivenessStep& step : steps) keys.insert(step.text());
  return keys;
}

// A round tool button with a painted icon (the app bar's action, the repeat buttons).
class PaintedButton : public QAbstractButton {
 public:
  PaintedButton(std::function<void(QPainter&, const QRectF&, const QColor&)> paint, QWidget* parent = nullptr)
      : QAbstractButton(parent), _paint(std::move(paint)) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 40);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor color = kit::ListItemTextColors::itemText(this);
    if (!isEnabled()) color.setAlphaF(0.38f);
    // The box is the 40 x 40 button less 8 px on each side, which leaves 24 x 24 for the icon.
    _paint(p, QRectF(8, 8, 24, 24), color);
  }

 private:
  std::function<void(QPainter&, const QRectF&, const QColor&)> _paint;
};

// Select all: a ticked box; select none: an empty one with a stroke through.
void paintSelectIcon(QPainter& p, const QRectF& box, const QColor& color, bool all) {
  p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  // For the button's box at (8, 8) sized 24 this is a 16 px square from (12, 12) to (28, 28). The
  // tick then runs (15, 20), (18.5, 23.5), (25, 16.5).
  const QRectF square = box.adjusted(4, 4, -4, -4);
  p.drawRoundedRect(square, 2, 2);
  if (all) {
    QPainterPath tick(square.center() + QPointF(-5, 0));
    tick.lineTo(square.center() + QPointF(-1.5, 3.5));
    tick.lineTo(square.center() + QPointF(5, -3.5));
    p.drawPath(tick);
  } else {
    p.drawLine(square.topLeft() + QPointF(-2, -2), square.bottomRight() + QPointF(2, 2));
  }
}

}  // namespace

bool diagnosticFilterActive(const std::optional<QSet<QString>>& stored, const std::vector<LivenessStep>& pool) {
  // A missing and an empty selection both mean that no filter is set.
  if (!stored || stored->isEmpty()) return false;
  // Only pool steps missing from the selection count. With pool {a, b}, stored {a} is active,
  // while stored {a, b, c} is not: the extra key is ignored.
  for (const LivenessStep& step : pool) {
    if (!stored->contains(step.text())) return true;
  }
  return false;
}

std::optional<DiagnosticFilterSave> diagnosticFilterSave(const std::vector<LivenessStep>& pool,
                                                         const std::optional<QSet<QString>>& stored,
                                                         int storedRepeats, const LivenessDiagnosticFilterAnswer& answer) {
  std::optional<QSet<QString>> steps;
  // contains() with a set is a superset test, so choosing the whole pool leaves steps at nullopt,
  // the stored form of "no filter".
  if (!answer.keys.contains(keysOf(pool))) steps = answer.keys;
  // The optionals are compared as they are, so nullopt and an empty set differ. Stored nullopt
  // with 1 repeat and an answer of all steps with 3 repeats gives a save of {nullopt, 3}.
  if (steps == stored && answer.repeats == storedRepeats) return std::nullopt;
  return DiagnosticFilterSave{steps, answer.repeats};
}

void paintFilterIcon(QPainter& p, const QRectF& box, const QColor& color, bool filled) {
  // Pen, brush and render hint are changed below; save() and restore() keep that from the caller's
  // painter.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double w = box.width(), h = box.height();
  QPainterPath funnel(box.topLeft() + QPointF(0.12 * w, 0.2 * h));
  funnel.lineTo(box.topLeft() + QPointF(0.88 * w, 0.2 * h));
  funnel.lineTo(box.topLeft() + QPointF(0.58 * w, 0.55 * h));
  funnel.lineTo(box.topLeft() + QPointF(0.58 * w, 0.82 * h));
  funnel.lineTo(box.topLeft() + QPointF(0.42 * w, 0.74 * h));
  funnel.lineTo(box.topLeft() + QPointF(0.42 * w, 0.55 * h));
  funnel.closeSubpath();
  // A 24 px box gets a 2 px line; below 18 px the width stays at 1.5.
  p.setPen(QPen(color, std::max(1.5, w / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));
  p.drawPath(funnel);
  p.restore();
}

// The repeat count is clamped on entry, so 0 becomes 1 and 150 becomes 99. A null labelFor is
// allowed and gives rows with empty labels.
LivenessDiagnosticFilterScreen::LivenessDiagnosticFilterScreen(
    std::vector<LivenessStep> steps, std::function<LivenessStepParts(const LivenessStep&)> labelFor,
    QSet<QString> selected, int repeats, QWidget* parent)
    : QWidget(parent),
      _steps(std::move(steps)),
      _selected(std::move(selected)),
      _repeats(std::clamp(repeats, kMinRepeats, kMaxRepeats)) {
  setObjectName(u"LivenessDiagnosticFilterScreen"_qs);
  setFocusPolicy(Qt::StrongFocus);
  const AppLocalizations t = textsFor(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* back = new kit::CompactIconButton(kit::Icon::arrowBack);
  back->setObjectName(u"DiagnosticFilterBack"_qs);
  back->setToolTip(t.back());
  connect(back, &QAbstractButton::clicked, this, [this] { tryClose(); });
  auto* bar = new kit::CompactAppBar(u"Жесты диагностики"_qs, back);
  // The icon is chosen from _selected at paint time, so an update() is enough to change it after a
  // selection change.
  _toggleAll = new PaintedButton([this](QPainter& p, const QRectF& box, const QColor& color) {
    paintSelectIcon(p, box, color, _selected.contains(keysOf(_steps)));
  });
  _toggleAll->setObjectName(u"DiagnosticFilterToggleAll"_qs);
  connect(_toggleAll, &QAbstractButton::clicked, this, [this] { toggleAll(); });
  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 8, 0);
  top->addWidget(bar, 1);
  top->addWidget(_toggleAll);
  column->addLayout(top);

  auto* rows = new QWidget;
  auto* rowsLayout = new QVBoxLayout(rows);
  rowsLayout->setContentsMargins(0, 0, 0, 0);
  rowsLayout->setSpacing(0);
  // _switches is filled in the order of _steps, and sync() pairs the two by index.
  for (size_t i = 0; i < _steps.size(); ++i) {
    const LivenessStep step = _steps[i];
    const LivenessStepParts parts = labelFor ? labelFor(step) : LivenessStepParts{};
    auto* emoji = new QLabel(parts.emoji);
    QFont font = kit::withEmojiFallback(emoji->font());
    font.setPixelSize(20);
    emoji->setFont(font);
    emoji->setFixedWidth(24);
    emoji->setAlignment(Qt::AlignCenter);
    auto* toggle = new kit::SettingsSwitch(_selected.contains(step.text()));
    toggle->setObjectName(u"DiagnosticFilterSwitch_"_qs + step.text());
    // toggled() also fires when sync() calls setChecked(), hence the _syncing guard. The switch
    // has already moved by now, so its value is passed on instead of flipping the step.
    connect(toggle, &QAbstractButton::toggled, this, [this, step](bool on) {
      if (!_syncing) toggleStep(step, on);
    });
    _switches.append(toggle);
    // A tap on the row passes no value, so toggleStep() flips the step and sync() then moves the
    // switch.
    auto* row = new kit::SettingsListRow(
        kit::SettingsListRow::Options{.title = parts.name, .leading = emoji, .trailing = toggle,
                                      .onTap = [this, step] { toggleStep(step); }});
    row->setObjectName(u"DiagnosticFilterRow"_qs);
    if (i > 0) {
      auto* divider = new QWidget;
      divider->setFixedHeight(1);
      divider->setObjectName(u"DiagnosticFilterDivider"_qs);
      divider->setAutoFillBackground(true);
      QPalette palette = divider->palette();
      palette.setColor(QPalette::Window, kit::ListColors::separator(this));
      divider->setPalette(palette);
      rowsLayout->addWidget(divider);
    }
    rowsLayout->addWidget(row);
  }
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* inner = new QWidget;
  auto* innerLayout = new QVBoxLayout(inner);
  innerLayout->setContentsMargins(0, 12, 0, 12);
  innerLayout->addWidget(new kit::ListCard(rows));
  innerLayout->addStretch(1);
  scroll->setWidget(inner);
  // QScrollArea::setWidget() turns autoFillBackground on for its widget, so it must be cleared
  // after that call for the background from paintEvent() to show through.
  scroll->viewport()->setAutoFillBackground(false);
  inner->setAutoFillBackground(false);
  column->addWidget(scroll, 1);

  _repeatsBar = new QWidget;
  _repeatsBar->setObjectName(u"DiagnosticFilterRepeats"_qs);
  auto* repeatsRow = new QHBoxLayout(_repeatsBar);
  repeatsRow->setContentsMargins(20, 8, 20, 12);
  auto* title = new QLabel(u"Повторы"_qs);
  QFont titleFont = title->font();
  titleFont.setPixelSize(16);
  title->setFont(titleFont);
  _minus = new PaintedButton([](QPainter& p, const QRectF& box, const QColor& color) {
    kit::paintIcon(p, kit::Icon::remove, box, color);
  });
  _minus->setObjectName(u"DiagnosticFilterMinus"_qs);
  _plus = new PaintedButton([](QPainter& p, const QRectF& box, const QColor& color) {
    kit::paintIcon(p, kit::Icon::add, box, color);
  });
  _plus->setObjectName(u"DiagnosticFilterPlus"_qs);
  _repeatsLabel = new QLabel;
  _repeatsLabel->setObjectName(u"DiagnosticFilterRepeatCount"_qs);
  QFont countFont = _repeatsLabel->font();
  countFont.setPixelSize(20);
  countFont.setWeight(QFont::DemiBold);
  _repeatsLabel->setFont(countFont);
  // The fixed width keeps the buttons in place when the count goes from 9 to 10.
  _repeatsLabel->setFixedWidth(40);
  _repeatsLabel->setAlignment(Qt::AlignCenter);
  connect(_minus, &QAbstractButton::clicked, this, [this] { changeRepeats(-1); });
  connect(_plus, &QAbstractButton::clicked, this, [this] { changeRepeats(1); });
  repeatsRow->addWidget(title, 1);
  repeatsRow->addWidget(_minus);
  repeatsRow->addWidget(_repeatsLabel);
  repeatsRow->addWidget(_plus);
  column->addWidget(_repeatsBar);
  // Must come last: sync() uses the switches, the toggle-all button and the repeat widgets created
  // above.
  sync();
}

void LivenessDiagnosticFilterScreen::sync() {
  for (size_t i = 0; i < _steps.size(); ++i) {
    QAbstractButton* toggle = _switches[qsizetype(i)];
    const bool on = _selected.contains(_steps[i].text());
    if (toggle->isChecked() != on) {
      // The switch animates to its new state; its toggled() is not a tap here.
      _syncing = true;
      toggle->setChecked(on);
      _syncing = false;
    }
  }
  _toggleAll->setToolTip(_selected.contains(keysOf(_steps)) ? textsFor(this).deselectAll() : textsFor(this).selectAll());
  _toggleAll->update();
  // Repeats are offered for a single selected step only. While the bar is hidden _repeats keeps
  // its value and still goes into the answer.
  _repeatsBar->setVisible(_selected.size() == 1);
  // These two limits mirror kMinRepeats and kMaxRepeats (minus is off at 1, plus at 99) and must
  // change along with them.
  _minus->setEnabled(_repeats >= 2);
  _plus->setEnabled(_repeats <= 98);
  _repeatsLabel->setText(QString::number(_repeats));
}

// When a switch is the caller, sync() finds it already in the right state and does not set it
// again.
void LivenessDiagnosticFilterScreen::toggleStep(const LivenessStep& step, std::optional<bool> value) {
  const QString key = step.text();
  const bool on = value.value_or(!_selected.contains(key));
  if (on) _selected.insert(key);
  else _selected.remove(key);
  sync();
}

void LivenessDiagnosticFilterScreen::toggleAll() {
  const QSet<QString> all = keysOf(_steps);
  // Only a full selection is cleared. With 3 of 5 steps chosen, the first tap selects all 5 and
  // the next one none.
  if (_selected.contains(all)) _selected.clear();
  else _selected.unite(all);
  sync();
}

void LivenessDiagnosticFilterScreen::changeRepeats(int delta) {
  _repeats = std::clamp(_repeats + delta, kMinRepeats, kMaxRepeats);
  sync();
}

// Returns true once the screen is closing or has closed, false when it stays open.
bool LivenessDiagnosticFilterScreen::tryClose() {
  if (_closed) return true;
  if (_selected.isEmpty()) {
    const QString text = u"Выберите хотя бы один жест"_qs;
    if (showSnack) showSnack(text);
    else kit::showApplicationToast(this, text, kit::Icon::none, std::chrono::milliseconds(4000));
    return false;
  }
  // Set before the answer goes out, so a further call, even from within onAnswer or the route's
  // removal, returns at the top and cannot answer twice.
  _closed = true;
  const LivenessDiagnosticFilterAnswer answer{_selected, _repeats};
  if (onAnswer) {
    onAnswer(answer);
    return true;
  }
  if (kit::Route* route = kit::Route::of(this)) {
    // The blocker added in showEvent() comes off first, then the route is removed with the answer
    // as its value.
    route->removePopBlocker(this);
    if (route->navigator()) route->navigator()->removeRoute(route, QVariant::fromValue(answer));
  }
  return true;
}

void LivenessDiagnosticFilterScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Every way out of the route (back key, Esc, a barrier) asks first.
  if (_blocking) return;
  // Show events can repeat, and _blocking keeps the blocker and the connection to one each. If no
  // route is found the flag stays false and the next show tries again.
  if (kit::Route* route = kit::Route::of(this)) {
    _blocking = true;
    route->addPopBlocker(this);
    connect(route, &kit::Route::popRefused, this, [this] { tryClose(); });
  }
}

void LivenessDiagnosticFilterScreen::keyPressEvent(QKeyEvent* event) {
  // Returning without the base call leaves the event accepted, so it does not travel on to the
  // parent widget.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
    tryClose();
    return;
  }
  QWidget::keyPressEvent(event);
}

void LivenessDiagnosticFilterScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kit::ListColors::background(this));
}

}  // namespace app
