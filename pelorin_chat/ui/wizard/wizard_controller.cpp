/*
 * Runs a wizard whose pages come from the server. Starting, submitting and finishing each send a
 * request and return a WizardOutcome for the caller to act on, while a returned page is put in
 * place by _setForm(). That step rebuilds the text values and focus nodes under the keys from
 * fieldKey(), and collectValues() reads them back for the next request. Submitted pages go onto a
 * history that back() uses without a server call. The controller may be deleted while a call is
 * open, so its coroutines check for that before they go on.
 */
#include "ui/wizard/wizard_controller.h"

#include <QEvent>
#include <QMetaObject>
#include <exception>

#include "app_core_kit/fire_and_forget.h"
#include "legacy/registry_access.h"

namespace app::wizard {

using vcapp::Form;
using vcapp::FormField;
using vcapp::IdAndValue;
using vcapp::StartInput;

WizardTextValue::WizardTextValue(QString text, QObject* parent) : QObject(parent), _text(std::move(text)) {}

// Setting an equal text emits nothing, so a view and this holder can update each other without
// going round in circles.
void WizardTextValue::setText(const QString& text) {
  if (_text == text) return;
  _text = text;
  emit changed();
}

WizardFocusNode::WizardFocusNode(QObject* parent) : QObject(parent) {}

// Only one widget is watched at a time. A widget that already has the focus is noticed here, since
// no FocusIn event would follow for it.
void WizardFocusNode::attach(QWidget* widget) {
  if (_widget == widget) return;
  detach();
  _widget = widget;
  if (!widget) return;
  widget->installEventFilter(this);
  setFocused(widget->hasFocus());
}

// Clears the flag directly and not through setFocused(), so letting go of a widget emits no
// changed() and cannot look like the user leaving the field.
void WizardFocusNode::detach() {
  if (_widget) _widget->removeEventFilter(this);
  _widget = nullptr;
  _focused = false;
}

void WizardFocusNode::requestFocus() {
  if (_widget) _widget->setFocus(Qt::OtherFocusReason);
}

void WizardFocusNode::setFocused(bool focused) {
  if (_focused == focused) return;
  _focused = focused;
  emit changed();
}

// Only observes: the base class result is returned, so the widget still gets its focus events.
bool WizardFocusNode::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _widget) {
    if (event->type() == QEvent::FocusIn) setFocused(true);
    if (event->type() == QEvent::FocusOut) setFocused(false);
  }
  return QObject::eventFilter(watched, event);
}

// Keeps a plain pointer to the registered service, which must be registered before this runs and
// outlive the controller's calls.
WizardController::WizardController(StartInput input, QObject* parent)
    : QObject(parent), _input(std::move(input)), _api(&registry::get<vcapp::VcAppApi>()) {}

WizardController::~WizardController() { _disposeFieldState(); }

// An id wins over a name, and the position is the last resort: a third field with neither gets
// "field_2". Callers must pass the position within the page, or the key will not match the one
// _setForm() stored.
QString WizardController::fieldKey(const FormField& field, int position) {
  if (field.id) return *field.id;
  if (field.name) return *field.name;
  return QStringLiteral("field_%1").arg(position);
}

// Awaits one server call started with the busy flag set and clears the flag
// on every way out; none when the controller went away meanwhile.
template <class Reply>
QCoro::Task<std::optional<Reply>> WizardController::_busyCall(QCoro::Task<Reply> call) {
  QPointer self(this);
  std::exception_ptr error;
  std::optional<Reply> reply;
  try {
    reply = co_await std::move(call);
  } catch (...) {
    // The error is kept until the busy flag is cleared and is then thrown on to the caller. If the
    // controller is gone, it is dropped.
    error = std::current_exception();
  }
  if (!self) co_return std::nullopt;
  _setBusy(false);
  if (error) std::rethrow_exception(error);
  co_return reply;
}

// The flag is set before the wait, so a second call returns at once even while the first is still
// open. It stays set after a failed start.
QCoro::Task<WizardOutcome> WizardController::startInitial() {
  if (_started) co_return WizardStay{};
  _started = true;
  auto start = _start(_input);
  co_return co_await std::move(start);
}

QCoro::Task<WizardOutcome> WizardController::_start(StartInput input) {
  // Also runs for a wizard that follows a finished one, so back() must not lead into the pages of
  // the former.
  _history.clear();
  _setBusy(true);
  auto request = _api->startWizard(input);
  auto call = _busyCall(std::move(request));
  const std::optional<vcapp::StartWizardResponse> reply = co_await std::move(call);
  if (!reply) co_return WizardStay{};
  if (!reply->output) co_return WizardErrorCode{reply->result};
  _wizardId = reply->output->wizardId;
  _stepCount = reply->output->stepCount;
  if (!reply->output->form) co_return WizardInfo{QStringLiteral("Start: сервер не вернул форму")};
  _setForm(*reply->output->form, false);
  co_return WizardStay{};
}

QCoro::Task<WizardOutcome> WizardController::submit() {
  if (!_wizardId || !_form) co_return WizardStay{};
  _setBusy(true);
  auto request = _api->submitPage({.wizardId = *_wizardId, .stepNo = _form->stepNo, .values = collectValues()});
  auto call = _busyCall(std::move(request));
  const std::optional<vcapp::SubmitPageResponse> reply = co_await std::move(call);
  if (!reply) co_return WizardStay{};
  if (!reply->output) co_return WizardErrorCode{reply->result};
  if (reply->output->form) {
    _setForm(*reply->output->form, true);
    co_return WizardStay{};
  }
  const auto& action = reply->output->action;
  // Without an action the message ends in "(action=null )", as the blank before the empty
  // description stays.
  const QString id = action ? QString::number(action->id) : QStringLiteral("null");
  const QString description = action ? action->description.value_or(QString()) : QString();
  co_return WizardInfo{QStringLiteral("Submit: форма не возвращена (action=") + id + u' ' + description + u')'};
}

QCoro::Task<WizardOutcome> WizardController::finish() {
  if (!_wizardId) co_return WizardStay{};
  _setBusy(true);
  auto request = _api->finishWizard({.wizardId = *_wizardId, .values = collectValues()});
  auto call = _busyCall(std::move(request));
  const std::optional<vcapp::FinishWizardResponse> reply = co_await std::move(call);
  if (!reply) co_return WizardStay{};
  if (!reply->output) co_return WizardErrorCode{reply->result};
  // The output's Action is read and not used.
  const vcapp::FinishOutput& out = *reply->output;
  // The order decides when several parts are set: message, next wizard, address, task. An output
  // with both a message and an address gives only the message.
  if (out.message) co_return WizardFinishedMessage{*out.message};
  if (out.wizard) {
    auto start = _start(*out.wizard);
    co_return co_await std::move(start);
  }
  if (out.url && !out.url->isEmpty()) co_return WizardOpenUrl{*out.url};
  if (out.task) co_return WizardTask{*out.task};
  co_return WizardDone{};
}

// The page returns as the server sent it. Text typed there is not part of the stored form, so its
// fields start again from their original values.
void WizardController::back() {
  if (_history.isEmpty()) return;
  Form previous = _history.takeLast();
  _setForm(std::move(previous), false);
}

// Gives one entry per field in page order, whatever its kind, and an empty text where no holder
// exists. Fields that share a key report the same text.
QList<IdAndValue> WizardController::collectValues() const {
  QList<IdAndValue> values;
  if (!_form || !_form->fields) return values;
  const QList<FormField>& fields = *_form->fields;
  for (int i = 0; i < fields.size(); ++i) {
    const WizardTextValue* holder = controllerFor(fieldKey(fields[i], i));
    values.append({.id = fields[i].id, .value = holder ? holder->text() : QString()});
  }
  return values;
}

std::optional<QString> WizardController::stepLabel() const {
  if (!_form || _stepCount <= 1) return std::nullopt;
  return QStringLiteral("Шаг %1 из %2").arg(_form->stepNo).arg(_stepCount);
}

std::optional<QString> WizardController::stepSubtitle() const {
  QStringList parts;
  if (auto label = stepLabel()) parts.append(*label);
  const QString hint = _form ? _form->hint.value_or(QString()).trimmed() : QString();
  if (!hint.isEmpty()) parts.append(hint);
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(QStringLiteral(" · "));
}

// Afterwards changed() is no longer emitted and a refresh still under way does not put its page in
// place.
void WizardController::dispose() {
  _disposeFieldState();
  _disposed = true;
}

// Takes the field by value, as the page it came from may be replaced during the wait. A refresh
// asked for while another call runs is dropped, not queued.
QCoro::Task<> WizardController::_causesUpdateRefresh(FormField field) {
  if (_busy || !_wizardId || !_form) co_return;
  QPointer self(this);
  _setBusy(true);
  std::optional<vcapp::UpdatePageResponse> reply;
  try {
    auto call = _api->updatePage(
        {.wizardId = *_wizardId, .stepNo = _form->stepNo, .fieldId = field.id, .values = collectValues()});
    reply = co_await std::move(call);
  } catch (...) {
    // A failed refresh leaves the page as it is, without a message.
  }
  if (!self) co_return;
  if (reply && reply->output && reply->output->form) {
    Form next = *reply->output->form;
    // The swap waits because this code can run inside the changed() signal of a focus node, and
    // _setForm() deletes those nodes. By then the controller may be gone or disposed, hence the
    // second check.
    auto putInPlace = [self, next] {
      if (self && !self->_disposed) self->_setForm(next, false);
    };
    if (afterNextFrame) {
      afterNextFrame(putInPlace);
    } else {
      QMetaObject::invokeMethod(this, putInPlace, Qt::QueuedConnection);
    }
  }
  _setBusy(false);
}

void WizardController::_setForm(Form form, bool push) {
  // Must come before the form is overwritten below. Only submit() pushes; a start, a refresh and a
  // step back do not add to the history.
  if (push && _form) _history.append(*_form);
  _disposeFieldState();
  _form = std::move(form);
  // Rises for each page put in place, even an identical one, so a new page can be told from a mere
  // change of the busy flag.
  ++_formGeneration;
  if (_form->fields) {
    const QList<FormField>& fields = *_form->fields;
    for (int i = 0; i < fields.size(); ++i) {
      const FormField& field = fields[i];
      const QString key = fieldKey(field, i);
      // A later field with the same key replaces the earlier one's entries.
      delete _fieldControllers.take(key);
      delete _fieldFocusNodes.take(key);
      _refreshFields.remove(key);
      _fieldControllers.insert(key, new WizardTextValue(field.value.value_or(QString()), this));
      auto* node = new WizardFocusNode(this);
      _fieldFocusNodes.insert(key, node);
      if (field.causesUpdate) {
        _refreshFields.insert(key, field);
        connect(node, &WizardFocusNode::changed, this, [this, key] { _onFocusChange(key); });
      }
    }
  }
  _notify();
}

// The signal comes for both directions, and only losing the focus asks the server for a refresh.
void WizardController::_onFocusChange(const QString& key) {
  WizardFocusNode* node = nodeFor(key);
  if (!node || node->hasFocus() || !_refreshFields.contains(key)) return;
  fireAndForget(_causesUpdateRefresh(_refreshFields.value(key)), QStringLiteral("WizardController/refresh"));
}

// An unchanged flag sends no notice, so listeners hear once when work begins and once when it
// ends.
void WizardController::_setBusy(bool busy) {
  if (_busy == busy) return;
  _busy = busy;
  _notify();
}

void WizardController::_disposeFieldState() {
  // Each node is disconnected before it lets go of its widget, so tearing down a page cannot start
  // a refresh. Detaching also takes the event filter off a widget that may live on.
  for (WizardFocusNode* node : std::as_const(_fieldFocusNodes)) {
    node->disconnect(this);
    node->detach();
    delete node;
  }
  qDeleteAll(_fieldControllers);
  _fieldControllers.clear();
  _fieldFocusNodes.clear();
  _refreshFields.clear();
}

void WizardController::_notify() {
  if (!_disposed) emit changed();
}

}  // namespace app::wizard
