// The views of the wizard's field controls inside the kit form.
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/date_field.h"
#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/forms.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "ui/wizard/wizard_field_controls.h"
#include "ui/wizard/wizard_widgets.h"

namespace app::wizard {

namespace {

using kit::AppFormFieldView;

// A QVBoxLayout takes its margins and spacing from the style unless they are set, so both are
// zeroed here to keep the stacked parts flush with the form's own spacing.
QWidget* column(QWidget* parent = nullptr) {
  auto* w = new QWidget(parent);
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return w;
}

// The cast is unchecked, so pass in just widgets made by column(); a widget with no layout or with
// another kind of layout would break the callers.
QVBoxLayout* columnLayout(QWidget* w) { return static_cast<QVBoxLayout*>(w->layout()); }

// The label starts without a parent and gets one when it is added to a layout installed on a
// widget, so each caller has to add it.
kit::StyledLabel* label(const QString& text, kit::StyledLabel::Role role) { return new kit::StyledLabel(text, role); }

// The focus node follows the widget that takes the field's focus.
void attachFocus(const WizardFieldBindings& bindings, QWidget* focus) {
  // Does nothing when either side is missing: toConfig leaves the node null if the scope has no
  // controller.
  if (bindings.focusNode && focus) bindings.focusNode->attach(focus);
}

}  // namespace

// Packs the control into the callbacks the form works with. They run on a second control made from
// the same field, not on this object, and carry the scope by value, so the pointers inside the
// scope must stay valid as long as the form can call them.
kit::AppFormFieldConfig WizardTextControl::toConfig(const WizardFieldScope& scope) const {
  kit::AppFormFieldConfig config;
  // The form may outlive this build's control; each closure keeps its own copy.
  std::shared_ptr<const WizardTextControl> self(wizardControlForField(_field).release());
  config.validator = [self, scope] { return self->validate(scope); };
  config.isEmpty = [self, scope] { return self->isEmpty(scope); };
  config.opensKeyboard = takesTypedText();
  config.builder = [self, scope](const kit::AppFormFieldHooks& hooks) {
    WizardFieldBindings bindings;
    // The node is looked up by the field's key, the same key that finds the stored text in
    // build(), so focus and value belong to the same field.
    bindings.focusNode = scope.controller ? scope.controller->nodeFor(self->_key(scope)) : nullptr;
    // The form's hook takes no argument, so the new text is dropped here; by then the control has
    // its own way of storing the value. The hook may be empty, hence the check.
    bindings.onChanged = [hooks](const QString&) {
      if (hooks.onChanged) hooks.onChanged();
    };
    bindings.onSubmitted = [hooks](const QString&) {
      if (hooks.onSubmitted) hooks.onSubmitted();
    };
    return self->build(scope, bindings);
  };
  return config;
}

// Builds a line edit that starts with the text stored in the controller and writes each user edit
// back to it. Without a controller the field still works, but nothing stores its text.
AppFormFieldView WizardTextControl::build(const WizardFieldScope& scope, const WizardFieldBindings& bindings) const {
  kit::AppFormField::Options o;
  o.type = kit::AppFormField::Type::text;
  o.label = _field.name.value_or(QString());
  o.helperText = _helper().value_or(QString());
  o.errorText = bindings.errorText;
  o.requiredMessage = requiredMessage(scope);
  o.enableSuggestions = true;
  auto* field = new kit::AppFormField(o);
  WizardTextValue* holder = scope.controller ? scope.controller->controllerFor(_key(scope)) : nullptr;
  QLineEdit* edit = field->lineEdit();
  if (holder && edit) {
    edit->setText(holder->text());
    // textEdited fires on user edits and not on setText, so filling in the stored text above does
    // not write it back. With the holder as the context object, the connection ends when the
    // holder is destroyed.
    QObject::connect(edit, &QLineEdit::textEdited, holder, [holder](const QString& t) { holder->setText(t); });
  }
  // Both callbacks read the edit when they are called, so they report the current text and not the
  // text at build time. If the field has no line edit, they report an empty string.
  kit::AppFormFieldView view = field->bind({[bindings, edit] {
                                              if (bindings.onChanged) bindings.onChanged(edit ? edit->text() : QString());
                                            },
                                            [bindings, edit] {
                                              if (bindings.onSubmitted) bindings.onSubmitted(edit ? edit->text() : QString());
                                            }});
  attachFocus(bindings, view.focus);
  return view;
}

// A heading takes no input, so its view has a widget but no focus target and no function for
// showing errors; the form gets those three parts in this order.
AppFormFieldView WizardSectionControl::build(const WizardFieldScope&, const WizardFieldBindings&) const {
  auto* heading = new kit::StyledLabel(field().name.value_or(QString()), kit::StyledLabel::Role::custom);
  // The text style comes from the theme of the widget, but the colour is the fixed wizard colour.
  // QColor::fromRgba also takes the alpha from that value, which the plain QRgb constructor would
  // ignore.
  heading->setStyle([](const QWidget* w) {
    return kit::ThemeData::of(w).text.bodyLarge.withWeight(400).withColor(QColor::fromRgba(kWizardPrimary));
  });
  heading->setMinimumHeight(24);
  return {heading, nullptr, {}};
}

AppFormFieldView WizardReadonlyControl::build(const WizardFieldScope&, const WizardFieldBindings&) const {
  QWidget* box = column();
  // wizardFieldLabel can return null, in which case the column holds just the value.
  if (QWidget* l = wizardFieldLabel(field().name, false, box)) columnLayout(box)->addWidget(l);
  auto* text = new WizardMarkdownText(field().value.value_or(QString()), WizardMarkdownText::Style::bodyMedium,
                                      true, false, box);
  columnLayout(box)->addWidget(text);
  return {box, nullptr, {}};
}

// The mark shows the state and the stored text is "1" or "0". Taps on the row and on the mark both
// end in the same write closure, so the two cannot store different values.
AppFormFieldView WizardCheckboxControl::build(const WizardFieldScope& scope, const WizardFieldBindings& bindings) const {
  auto* row = new WizardTapRow;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(label(field().name.value_or(QString()), kit::StyledLabel::Role::bodyLarge), 1);
  auto* mark = new WizardMark(WizardMark::Shape::check, wizardCheckboxChecked(_text(scope)), row);
  mark->setObjectName(QStringLiteral("WizardCheckboxMark"));
  layout->addWidget(mark, 0);
  // The closure takes the wanted state and not a toggle, since its two callers know different
  // things: the row negates the mark's state, while the mark's signal brings the new one. A tap on
  // the row of an unchecked box gives write(true), which checks the mark and stores "1".
  auto write = [this, scope, bindings, mark](bool on) {
    mark->setChecked(on);
    writeValue(scope, bindings, on ? QStringLiteral("1") : QStringLiteral("0"));
  };
  // The control is copied into the closures' owner, so `this` stays valid.
  row->onTap = [mark, write] { write(!mark->checked()); };
  QObject::connect(mark, &WizardMark::toggled, row, write);
  return {row, nullptr, {}};
}

// Unlike the plain checkbox, the row here is an ordinary widget with no tap handler, so the value
// changes through the mark and not through a click on the text beside it.
AppFormFieldView WizardAgreementCheckboxControl::build(const WizardFieldScope& scope,
                                                       const WizardFieldBindings& bindings) const {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* mark = new WizardMark(WizardMark::Shape::check, wizardCheckboxChecked(_text(scope)), row);
  mark->setObjectName(QStringLiteral("WizardAgreementCheckboxMark"));
  layout->addWidget(mark, 0, Qt::AlignTop);
  auto* text = new WizardMarkdownText(field().name.value_or(QString()), WizardMarkdownText::Style::bodyMedium,
                                      false, bindings.errorText.has_value(), row);
  layout->addWidget(text, 1);
  QObject::connect(mark, &WizardMark::toggled, row, [this, scope, bindings, mark](bool on) {
    mark->setChecked(on);
    writeValue(scope, bindings, on ? QStringLiteral("1") : QStringLiteral("0"));
  });
  // An error is shown by the asterisk on the text alone; the wording of the error is not used.
  // Passing no error takes the asterisk away again.
  return {row, nullptr, [text](const std::optional<QString>& error) { text->setRequiredAsterisk(error.has_value()); }};
}

AppFormFieldView WizardAgreementBodyControl::build(const WizardFieldScope& scope,
                                                   const WizardFieldBindings& bindings) const {
  WizardAgreement::Options o;
  o.label = field().name.value_or(QString());
  // The field's value has two meanings: with the url source it is the address of the agreement's
  // text, otherwise it is the text itself. Just one of the two options is filled.
  if (_source == Source::url) {
    o.bodyUrl = field().value.value_or(QString());
  } else {
    o.inlineBody = field().value.value_or(QString());
  }
  o.acceptanceCaption = field().hint.value_or(QString());
  // The agreement gets the stored value object itself, not a copy of its text, so this method has
  // no writeValue call. It is null without a controller.
  o.value = scope.controller ? scope.controller->controllerFor(_key(scope)) : nullptr;
  o.onChanged = bindings.onChanged;
  o.errorText = bindings.errorText;
  auto* agreement = new WizardAgreement(o);
  return {agreement, nullptr, [agreement](const std::optional<QString>& error) { agreement->setErrorText(error); }};
}

// Builds one row per option and keeps the marks exclusive by hand: choosing a row sets every mark
// in the list, then stores the value of that option.
AppFormFieldView WizardRadioGroupControl::build(const WizardFieldScope& scope,
                                                const WizardFieldBindings& bindings) const {
  QWidget* box = column();
  if (QWidget* l = wizardFieldLabel(field().name, false, box)) columnLayout(box)->addWidget(l);
  const QList<WizardOption> options = wizardOptions(field());
  const std::optional<int> chosen = chosenOption(scope);
  // The list is shared because the closures are made while it is still growing. With three
  // options, the closure of row 0 is made when the list holds one mark, yet on a tap it goes
  // through all three.
  auto marks = std::make_shared<QList<WizardMark*>>();
  for (int i = 0; i < options.size(); ++i) {
    auto* row = new WizardTapRow(box);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(8);
    // chosen is an optional, and an empty optional equals no index, so no mark is set when nothing
    // has been chosen.
    auto* mark = new WizardMark(WizardMark::Shape::radio, chosen == i, row);
    marks->append(mark);
    layout->addWidget(mark, 0);
    layout->addWidget(label(options[i].title, kit::StyledLabel::Role::bodyLarge), 1);
    // The option's value is copied into the closure because the options list is local and is gone
    // by the time of a tap.
    auto choose = [this, scope, bindings, marks, i, value = options[i].value] {
      for (int k = 0; k < marks->size(); ++k) marks->at(k)->setChecked(k == i);
      writeValue(scope, bindings, value);
    };
    row->onTap = choose;
    QObject::connect(mark, &WizardMark::toggled, row, choose);
    columnLayout(box)->addWidget(row);
  }
  auto* error = new kit::StyledLabel(QString(), kit::StyledLabel::Role::custom);
  error->setStyle([](const QWidget* w) {
    const kit::ThemeData theme = kit::ThemeData::of(w);
    return theme.text.bodySmall.withColor(theme.colors.error);
  });
  error->setObjectName(QStringLiteral("WizardRadioError"));
  // The label is hidden explicitly so that it stays hidden when the form is shown; an empty error
  // label would otherwise take up a line.
  error->setVisible(false);
  columnLayout(box)->addWidget(error);
  return {box, nullptr, [error](const std::optional<QString>& e) {
            error->setText(e.value_or(QString()));
            // An error with an empty text counts as no error and hides the label, just as a
            // missing one does.
            error->setVisible(e.has_value() && !e->isEmpty());
          }};
}

// Builds the select from the field's options and wraps it in a focus widget. That wrapper is both
// the widget and the focus target of the view, while errors go to the select inside it.
AppFormFieldView WizardSelectControl::build(const WizardFieldScope& scope, const WizardFieldBindings& bindings) const {
  kit::AppSelectField::Options o;
  o.label = field().name.value_or(QString());
  for (const WizardOption& option : wizardOptions(field())) o.options.append({option.title, option.value});
  const QString value = _text(scope);
  // An empty stored text leaves the option's value unset, so the select starts with no choice
  // instead of looking for an option with an empty value.
  if (!value.isEmpty()) o.value = QVariant(value);
  o.errorText = bindings.errorText.value_or(QString());
  if (offersSearch()) o.search = kit::SingleChoiceSearch{scope.texts.search(), scope.texts.nothingFound(), kSearchThreshold};
  o.onChanged = [this, scope, bindings](const QVariant& picked) { writeValue(scope, bindings, picked.toString()); };
  auto* select = new kit::AppSelectField(o);
  // Focus on an empty select opens its sheet; with a value it just moves on.
  auto* focus = new kit::AppPickerFocus(select, [select] { return select->pick(); },
                                        [this, scope] { return isEmpty(scope); });
  attachFocus(bindings, focus);
  return {focus, focus, [select](const std::optional<QString>& e) { select->setErrorText(e.value_or(QString())); }};
}

// The controller stores the date as text: WizardDateText parses it on the way in and formats it on
// the way out, so both must agree on one format.
AppFormFieldView WizardDateControl::build(const WizardFieldScope& scope, const WizardFieldBindings& bindings) const {
  kit::AppDateField::Options o;
  o.label = field().name.value_or(QString());
  o.value = WizardDateText::parse(_text(scope));
  o.minAge = _minAge();
  // Emptiness is checked when the question is asked, not at build time, so a date picked in the
  // meantime counts.
  o.shouldOpenOnFocus = [this, scope] { return isEmpty(scope); };
  o.onChanged = [this, scope, bindings](const std::optional<QDate>& date) {
    writeValue(scope, bindings, WizardDateText::format(date));
  };
  auto* date = new kit::AppDateField(o);
  attachFocus(bindings, date->focusTarget());
  return {date, date->focusTarget(), {}};
}

}  // namespace app::wizard
