#pragma once
// Short input forms: the frame every field shares (label, required mark,
// error beside the label or under the field, helper text), and AppForm with
// its controller: per-field stored errors, keyboard flow from field to field,
// the submit with its spinner, field highlight and the unsaved-input check.
// The form owns no values: each field's validator reads its owner's state.

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>
#include <vector>

#include "app_core_kit/clock.h"
#include "app_ui_kit/paint.h"

class QVBoxLayout;

class QScrollArea;

namespace kit {

class PrimaryButton;
class RoundIconButton;
class StyledLabel;

// The label line: the label, a red " *" for a missing required input, or an
// error on the same line, right-aligned.
class AppFormFieldLabel : public QWidget {
  Q_OBJECT
 public:
  AppFormFieldLabel(QString label, bool requiredMark, QString inlineError, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  bool requiredMark() const { return _required; }
  const QString& inlineError() const { return _error; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _label;
  bool _required;
  QString _error;
};

class FormFieldFrame : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString label;
    std::optional<QString> errorText;
    std::optional<QString> requiredMessage;
    QString helperText;
    int helperMaxLines = 3;
  };
  FormFieldFrame(Options options, QWidget* child, QWidget* parent = nullptr);

  void setErrorText(std::optional<QString> error);
  QWidget* child() const { return _child; }
  // What the frame shows now, for the owner and tests.
  bool requiredMarkShown() const;
  QString inlineErrorShown() const;  // empty when none
  QString underText() const;         // empty when none
  bool underIsError() const;
  // The height the text under the field takes now: it follows a change of
  // that text over 200 ms (ease-out), anchored at the top.
  qreal underRowHeight() const { return _shownUnder; }
  QVariantAnimation* underRowAnimation() const { return _underAnimation; }  // none while at rest

  static QString decapitalize(const QString& text);
  static bool inlineErrorFits(const QWidget* context, const QString& error, const QString& label, qreal width);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent*) override;

 private:
  struct Placement {
    bool required = false;
    QString inlineError;
    QString under;
    bool underError = false;
  };
  Placement placement(int width) const;
  int labelHeight() const;
  int underHeight(const Placement& p, int width) const;
  void relayout();
  void followUnderRow(int width);

  Options _o;
  QWidget* _child;
  AppFormFieldLabel* _labelLine = nullptr;
  qreal _shownUnder = 0;
  int _targetUnder = -1;  // -1: not laid out yet, the first height comes at once
  QPointer<QVariantAnimation> _underAnimation;
};

// What a field's builder gets from the form.
struct AppFormFieldHooks {
  std::function<void()> onChanged;    // the field's input changed
  std::function<void()> onSubmitted;  // Enter or "next" in the field
};

// What a field's builder returns: the control, the widget that takes focus,
// and where the form sends the error to show (nothing: no error).
struct AppFormFieldView {
  QWidget* widget = nullptr;
  QWidget* focus = nullptr;
  std::function<void(const std::optional<QString>&)> showError;
};

struct AppFormFieldConfig {
  std::function<std::optional<QString>()> validator;
  std::function<bool()> isEmpty;  // none: needs input exactly when the validator fails
  std::function<AppFormFieldView(const AppFormFieldHooks&)> builder;
  std::optional<QString> errorText;  // imposed by the caller, shown instead of the stored error
  bool opensKeyboard = true;
};

class AppForm;

class AppFormController {
 public:
  ~AppFormController();
  bool validateAll();
  std::optional<int> validateAndGetFirstInvalid();
  void focusFirstIncompleteField();
  void focusNextIncompleteAfter(int index);
  void revealField(int index);
  bool attached() const { return _form != nullptr; }

 private:
  friend class AppForm;
  AppForm* _form = nullptr;
};

class AppForm : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString title;
    AppFormController* controller = nullptr;
    QList<QWidget*> header;
    std::vector<AppFormFieldConfig> fields;
    QList<QWidget*> footer;
    std::function<QCoro::Task<>()> onSubmit;
    std::function<bool()> canSubmit;
    QString submitLabel;
    Icon submitIcon = Icon::none;  // before the submit label
    std::function<std::optional<bool>()> isDirty;
    bool confirmCloseWhenDirty = false;
    QString closeConfirmMessage = QStringLiteral("Discard unsaved changes?");
    QString closeConfirmLabel = QStringLiteral("OK");
    QString closeCancelLabel = QStringLiteral("Cancel");
    bool showCloseButton = true;
    int fieldSpacing = 16;
    int submitSpacing = 20;
    // The fields scroll inside a height limit of the window's height less 64;
    // the submit stays below them.
    bool scrollable = true;
    // A double click on the title; the field that had focus before it gets it back.
    std::function<void()> onTitleDoubleTap;
  };
  explicit AppForm(Options options, QWidget* parent = nullptr);
  ~AppForm() override;

  int attempts() const { return _attempts; }
  bool submitting() const { return _submitting; }
  std::optional<QString> storedError(int i) const { return _errors.at(size_t(i)); }
  std::optional<int> highlighted() const { return _highlighted; }
  int fieldCount() const { return int(_o.fields.size()); }
  QWidget* fieldWidget(int i) const { return _views.at(size_t(i)).widget; }
  QWidget* focusWidget(int i) const { return _views.at(size_t(i)).focus; }
  PrimaryButton* submitButton() const { return _submit; }
  QWidget* titleLabel() const { return _title; }
  QScrollArea* scrollArea() const { return _scroll; }
  RoundIconButton* closeButton() const { return _close; }

  // The bottom button's action; a failure reaches the caller after the clean-up.
  QCoro::Task<> submit();
  // The close button: pops the route, asking first when the form holds unsaved input.
  void requestClose();
  bool isDirty() const;

 signals:
  void attemptsChanged(int attempts);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  friend class AppFormController;
  std::optional<QString> errorOf(int i) const;
  bool fieldIsEmpty(int i) const;
  int focusedIndex() const;
  void markAttempt();
  void store(int i, std::optional<QString> error);
  void focusField(int i);
  void focusFieldShowingError(int i);
  void revalidate(int i);
  int nextInvalidIndex(int after) const;
  bool validateAllAndShow();
  void fieldSubmitted(int i);
  void highlight(int i);
  void setSubmitting(bool on);
  void updatePopGuard();
  // The back key or the barrier was refused while the form guards its input.
  void onPopRefused();
  QCoro::Task<> confirmAndClose();
  void startSubmit();

  Options _o;
  std::vector<AppFormFieldView> _views;
  std::vector<std::optional<QString>> _errors;
  int _attempts = 0;
  bool _submitting = false;
  std::optional<int> _highlighted;
  app::ScopedTimer _highlightTimer;
  QWidget* _blocker = nullptr;
  PrimaryButton* _submit = nullptr;
  RoundIconButton* _close = nullptr;
  bool _guarding = false;
  bool _confirming = false;
  QWidget* _title = nullptr;
  QScrollArea* _scroll = nullptr;
  QPointer<QWidget> _watchedWindow;
  int _titleTapFocus = -1;
  std::optional<qint64> _lastTitlePressMs;
  void applyHeightLimit();
  void titlePressed();
  void titleDoubleTapped();
};

}  // namespace kit
