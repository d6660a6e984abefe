/*
 * Shows the controller's current form page with its buttons, and carries out what the buttons ask
 * for. The first showing starts the run; after that each change signal rebuilds the buttons, and
 * the page too if there is a new form. A press on submit or finish validates the fields, calls the
 * controller and then acts on the outcome, by closing, a message, a link or an error sheet. The
 * calls are coroutines that can outlast the view, so they check a guarded pointer after waiting.
 */
#include "ui/wizard/wizard_step_view.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/panels.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/standard_sheets.h"
#include "app_ui_kit/theme.h"
#include "legacy/soap/error_api.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/desktop/windows_permissions.h"

namespace app::wizard {

using vcapp::EButtonAction;
using vcapp::FormButton;

QString wizardTaskMessage(const vcapp::TaskConfirmationRequest& request) {
  // The numeric value of the method type is the index, so the names must keep the order of the
  // enum: value 2 gives "sms".
  static const char* const kNames[] = {"unknown", "none", "sms", "zorb", "question", "captcha", "sound", "appSignature"};
  // The dash stands for a missing list of methods; a list that is present but empty gives an empty
  // text instead.
  QString methods = QStringLiteral("—");
  if (request.methods) {
    QStringList names;
    for (const vcapp::TaskConfirmationMethodInfo& m : *request.methods) names.append(QString::fromLatin1(kNames[int(m.type)]));
    methods = names.join(QStringLiteral(", "));
  }
  return QStringLiteral("Подтверждение не реализовано (MVP). Методы: ") + methods;
}

WizardStepView::WizardStepView(WizardController* controller, QWidget* parent) : QWidget(parent), _controller(controller) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  connect(controller, &WizardController::changed, this, &WizardStepView::_onChange);
  // With no form loaded yet this builds the placeholder page; with one already there it builds
  // that page at once.
  _onChange();
}

WizardStepView::~WizardStepView() = default;

void WizardStepView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A view can be shown many times, but the start is asked for once, and not at all if the
  // controller already has a form.
  if (_startAsked || !_controller || _controller->form()) return;
  _startAsked = true;
  // After the first frame.
  QPointer<WizardStepView> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) fireAndForget(self->_run(Call::start), QStringLiteral("WizardStepView/start"));
  });
}

// The page is rebuilt just when the form's generation has changed, so other changes, such as the
// busy state, leave the fields and the focus alone. Without a form the placeholder is built anew
// on each change. The buttons are rebuilt in both cases.
void WizardStepView::_onChange() {
  if (!_controller) return;
  const bool hasPage = _controller->form().has_value();
  if (!hasPage || _builtGeneration != _controller->formGeneration()) _buildPage();
  _buildButtons();
}

void WizardStepView::_buildPage() {
  auto* column = static_cast<QVBoxLayout*>(layout());
  if (_page) {
    column->removeWidget(_page);
    // Deletion is put off to the event loop, because the change that leads here may come from a
    // handler of a widget inside this page.
    _page->deleteLater();
    _page = nullptr;
  }
  // These pointers lead into the old page and must not be used once it is on its way out.
  _form = nullptr;
  _progress = nullptr;
  _controls.clear();
  if (!_controller->form()) {
    _progress = new kit::StyledLabel(QStringLiteral("…"), kit::StyledLabel::Role::bodyMedium, Qt::AlignCenter);
    _progress->setObjectName(QStringLiteral("WizardProgress"));
    _progress->setFixedHeight(160);
    _page = _progress;
    column->insertWidget(0, _page);
    // Marks that no form page is built, so the first form with a generation of 0 or more differs
    // and gets its page.
    _builtGeneration = -1;
    return;
  }
  const vcapp::Form& page = *_controller->form();
  _builtGeneration = _controller->formGeneration();
  kit::AppForm::Options o;
  o.controller = &_formController;
  o.showCloseButton = false;
  // The scroll area below does the scrolling, so the form must not bring its own.
  o.scrollable = false;
  o.submitSpacing = 0;
  for (const vcapp::NameAndValue& row : page.summary.value_or(vcapp::NameAndValueList{})) {
    auto* line = new QWidget;
    auto* rowLayout = new QHBoxLayout(line);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(12);
    auto* name = new kit::StyledLabel(row.name.value_or(QString()), kit::StyledLabel::Role::custom);
    name->setStyle([](const QWidget* w) {
      const kit::ThemeData t = kit::ThemeData::of(w);
      return t.text.bodyMedium.withColor(t.colors.onSurfaceVariant);
    });
    rowLayout->addWidget(name, 1, Qt::AlignTop);
    rowLayout->addWidget(new kit::StyledLabel(row.value.value_or(QString()), kit::StyledLabel::Role::bodyMedium, Qt::AlignRight),
                         1, Qt::AlignTop);
    o.header.append(line);
  }
  const QList<vcapp::FormField> fields = page.fields.value_or(QList<vcapp::FormField>{});
  // All controls are made before the first toConfig call, as the last argument there compares the
  // index with the final count: of three fields, the one at index 2 is marked as last. The order
  // of _controls and o.fields must stay the same, since an invalid position from the form is
  // looked up in _controls.
  for (const vcapp::FormField& f : fields) _controls.push_back(wizardControlForField(f));
  const AppLocalizations texts = textsFor(this);
  for (int i = 0; i < int(_controls.size()); ++i) {
    o.fields.push_back(
        _controls[size_t(i)]->toConfig({_controller.data(), &_formController, texts, i, i == int(_controls.size()) - 1}));
  }
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("wizard-%1-%2").arg(page.stepNo).arg(_builtGeneration));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget;
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setContentsMargins(16, 16, 16, 16);
  _form = new kit::AppForm(o, body);
  bodyLayout->addWidget(_form);
  // The stretch takes the spare height, so a short form stays at the top.
  bodyLayout->addStretch(1);
  scroll->setWidget(body);
  _page = scroll;
  // Index 0 keeps the page above the button panel, which may already be in the column.
  column->insertWidget(0, _page, 1);
}

void WizardStepView::_buildButtons() {
  auto* column = static_cast<QVBoxLayout*>(layout());
  if (_buttons) {
    column->removeWidget(_buttons);
    // The press that caused this rebuild may still be running in the old button's handler, so the
    // panel is not deleted right away.
    _buttons->deleteLater();
  }
  _buttons = nullptr;
  _primary = nullptr;
  _secondary = nullptr;
  if (!_controller || !_controller->form()) return;
  const vcapp::FormButtons buttons = _controller->form()->buttons.value_or(vcapp::FormButtons{});
  const bool primaryShown = buttons.primary && buttons.primary->visible;
  const bool secondaryShown = buttons.secondary && buttons.secondary->visible;
  if (!primaryShown && !secondaryShown) return;
  // The buttons are the view's own: it is there while they can be pressed.
  QPointer<WizardStepView> self(this);
  if (primaryShown) {
    const FormButton b = *buttons.primary;
    _primary = new kit::PrimaryButton(b.text.value_or(QString()));
    // A kit button is enabled exactly while it has a handler.
    if (b.enabled && !_controller->busy()) {
      // While the controller is busy the button gets no handler, which blocks a second submit. It
      // becomes usable again when a later change signal rebuilds the panel.
      _primary->setOnPressedAsync([self, b]() -> QCoro::Task<> { return self->_onButton(b); });
    }
  }
  if (secondaryShown) {
    const FormButton b = *buttons.secondary;
    _secondary = new kit::SecondaryButton(b.text.value_or(QString()));
    _secondary->setOnPressedAsync([self, b]() -> QCoro::Task<> { return self->_onButton(b); });
  }
  // A button that is not shown is still null here, and the panel gets it as null.
  _buttons = kit::bottomButtonPanel(_primary, _secondary);
  _buttons->setObjectName(QStringLiteral("WizardButtons"));
  column->addWidget(_buttons);
}

// The button is taken by value so that the coroutine keeps its own copy; the panel and its handler
// may be gone before the call ends. Back, cancel and close skip the validation.
QCoro::Task<> WizardStepView::_onButton(FormButton button) {
  switch (button.action) {
    case EButtonAction::submit: {
      auto run = _validateThenRun(Call::submit);
      co_await std::move(run);
      co_return;
    }
    case EButtonAction::finish: {
      auto run = _validateThenRun(Call::finish);
      co_await std::move(run);
      co_return;
    }
    case EButtonAction::back:
      if (_controller) _controller->back();
      co_return;
    case EButtonAction::cancel:
    case EButtonAction::close:
      _close();
      co_return;
  }
}

// The controller is called just when all fields are valid. Otherwise the position of the first
// invalid field goes to the sheet, and the step stays as it is.
QCoro::Task<> WizardStepView::_validateThenRun(Call call) {
  const std::optional<int> invalid = _formController.validateAndGetFirstInvalid();
  if (!invalid) {
    auto run = _run(call);
    co_await std::move(run);
    co_return;
  }
  auto sheet = _showValidationSheet(*invalid);
  co_await std::move(sheet);
}

// Runs one controller call and applies its outcome. An exception from either part is kept in error
// and shown at the end, since C++ does not allow co_await inside a catch handler.
QCoro::Task<> WizardStepView::_run(Call call) {
  QPointer self(this);
  const QString name = call == Call::start ? QStringLiteral("Start") : call == Call::submit ? QStringLiteral("Submit") : QStringLiteral("Finish");
  std::optional<WizardOutcome> outcome;
  std::exception_ptr error;
  try {
    if (!_controller) co_return;
    auto task = call == Call::start ? _controller->startInitial() : call == Call::submit ? _controller->submit() : _controller->finish();
    outcome = co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
  // The view may have been destroyed during the wait; from here on its members are used, so this
  // check has to come first.
  if (!self) co_return;
  if (outcome) {
    try {
      auto apply = _applyOutcome(*outcome);
      co_await std::move(apply);
    } catch (...) {
      // A failure while applying the outcome ends in the same sheet: a finish link that cannot be
      // parsed is reported there under the name "Finish".
      error = std::current_exception();
    }
    if (!self) co_return;
  }
  if (error) {
    kit::ApiErrorSheetRequest request;
    request.methodName = name;
    request.message = describeException(error);
    request.source.textForm = request.message;
    auto sheet = kit::showApiErrorBottomSheet(this, request);
    co_await std::move(sheet);
  }
}

// The outcome is taken by value, so the pointers from get_if lead into the coroutine's own copy
// and stay valid across the waits below.
QCoro::Task<> WizardStepView::_applyOutcome(WizardOutcome outcome) {
  QPointer self(this);
  if (std::holds_alternative<WizardDone>(outcome)) {
    _close();
  } else if (const auto* info = std::get_if<WizardInfo>(&outcome)) {
    _showInfo(info->message);
  } else if (const auto* task = std::get_if<WizardTask>(&outcome)) {
    _showInfo(wizardTaskMessage(task->request));
  } else if (const auto* open = std::get_if<WizardOpenUrl>(&outcome)) {
    // Strict mode rejects a malformed address, where the default mode would try to correct it. The
    // exception is caught in _run.
    const QUrl url(open->url, QUrl::StrictMode);
    if (!url.isValid()) throw std::runtime_error("the finish URL cannot be parsed");
    auto launch = desktop::openLinkExternally(QPointer<QWidget>(this), open->url);
    co_await std::move(launch);
    if (self) _close();
  } else if (const auto* message = std::get_if<WizardFinishedMessage>(&outcome)) {
    kit::InfoSheetOptions options;
    options.title = message->message.title.value_or(QString());
    // The sheet is not waited for, so the wizard closes without the user having to dismiss the
    // message first.
    fireAndForget(kit::showInfoBottomSheet(this, textsFor(this).ok(), kit::Icon::infoOutline,
                                           message->message.text.value_or(QString()), options),
                  QStringLiteral("WizardStepView/resultMessage"));
    _close();
  } else if (const auto* code = std::get_if<WizardErrorCode>(&outcome)) {
    // The message text is fetched for the code first, which can take a while, hence the check
    // before the sheet. The view does not close, so the user remains on the step.
    auto text = getApiErrorMessageByCode(int(code->code));
    const QString message = co_await std::move(text);
    if (!self) co_return;
    kit::ApiErrorSheetRequest request;
    request.message = message;
    auto sheet = kit::showApiErrorBottomSheet(this, request);
    co_await std::move(sheet);
  }
}

QCoro::Task<> WizardStepView::_showValidationSheet(int position) {
  // The position comes from the form and indexes _controls, so one outside the list is ignored.
  if (position < 0 || position >= int(_controls.size())) co_return;
  QPointer self(this);
  auto sheet = kit::showAppConfirmBottomSheet(this, QString(), QStringLiteral("Перейти"), kit::Icon::helpOutline,
                                              _controls[size_t(position)]->validationSheetMessage());
  const std::optional<bool> answer = co_await std::move(sheet);
  // Dismissing the sheet gives no answer, which differs from true just as a refusal does; the
  // field is revealed after a clear yes alone.
  if (!self || answer != true) co_return;
  _formController.revealField(position);
}

void WizardStepView::_showInfo(const QString& text) { kit::showAppToast(this, text); }

// The view does not close anything itself; WizardScreen answers this signal by closing its route.
void WizardStepView::_close() { emit closeRequested(); }

}  // namespace app::wizard
