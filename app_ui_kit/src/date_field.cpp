/*
 * Lets a user choose a date as three separate numbers, each from a grid in a bottom sheet. A click
 * on a box, or focus arriving at AppPickerFocus, leads into pick, which awaits the sheet, stores
 * the number and goes on to the next part if that is still empty. Every stored number passes
 * through report, which updates the boxes and hands out a date once all three parts are set. The
 * coroutines can outlive their widgets, so they check a QPointer after waiting.
 */
#include "app_ui_kit/date_field.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QGridLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app_ui_kit/forms.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/sheets.h"

namespace kit {

namespace {

constexpr QRgb kMarked = 0xFF326AFB;

// One choice of a picker grid; a tap closes the sheet with its number.
class GridCell : public QAbstractButton {
 public:
  GridCell(int number, QString text, bool marked, qreal aspect)
      : _number(number), _marked(marked), _aspect(aspect) {
    setText(std::move(text));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { closeRoute(this, _number); });
  }
  int number() const { return _number; }
  bool marked() const { return _marked; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return int(std::round(w / _aspect)); }
  QSize sizeHint() const override { return QSize(60, int(60 / _aspect)); }

 protected:
  // setFixedHeight brings another resizeEvent; the comparison ends that once the height fits the
  // width. At aspect 1.1 a 110 wide cell gets 100.
  void resizeEvent(QResizeEvent*) override {
    if (height() != heightForWidth(width())) setFixedHeight(heightForWidth(width()));
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData t = ThemeData::of(this);
    const QColor marked = QColor::fromRgba(kMarked);
    const QColor outline = t.colors.outlineVariant.isValid() ? t.colors.outlineVariant : t.colors.onSurface;
    p.setPen(QPen(_marked ? marked : outline, 1));
    p.setBrush(_marked ? withAlpha(marked, 0.12) : QColor(Qt::transparent));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    TextStyle s = textThemeOf(this).bodyLarge.withColor(_marked ? marked : t.colors.onSurface);
    if (_marked) s = s.withWeight(600);
    paintText(p, QRectF(rect()), text(), s, Qt::AlignCenter);
  }

 private:
  int _number;
  bool _marked;
  qreal _aspect;
};

// Width over height: a 60 wide cell is 55 high for days, 25 for months and 30 for years.
qreal cellAspect(AppDateField::Part part) {
  switch (part) {
    case AppDateField::Part::day: return 1.1;
    case AppDateField::Part::month: return 2.4;
    case AppDateField::Part::year: return 2;
  }
  return 1;
}

}  // namespace

// ---- focus that opens a picker ----

AppPickerFocus::AppPickerFocus(QWidget* child, std::function<QCoro::Task<>()> onOpen, std::function<bool()> shouldOpen,
                               QWidget* parent)
    : QWidget(parent), _child(child), _onOpen(std::move(onOpen)), _shouldOpen(std::move(shouldOpen)) {
  _child->setParent(this);
  setFocusPolicy(Qt::NoFocus);  // Tab passes by; the form's explicit requests still land
}

int AppPickerFocus::heightForWidth(int w) const {
  // A child without its own rule, such as the 48 high row of the date field, may have no layout
  // and a size hint of -1, so the minimum height decides.
  return _child->hasHeightForWidth() ? _child->heightForWidth(w) : std::max(_child->sizeHint().height(), _child->minimumHeight());
}
QSize AppPickerFocus::sizeHint() const { return _child->sizeHint().expandedTo(_child->minimumSize()); }
void AppPickerFocus::resizeEvent(QResizeEvent*) { _child->setGeometry(rect()); }

void AppPickerFocus::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  // Stays set until open has run to its end, so focus coming back during a picker chain doesn't
  // start a second one.
  if (_opening) return;
  if (_shouldOpen && _shouldOpen()) {
    _opening = true;
    auto task = open();
    Q_UNUSED(task);
    return;
  }
  QPointer<AppPickerFocus> self(this);
  // Clearing the focus waits for the timer, so it doesn't change in the middle of Qt's delivery of
  // this event.
  kitClock().startTimer(std::chrono::milliseconds(0), [self] {
    if (self) self->clearFocus();
  });
}

QCoro::Task<> AppPickerFocus::open() {
  QPointer<AppPickerFocus> self(this);
  // After the next frame: the focus goes, the picker opens.
  auto frame = kitClock().sleep(std::chrono::milliseconds(0));
  co_await frame;
  if (!self) co_return;
  clearFocus();
  // An error from the picker is held back until _opening is reset; rethrown at once, it would
  // leave the flag set and no later focus would open anything.
  std::exception_ptr failure;
  try {
    QCoro::Task<> running = _onOpen();
    co_await std::move(running);
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) self->_opening = false;
  if (failure) std::rethrow_exception(failure);
}

// ---- the date field ----

AppDateField::AppDateField(Options options, QWidget* parent) : QWidget(parent), _o(std::move(options)) {
  if (_o.value) {
    _day = _o.value->day();
    _month = _o.value->month();
    _year = _o.value->year();
  }
  _row = new QWidget;
  const QString placeholders[3] = {_o.labels.day, _o.labels.month, _o.labels.year};
  const Part parts[3] = {Part::day, Part::month, Part::year};
  for (int i = 0; i < 3; ++i) {
    _boxes[i] = new AppSelectBox({}, placeholders[i]);
    _boxes[i]->setParent(_row);
    const Part part = parts[i];
    connect(_boxes[i], &QAbstractButton::clicked, this, [this, part] {
      auto task = pick(part);
      Q_UNUSED(task);
    });
  }
  _row->setFixedHeight(48);
  // The row has no layout and gets its size from the focus wrapper, so the boxes are placed when
  // the row's own resize is seen.
  _row->installEventFilter(this);
  _focus = new AppPickerFocus(_row, [this] { return openPicker(); }, _o.shouldOpenOnFocus);
  _frame = new FormFieldFrame({_o.label, {}, {}, {}, 3}, _focus, this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  refresh();
}

// Relies on Part counting day, month, year from 0, the order in which the constructor fills
// _boxes.
AppSelectBox* AppDateField::box(Part part) const { return _boxes[int(part)]; }

// An empty value is stored but leaves the chosen parts and boxes as they are. report sends nullopt
// while a part is missing, so an owner that passes it back doesn't wipe a half-made choice.
// onChanged isn't called from here.
void AppDateField::setValue(const std::optional<QDate>& value) {
  if (value == _o.value) return;
  _o.value = value;
  if (value) {
    _day = value->day();
    _month = value->month();
    _year = value->year();
    refresh();
  }
}

int AppDateField::daysInMonth() const {
  if (!_month) return 31;
  // Without a year the leap year 2000 stands in, so February offers 29 days; clampDay corrects
  // that when the year comes.
  return QDate(_year.value_or(2000), *_month, 1).daysInMonth();
}

int AppDateField::gridColumns(Part part) {
  switch (part) {
    case Part::day: return 7;
    case Part::month: return 3;
    case Part::year: return 4;
  }
  return 1;
}

QList<int> AppDateField::gridItems(Part part) const {
  QList<int> items;
  switch (part) {
    case Part::day:
      for (int d = 1; d <= daysInMonth(); ++d) items << d;
      break;
    case Part::month:
      for (int m = 1; m <= 12; ++m) items << m;
      break;
    case Part::year: {
      const int current = kitClock().now().toLocalTime().date().year();
      const int newest = current - _o.minAge.value_or(0);
      // Newest first: in the year 2000 with minAge 18 the list runs from 1982 down to 1880. A
      // minAge above 120 leaves it empty.
      for (int y = newest; y >= current - 120; --y) items << y;
      break;
    }
  }
  return items;
}

// Runs after a new month or year is stored and before report, so that no impossible date goes out.
// Day 31 becomes 29 with February, then 28 once a non-leap year is picked.
void AppDateField::clampDay() {
  if (_day && *_day > daysInMonth()) _day = daysInMonth();
}

void AppDateField::report() {
  refresh();
  if (!_o.onChanged) return;
  if (_day && _month && _year) {
    _o.onChanged(QDate(*_year, *_month, *_day));
  } else {
    _o.onChanged(std::nullopt);
  }
}

void AppDateField::refresh() {
  _boxes[0]->setValue(_day ? QString::number(*_day) : QString());
  _boxes[1]->setValue(_month ? QStringLiteral("%1").arg(*_month, 2, 10, QLatin1Char('0')) : QString());
  _boxes[2]->setValue(_year ? QString::number(*_year) : QString());
}

// Looks for a gap behind a chosen day: with only a day set it opens the month. With no day, or
// with all three set, it opens the day.
QCoro::Task<> AppDateField::openPicker() {
  Part part = Part::day;
  if (_day && !_month) {
    part = Part::month;
  } else if (_day && !_year) {
    part = Part::year;
  }
  QCoro::Task<> picking = pick(part);
  co_await std::move(picking);
}

QCoro::Task<> AppDateField::pick(Part part) {
  QPointer<AppDateField> self(this);
  const QList<int> items = gridItems(part);
  const std::optional<int> current = part == Part::day ? _day : part == Part::month ? _month : _year;
  const QString title = part == Part::day ? _o.labels.day : part == Part::month ? _o.labels.month : _o.labels.year;
  const QStringList monthNames = _o.labels.monthNames;
  // The builder holds copies and not the field, so it doesn't depend on the field still existing
  // when it runs.
  auto build = [items, current, title, part, monthNames](QWidget*) -> QWidget* {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* heading = new StyledLabel(title, StyledLabel::Role::titleMedium, Qt::AlignLeft, 1);
    heading->setContentsMargins(4, 0, 0, 12);
    column->addWidget(heading);
    column->addSpacing(12);
    auto* gridHost = new QWidget;
    auto* grid = new QGridLayout(gridHost);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(8);
    grid->setHorizontalSpacing(8);
    const int columns = gridColumns(part);
    for (int i = 0; i < items.size(); ++i) {
      const int n = items[i];
      const QString text = part == Part::month ? monthNames.value(n - 1) : QString::number(n);
      auto* cell = new GridCell(n, text, current == n, cellAspect(part));
      grid->addWidget(cell, i / columns, i % columns);
    }
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(gridHost);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(360);
    // A short grid gets its full height; one taller than 360 scrolls.
    scroll->setMinimumHeight(std::min(360, gridHost->sizeHint().height()));
    column->addWidget(scroll);
    return new AppBottomSheetBody(content, QMargins(16, 8, 16, 0));
  };
  auto asking = showAppBottomSheet<int>(this, build);
  const std::optional<int> picked = co_await std::move(asking);
  if (!self || !picked) co_return;  // dismissed: the chain ends
  switch (part) {
    case Part::day:
      self->_day = *picked;
      self->report();
      // Only an empty next part opens another sheet: a first choice goes from day to month to
      // year, while changing the day of a full date ends after one. Awaiting the next pick keeps
      // this task unfinished until the chain ends, which is what holds _opening when focus started
      // it.
      if (!self->_month) {
        QCoro::Task<> next = self->pick(Part::month);
        co_await std::move(next);
      }
      break;
    case Part::month:
      self->_month = *picked;
      self->clampDay();
      self->report();
      if (!self->_year) {
        QCoro::Task<> next = self->pick(Part::year);
        co_await std::move(next);
      }
      break;
    case Part::year:
      self->_year = *picked;
      self->clampDay();
      self->report();
      break;
  }
}

void AppDateField::layoutBoxes() {
  // Day and year as wide as their widest text plus 56; the month takes the rest.
  const TextStyle s = textThemeOf(this).bodyLarge;
  const int dayW = int(std::ceil(std::max(textWidth(_o.labels.day, s), textWidth("31", s)))) + 56;
  const int yearW = int(std::ceil(std::max(textWidth(_o.labels.year, s), textWidth("0000", s)))) + 56;
  const int w = _row->width();
  // 24 is the two gaps of 12. With a 360 row, 80 for the day and 100 for the year, the month gets
  // 156 and the boxes start at 0, 92 and 260; right to left they start at 280, 112 and 0.
  const int monthW = std::max(0, w - dayW - yearW - 24);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int xs[3] = {0, dayW + 12, dayW + 12 + monthW + 12};
  const int ws[3] = {dayW, monthW, yearW};
  for (int i = 0; i < 3; ++i) {
    const int x = rtl ? w - xs[i] - ws[i] : xs[i];
    _boxes[i]->setGeometry(x, 0, ws[i], 48);
  }
}

int AppDateField::heightForWidth(int w) const { return _frame->heightForWidth(w); }
QSize AppDateField::sizeHint() const { return QSize(360, _frame->heightForWidth(360)); }

bool AppDateField::eventFilter(QObject* watched, QEvent* event) {
  // Only watches: the event isn't consumed here, so the row still handles it as usual.
  if (watched == _row && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange)) layoutBoxes();
  return QWidget::eventFilter(watched, event);
}

void AppDateField::resizeEvent(QResizeEvent*) {
  _frame->setGeometry(rect());
  layoutBoxes();
}

}  // namespace kit
