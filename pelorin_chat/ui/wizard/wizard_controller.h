#pragma once
// The state of one run of a server-driven form wizard: the page shown now,
// the pages before it (for going back), one value holder and one focus node
// per field, and the four server calls that move the run on. Every change of
// the page or of the busy flag is announced by changed().

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>
#include <variant>

#include "vc_app_api/vc_app_api.h"

namespace app::wizard {

// The text of one field. setText leaves no selection (the text controls
// that show it place the cursor at the end).
class WizardTextValue : public QObject {
  Q_OBJECT
 public:
  explicit WizardTextValue(QString text, QObject* parent = nullptr);
  const QString& text() const { return _text; }
  void setText(const QString& text);

 signals:
  void changed();

 private:
  QString _text;
};

// Focus of one field: attached to the widget that takes the field's focus,
// it reports every gain and loss of that focus.
class WizardFocusNode : public QObject {
  Q_OBJECT
 public:
  explicit WizardFocusNode(QObject* parent = nullptr);
  void attach(QWidget* widget);
  void detach();
  QWidget* widget() const { return _widget; }
  bool hasFocus() const { return _focused; }
  // Gives the attached widget the keyboard focus.
  void requestFocus();
  // Records a focus change (the attached widget reports through it).
  void setFocused(bool focused);

 signals:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> _widget;
  bool _focused = false;
};

// The results of a controller call, as the step view handles them.
struct WizardStay {};
struct WizardDone {};
struct WizardInfo {
  QString message;
};
struct WizardTask {
  vcapp::TaskConfirmationRequest request;
};
struct WizardOpenUrl {
  QString url;
};
struct WizardFinishedMessage {
  vcapp::ResultMessage message;
};
struct WizardErrorCode {
  qint64 code = 0;
};
using WizardOutcome =
    std::variant<WizardStay, WizardDone, WizardInfo, WizardTask, WizardOpenUrl, WizardFinishedMessage, WizardErrorCode>;

class WizardController : public QObject {
  Q_OBJECT
 public:
  // Takes the messenger service from the service registry.
  explicit WizardController(vcapp::StartInput input, QObject* parent = nullptr);
  ~WizardController() override;

  const vcapp::StartInput& input() const { return _input; }
  std::optional<qint64> wizardId() const { return _wizardId; }
  qint64 stepCount() const { return _stepCount; }
  const std::optional<vcapp::Form>& form() const { return _form; }
  bool busy() const { return _busy; }
  int formGeneration() const { return _formGeneration; }
  bool started() const { return _started; }
  const QList<vcapp::Form>& history() const { return _history; }

  QCoro::Task<WizardOutcome> startInitial();
  QCoro::Task<WizardOutcome> submit();
  QCoro::Task<WizardOutcome> finish();
  void back();

  QList<vcapp::IdAndValue> collectValues() const;
  WizardTextValue* controllerFor(const QString& key) const { return _fieldControllers.value(key); }
  WizardFocusNode* nodeFor(const QString& key) const { return _fieldFocusNodes.value(key); }
  static QString fieldKey(const vcapp::FormField& field, int position);

  std::optional<QString> stepLabel() const;
  std::optional<QString> stepSubtitle() const;

  // Releases the field state; no notification follows.
  void dispose();

  // The page refresh of a field marked CausesUpdate; failures are dropped.
  QCoro::Task<> _causesUpdateRefresh(vcapp::FormField field);

  // Runs a callback once the next frame has been drawn; the step view points
  // it at its frame scheduler. Without it the callback is posted to the
  // event loop.
  std::function<void(std::function<void()>)> afterNextFrame;

 signals:
  void changed();

 private:
  template <class Reply>
  QCoro::Task<std::optional<Reply>> _busyCall(QCoro::Task<Reply> call);
  QCoro::Task<WizardOutcome> _start(vcapp::StartInput input);
  void _setForm(vcapp::Form form, bool push);
  void _setBusy(bool busy);
  void _disposeFieldState();
  void _notify();
  void _onFocusChange(const QString& key);

  vcapp::StartInput _input;
  vcapp::VcAppApi* _api;
  std::optional<qint64> _wizardId;
  qint64 _stepCount = 0;
  std::optional<vcapp::Form> _form;
  bool _busy = false;
  int _formGeneration = 0;
  bool _started = false;
  bool _disposed = false;
  QList<vcapp::Form> _history;
  QHash<QString, WizardTextValue*> _fieldControllers;
  QHash<QString, WizardFocusNode*> _fieldFocusNodes;
  // The CausesUpdate field behind each focus node with a refresh listener.
  QHash<QString, vcapp::FormField> _refreshFields;
};

}  // namespace app::wizard
