#pragma once
// A date entered as three boxes, day, month and year, each opening a sheet
// with a grid of choices; one pick leads to the next missing part, and the
// date is reported once all three are set. AppPickerFocus lets such a field
// take part in a form's keyboard flow: focus opens the picker.

#include <QDate>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

namespace kit {

class AppSelectBox;
class FormFieldFrame;

struct AppDateFieldLabels {
  QString day = QStringLiteral("День");
  QString month = QStringLiteral("Месяц");
  QString year = QStringLiteral("Год");
  QStringList monthNames = {QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март"),
                            QStringLiteral("Апрель"), QStringLiteral("Май"),     QStringLiteral("Июнь"),
                            QStringLiteral("Июль"),   QStringLiteral("Август"),  QStringLiteral("Сентябрь"),
                            QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")};
};

// A focus point skipped by Tab: only explicit focus requests reach it, and one
// opens the picker (or, when shouldOpen says no, just drops the focus).
class AppPickerFocus : public QWidget {
  Q_OBJECT
 public:
  AppPickerFocus(QWidget* child, std::function<QCoro::Task<>()> onOpen, std::function<bool()> shouldOpen,
                 QWidget* parent = nullptr);
  bool opening() const { return _opening; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void focusInEvent(QFocusEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QCoro::Task<> open();
  QWidget* _child;
  std::function<QCoro::Task<>()> _onOpen;
  std::function<bool()> _shouldOpen;
  bool _opening = false;
};

class AppDateField : public QWidget {
  Q_OBJECT
 public:
  enum class Part { day, month, year };
  struct Options {
    QString label;
    std::optional<QDate> value;
    std::function<void(const std::optional<QDate>&)> onChanged;
    AppDateFieldLabels labels;
    std::function<bool()> shouldOpenOnFocus;
    std::optional<int> minAge;
  };
  explicit AppDateField(Options options, QWidget* parent = nullptr);

  // A new value from the owner; nothing keeps the parts shown.
  void setValue(const std::optional<QDate>& value);
  std::optional<int> day() const { return _day; }
  std::optional<int> month() const { return _month; }
  std::optional<int> year() const { return _year; }
  // The picker for the first missing part, and the chain after it.
  QCoro::Task<> openPicker();
  QCoro::Task<> pick(Part part);

  // The grid of a part now: its numbers in order, and the number of columns.
  QList<int> gridItems(Part part) const;
  static int gridColumns(Part part);
  int daysInMonth() const;
  AppSelectBox* box(Part part) const;
  QWidget* focusTarget() const { return _focus; }
  FormFieldFrame* frame() const { return _frame; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void clampDay();
  void report();
  void refresh();
  void layoutBoxes();

  Options _o;
  std::optional<int> _day, _month, _year;
  AppSelectBox* _boxes[3] = {};
  QWidget* _row = nullptr;
  AppPickerFocus* _focus = nullptr;
  FormFieldFrame* _frame = nullptr;
};

}  // namespace kit
