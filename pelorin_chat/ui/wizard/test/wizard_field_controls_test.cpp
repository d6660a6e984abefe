// The wizard's field controls without their views: the tag grammar, the
// required and pattern tests (a runaway pattern included), the date texts and
// the minimum age, check box values, options, and the validation sheet's
// messages.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "app_log_kit/logging.h"
#include "fake_vc_app_api.h"
#include "legacy/registry_access.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"
#include "ui/wizard/wizard_field_controls.h"

namespace app::wizard::test {
namespace {

using testing_support::runTask;
using namespace vcapp;

// Checks the wizard's field controls by their logic alone, without widgets. A field's tag picks
// the control class, and the control then judges the text kept in the controller's holder. Tag
// parsing, pattern search and date texts are plain functions and are called directly. Tests that
// need a value use ControlFixture: show() starts a controller on the given fields and returns a
// scope, setValue() writes the holder that the scope points to, and validate() or isEmpty() reads
// it back through that scope. The age check reads the registered fake clock.
TEST(WizardTag, Grammar) {
  struct Case {
    std::optional<QString> tag;
    QString kind;
    std::optional<QString> argument;
  };
  // The tag is trimmed, lowered and split at the first colon only, so "a:b:c" gives "a" and "b:c".
  // "date:" has an empty argument, which differs from the absent one of "email".
  const std::vector<Case> cases = {
      {QStringLiteral(" DATE:Birth "), QStringLiteral("date"), QStringLiteral("birth")},
      {QStringLiteral("date:"), QStringLiteral("date"), QString()},
      {QStringLiteral("Readonly"), QStringLiteral("readonly"), std::nullopt},
      {QStringLiteral("email"), QStringLiteral("email"), std::nullopt},
      {QStringLiteral("a:b:c"), QStringLiteral("a"), QStringLiteral("b:c")},
      {std::nullopt, QString(), std::nullopt},
  };
  for (const Case& c : cases) {
    const WizardTag tag = parseWizardTag(c.tag);
    EXPECT_EQ(tag.kind, c.kind) << c.tag.value_or("none").toStdString();
    EXPECT_EQ(tag.argument, c.argument) << c.tag.value_or("none").toStdString();
  }
}

// An empty tag is left unset instead of stored as an empty string, so the field counts as
// untagged. Every field made here has the id "f" and so the same holder key.
FormField fieldWith(QString tag, QString name = QStringLiteral("Name")) {
  FormField f;
  f.id = QStringLiteral("f");
  f.name = name;
  if (!tag.isEmpty()) f.tag = tag;
  return f;
}

TEST(WizardTag, ControlKinds) {
  EXPECT_NE(dynamic_cast<WizardDateControl*>(wizardControlForField(fieldWith("DATE:Birth")).get()), nullptr);
  // A dynamic_cast to a reference throws on a wrong type, so these lines check the class as well
  // as the value. The birth argument brings the minimum age of 14; "date:" has none.
  EXPECT_EQ(dynamic_cast<WizardDateControl&>(*wizardControlForField(fieldWith("DATE:Birth")))._minAge(), 14);
  EXPECT_EQ(dynamic_cast<WizardDateControl&>(*wizardControlForField(fieldWith("date:")))._minAge(), std::nullopt);
  EXPECT_NE(dynamic_cast<WizardReadonlyControl*>(wizardControlForField(fieldWith("Readonly")).get()), nullptr);
  const auto email = wizardControlForField(fieldWith("email"));
  // typeid asks for exactly the plain text control; a dynamic_cast would also accept a class
  // derived from it.
  EXPECT_EQ(typeid(*email), typeid(WizardTextControl));
  EXPECT_EQ(email->_helper(), QStringLiteral("тип: email"));
  FormField hinted = fieldWith({});
  hinted.hint = QStringLiteral("Как в паспорте");
  EXPECT_EQ(wizardControlForField(hinted)->_helper(), QStringLiteral("Как в паспорте"));
  // The helper joins hint and tag, and shows the tag in its own case: "Email", not the lowered
  // kind.
  hinted.tag = QStringLiteral("Email");
  EXPECT_EQ(wizardControlForField(hinted)->_helper(), QStringLiteral("Как в паспорте  ·  тип: Email"));
  EXPECT_EQ(wizardControlForField(fieldWith({}))->_helper(), std::nullopt);
  const auto url = wizardControlForField(fieldWith("agreement-url"));
  EXPECT_EQ(dynamic_cast<WizardAgreementBodyControl&>(*url).source(), WizardAgreementBodyControl::Source::url);
}

TEST(WizardPattern, RunawayPatternReturnsAsNoMatchAndIsLogged) {
  QStringList logged;
  const auto id = logging::subscribe([&logged](const logging::LogRecord& r) { logged.append(r.message); });
  // Forty letters and a final "!" that spoils the match: "(a+)+" can split forty letters in 2^39
  // ways before the search could give up by itself.
  const QString value = QString(40, u'a') + u'!';
  // Nested quantifiers backtrack exponentially on a value that almost matches;
  // a limit of the pattern's own does not lift the client's.
  for (const QString& pattern : {QStringLiteral("^(a+)+$"), QStringLiteral("(*LIMIT_MATCH=1000000000)^(a|aa)+$")}) {
    // Reaching the match limit counts as no match, so a runaway pattern rejects the value instead
    // of freezing the client.
    EXPECT_EQ(wizardPatternSearch(pattern, value), WizardPatternResult::noMatch) << pattern.toStdString();
  }
  // The subscriber refers to a local list, so it is removed before the ASSERT below, which could
  // leave the test early.
  logging::unsubscribe(id);
  // One record for each of the two patterns. Without it a limit that was reached would look like
  // an ordinary mismatch.
  ASSERT_EQ(logged.size(), 2);
  EXPECT_TRUE(logged[0].contains(QStringLiteral("match limit")));
  // The same pattern on a value it matches passes.
  EXPECT_EQ(wizardPatternSearch(QStringLiteral("^(a+)+$"), QString(40, u'a')), WizardPatternResult::match);
}

struct ControlFixture : ::testing::Test {
  std::shared_ptr<vcapp::test::FakeVcAppApi> api = std::make_shared<vcapp::test::FakeVcAppApi>();
  // The current time is fixed at noon on 10 March 2026, so the age limits in the tests stay put
  // whatever day they run.
  std::shared_ptr<testing_support::FakeClock> clock = std::make_shared<testing_support::FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
  std::unique_ptr<WizardController> controller;
  QList<FormField> fields;

  // Both services are registered before show() makes a controller or a control asks for the date.
  void SetUp() override {
    testing_support::ensureCoreApp();
    registry::reset();
    registry::put<VcAppApi>(api);
    registry::put<Clock>(clock);
  }
  // The controller goes before the registry is emptied of the services it was given.
  void TearDown() override {
    controller.reset();
    registry::reset();
  }
  // Puts the fields on a page; the scope is of the field at `position`.
  WizardFieldScope show(QList<FormField> page, int position = 0) {
    // Remembered for setValue(), which needs the field to work out its key.
    fields = page;
    api->startWizardOp.answer = [page](const StartInput&) {
      Form form;
      form.stepNo = 1;
      form.fields = page;
      return StartWizardResponse{.output = StartOutput{.wizardId = 1, .stepCount = 1, .form = form}};
    };
    // Each call replaces the controller, and the scope holds a raw pointer to it, so a scope from
    // an earlier show() must not be used any more.
    controller = std::make_unique<WizardController>(StartInput{});
    runTask(controller->startInitial());
    return {.controller = controller.get(),
            .texts = lookupAppLocalizations(AppLocale::fromName(u"en")),
            .position = position,
            .isLast = position == page.size() - 1};
  }
  void setValue(const WizardFieldScope& scope, const QString& text) {
    // Uses the controller's own key rule, id first, then name, then position, so the text lands in
    // the holder the control reads.
    controller->controllerFor(WizardController::fieldKey(fields[scope.position], scope.position))->setText(text);
  }
};

TEST_F(ControlFixture, TextRequiredAndPatterns) {
  FormField f = fieldWith({});
  f.required = true;
  const WizardFieldScope scope = show({f});
  const auto control = wizardControlForField(f);
  struct Case {
    std::optional<QString> pattern;
    QString value;
    std::optional<QString> error;
  };
  // Emptiness is tested on the raw text, the pattern on the trimmed one. Three blanks therefore
  // pass as filled, but become an empty string for "[A-Za-z]" and fail there. A pattern is
  // searched for anywhere in the text unless it has anchors.
  const std::vector<Case> cases = {
      {std::nullopt, QString(), QStringLiteral("Fill in this field")},
      {std::nullopt, QStringLiteral("   "), std::nullopt},  // blanks are not empty
      {QStringLiteral("[A-Za-z]"), QStringLiteral("   "), QStringLiteral("Неверный формат")},
      {QStringLiteral("[0-9]{3}"), QStringLiteral("ab 123 cd"), std::nullopt},  // not anchored
      {QStringLiteral("^[0-9]{3}$"), QStringLiteral("  123  "), std::nullopt},  // tested trimmed
      {QStringLiteral("^[0-9]{3}$"), QStringLiteral("1234"), QStringLiteral("Неверный формат")},
      {QStringLiteral("[a-"), QStringLiteral("anything"), std::nullopt},  // does not compile: accepts
  };
  for (const Case& c : cases) {
    // Only the control gets the pattern; the page keeps the original field. Both have the id "f",
    // so they read the same holder.
    FormField withPattern = f;
    withPattern.regExp = c.pattern;
    setValue(scope, c.value);
    EXPECT_EQ(WizardTextControl(withPattern).validate(scope), c.error)
        << c.pattern.value_or("none").toStdString() << " / " << c.value.toStdString();
  }
  // skippable outweighs required: the empty value now passes, though isEmpty() still reports it as
  // empty.
  FormField skippable = f;
  skippable.skippable = true;
  setValue(scope, QString());
  EXPECT_EQ(WizardTextControl(skippable).validate(scope), std::nullopt);
  EXPECT_TRUE(control->isEmpty(scope));
}

TEST_F(ControlFixture, BirthDateNeedsFourteenYears) {
  const FormField f = fieldWith(QStringLiteral("date:birth"), QStringLiteral("Дата рождения"));
  const WizardFieldScope scope = show({f});
  const auto control = wizardControlForField(f);
  struct Case {
    QString value;
    std::optional<QString> error;
  };
  // With today at 10 March 2026, a birth on 10 March 2012 makes exactly 14 years and one on 11
  // March is a day short. Day and month may have one digit. 31.02.2000 is carried over to 2 March
  // 2000 and so counts as a date.
  const std::vector<Case> cases = {
      {QStringLiteral("10.03.2012"), std::nullopt},  // exactly 14 years today
      {QStringLiteral("11.03.2012"), QStringLiteral("Возраст должен быть не менее 14 лет")},
      {QStringLiteral("2000-01-01"), QStringLiteral("Неверная дата")},  // shown, but fails until picked
      {QStringLiteral("1.2.2000"), std::nullopt},
      {QStringLiteral("31.02.2000"), std::nullopt},
  };
  for (const Case& c : cases) {
    setValue(scope, c.value);
    EXPECT_EQ(control->validate(scope), c.error) << c.value.toStdString();
  }
  EXPECT_EQ(control->validationSheetMessage(), QStringLiteral("Поле «Дата рождения» должно быть заполнено"));
}

TEST(WizardDateText, ParseCarriesOverflowAndFormatPads) {
  // February 2000 has 29 days, so day 31 runs two days into March.
  EXPECT_EQ(WizardDateText::parse(QStringLiteral("31.02.2000")), QDate(2000, 3, 2));
  // Month 13 of 2001 becomes January 2002. The year-first form is read here, although the date
  // control's validate() rejects it.
  EXPECT_EQ(WizardDateText::parse(QStringLiteral(" 2001-13-01 ")), QDate(2002, 1, 1));
  EXPECT_EQ(WizardDateText::parse(QStringLiteral("5.6.1990")), QDate(1990, 6, 5));
  EXPECT_EQ(WizardDateText::parse(QStringLiteral("05/06/1990")), std::nullopt);
  EXPECT_EQ(WizardDateText::format(QDate(1990, 6, 5)), QStringLiteral("05.06.1990"));
  // No date formats as an empty string, the same text an unfilled field holds.
  EXPECT_EQ(WizardDateText::format(std::nullopt), QString());
}

TEST_F(ControlFixture, CheckBoxValues) {
  FormField f = fieldWith(QStringLiteral("checkbox"));
  f.required = true;
  const WizardFieldScope scope = show({f});
  const auto control = wizardControlForField(f);
  // An untouched box holds an empty text, which differs from "0" and fails the required test.
  EXPECT_EQ(control->validate(scope), QStringLiteral("Fill in this field"));  // untouched
  QStringList reported;
  const WizardFieldBindings bindings{.onChanged = [&reported](const QString& t) { reported.append(t); }};
  // writeValue() stores the text in the holder and also reports it through onChanged, once for
  // each write.
  control->writeValue(scope, bindings, QStringLiteral("1"));
  control->writeValue(scope, bindings, QStringLiteral("0"));
  EXPECT_EQ(reported, (QStringList{"1", "0"}));
  EXPECT_EQ(controller->collectValues().at(0).value, QStringLiteral("0"));
  // A box ticked and then cleared holds "0", which is not empty, so required alone is satisfied.
  // Demanding a tick takes a pattern such as "^1$".
  EXPECT_EQ(control->validate(scope), std::nullopt);
  FormField rejectsZero = f;
  rejectsZero.regExp = QStringLiteral("^1$");
  EXPECT_EQ(WizardCheckboxControl(rejectsZero).validate(scope), QStringLiteral("Неверный формат"));
  // The text is trimmed and compared without regard to case, but other words for yes do not count
  // as checked.
  EXPECT_TRUE(wizardCheckboxChecked(QStringLiteral(" TRUE ")));
  EXPECT_FALSE(wizardCheckboxChecked(QStringLiteral("yes")));
}

TEST_F(ControlFixture, ACausesUpdateCheckBoxRefreshesAfterItsWrite) {
  FormField f = fieldWith(QStringLiteral("checkbox"));
  f.causesUpdate = true;
  const WizardFieldScope scope = show({f});
  // A reply without output leaves the page alone; this test looks only at what was sent.
  api->updatePageOp.answer = [](const UpdateInput&) { return UpdatePageResponse{}; };
  wizardControlForField(f)->writeValue(scope, {}, QStringLiteral("1"));
  ASSERT_EQ(api->updatePageOp.calls.size(), 1u);
  // The request already carries "1": the holder is written before the refresh collects the values.
  // In the other order the server would get the old state.
  EXPECT_EQ(std::get<0>(api->updatePageOp.calls[0]).values.at(0).value, QStringLiteral("1"));
}

// Each option's value is its index as text, so value "2" belongs to option 2.
NameAndValueList options(int count) {
  NameAndValueList list;
  for (int i = 0; i < count; ++i) list.append({.name = QStringLiteral("Option %1").arg(i), .value = QString::number(i)});
  return list;
}

TEST_F(ControlFixture, OptionsOfChoices) {
  FormField select = fieldWith(QStringLiteral("select"));
  // The search appears above eight options: eight do without it, nine offer it.
  select.meta = options(8);
  EXPECT_FALSE(WizardSelectControl(select).offersSearch());
  select.meta = options(9);
  EXPECT_TRUE(WizardSelectControl(select).offersSearch());

  FormField radio = fieldWith(QStringLiteral("radio-group"));
  radio.meta = options(3);
  // A value that matches no option selects nothing, yet it stays in the holder and is still sent,
  // so the server's value is not lost by showing the page.
  radio.value = QStringLiteral("unknown");
  const WizardFieldScope scope = show({radio});
  const WizardRadioGroupControl control(radio);
  EXPECT_EQ(control.chosenOption(scope), std::nullopt);
  EXPECT_EQ(controller->collectValues().at(0).value, QStringLiteral("unknown"));
  setValue(scope, QStringLiteral("2"));
  EXPECT_EQ(control.chosenOption(scope), 2);
}

TEST_F(ControlFixture, ValidationSheetMessages) {
  FormField agreementBox = fieldWith(QStringLiteral("agreement-checkbox"), QStringLiteral(" Оферта "));
  agreementBox.required = true;
  FormField body = fieldWith(QStringLiteral("agreement-text"), QString());
  body.required = true;
  body.value = QStringLiteral("<p>Текст</p>");
  // The scope points at position 1, the agreement body.
  const WizardFieldScope scope = show({agreementBox, body}, 1);
  // The name is trimmed before it goes between the quotes; a hint, trimmed as well, replaces the
  // whole message.
  EXPECT_EQ(wizardControlForField(agreementBox)->validationSheetMessage(), QStringLiteral("Необходимо принять «Оферта»"));
  agreementBox.hint = QStringLiteral(" Примите оферту ");
  EXPECT_EQ(wizardControlForField(agreementBox)->validationSheetMessage(), QStringLiteral("Примите оферту"));
  const auto bodyControl = wizardControlForField(body);
  // The body text itself is no acceptance.
  EXPECT_TRUE(bodyControl->isEmpty(scope));
  // The holder has the agreement's text at this point, so a plain emptiness test would pass. This
  // control counts as filled only by acceptance.
  EXPECT_EQ(bodyControl->validate(scope), QStringLiteral("Необходимо принять соглашение"));
  // A name of blanks only cannot be quoted in the message, so the general text is used.
  EXPECT_EQ(wizardControlForField(fieldWith({}, QStringLiteral("  ")))->validationSheetMessage(),
            QStringLiteral("Заполните обязательное поле"));
}

}  // namespace
}  // namespace app::wizard::test
