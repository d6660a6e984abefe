#pragma once
// Wire records of the server-driven form wizard.

#include "vc_app_api/vc_app_people_records.h"

namespace app::vcapp {

// One field's value; Value is always written.
struct IdAndValue {
  static constexpr QStringView kWireName = u"IdAndValue";
  std::optional<QString> id;
  QString value;
};
constexpr auto recordFields(std::type_identity<IdAndValue>) {
  return std::tuple{field(u"Id", &IdAndValue::id), field(u"Value", &IdAndValue::value)};
}

// Written as input of StartWizard; read as the next wizard of FinishOutput.
struct StartInput {
  static constexpr QStringView kWireName = u"StartInput";
  std::optional<QString> name, tag;
  std::optional<NameAndValueList> meta;
};
constexpr auto recordFields(std::type_identity<StartInput>) {
  return std::tuple{field(u"Name", &StartInput::name), field(u"Tag", &StartInput::tag),
                    field(u"Meta", &StartInput::meta)};
}

struct UpdateInput {
  static constexpr QStringView kWireName = u"UpdateInput";
  qint64 wizardId = 0, stepNo = 0;
  std::optional<QString> fieldId;
  QList<IdAndValue> values;
};
constexpr auto recordFields(std::type_identity<UpdateInput>) {
  using R = UpdateInput;
  return std::tuple{field(u"WizardId", &R::wizardId), field(u"StepNo", &R::stepNo), field(u"FieldId", &R::fieldId),
                    field(u"Values", &R::values)};
}

struct SubmitInput {
  static constexpr QStringView kWireName = u"SubmitInput";
  qint64 wizardId = 0, stepNo = 0;
  QList<IdAndValue> values;
};
constexpr auto recordFields(std::type_identity<SubmitInput>) {
  using R = SubmitInput;
  return std::tuple{field(u"WizardId", &R::wizardId), field(u"StepNo", &R::stepNo), field(u"Values", &R::values)};
}

struct FinishInput {
  static constexpr QStringView kWireName = u"FinishInput";
  qint64 wizardId = 0;
  QList<IdAndValue> values;
};
constexpr auto recordFields(std::type_identity<FinishInput>) {
  return std::tuple{field(u"WizardId", &FinishInput::wizardId), field(u"Values", &FinishInput::values)};
}

enum class EButtonAction { cancel, submit, back, finish, close };
template <>
struct ChoiceTexts<EButtonAction> {
  static constexpr std::array<QStringView, 5> texts = {u"Cancel", u"Submit", u"Back", u"Finish", u"Close"};
};

struct FormButton {
  static constexpr QStringView kWireName = u"FormButton";
  std::optional<QString> text;
  EButtonAction action = EButtonAction::cancel;
  bool enabled = false, visible = false;
};
constexpr auto recordFields(std::type_identity<FormButton>) {
  using R = FormButton;
  return std::tuple{field(u"Text", &R::text), field(u"Action", &R::action), field(u"Enabled", &R::enabled),
                    field(u"Visible", &R::visible)};
}

struct FormButtons {
  static constexpr QStringView kWireName = u"FormButtons";
  std::optional<FormButton> primary, secondary;
};
constexpr auto recordFields(std::type_identity<FormButtons>) {
  return std::tuple{field(u"Primary", &FormButtons::primary), field(u"Secondary", &FormButtons::secondary)};
}

struct FormField {
  static constexpr QStringView kWireName = u"FormField";
  std::optional<QString> id, name, value, hint, regExp;
  bool required = false, skippable = false, causesUpdate = false;
  std::optional<QString> tag;
  std::optional<NameAndValueList> meta;
};
constexpr auto recordFields(std::type_identity<FormField>) {
  using R = FormField;
  return std::tuple{field(u"Id", &R::id),
                    field(u"Name", &R::name),
                    field(u"Value", &R::value),
                    field(u"Hint", &R::hint),
                    field(u"RegExp", &R::regExp),
                    field(u"Required", &R::required),
                    field(u"Skippable", &R::skippable),
                    field(u"CausesUpdate", &R::causesUpdate),
                    field(u"Tag", &R::tag),
                    field(u"Meta", &R::meta)};
}

struct Form {
  static constexpr QStringView kWireName = u"Form";
  qint64 stepNo = 0;
  std::optional<QString> title, hint;
  std::optional<NameAndValueList> summary;
  std::optional<QList<FormField>> fields;
  std::optional<FormButtons> buttons;
};
constexpr auto recordFields(std::type_identity<Form>) {
  using R = Form;
  return std::tuple{field(u"StepNo", &R::stepNo),   field(u"Title", &R::title),   field(u"Hint", &R::hint),
                    field(u"Summary", &R::summary), field(u"Fields", &R::fields), field(u"Buttons", &R::buttons)};
}

struct WizardAction {
  static constexpr QStringView kWireName = u"WizardAction";
  qint64 id = 0;
  std::optional<QString> description;
};
constexpr auto recordFields(std::type_identity<WizardAction>) {
  return std::tuple{field(u"Id", &WizardAction::id), field(u"Description", &WizardAction::description)};
}

enum class EConfirmationMethod { unknown, none, sms, zorb, question, captcha, sound, appSignature };
template <>
struct ChoiceTexts<EConfirmationMethod> {
  static constexpr std::array<QStringView, 8> texts = {u"Unknown",  u"None",    u"Sms",   u"Zorb",
                                                       u"Question", u"Captcha", u"Sound", u"AppSignature"};
};

struct TaskConfirmationMethodInfo {
  static constexpr QStringView kWireName = u"TaskConfirmationMethodInfo";
  EConfirmationMethod type = EConfirmationMethod::unknown;
  std::optional<QString> name, warningText, warningLinkUrl, warningLinkText, uid;
};
constexpr auto recordFields(std::type_identity<TaskConfirmationMethodInfo>) {
  using R = TaskConfirmationMethodInfo;
  return std::tuple{field(u"Type", &R::type),
                    field(u"Name", &R::name),
                    field(u"WarningText", &R::warningText),
                    field(u"WarningLinkUrl", &R::warningLinkUrl),
                    field(u"WarningLinkText", &R::warningLinkText),
                    field(u"Uid", &R::uid)};
}

struct TaskConfirmationRequestProperty {
  static constexpr QStringView kWireName = u"TaskConfirmationRequestProperty";
  std::optional<QString> name, value, prefix, suffix, hint, url, tag;
};
constexpr auto recordFields(std::type_identity<TaskConfirmationRequestProperty>) {
  using R = TaskConfirmationRequestProperty;
  return std::tuple{field(u"Name", &R::name),     field(u"Value", &R::value), field(u"Prefix", &R::prefix),
                    field(u"Suffix", &R::suffix), field(u"Hint", &R::hint),   field(u"Url", &R::url),
                    field(u"Tag", &R::tag)};
}

struct TaskConfirmationRequest {
  static constexpr QStringView kWireName = u"TaskConfirmationRequest";
  qint64 id = 0;
  std::optional<QString> description, tag, iconUrl;
  std::optional<QList<TaskConfirmationMethodInfo>> methods;
  std::optional<QList<TaskConfirmationRequestProperty>> properties;
  std::optional<NameAndValueList> meta;
};
constexpr auto recordFields(std::type_identity<TaskConfirmationRequest>) {
  using R = TaskConfirmationRequest;
  return std::tuple{field(u"Id", &R::id),           field(u"Description", &R::description),
                    field(u"Tag", &R::tag),         field(u"IconUrl", &R::iconUrl),
                    field(u"Methods", &R::methods), field(u"Properties", &R::properties),
                    field(u"Meta", &R::meta)};
}

struct StartOutput {
  static constexpr QStringView kWireName = u"StartOutput";
  qint64 wizardId = 0, stepCount = 0;
  std::optional<Form> form;
};
constexpr auto recordFields(std::type_identity<StartOutput>) {
  return std::tuple{field(u"WizardId", &StartOutput::wizardId), field(u"StepCount", &StartOutput::stepCount),
                    field(u"Form", &StartOutput::form)};
}

struct UpdateOutput {
  static constexpr QStringView kWireName = u"UpdateOutput";
  std::optional<Form> form;
};
constexpr auto recordFields(std::type_identity<UpdateOutput>) { return std::tuple{field(u"Form", &UpdateOutput::form)}; }

struct SubmitOutput {
  static constexpr QStringView kWireName = u"SubmitOutput";
  std::optional<WizardAction> action;
  std::optional<Form> form;
};
constexpr auto recordFields(std::type_identity<SubmitOutput>) {
  return std::tuple{field(u"Action", &SubmitOutput::action), field(u"Form", &SubmitOutput::form)};
}

struct FinishOutput {
  static constexpr QStringView kWireName = u"FinishOutput";
  std::optional<WizardAction> action;
  std::optional<TaskConfirmationRequest> task;
  std::optional<StartInput> wizard;
  std::optional<QString> url;
  std::optional<ResultMessage> message;
};
constexpr auto recordFields(std::type_identity<FinishOutput>) {
  using R = FinishOutput;
  return std::tuple{field(u"Action", &R::action), field(u"Task", &R::task), field(u"Wizard", &R::wizard),
                    field(u"Url", &R::url), field(u"Message", &R::message)};
}

}  // namespace app::vcapp
