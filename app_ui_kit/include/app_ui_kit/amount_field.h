#pragma once
// Money input: the typing filter that turns whatever is typed or pasted into a
// plain decimal amount, the helpers that group and pad it, and the amount field
// that shows the integer part in groups of three separated by thin spaces.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QFont;
class QLineEdit;

namespace kit {

// The text of an input after an edit, with the caret position.
struct EditingValue {
  QString text;
  int caret = 0;
  friend bool operator==(const EditingValue&, const EditingValue&) = default;
};

// Rewrites every edit into digits, at most one "." and at most fractionDigits
// (at most 2) after it. Space-like group separators (U+0020, U+00A0, U+2009)
// are dropped, so a pasted "1 234,56" keeps its value.
class AmountInputFormatter {
 public:
  explicit AmountInputFormatter(int fractionDigits = 2, std::optional<int> maxIntegerDigits = std::nullopt)
      : _fractionDigits(std::min(fractionDigits, 2)), _maxIntegerDigits(maxIntegerDigits) {}
  EditingValue formatEditUpdate(const QString& oldText, const QString& newText) const;

 private:
  int _fractionDigits;
  std::optional<int> _maxIntegerDigits;
};

inline constexpr QChar kThinSpace = QChar(0x2009);

// The shown text without its thin spaces.
QString rawAmount(const QString& shown);
// The raw amount with a thin space before every third integer digit from the point.
QString groupAmount(const QString& raw);
// "5" -> "5.00", "5." -> "5.00", "5.1" -> "5.10"; the empty text stays empty.
QString padAmountDecimals(const QString& raw);
// A point after at least one digit, exactly two digits after it, not all zero.
bool amountFullyTyped(const QString& raw);
// One edit of the amount field: ungroup both texts, filter, group again; the
// caret goes to the end.
EditingValue groupedAmountEdit(const QString& oldShown, const QString& newShown,
                               std::optional<int> maxIntegerDigits);

// Whether the ten digits of the font share one advance (tabular figures).
bool hasTabularDigits(const QFont& font);
// Amounts are set in tabular figures: the font itself when its digits already
// share one advance (the default figures of common UI fonts), else the
// system's fixed-pitch font at the same pixel size and weight. Qt 6.4 offers no
// switch for the font's own tabular-figures feature.
QFont tabularFiguresFont(const QFont& font);
// The hint of an empty amount: the digits' font in the regular weight.
QFont amountHintFont(const QFont& digits);

enum class AppAmountFieldStyle { cell, inlineStyle, hero };

class AppAmountField : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    AppAmountFieldStyle style = AppAmountFieldStyle::inlineStyle;
    std::function<void(const QString&)> onChanged;  // the raw amount
    std::function<void()> onAmountComplete;
    std::function<void()> onSubmitted;
    std::optional<int> maxIntegerDigits;
    QString hint;  // "0.00" when empty
    QWidget* suffix = nullptr;
    bool hasError = false;
    QColor fillColor, borderColor, focusedBorderColor;  // invalid: the kit's list and border colours
  };
  explicit AppAmountField(Options options, QWidget* parent = nullptr);

  QLineEdit* input() const { return _input; }
  QString shownText() const;
  // Shown while the field is empty ("0.00" unless the options give one).
  QString hint() const;
  QString amount() const { return rawAmount(shownText()); }
  // Sets the shown text from a raw amount.
  void setAmount(const QString& raw);
  void setHasError(bool hasError);
  bool hasError() const { return _options.hasError; }
  // The gap between digits and suffix: one thin space, 3 px less while the field holds text.
  int suffixGap() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void onEdited(const QString& text);
  void padDecimals();
  void focusToEnd();
  void relayout();
  int boxHeight() const;

  Options _options;
  QLineEdit* _input = nullptr;
  QString _shown;
};

}  // namespace kit
