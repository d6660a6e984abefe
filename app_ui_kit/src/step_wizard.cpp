#include "app_ui_kit/step_wizard.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/sheet_parts.h"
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
    v->setContentsMargins(0, 3, 0, last ? 0 : 20);
    v->setSpacing(0);
    auto* title = new StyledLabel(step.title, StyledLabel::Role::custom);
    title->setStyle([state](const QWidget* c) {
      const QColor on = ThemeData::of(c).colors.onSurface;
      return TextStyle{16, state == StepState::current ? 600 : 500, state == StepState::pending ? withAlpha(on, 0.45) : on};
    });
    title->setObjectName("stepTitle");
    v->addWidget(title);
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
      button->setOnPressed(step.action ? step.action : [] {});
      _button = button;
      v->addWidget(button);
    }
    h->addWidget(text, 1);
    _rows << row;
    column->addWidget(row);
  }
}

StepWizard::StepState StepWizard::stateOf(int i) const { return _states.value(i, StepState::pending); }

// ---- the selection bar ----

bool SelectionBottomBar::labelFits(const QString& label, qreal shareWidth) {
  return textWidth(label, TextStyle{16, 600}) + 66 <= shareWidth;
}

SelectionBottomBar::SelectionBottomBar(QList<SelectionBarAction> primary, QList<SelectionBarAction> secondary,
                                       std::optional<SelectionBarAction> trailing, QWidget* parent)
    : QWidget(parent), _primaryCount(int(primary.size())) {
  auto make = [this](const SelectionBarAction& a, bool withLabel) {
    SecondaryButton::Options o;
    o.label = withLabel ? a.label : QString();
    o.icon = a.icon;
    if (a.danger) o.color = QColor(kDangerRed);
    o.fillColor = AppKitTheme::of(this).item;
    if (withLabel) o.margin = QMargins(16, 0, 16, 0);
    auto* b = new SecondaryButton(o, this);
    b->setIconMirrored(a.mirrored);
    b->setToolTip(a.label);
    b->setOnPressed(a.onTap ? a.onTap : [] {});
    return b;
  };
  _actions = primary;
  for (const auto& a : primary) {
    _primary << make(a, false);
    _primary.last()->setProperty("_withLabel", false);
  }
  for (const auto& a : secondary) _secondary << make(a, false);
  if (trailing) _trailing = make(*trailing, false);
}

qreal SelectionBottomBar::primaryShare(int barWidth) const {
  qreal free = barWidth - 24;
  free -= _secondary.size() * (12 + 48);
  if (_trailing) free -= 12 + 72;
  if (_primaryCount == 0) return 0;
  free -= (_primaryCount - 1) * 12;
  return std::max(0.0, free / _primaryCount);
}

bool SelectionBottomBar::primaryShowsLabel(int i) const {
  const QWidget* b = _primary.value(i);
  return b && b->property("_withLabel").toBool();
}

QSize SelectionBottomBar::sizeHint() const { return QSize(360, 8 + 48 + 12); }

void SelectionBottomBar::resizeEvent(QResizeEvent*) {
  const qreal share = primaryShare(width());
  qreal x = 12;
  for (int i = 0; i < _primary.size(); ++i) {
    const bool fits = labelFits(_actions[i].label, share);
    if (fits != _primary[i]->property("_withLabel").toBool()) {
      // The label form and the icon form are different buttons.
      SecondaryButton::Options o;
      o.label = fits ? _actions[i].label : QString();
      o.icon = _actions[i].icon;
      if (_actions[i].danger) o.color = QColor(kDangerRed);
      o.fillColor = AppKitTheme::of(this).item;
      if (fits) o.margin = QMargins(16, 0, 16, 0);
      auto* b = new SecondaryButton(o, this);
      b->setToolTip(_actions[i].label);
      b->setOnPressed(_actions[i].onTap ? _actions[i].onTap : [] {});
      b->setProperty("_withLabel", fits);
      b->show();
      _primary[i]->deleteLater();
      _primary[i]->hide();
      _primary[i] = b;
    }
    if (i > 0) x += 12;
    _primary[i]->setGeometry(mirroredIn(QRectF(x, 8, share, 48), width(), layoutDirection()).toRect());
    x += share;
  }
  for (QWidget* s : _secondary) {
    x += 12;
    s->setGeometry(mirroredIn(QRectF(x, 8, 48, 48), width(), layoutDirection()).toRect());
    x += 48;
  }
  if (_trailing) _trailing->setGeometry(mirroredIn(QRectF(x + 12, 8, 72, 48), width(), layoutDirection()).toRect());
}

}  // namespace kit
