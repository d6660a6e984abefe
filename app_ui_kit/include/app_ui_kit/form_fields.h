#pragma once
// The kit's field controls: the decorated text input, AppFormField in its
// text and amount kinds inside the shared field frame, and the choice field
// AppSelectField that opens the single-choice sheet.

#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_ui_kit/amount_field.h"
#include "app_ui_kit/forms.h"
#include "app_ui_kit/standard_sheets.h"

class QLineEdit;

namespace kit {

class AppSelectBox;
class EnsureVisibleOnFocus;

// A one-line text input on the kit's field box: list-item fill, a 0.5 px
// border (primary while focused), 1 px in the error colour with an error,
// radius 8, 12 px inside; an optional suffix at the end.
class AppTextInput : public QWidget {
  Q_OBJECT
 public:
  AppTextInput(const QString& hint, QWidget* suffix = nullptr, QWidget* parent = nullptr);
  QLineEdit* edit() const { return _edit; }
  void setHasError(bool hasError);
  bool hasError() const { return _error; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* _edit;
  QWidget* _suffix;
  bool _error = false;
};

class AppFormField : public QWidget {
  Q_OBJECT
 public:
  enum class Type { text, amount };
  struct Options {
    Type type = Type::text;
    QString label;
    QString hint;
    QString helperText;
    std::optional<QString> errorText;
    std::optional<QString> requiredMessage;
    QWidget* suffix = nullptr;
    bool obscureText = false;
    AppAmountFieldStyle amountStyle = AppAmountFieldStyle::inlineStyle;
    std::optional<int> maxIntegerDigits;
    std::function<void(const QString&)> onChanged;    // text; for amounts the raw amount
    std::function<void(const QString&)> onSubmitted;  // text; for amounts the raw amount
    std::function<void()> onAmountComplete;
  };
  explicit AppFormField(Options options, QWidget* parent = nullptr);

  FormFieldFrame* frame() const { return _frame; }
  QLineEdit* lineEdit() const;              // the text input (both kinds)
  AppAmountField* amountField() const { return _amount; }
  QString text() const;                     // for amounts without separators
  void setErrorText(const std::optional<QString>& error);
  // Joins an AppForm: its change and submit callbacks, focus and error.
  AppFormFieldView bind(const AppFormFieldHooks& hooks);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  Options _o;
  FormFieldFrame* _frame = nullptr;
  AppTextInput* _input = nullptr;
  AppAmountField* _amount = nullptr;
  AppFormFieldHooks _hooks;
};

class AppSelectField : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString label;
    QList<ChoiceItem> options;
    std::optional<QVariant> value;
    std::function<void(const QVariant&)> onChanged;
    QString errorText;
    std::optional<SingleChoiceSearch> search;
    QString placeholder = QStringLiteral("Выберите");
  };
  explicit AppSelectField(Options options, QWidget* parent = nullptr);

  void setValue(const std::optional<QVariant>& value);
  void setErrorText(const QString& error);
  // The label of the option holding the value; empty when none does.
  QString shownText() const;
  AppSelectBox* box() const { return _box; }
  FormFieldFrame* frame() const { return _frame; }
  // Drops the focus, opens the choice sheet and reports a picked value.
  QCoro::Task<> pick();

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  Options _o;
  FormFieldFrame* _frame;
  AppSelectBox* _box;
};

}  // namespace kit
