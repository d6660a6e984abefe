/*
 * Draws a vertical list of numbered steps and lays out a bottom bar of action buttons. The wizard
 * builds all its rows once in the constructor, from the step list and the current index. The bar
 * can be given new actions at any time: it matches them by look to the buttons it already has,
 * reuses those, and keeps some of the rest hidden for later. Each change of width, font or text
 * scale runs the layout again, which also decides whether a primary button shows its label or only
 * its icon.
 */
#include "app_ui_kit/step_wizard.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/text_scaler.h"
#include "app_ui_kit/theme.h"

namespace kit {

namespace {

// The left column of a step: the numbered circle and the line to the next one.
class StepMarker : public QWidget {
 public:
  StepMarker(int number, StepWizard::StepState state, bool last) : _number(number), _state(state), _last(last) {
    setFixedWidth(28);
    setMinimumHeight(28);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = AppColors::primaryOf(this);
    const QColor onSurface = ThemeData::of(this).colors.onSurface;
    const QRectF circle(0, 0, 28, 28);
    using S = StepWizard::StepState;
    p.setPen(Qt::NoPen);
    p.setBrush(_state == S::done ? primary : _state == S::current ? withAlpha(primary, 0.12) : withAlpha(onSurface, 0.08));
    p.drawEllipse(circle);
    if (_state == S::done) {
      paintIcon(p, Icon::check, QRectF(5, 5, 18, 18), Qt::white);
    } else {
      paintText(p, circle, QString::number(_number), TextStyle{14, 600, _state == S::current ? primary : withAlpha(onSurface, 0.45)},
                Qt::AlignCenter);
    }
    if (!_last) {
      // The line starts 4 pixels below the circle and stops 4 above the bottom: a marker 80 high
      // gets a line from 32 to 76. The maximum with 0 covers a marker barely taller than its
      // circle. Its color depends on this step alone, so it lights up once this step is done.
      p.fillRect(QRectF(13, 28 + 4, 2, std::max(0, height() - 28 - 8)), _state == S::done ? withAlpha(primary, 0.5) : withAlpha(onSurface, 0.12));
    }
  }

 private:
  int _number;
  StepWizard::StepState _state;
  bool _last;
};

}  // namespace

StepWizard::StepWizard(QList<WizardStep> steps, int current, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (int i = 0; i < steps.size(); ++i) {
    const WizardStep& step = steps[i];
    // With three steps and current 1 the states are done, current, pending. An index past the end
    // makes every step done, and a negative one leaves every step pending; in both cases no action
    // button is built.
    const StepState state = i < current ? StepState::done : i == current ? StepState::current : StepState::pending;
    const bool last = i == steps.size() - 1;
    _states << state;
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    h->addWidget(new StepMarker(i + 1, state, last));
    auto* text = new QWidget;
    auto* v = new QVBoxLayout(text);
    // The 20 pixels below the text space the steps apart, and being inside the row they let the
    // marker's line run on toward the next circle.
    v->setContentsMargins(0, 3, 0, last ? 0 : 20);
    v->setSpacing(0);
    auto* title = new StyledLabel(step.title, StyledLabel::Role::custom);
    title->setStyle([state](const QWidget* c) {
      const QColor on = ThemeData::of(c).colors.onSurface;
      return TextStyle{16, state == StepState::current ? 600 : 500, state == StepState::pending ? withAlpha(on, 0.45) : on};
    });
    title->setObjectName("stepTitle");
    v->addWidget(title);
    // Finished steps drop their hint; the current and the pending ones show it.
    if (state != StepState::done && !step.hint.isEmpty()) {
      v->addSpacing(4);
      auto* hint = new StyledLabel(step.hint, StyledLabel::Role::custom);
      hint->setStyle([](const QWidget* c) { return TextStyle{14, 400, withAlpha(ThemeData::of(c).colors.onSurface, 0.45)}; });
      hint->setObjectName("stepHint");
      v->addWidget(hint);
    }
    if (state == StepState::current && !step.actionLabel.isEmpty()) {
      v->addSpacing(12);
      auto* button = new PrimaryButton(step.actionLabel);
      // A step without an action still gets a callable, one that does nothing.
      button->setOnPressed(step.action ? step.action : [] {});
      _button = button;
      v->addWidget(button);
    }
    h->addWidget(text, 1);
    _rows << row;
    column->addWidget(row);
  }
}

// An index out of range reads as pending.
StepWizard::StepState StepWizard::stateOf(int i) const { return _states.value(i, StepState::pending); }

// ---- the selection bar ----

namespace {

// Decides whether one button can stand in for another. Labels count only where they are shown, so
// two icon buttons that differ just in label are interchangeable; fillSlot then renews the tooltip
// and the action.
bool sameLook(const SelectionBarAction& a, bool aLabel, const SelectionBarAction& b, bool bLabel) {
  return a.icon == b.icon && aLabel == bLabel && (!aLabel || a.label == b.label) && a.danger == b.danger &&
         a.mirrored == b.mirrored;
}

// The primary labels' style, and the room a label needs around it in its share.
const TextStyle kPrimaryLabel{16, 600};
// A share of 162 pixels therefore has room for a label up to 96 wide.
constexpr qreal kLabelRoom = 66;
// Hidden buttons kept for looks that come back (the bar has about ten looks).
constexpr int kKeptButtons = 12;

}  // namespace

SelectionBottomBar::SelectionBottomBar(QList<SelectionBarAction> primary, QList<SelectionBarAction> secondary,
                                       std::optional<SelectionBarAction> trailing, QWidget* parent)
    : QWidget(parent) {
  // The actions come first because followTextScale runs its callback at once, and that callback
  // lays out the slots filled here.
  setActions(std::move(primary), std::move(secondary), std::move(trailing));
  // The kept label widths are of one text scale.
  followTextScale(this, [this] { remeasureLabels(); });
}

void SelectionBottomBar::setActions(QList<SelectionBarAction> primary, QList<SelectionBarAction> secondary,
                                    std::optional<SelectionBarAction> trailing) {
  // The old buttons stay on screen while the new slots look for a match, so one that keeps its
  // look is neither hidden nor rebuilt.
  QList<Slot> spare = _primary + _secondary;
  if (_trailing) spare.append(*_trailing);
  _primary.clear();
  _secondary.clear();
  _trailing.reset();
  for (SelectionBarAction& a : primary) _primary.append(Slot{std::move(a)});
  for (SelectionBarAction& a : secondary) _secondary.append(Slot{std::move(a)});
  if (trailing) _trailing = Slot{std::move(*trailing)};
  // The primary labels as they fit the new shares; the rest are icons.
  const qreal share = primaryShare(width());
  for (Slot& s : _primary) {
    s.withLabel = labelFitsShare(s.action.label, share);
    fillSlot(s, spare);
  }
  for (Slot& s : _secondary) fillSlot(s, spare);
  if (_trailing) fillSlot(*_trailing, spare);
  // Only now is it known which old buttons nobody took; putting them away sooner would hide
  // buttons that are about to be reused.
  keepSpare(std::move(spare));
  layoutButtons();
}

void SelectionBottomBar::keepSpare(QList<Slot> spare) {
  for (Slot& s : spare) {
    s.button->hide();  // it may be the button whose press is running: its action stays until it is reused
    _kept.append(std::move(s));
  }
  // The oldest go, after the press that may be running.
  while (_kept.size() > kKeptButtons) _kept.takeFirst().button->deleteLater();
}

// Looks first among the buttons just released, then among the hidden ones, and builds a new one
// only if neither has the look. A button that is taken leaves its list, so no two slots share one.
// The slot's withLabel must be settled before the call, as it is part of the look.
void SelectionBottomBar::fillSlot(Slot& slot, QList<Slot>& spare) {
  const SelectionBarAction& a = slot.action;
  const auto looksSame = [&](const Slot& s) { return sameLook(s.action, s.withLabel, a, slot.withLabel); };
  const auto same = std::find_if(spare.begin(), spare.end(), looksSame);
  const auto kept = same == spare.end() ? std::find_if(_kept.begin(), _kept.end(), looksSame) : _kept.end();
  if (same != spare.end()) {
    slot.button = same->button;
    spare.erase(same);
  } else if (kept != _kept.end()) {
    slot.button = kept->button;
    _kept.erase(kept);
    slot.button->show();  // on a hidden bar too: it shows with the bar
  } else {
    SecondaryButton::Options o;
    o.label = slot.withLabel ? a.label : QString();
    o.icon = a.icon;
    if (a.danger) o.color = QColor(kDangerRed);
    o.fillColor = AppKitTheme::of(this).item;
    if (slot.withLabel) o.margin = QMargins(16, 0, 16, 0);
    slot.button = new SecondaryButton(o, this);
    slot.button->setIconMirrored(a.mirrored);
    slot.button->show();  // on a hidden bar too: it shows with the bar
  }
  // Done on every path, because a reused button still carries the tooltip and action of its
  // previous slot.
  slot.button->setToolTip(a.label);
  slot.button->setOnPressed(a.onTap ? a.onTap : [] {});
}

bool SelectionBottomBar::labelFits(const QWidget* context, const QString& label, qreal shareWidth) {
  return textWidth(label, kPrimaryLabel.scaledFor(context)) + kLabelRoom <= shareWidth;
}

bool SelectionBottomBar::labelFitsShare(const QString& label, qreal share) {
  // Text is measured once per label, so a resize costs only a look-up. The stored widths hold for
  // one font and one text scale, which is why remeasureLabels empties them before laying out.
  auto width = _labelWidths.constFind(label);
  if (width == _labelWidths.constEnd()) width = _labelWidths.insert(label, textWidth(label, kPrimaryLabel.scaledFor(this)));
  return *width + kLabelRoom <= share;
}

void SelectionBottomBar::remeasureLabels() {
  _labelWidths.clear();
  layoutButtons();
}

void SelectionBottomBar::changeEvent(QEvent* event) {
  // The labels' font follows the application's.
  if (event->type() == QEvent::FontChange) remeasureLabels();
  QWidget::changeEvent(event);
}

// The width each primary button gets after the margins, the 48-wide secondary buttons, the 72-wide
// trailing one and the gaps of 12. A bar 360 wide with one primary, two secondary and a trailing
// button leaves 360 - 24 - 120 - 84 = 132. A bar too narrow gives 0, not a negative width.
qreal SelectionBottomBar::primaryShare(int barWidth) const {
  qreal free = barWidth - 24;
  free -= _secondary.size() * (12 + 48);
  if (_trailing) free -= 12 + 72;
  if (_primary.isEmpty()) return 0;
  free -= (_primary.size() - 1) * 12;
  return std::max(0.0, free / _primary.size());
}

bool SelectionBottomBar::primaryShowsLabel(int i) const { return i >= 0 && i < _primary.size() && _primary[i].withLabel; }

QWidget* SelectionBottomBar::primaryButton(int i) const {
  return i >= 0 && i < _primary.size() ? _primary[i].button : nullptr;
}

// The height is the 8 above the buttons, their 48 and the 12 below, 68 in all.
QSize SelectionBottomBar::sizeHint() const { return QSize(360, 8 + 48 + 12); }

void SelectionBottomBar::resizeEvent(QResizeEvent*) { layoutButtons(); }

// Must use the same sizes and gaps as primaryShare, or the row would no longer end 12 pixels
// before the edge. Two primary buttons on a bar 360 wide take 12 to 174 and 186 to 348.
void SelectionBottomBar::layoutButtons() {
  const qreal share = primaryShare(width());
  qreal x = 12;
  for (int i = 0; i < _primary.size(); ++i) {
    Slot& s = _primary[i];
    const bool fits = labelFitsShare(s.action.label, share);
    if (fits != s.withLabel) {
      // The label form and the icon form are different buttons.
      QList<Slot> spare{s};
      s.withLabel = fits;
      fillSlot(s, spare);
      keepSpare(std::move(spare));
    }
    if (i > 0) x += 12;
    // Positions are worked out left to right and mirrored at the end, so right-to-left layouts
    // need no separate arithmetic.
    s.button->setGeometry(mirroredIn(QRectF(x, 8, share, 48), width(), layoutDirection()).toRect());
    x += share;
  }
  for (const Slot& s : _secondary) {
    x += 12;
    s.button->setGeometry(mirroredIn(QRectF(x, 8, 48, 48), width(), layoutDirection()).toRect());
    x += 48;
  }
  if (_trailing) _trailing->button->setGeometry(mirroredIn(QRectF(x + 12, 8, 72, 48), width(), layoutDirection()).toRect());
}

}  // namespace kit
