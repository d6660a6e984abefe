// The date field offscreen on the fake clock: the pick chain day -> month ->
// year, the day clamped to the month, the year range with a minimum age, and
// the form's focus opening the picker for the first missing part.
#include <gtest/gtest.h>

#include <QAbstractButton>

#include "app_ui_kit/date_field.h"
#include "app_ui_kit/sheet_parts.h"
#include "kit_test_support.h"

using namespace kit;
using namespace kit_test;

namespace {

class DateFieldTest : public ::testing::Test {
 protected:
  KitEnvironment env;
  TestWindow win{QSize(800, 900)};
  std::vector<std::optional<QDate>> reports;
  bool openOnFocus = true;

  DateFieldTest() { env.clock.setNow(QDateTime(QDate(2025, 6, 1), QTime(12, 0))); }

  AppDateField* make(std::optional<int> minAge = std::nullopt) {
    AppDateField::Options o;
    o.label = "Дата рождения";
    o.onChanged = [this](const std::optional<QDate>& d) { reports.push_back(d); };
    o.shouldOpenOnFocus = [this] { return openOnFocus; };
    o.minAge = minAge;
    auto* f = new AppDateField(o, win.home);
    f->setGeometry(10, 10, 400, f->heightForWidth(400));
    f->show();
    QApplication::processEvents();
    return f;
  }
  // The cells of the open picker sheet, in order.
  QList<QAbstractButton*> cells() {
    Route* r = win.nav->current();
    if (r == win.nav->routes().first()) return {};
    QList<QAbstractButton*> out;
    for (auto* b : r->view()->findChildren<QAbstractButton*>()) {
      if (!b->text().isEmpty()) out << b;
    }
    return out;
  }
  void pickCell(const QString& text) {
    for (auto* b : cells()) {
      if (b->text() == text) {
        b->click();
        QApplication::processEvents();
        env.clock.advance(std::chrono::milliseconds(500));
        return;
      }
    }
    ADD_FAILURE() << "no cell " << text.toStdString();
  }
  int openSheets() const { return int(win.nav->routes().size()) - 1; }
};

}  // namespace

TEST_F(DateFieldTest, OnePickLeadsToTheNextMissingPart) {
  AppDateField* f = make();
  click(f->box(AppDateField::Part::day));
  ASSERT_EQ(cells().size(), 31);
  pickCell("15");
  ASSERT_EQ(cells().size(), 12);  // the month grid follows
  EXPECT_EQ(cells().first()->text(), "Январь");
  pickCell("Март");
  EXPECT_EQ(f->box(AppDateField::Part::month)->value(), "03");
  ASSERT_FALSE(cells().isEmpty());  // then the year grid
  pickCell("1990");
  EXPECT_EQ(openSheets(), 0);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_FALSE(reports[0]);
  EXPECT_FALSE(reports[1]);
  EXPECT_EQ(reports[2], QDate(1990, 3, 15));
  EXPECT_EQ(f->box(AppDateField::Part::day)->value(), "15");
}

TEST_F(DateFieldTest, TheDayIsClampedToTheMonth) {
  AppDateField* f = make();
  click(f->box(AppDateField::Part::day));
  pickCell("31");
  pickCell("Апрель");
  EXPECT_EQ(f->day(), 30);
  win.nav->pop();  // dismiss the year grid: nothing changes, the chain ends
  QApplication::processEvents();
  EXPECT_EQ(openSheets(), 0);

  AppDateField* g = make();
  click(g->box(AppDateField::Part::day));
  pickCell("29");
  pickCell("Февраль");
  EXPECT_EQ(g->day(), 29);  // no year yet: February of a leap year
  pickCell("2023");
  EXPECT_EQ(g->day(), 28);
  EXPECT_EQ(reports.back(), QDate(2023, 2, 28));
}

TEST_F(DateFieldTest, YearsWithAMinimumAge) {
  AppDateField* f = make(18);
  const QList<int> years = f->gridItems(AppDateField::Part::year);
  EXPECT_EQ(years.first(), 2007);
  EXPECT_EQ(years.last(), 1905);
  EXPECT_EQ(AppDateField::gridColumns(AppDateField::Part::year), 4);
  EXPECT_EQ(make()->gridItems(AppDateField::Part::year).first(), 2025);
}

TEST_F(DateFieldTest, FocusOpensThePickerForTheFirstMissingPartOnce) {
  AppDateField* f = make();
  f->setValue(QDate(2000, 1, 9));
  f->setValue(std::nullopt);  // nothing from outside keeps the parts
  EXPECT_EQ(f->day(), 9);
  EXPECT_EQ(f->box(AppDateField::Part::day)->value(), "9");

  AppDateField* g = make();
  click(g->box(AppDateField::Part::day));
  pickCell("5");
  win.nav->pop();  // the month grid dismissed
  QApplication::processEvents();
  g->focusTarget()->setFocus();
  env.clock.runDue();
  QApplication::processEvents();
  ASSERT_EQ(openSheets(), 1);
  EXPECT_EQ(cells().size(), 12);  // the month comes first
  g->focusTarget()->setFocus();  // a second focus gain while it is open
  env.clock.runDue();
  EXPECT_EQ(openSheets(), 1);
  win.nav->pop();
  QApplication::processEvents();

  openOnFocus = false;
  win.home->setFocus();
  g->focusTarget()->setFocus();
  EXPECT_TRUE(g->focusTarget()->hasFocus());
  env.clock.runDue();
  EXPECT_FALSE(g->focusTarget()->hasFocus());  // the focus is dropped, nothing opens
  EXPECT_EQ(openSheets(), 0);
}
