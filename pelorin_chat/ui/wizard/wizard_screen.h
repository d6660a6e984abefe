#pragma once
// The screen of one wizard run (app bar with the close button, the page's
// title and the step subtitle, the step view as its body), the way in by
// openWizardScreen and the tester menu showWizardDebugMenu.

#include <QPointer>
#include <QWidget>
#include <memory>

#include "ui/wizard/wizard_controller.h"

namespace kit {
class Route;
class RoundIconButton;
class StyledLabel;
}  // namespace kit

namespace app::wizard {

class WizardStepView;

class WizardScreen : public QWidget {
  Q_OBJECT
 public:
  explicit WizardScreen(vcapp::StartInput input, QWidget* parent = nullptr);
  ~WizardScreen() override;

  WizardController* controller() const { return _controller.get(); }
  WizardStepView* stepView() const { return _stepView; }
  kit::RoundIconButton* closeButton() const { return _closeButton; }
  QString title() const;
  std::optional<QString> subtitle() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _buildAppBarTitle() const;
  void _onChange();
  void _close();

  vcapp::StartInput _input;
  std::unique_ptr<WizardController> _controller;
  WizardStepView* _stepView = nullptr;
  kit::RoundIconButton* _closeButton = nullptr;
  kit::StyledLabel* _title = nullptr;
  kit::StyledLabel* _subtitle = nullptr;
};

// Opens the screen for the input in the kit's default screen presentation.
kit::Route* openWizardScreen(QWidget* context, vcapp::StartInput input);

// The tester menu: "Визард" with the two tester wizards.
kit::Route* showWizardDebugMenu(QWidget* context);
// Its entries, in order.
QStringList wizardDebugMenuEntries();

}  // namespace app::wizard
