/*
 * Shows one wizard run as a screen with an app bar above the step view. The screen owns the
 * controller, and the step view works on it through a plain pointer. Each change signal of the
 * controller refreshes the title and subtitle here, while the step view listens for itself and
 * asks for closing by a signal. The controller must outlive the step view, which the destructor
 * takes care of. The free functions open the screen as a route, directly or from the tester menu.
 */
#include "ui/wizard/wizard_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/sheets.h"
#include "app_ui_kit/theme.h"
#include "ui/wizard/wizard_step_view.h"

namespace app::wizard {

// The input is copied into _input before it is moved into the controller. This relies on _input
// being declared before _controller, as members are initialised in the order of declaration.
WizardScreen::WizardScreen(vcapp::StartInput input, QWidget* parent)
    : QWidget(parent), _input(input), _controller(std::make_unique<WizardController>(std::move(input))) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("WizardAppBar"));
  bar->setMinimumHeight(48);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(8, 4, 16, 4);
  barLayout->setSpacing(8);
  _closeButton = new kit::RoundIconButton(kit::Icon::close, kit::RoundIconButton::Fill::surfaceHighest, 36, bar);
  connect(_closeButton, &QAbstractButton::clicked, this, &WizardScreen::_close);
  barLayout->addWidget(_closeButton, 0, Qt::AlignVCenter);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  _title = new kit::StyledLabel(QString(), kit::StyledLabel::Role::custom, Qt::AlignLeft, 1);
  _title->setStyle([](const QWidget* w) {
    kit::TextStyle s = kit::ThemeData::of(w).text.bodyLarge;
    s.size = 16;
    s.weight = 600;
    s.lineHeight = 1.1;
    return s;
  });
  _subtitle = new kit::StyledLabel(QString(), kit::StyledLabel::Role::custom, Qt::AlignLeft, 2);
  _subtitle->setStyle([](const QWidget* w) {
    const kit::ThemeData t = kit::ThemeData::of(w);
    return t.text.bodySmall.withColor(t.colors.onSurfaceVariant);
  });
  titles->addWidget(_title);
  titles->addWidget(_subtitle);
  barLayout->addLayout(titles, 1);
  column->addWidget(bar);

  _stepView = new WizardStepView(_controller.get(), this);
  connect(_stepView, &WizardStepView::closeRequested, this, &WizardScreen::_close);
  column->addWidget(_stepView, 1);
  connect(_controller.get(), &WizardController::changed, this, &WizardScreen::_onChange);
  // Fills the labels once by hand, since the controller may not signal a change until later; the
  // labels have to exist by now.
  _onChange();
}

// The order matters. Disconnecting first keeps _onChange from running on a screen that is being
// torn down. The step view is deleted by hand because Qt would delete it as a child after the
// members, and so after the controller it uses. Then the controller can be disposed.
WizardScreen::~WizardScreen() {
  // The step view goes with the screen; a call still running then ends
  // without effect.
  _controller->disconnect(this);
  delete _stepView;
  _controller->dispose();
}

// Takes the first title that is not empty: that of the loaded form, then the name from the input,
// then a fixed word. Before the first form arrives the bar thus shows the input's name.
QString WizardScreen::_buildAppBarTitle() const {
  const std::optional<vcapp::Form>& form = _controller->form();
  if (form && form->title && !form->title->isEmpty()) return *form->title;
  if (_input.name && !_input.name->isEmpty()) return *_input.name;
  return QStringLiteral("Wizard");
}

QString WizardScreen::title() const { return _title->text(); }

std::optional<QString> WizardScreen::subtitle() const {
  // isHidden reports the explicit hiding done in _onChange, whereas isVisible would also be false
  // while the screen itself is not shown yet.
  if (_subtitle->isHidden()) return std::nullopt;
  return _subtitle->text();
}

void WizardScreen::_onChange() {
  _title->setText(_buildAppBarTitle());
  const std::optional<QString> subtitle = _controller->stepSubtitle();
  _subtitle->setText(subtitle.value_or(QString()));
  _subtitle->setVisible(subtitle.has_value());
}

void WizardScreen::_close() { kit::closeRoute(this); }

void WizardScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kit::ListColors::background(this));
}

kit::Route* openWizardScreen(QWidget* context, vcapp::StartInput input) {
  // The closure keeps its own copy of the input, as the route may build the screen after this
  // function has returned.
  return kit::openAppScreen(context, [input](QWidget*) { return new WizardScreen(input); });
}

QStringList wizardDebugMenuEntries() {
  return {QStringLiteral("one-step-wizard"), QStringLiteral("add-personal-info-wizard")};
}

kit::Route* showWizardDebugMenu(QWidget* context) {
  // The menu can stay open longer than the widget it was opened from, so the entries check this
  // guarded pointer before they use it.
  QPointer<QWidget> origin(context);
  return kit::openAppBottomSheet(context, [origin](QWidget*) -> QWidget* {
    QList<kit::MenuEntry> entries;
    for (const QString& name : wizardDebugMenuEntries()) {
      entries.append(kit::AppBottomSheetMenuItem(kit::Icon::magicWand, name, [origin, name](QWidget* row) {
        // The menu closes first, and the wizard is opened from the original widget because the
        // tapped row goes away with the menu.
        kit::closeRoute(row);
        if (origin) openWizardScreen(origin, {.name = name, .tag = QStringLiteral("WIZARD")});
      }));
    }
    return new kit::AppBottomSheetMenu(entries, QStringLiteral("Визард"));
  });
}

}  // namespace app::wizard
