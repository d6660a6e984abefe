#pragma once
// The field controls of a wizard page: one per field, chosen by the field's
// tag, made anew on every build of the step view. A control reads and writes
// its field's value through the WizardController, validates it and gives the
// validation sheet its message.

#include <QList>
#include <functional>
#include <memory>
#include <optional>

#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/wizard/wizard_controller.h"
#include "ui/wizard/wizard_field_rules.h"

namespace kit {
class AppFormController;
struct AppFormFieldConfig;
struct AppFormFieldView;
}  // namespace kit

namespace app::wizard {

// What the step view hands each control.
struct WizardFieldScope {
  WizardController* controller = nullptr;
  kit::AppFormController* form = nullptr;
  AppLocalizations texts;
  int position = 0;
  bool isLast = false;
};

// What the kit form hands a control each time it builds the field.
struct WizardFieldBindings {
  WizardFocusNode* focusNode = nullptr;
  std::optional<QString> errorText;
  std::function<void(const QString&)> onChanged;
  std::function<void(const QString&)> onSubmitted;
};

class WizardTextControl {
 public:
  explicit WizardTextControl(vcapp::FormField field, std::optional<QString> argument = std::nullopt);
  virtual ~WizardTextControl() = default;

  const vcapp::FormField& field() const { return _field; }
  const std::optional<QString>& argument() const { return _argument; }

  QString _key(const WizardFieldScope& scope) const;
  QString _text(const WizardFieldScope& scope) const;

  virtual bool isEmpty(const WizardFieldScope& scope) const;
  std::optional<QString> validate(const WizardFieldScope& scope) const;
  virtual std::optional<QString> validateNonEmpty(const WizardFieldScope& scope) const;
  virtual QString requiredMessage(const WizardFieldScope& scope) const;
  virtual QString validationSheetMessage() const;
  // The text field's helper line: the hint and "тип: " with the tag as received.
  std::optional<QString> _helper() const;

  // The kit form's configuration of the field: validation, emptiness, the
  // controller's focus node and the view.
  kit::AppFormFieldConfig toConfig(const WizardFieldScope& scope) const;
  // The field's view; the form calls showError of the result with every
  // change of the error it shows.
  virtual kit::AppFormFieldView build(const WizardFieldScope& scope, const WizardFieldBindings& bindings) const;
  // Whether the field takes typed text (the kit then shows the keyboard).
  virtual bool takesTypedText() const { return true; }

  // Writes a new value as the choice, check and date controls do: the value
  // holder, then the form, then the kind's follow-up.
  void writeValue(const WizardFieldScope& scope, const WizardFieldBindings& bindings, const QString& text) const;

 protected:
  virtual void afterWrite(const WizardFieldScope& scope, const QString& text) const;
  QString _agreementNameMessage() const;
  // The page refresh when the field asks for it; true when one was started.
  bool refreshIfAsked(const WizardFieldScope& scope) const;

 private:
  vcapp::FormField _field;
  std::optional<QString> _argument;
};

class WizardSectionControl : public WizardTextControl {
 public:
  kit::AppFormFieldView build(const WizardFieldScope& scope, const WizardFieldBindings& bindings) const override;
  bool takesTypedText() const override { return false; }
  using WizardTextControl::WizardTextControl;
};

class WizardReadonlyControl : public WizardTextControl {
 public:
  kit::AppFormFieldView build(const WizardFieldScope& scope, const WizardFieldBindings& bindings) const override;
  bool takesTypedText() const override { return false; }
  using WizardTextControl::WizardTextControl;
};

class WizardCheckboxControl : public WizardTextControl {
 public:
  kit::AppFormFieldView build(const WizardFieldScope& scope, const WizardFieldBindings& bindings) const override;
  bool takesTypedText() const override { return false; }
  using WizardTextControl::WizardTextControl;

 protected:
  void afterWrite(const WizardFieldScope& scope, const QString& text) const override;
};

class WizardAgreementCheckboxControl : public WizardTextControl {
 public:
  kit::AppFormFieldView build(const WizardFieldScope& scope, const WizardFieldBindings& bindings) const override;
  bool takesTypedText() const override { return false; }
  using WizardTextControl::WizardTextControl;
  QString requiredMessage(const WizardFieldScope& scope) const override;
  QString validationSheetMessage() const override;
};

class WizardAgreementBodyControl : public WizardTextControl {
 public:
  kit::AppFormFieldView build(const WizardFieldScope& scope, const WizardFieldBindings& bindings) const override;
  bool takesTypedText() const override { return false; }
  enum class Source { inlineText, url };
  WizardAgreementBodyControl(vcapp::FormField field, Source source);
  Source source() const { return _source; }
  bool isEmpty(const WizardFieldScope& scope) const override;
  QString requiredMessage(const WizardFieldScope& scope) const override;
  QString validationSheetMessage() const override;

 private:
  Source _source;
};

// The options of radio groups and selects: the field's Meta in order.
struct WizardOption {
  QString title, value;
};
QList<WizardOption> wizardOptions(const vcapp::FormField& field);

class WizardRadioGroupControl : public WizardTextControl {
 public:
  kit::AppFormFieldView build(const WizardFieldScope& scope, const WizardFieldBindings& bindings) const override;
  bool takesTypedText() const override { return false; }
  using WizardTextControl::WizardTextControl;
  // The option chosen when the page is built: the one holding the value.
  std::optional<int> chosenOption(const WizardFieldScope& scope) const;

 protected:
  void afterWrite(const WizardFieldScope& scope, const QString& text) const override;
};

class WizardSelectControl : public WizardTextControl {
 public:
  kit::AppFormFieldView build(const WizardFieldScope& scope, const WizardFieldBindings& bindings) const override;
  bool takesTypedText() const override { return false; }
  using WizardTextControl::WizardTextControl;
  // The select's sheet offers a search box for more than 8 options.
  static constexpr int kSearchThreshold = 8;
  bool offersSearch() const { return wizardOptions(field()).size() > kSearchThreshold; }

 protected:
  void afterWrite(const WizardFieldScope& scope, const QString& text) const override;
};

class WizardDateControl : public WizardTextControl {
 public:
  kit::AppFormFieldView build(const WizardFieldScope& scope, const WizardFieldBindings& bindings) const override;
  bool takesTypedText() const override { return false; }
  using WizardTextControl::WizardTextControl;
  // 14 years for the argument "birth".
  std::optional<int> _minAge() const;
  std::optional<QString> validateNonEmpty(const WizardFieldScope& scope) const override;

 protected:
  void afterWrite(const WizardFieldScope& scope, const QString& text) const override;
};

std::unique_ptr<WizardTextControl> wizardControlForField(const vcapp::FormField& field);

}  // namespace app::wizard
