#pragma once
// The kit's field controls: the decorated text input (one line or several),
// the search input, AppFormField in its text, amount and contact kinds inside
// the shared field frame, and the choice field AppSelectField that opens the
// single-choice sheet.

#include <QMargins>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_ui_kit/amount_field.h"
#include "app_ui_kit/forms.h"
#include "app_ui_kit/standard_sheets.h"

class QLineEdit;
class QPainter;
class QPlainTextEdit;

namespace kit {

class AppSelectBox;
class AttentionShake;
class EnsureVisibleOnFocus;

// The kit's field box: list-item fill, a 0.5 px border in the outline-variant
// colour (primary while focused), both 1 px in the error colour with an error.
void paintFieldBox(QPainter& p, const QWidget* context, const QRectF& box, qreal radius, bool hasError, bool focused);

// Where Enter goes in a text field: one line submits, several add a line.
enum class AppKeyboardType { text, multiline };

// A text input on the kit's field box: radius 8 and 12 px inside unless the
// decoration says otherwise, an optional prefix at the start and suffix at
// the end (a hidden suffix takes no room). With maxLines other than 1 the
// input is a plain-text editor that grows from minLines to maxLines lines
// (0: no limit) and scrolls beyond.
class AppTextInput : public QWidget {
  Q_OBJECT
 public:
  struct Decoration {
    QMargins padding{12, 12, 12, 12};
    qreal radius = 8;
    QWidget* prefix = nullptr;
    int maxLines = 1;
    int minLines = 1;
  };
  AppTextInput(const QString& hint, QWidget* suffix = nullptr, QWidget* parent = nullptr);
  AppTextInput(const QString& hint, QWidget* suffix, Decoration decoration, QWidget* parent = nullptr);
  QLineEdit* edit() const { return _edit; }              // one-line inputs
  QPlainTextEdit* textEdit() const { return _multi; }    // inputs of several lines
  QWidget* input() const;
  QWidget* suffix() const { return _suffix; }
  QString text() const;
  void setHasError(bool hasError);
  bool hasError() const { return _error; }
  // The lines the input shows now: its text's lines within minLines..maxLines.
  int shownLines() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* _edit = nullptr;
  QPlainTextEdit* _multi = nullptr;
  QWidget* _suffix;
  Decoration _d;
  bool _error = false;
};

// The kit's search input: the field box with a search icon at the start,
// dense (16 by 12 inside unless given), and a clear button at the end while
// there is text; the button clears the text and then calls onClear.
class AppSearchInput : public AppTextInput {
  Q_OBJECT
 public:
  struct Options {
    QString hint;
    std::function<void()> onClear;
    qreal borderRadius = 8;
    QMargins contentPadding{16, 12, 16, 12};
  };
  explicit AppSearchInput(Options options, QWidget* parent = nullptr);
  QWidget* clearButton() const { return _clear; }

 private:
  QWidget* _clear;
};

class AppFormField : public QWidget {
  Q_OBJECT
 public:
  enum class Type { text, amount, user, userHero };
  struct Options {
    Type type = Type::text;
    QString label;  // userHero: the caption while no contact is chosen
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
    // text: line limits (maxLines 0: no limit), suggestions (none: on unless
    // the text is hidden) and where Enter goes (none: text for one line,
    // multiline otherwise).
    int maxLines = 1;
    int minLines = 1;
    std::optional<bool> enableSuggestions;
    std::optional<AppKeyboardType> keyboardType;
    // user and userHero: the chosen contact (an empty name: none) and the tap
    // that chooses or changes it (none: the field is inert).
    QString contactName;
    QWidget* contactAvatar = nullptr;
    std::function<void()> onTap;
  };
  explicit AppFormField(Options options, QWidget* parent = nullptr);

  FormFieldFrame* frame() const { return _frame; }  // none for userHero
  QLineEdit* lineEdit() const;              // the one-line text input (text and amount kinds)
  AppTextInput* textInput() const { return _input; }
  AppAmountField* amountField() const { return _amount; }
  QWidget* contactBox() const { return _contact; }  // user and userHero
  AttentionShake* shake() const { return _shake; }  // userHero
  AppKeyboardType keyboardType() const;
  bool suggestionsEnabled() const;
  QString text() const;                     // for amounts without separators
  void setErrorText(const std::optional<QString>& error);
  // A new submit attempt of the owner (AppForm's attempts reach it by
  // themselves): a userHero field with an error shakes again.
  void setAttempt(int attempt);
  // Joins an AppForm: its change and submit callbacks, focus and error.
  AppFormFieldView bind(const AppFormFieldHooks& hooks);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* content() const;
  void followForm();
  Options _o;
  FormFieldFrame* _frame = nullptr;
  AppTextInput* _input = nullptr;
  AppAmountField* _amount = nullptr;
  QWidget* _contact = nullptr;
  AttentionShake* _shake = nullptr;
  int _attempt = 0;
  QPointer<QObject> _followedForm;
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
