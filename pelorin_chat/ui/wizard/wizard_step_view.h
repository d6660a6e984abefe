#pragma once
// The page area of a wizard run: the summary rows and fields of the current
// page in a kit form, the button panel, the handling of every controller
// outcome and the validation sheet.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <qcorotask.h>
#include <vector>

#include "app_ui_kit/forms.h"
#include "ui/wizard/wizard_controller.h"
#include "ui/wizard/wizard_field_controls.h"

namespace kit {
class PrimaryButton;
class SecondaryButton;
}  // namespace kit

namespace app::wizard {

// The short message of a WizardTask: its confirmation methods by member name.
QString wizardTaskMessage(const vcapp::TaskConfirmationRequest& request);

class WizardStepView : public QWidget {
  Q_OBJECT
 public:
  explicit WizardStepView(WizardController* controller, QWidget* parent = nullptr);
  ~WizardStepView() override;

  kit::AppForm* form() const { return _form; }
  QWidget* buttonPanel() const { return _buttons; }
  kit::PrimaryButton* primaryButton() const { return _primary; }
  kit::SecondaryButton* secondaryButton() const { return _secondary; }
  QWidget* progress() const { return _progress; }
  const std::vector<std::unique_ptr<WizardTextControl>>& controls() const { return _controls; }

  QCoro::Task<> _onButton(vcapp::FormButton button);
  QCoro::Task<> _applyOutcome(WizardOutcome outcome);
  QCoro::Task<> _showValidationSheet(int position);

 signals:
  // The step view asks its screen to close.
  void closeRequested();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  enum class Call { start, submit, finish };
  QCoro::Task<> _run(Call call);
  QCoro::Task<> _validateThenRun(Call call);
  void _onChange();
  void _buildPage();
  void _buildButtons();
  void _showInfo(const QString& text);
  void _close();

  QPointer<WizardController> _controller;
  kit::AppFormController _formController;
  std::vector<std::unique_ptr<WizardTextControl>> _controls;
  QWidget* _page = nullptr;
  QWidget* _progress = nullptr;
  kit::AppForm* _form = nullptr;
  QWidget* _buttons = nullptr;
  kit::PrimaryButton* _primary = nullptr;
  kit::SecondaryButton* _secondary = nullptr;
  int _builtGeneration = -1;
  bool _startAsked = false;
};

}  // namespace app::wizard
