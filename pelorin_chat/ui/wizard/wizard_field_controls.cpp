/*
 * Maps a field's tag to a control and gives each kind its emptiness test, validation, messages and
 * follow-up to a write. A control holds no value: reads and writes go through the controller's
 * value holder, looked up by a key made from the field and its position in the scope. Validation
 * asks for emptiness first, then picks either the required check or the format check, both of
 * which the kinds can override. A write goes to the holder, then to the form, and last to the
 * kind's hook, which may refresh the page or move the focus.
 */
#include "ui/wizard/wizard_field_controls.h"

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/forms.h"
#include "legacy/registry_access.h"

namespace app::wizard {

using vcapp::FormField;

WizardTextControl::WizardTextControl(FormField field, std::optional<QString> argument)
    : _field(std::move(field)), _argument(std::move(argument)) {}

QString WizardTextControl::_key(const WizardFieldScope& scope) const {
  return WizardController::fieldKey(_field, scope.position);
}

// A missing controller or an unknown key reads as empty text, so a required field without a holder
// fails validation instead of crashing.
QString WizardTextControl::_text(const WizardFieldScope& scope) const {
  const WizardTextValue* holder = scope.controller ? scope.controller->controllerFor(_key(scope)) : nullptr;
  return holder ? holder->text() : QString();
}

bool WizardTextControl::isEmpty(const WizardFieldScope& scope) const { return _text(scope).isEmpty(); }

// An empty value never reaches the format check: it fails only when the field is required and not
// skippable.
std::optional<QString> WizardTextControl::validate(const WizardFieldScope& scope) const {
  if (!isEmpty(scope)) return validateNonEmpty(scope);
  if (_field.required && !_field.skippable) return requiredMessage(scope);
  return std::nullopt;
}

// The pattern is searched, not matched in full: \d+ accepts "ab12", and only ^\d+$ rejects it.
// Outer spaces are trimmed for the test alone; the stored value keeps them. A search stopped by
// the match limit counts as no match and is rejected too.
std::optional<QString> WizardTextControl::validateNonEmpty(const WizardFieldScope& scope) const {
  const QString pattern = _field.regExp.value_or(QString());
  if (pattern.isEmpty()) return std::nullopt;
  // A pattern that does not compile accepts.
  if (wizardPatternSearch(pattern, _text(scope).trimmed()) == WizardPatternResult::noMatch) {
    return QStringLiteral("Неверный формат");
  }
  return std::nullopt;
}

QString WizardTextControl::requiredMessage(const WizardFieldScope& scope) const { return scope.texts.fieldRequired(); }

QString WizardTextControl::validationSheetMessage() const {
  const QString name = _field.name.value_or(QString()).trimmed();
  if (name.isEmpty()) return QStringLiteral("Заполните обязательное поле");
  return QStringLiteral("Поле «") + name + QStringLiteral("» должно быть заполнено");
}

std::optional<QString> WizardTextControl::_helper() const {
  QStringList parts;
  if (const QString hint = _field.hint.value_or(QString()); !hint.isEmpty()) parts.append(hint);
  if (const QString tag = _field.tag.value_or(QString()); !tag.isEmpty()) parts.append(QStringLiteral("тип: ") + tag);
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(QStringLiteral("  ·  "));
}

QString WizardTextControl::_agreementNameMessage() const {
  const QString name = _field.name.value_or(QString()).trimmed();
  if (name.isEmpty()) return QStringLiteral("Необходимо принять соглашение");
  return QStringLiteral("Необходимо принять «") + name + QStringLiteral("»");
}

// The holder is set before the form is told, so a callback that reads the field through the
// controller finds the new text. The hook runs last, once both have the value.
void WizardTextControl::writeValue(const WizardFieldScope& scope, const WizardFieldBindings& bindings,
                                   const QString& text) const {
  if (WizardTextValue* holder = scope.controller ? scope.controller->controllerFor(_key(scope)) : nullptr) {
    holder->setText(text);
  }
  if (bindings.onChanged) bindings.onChanged(text);
  afterWrite(scope, text);
}

void WizardTextControl::afterWrite(const WizardFieldScope&, const QString&) const {}

// The refresh runs on after this returns. It takes its own copy of the field, so it does not rely
// on this control staying alive. Callers use the result to leave the focus alone when a refresh
// has started.
bool WizardTextControl::refreshIfAsked(const WizardFieldScope& scope) const {
  if (!_field.causesUpdate || !scope.controller) return false;
  fireAndForget(scope.controller->_causesUpdateRefresh(_field), QStringLiteral("Wizard/refresh"));
  return true;
}

void WizardCheckboxControl::afterWrite(const WizardFieldScope& scope, const QString&) const { refreshIfAsked(scope); }

QString WizardAgreementCheckboxControl::requiredMessage(const WizardFieldScope&) const {
  return validationSheetMessage();
}

QString WizardAgreementCheckboxControl::validationSheetMessage() const {
  const QString hint = field().hint.value_or(QString()).trimmed();
  return hint.isEmpty() ? _agreementNameMessage() : hint;
}

WizardAgreementBodyControl::WizardAgreementBodyControl(FormField field, Source source)
    : WizardTextControl(std::move(field)), _source(source) {}

// Emptiness means "not accepted" here: a stored "false" or "0" counts as empty, so a required
// agreement fails until the value is "1" or "true".
bool WizardAgreementBodyControl::isEmpty(const WizardFieldScope& scope) const {
  return !wizardCheckboxChecked(_text(scope));
}

QString WizardAgreementBodyControl::requiredMessage(const WizardFieldScope&) const { return validationSheetMessage(); }

QString WizardAgreementBodyControl::validationSheetMessage() const { return _agreementNameMessage(); }

// Entries lacking a name or value are kept with empty strings, so an option's index equals its
// position in the Meta.
QList<WizardOption> wizardOptions(const FormField& field) {
  QList<WizardOption> options;
  if (!field.meta) return options;
  for (const vcapp::NameAndValue& entry : *field.meta) {
    options.append({entry.name.value_or(QString()), entry.value.value_or(QString())});
  }
  return options;
}

// The first match wins: with values a, b, b a stored "b" gives 1. An empty value means no choice,
// even if an option's own value is empty.
std::optional<int> WizardRadioGroupControl::chosenOption(const WizardFieldScope& scope) const {
  const QString value = _text(scope);
  if (value.isEmpty()) return std::nullopt;
  const QList<WizardOption> options = wizardOptions(field());
  for (int i = 0; i < options.size(); ++i) {
    if (options[i].value == value) return i;
  }
  return std::nullopt;
}

void WizardRadioGroupControl::afterWrite(const WizardFieldScope& scope, const QString&) const {
  refreshIfAsked(scope);
}

// The focus moves on only when no refresh was started, since a refresh may change the page's
// fields.
void WizardSelectControl::afterWrite(const WizardFieldScope& scope, const QString&) const {
  if (refreshIfAsked(scope)) return;
  if (scope.form) scope.form->focusNextIncompleteAfter(scope.position);
}

// The tag parser lower-cases the argument, so "Date:Birth" also gets the limit.
std::optional<int> WizardDateControl::_minAge() const {
  if (argument() == QStringLiteral("birth")) return 14;
  return std::nullopt;
}

// Replaces the base check, so a pattern set on a date field is not applied. With today at
// 10.05.2024 and the "birth" argument, 10.05.2010 passes and 11.05.2010 fails.
std::optional<QString> WizardDateControl::validateNonEmpty(const WizardFieldScope& scope) const {
  return wizardValidateDate(_text(scope), _minAge(), registry::get<Clock>().now().date());
}

// Clearing the date keeps the focus where it is, while a select moves on after any write.
void WizardDateControl::afterWrite(const WizardFieldScope& scope, const QString& text) const {
  if (refreshIfAsked(scope)) return;
  if (!text.isEmpty() && scope.form) scope.form->focusNextIncompleteAfter(scope.position);
}

// The kind must match in full: "select:city" gives a select with the argument "city". A missing or
// unknown tag falls back to the plain text control. The two agreement body kinds share one class,
// told apart by the source, and drop the tag's argument.
std::unique_ptr<WizardTextControl> wizardControlForField(const FormField& field) {
  const WizardTag tag = parseWizardTag(field.tag);
  const QString& kind = tag.kind;
  if (kind == u"section") return std::make_unique<WizardSectionControl>(field, tag.argument);
  if (kind == u"readonly") return std::make_unique<WizardReadonlyControl>(field, tag.argument);
  if (kind == u"radio-group") return std::make_unique<WizardRadioGroupControl>(field, tag.argument);
  if (kind == u"select") return std::make_unique<WizardSelectControl>(field, tag.argument);
  if (kind == u"checkbox") return std::make_unique<WizardCheckboxControl>(field, tag.argument);
  if (kind == u"agreement-checkbox") return std::make_unique<WizardAgreementCheckboxControl>(field, tag.argument);
  if (kind == u"agreement-text") {
    return std::make_unique<WizardAgreementBodyControl>(field, WizardAgreementBodyControl::Source::inlineText);
  }
  if (kind == u"agreement-url") {
    return std::make_unique<WizardAgreementBodyControl>(field, WizardAgreementBodyControl::Source::url);
  }
  if (kind == u"date") return std::make_unique<WizardDateControl>(field, tag.argument);
  return std::make_unique<WizardTextControl>(field, tag.argument);
}

}  // namespace app::wizard
