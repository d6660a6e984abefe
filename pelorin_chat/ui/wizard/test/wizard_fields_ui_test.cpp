// The wizard's field views in a kit form, offscreen: a page with every field
// kind (and its screenshots, light and dark), the check box row, radio and
// date starting values, and agreement bodies that are not fetched from other
// than https addresses.
#include <gtest/gtest.h>

#include <QDir>
#include <QVBoxLayout>

#include "app_ui_kit/date_field.h"
#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/forms.h"
#include "app_ui_kit/sheet_parts.h"
#include "fake_vc_app_api.h"
#include "kit_test_support.h"
#include "legacy/registry_access.h"
#include "testing/qt_test_support.h"
#include "ui/wizard/wizard_field_controls.h"
#include "ui/wizard/wizard_widgets.h"

namespace app::wizard::test {
namespace {

using namespace vcapp;
using testing_support::runTask;

// An empty value leaves f.value unset, so the field reaches the controller without any value. The
// empty agreement URL and the untouched select below depend on this.
FormField field(QString id, QString tag, QString name, QString value = {}) {
  FormField f;
  f.id = id;
  f.tag = tag;
  f.name = name;
  if (!value.isEmpty()) f.value = value;
  return f;
}

// Option values count from 1, so two titles give "1" and "2". That is why the radio value "9" used
// below matches neither.
NameAndValueList options(QStringList titles) {
  NameAndValueList list;
  for (int i = 0; i < titles.size(); ++i) list.append({.name = titles[i], .value = QString::number(i + 1)});
  return list;
}

// The order matters because the page test expects position 7 to be the first invalid field.
// Counting from 0, the required text field at 2 already holds an address, the fields at 3 to 6 are
// not required, and the agreement box at 7 is required but has no value.
QList<FormField> everyKind() {
  FormField text = field("name", "email", "Электронная почта", "user@example.test");
  text.hint = QStringLiteral("Для чеков");
  text.required = true;
  FormField radio = field("plan", "radio-group", "Тариф", "9");  // matches no option
  radio.meta = options({"Базовый", "Расширенный"});
  FormField select = field("city", "select", "Город");
  select.meta = options({"Москва", "Казань", "Пермь"});
  FormField agreementBox = field("offer", "agreement-checkbox",
                                 "Принимаю <a href=\"https://example.test/offer\">условия оферты</a>");
  agreementBox.required = true;
  FormField body = field("terms", "agreement-text", "Соглашение", "## Условия\n\nТекст соглашения.");
  body.hint = QStringLiteral("Я прочитал соглашение");
  return {field("s", "section", "Личные данные"),
          field("ro", "readonly", "Номер счёта", "**40817** 810"),
          text,
          field("birth", "date:birth", "Дата рождения", "31.02.2000"),
          radio,
          select,
          field("news", "checkbox", "Получать новости"),
          agreementBox,
          body};
}

// Builds a real WizardController on a fake service and lays its fields out in a kit form. The form
// is a raw pointer whose parent is the window's home widget, so it is valid only until the next
// show() or TearDown().
struct FieldsFixture : ::testing::Test {
  kit_test::KitEnvironment env;
  std::shared_ptr<vcapp::test::FakeVcAppApi> api = std::make_shared<vcapp::test::FakeVcAppApi>();
  std::unique_ptr<kit_test::TestWindow> window;
  std::unique_ptr<WizardController> controller;
  kit::AppFormController formController;
  std::vector<std::unique_ptr<WizardTextControl>> controls;
  kit::AppForm* form = nullptr;

  // The fake service must be registered before show(), because WizardController takes VcAppApi
  // from the registry in its constructor. The fixed clock, 10 March 2026 at noon, keeps anything
  // that reads Clock from the registry independent of the real day.
  void SetUp() override {
    registry::reset();
    registry::put<VcAppApi>(api);
    registry::put<Clock>(std::make_shared<testing_support::FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(12, 0))));
  }
  // The window goes first because its field views were built with pointers to the controller. The
  // registry is emptied last, after the controller that took its service from there.
  void TearDown() override {
    window.reset();
    controller.reset();
    registry::reset();
  }
  // The last value is true just for the final control: with nine controls that is i = 8. It reads
  // controls.size(), so the list has to be complete before the first scope is made.
  WizardFieldScope scopeAt(int i) {
    return {controller.get(), &formController, lookupAppLocalizations(AppLocale::fromName(u"en")), i,
            i == int(controls.size()) - 1};
  }
  void show(QList<FormField> fields, kit::Brightness brightness = kit::Brightness::light) {
    // Replacing the window first destroys the previous form while the controller it points to
    // still exists, which matters when a test calls show() more than once.
    window = std::make_unique<kit_test::TestWindow>(QSize(480, 1400), brightness);
    api->startWizardOp.answer = [fields](const StartInput&) {
      Form page;
      page.stepNo = 1;
      page.fields = fields;
      return StartWizardResponse{.output = StartOutput{.wizardId = 1, .stepCount = 1, .form = page}};
    };
    controller = std::make_unique<WizardController>(StartInput{});
    // The start runs to its end here, so the controller already holds a text value and a focus
    // node per field when toConfig() is called below.
    runTask(controller->startInitial());
    controls.clear();
    // All controls are made before any config, since scopeAt() compares the index with the final
    // count.
    for (const FormField& f : fields) controls.push_back(wizardControlForField(f));
    kit::AppForm::Options o;
    o.controller = &formController;
    o.showCloseButton = false;
    for (int i = 0; i < int(controls.size()); ++i) o.fields.push_back(controls[i]->toConfig(scopeAt(i)));
    o.scrollable = false;
    form = new kit::AppForm(o, window->home);
    auto* layout = new QVBoxLayout(window->home);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(form);
    layout->addStretch(1);
    QApplication::processEvents();
  }
  // The key must belong to a field of the page on show, as the holder found for it is used
  // directly. These tests give each field an id, so the key is that id.
  QString value(const QString& key) { return controller->controllerFor(key)->text(); }
};

TEST_F(FieldsFixture, APageWithEveryKind) {
  // Pictures are written only when the variable names a folder. The checks run either way.
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR");
  if (!dir.isEmpty()) QDir().mkpath(dir);
  for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
    show(everyKind(), brightness);
    ASSERT_EQ(form->fieldCount(), 9);
    // 31 February shows as 2 March; the value stays as it came.
    auto* date = form->findChild<kit::AppDateField*>();
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->day(), 2);
    EXPECT_EQ(date->month(), 3);
    EXPECT_EQ(value("birth"), QStringLiteral("31.02.2000"));
    // The radio group's value matches no option: none is chosen, the value stays.
    int chosenRadios = 0;
    for (auto* mark : form->findChildren<WizardMark*>()) {
      if (mark->checked()) ++chosenRadios;
    }
    EXPECT_EQ(chosenRadios, 0);
    EXPECT_EQ(value("plan"), QStringLiteral("9"));
    // The agreement replaced its body text with its acceptance.
    EXPECT_EQ(value("terms"), QStringLiteral("0"));
    auto* select = form->findChild<kit::AppSelectField*>();
    ASSERT_NE(select, nullptr);
    // The select came without a value, so it shows no text instead of falling back to its first
    // option.
    EXPECT_EQ(select->shownText(), QString());
    // Finding the first invalid field marks the attempt: the required
    // agreement box is the first that fails.
    EXPECT_EQ(formController.validateAndGetFirstInvalid(), 7);
    // Lets the form repaint after the failed validation, so that the picture includes the error
    // marks.
    QApplication::processEvents();
    if (!dir.isEmpty()) {
      window->window->grab().save(dir + (brightness == kit::Brightness::dark ? QStringLiteral("/wizard_fields_dark.png")
                                                                             : QStringLiteral("/wizard_fields_light.png")));
    }
  }
}

TEST_F(FieldsFixture, TheCheckBoxRowWritesOneAndZero) {
  FormField box = field("news", "checkbox", "Получать новости");
  box.required = true;
  show({box});
  auto* mark = form->findChild<WizardMark*>("WizardCheckboxMark");
  ASSERT_NE(mark, nullptr);
  // The field came without a value, so the required check fails. The message is English because
  // scopeAt() passes the "en" localizations.
  EXPECT_EQ(controls[0]->validate(scopeAt(0)), QStringLiteral("Fill in this field"));
  kit_test::click(mark);
  EXPECT_EQ(value("news"), QStringLiteral("1"));
  EXPECT_TRUE(mark->checked());
  kit_test::click(mark->parentWidget(), QPoint(4, mark->parentWidget()->height() / 2));  // the row's label side
  EXPECT_EQ(value("news"), QStringLiteral("0"));
  EXPECT_FALSE(mark->checked());
  // "0" counts as a filled value: a required check box asks for an answer, not for a tick. It
  // failed above only because nothing had been written yet.
  EXPECT_EQ(controls[0]->validate(scopeAt(0)), std::nullopt);
}

// Tries a local file, a built-in resource and plain http. Each must already have failed, with no
// load in progress, once show() returns.
TEST_F(FieldsFixture, AgreementBodiesComeOnlyFromHttps) {
  for (const QString& url : {QStringLiteral("file:///etc/hostname"), QStringLiteral("qrc:/terms.html"),
                            QStringLiteral("http://127.0.0.1:1/terms")}) {
    FormField body = field("terms", "agreement-url", "Соглашение", url);
    body.required = true;
    show({body});
    auto* agreement = form->findChild<WizardAgreement*>();
    ASSERT_NE(agreement, nullptr);
    EXPECT_FALSE(agreement->loading()) << url.toStdString();
    EXPECT_TRUE(agreement->loadFailed()) << url.toStdString();
    // The body could not be shown, but the link for opening the address in a browser is still
    // offered.
    EXPECT_NE(agreement->browserLink(), nullptr);
    bool failureShown = false;
    for (auto* label : agreement->findChildren<kit::StyledLabel*>()) {
      if (label->text() == QStringLiteral("Не удалось загрузить соглашение")) failureShown = true;
    }
    EXPECT_TRUE(failureShown) << url.toStdString();
    // The acceptance row stays usable.
    agreement->_toggle(true);
    EXPECT_EQ(value("terms"), QStringLiteral("1"));
    // Unlike the plain check box, a required agreement that is switched off again does not pass
    // validation.
    agreement->_toggle(false);
    EXPECT_EQ(controls[0]->validate(scopeAt(0)), QStringLiteral("Необходимо принять «Соглашение»"));
  }
}

// field() drops the empty address, so the agreement has no value at all. That must count as an
// empty body and not as a failed load.
TEST_F(FieldsFixture, AnEmptyAgreementUrlShowsAnEmptyBody) {
  show({field("terms", "agreement-url", "Соглашение")});
  auto* agreement = form->findChild<WizardAgreement*>();
  ASSERT_NE(agreement, nullptr);
  EXPECT_FALSE(agreement->loadFailed());
  EXPECT_EQ(agreement->body(), QString());
}

}  // namespace
}  // namespace app::wizard::test
