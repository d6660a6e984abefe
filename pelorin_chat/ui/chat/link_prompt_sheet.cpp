#include "ui/chat/link_prompt_sheet.h"

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/forms.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/sheets.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "utils/message_markdown.h"

namespace app {

// Closes the sheet with both fields as typed, once the form's submit is over
// (the form holds its route open while it submits).
QCoro::Task<> LinkPromptSheet::submitLink(QPointer<LinkPromptSheet> self) {
  if (!self) co_return;
  const QVariant typed = QVariant::fromValue(QStringList{self->_label->text(), self->_url->text()});
  QMetaObject::invokeMethod(
      self, [self, typed] { if (self) kit::closeRoute(self, typed); }, Qt::QueuedConnection);
  co_return;
}

LinkPromptSheet::LinkPromptSheet(const QString& initialLabel, QWidget* parent)
    : QWidget(parent), _focusLabel(initialLabel.isEmpty()) {
  setObjectName(QStringLiteral("link_prompt_sheet"));
  const AppLocalizations& t = textsFor(parent);
  auto* label = new kit::AppFormField({kit::AppFormField::Type::text, t.formatLinkLabelHint()});
  auto* url = new kit::AppFormField({kit::AppFormField::Type::text, t.formatLinkUrlHint(), QStringLiteral("https://")});
  _label = label->lineEdit();
  _url = url->lineEdit();
  _label->setObjectName(QStringLiteral("link_label"));
  _url->setObjectName(QStringLiteral("link_url"));
  _label->setText(initialLabel);
  // The address: a URL keyboard without autocorrection.
  _url->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  const QString required = t.fieldRequired();
  const QString invalid = t.formatLinkUrlInvalid();
  QLineEdit* urlEdit = _url;
  kit::AppForm::Options o;
  o.title = t.formatLinkInsertTitle();
  o.submitLabel = t.formatLinkInsertAction();
  o.submitIcon = kit::Icon::check;
  o.fields.push_back({[] { return std::optional<QString>(); }, {}, [label](const kit::AppFormFieldHooks& h) { return label->bind(h); }});
  o.fields.push_back({[urlEdit, required, invalid]() -> std::optional<QString> {
                        const QString address = urlEdit->text().trimmed();
                        if (address.isEmpty()) return required;
                        if (!MessageMarkdown::looksLikeLink(address)) return invalid;
                        return std::nullopt;
                      },
                      {},
                      [url](const kit::AppFormFieldHooks& h) { return url->bind(h); }});
  QPointer<LinkPromptSheet> self(this);
  o.onSubmit = [self] { return submitLink(self); };
  _form = new kit::AppForm(std::move(o));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new kit::AppBottomSheetBody(_form, QMargins(16, 8, 16, 16)));
}

void LinkPromptSheet::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The label when it is empty, else the address.
  QLineEdit* first = _focusLabel ? _label : _url;
  QPointer<QLineEdit> target(first);
  QTimer::singleShot(0, first, [target] {
    if (target) target->setFocus(Qt::OtherFocusReason);
  });
}

QCoro::Task<std::optional<LinkInput>> showLinkPromptSheet(QWidget* context, QString initialLabel) {
  QCoro::Task<std::optional<QStringList>> showing = kit::showAppBottomSheet<QStringList>(
      context, [initialLabel](QWidget* c) -> QWidget* { return new LinkPromptSheet(initialLabel, c); });
  const std::optional<QStringList> typed = co_await std::move(showing);
  if (!typed || typed->size() != 2) co_return std::nullopt;
  co_return LinkInput{typed->at(0), typed->at(1)};
}

}  // namespace app
