// The tester menu's wizards against the devserver, in process: both run to
// their finish through the controller; the agreement page is fetched over
// HTTPS into the agreement view, and a failing page shows the failure view.
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QVBoxLayout>

#include "app_ui_kit/forms.h"
#include "app_ui_kit/sheet_parts.h"
#include "kit_test_support.h"
#include "app_ui_kit/buttons.h"
#include "ui/wizard/wizard_field_controls.h"
#include "ui/wizard/wizard_screen.h"
#include "ui/wizard/wizard_step_view.h"
#include "ui/wizard/wizard_widgets.h"
#include "vc_app_devserver_fixture.h"

namespace app::wizard::test {
namespace {

using devtest::await;
using namespace vcapp;

// Drives the wizard controller and the widgets built on it against a devserver reached over HTTPS.
// SetUp publishes the fixture's API in the registry and splits the server address into host and
// scope, which script() uses to change how the server answers. The first two tests own a
// controller: they fill its field holders, move it with submit, back or finish, and read the
// returned WizardOutcome. showAgreement() builds widgets from the controller's current page, so it
// runs after that page has arrived. The last test leaves the fixture's controller empty and works
// through the one inside WizardScreen.
class WizardDevserverTest : public vcapp::test::DevserverTest {
 protected:
  void SetUp() override {
    kit_test::app();
    DevserverTest::SetUp();
    // The deleter does nothing because the fixture owns api; the registry only borrows it, so api
    // has to outlive every use through the registry.
    registry::put<VcAppApi>(std::shared_ptr<VcAppApi>(&api, [](VcAppApi*) {}));
    // An apiHost of "host/__scope/abc" gives "host" and "abc". value() yields an empty string
    // instead of reading out of range when the marker is absent.
    const QStringList hostAndScope = registry::get<ServerSettings>().apiHost.split(QStringLiteral("/__scope/"));
    controlHost = hostAndScope.value(0);
    scope = hostAndScope.value(1);
  }
  // The window goes first, since its widgets were configured with the raw controller pointer; the
  // controller goes before the base class tears down what it runs against.
  void TearDown() override {
    window.reset();
    controller.reset();
    DevserverTest::TearDown();
  }
  // Posts one rule to the devserver's control address for this scope. The ASSERT ends only this
  // helper, so the calling test carries on after a failure here.
  void script(const QJsonObject& rule) {
    QNetworkRequest request{QUrl(QStringLiteral("https://%1/__control/script?scope=%2").arg(controlHost, scope))};
    request.setSslConfiguration(registry::get<ServerSettings>().ssl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(nam.post(request, QJsonDocument(rule).toJson()));
    // The reply completes through the event loop and is deleted on return, so the loop has to turn
    // until it has finished.
    devtest::spinUntil([&reply] { return reply->isFinished(); });
    // Without any HTTP answer the attribute is invalid and toInt() gives 0, so a failed connection
    // is caught here too.
    ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
  }
  // Replaces the controller with a fresh one and waits for its first page. WizardStay means that
  // the page is in place and set() can find its fields.
  void start(const QString& name) {
    controller = std::make_unique<WizardController>(StartInput{.name = name, .tag = QStringLiteral("WIZARD")});
    const WizardOutcome outcome = await(controller->startInitial());
    ASSERT_TRUE(std::holds_alternative<WizardStay>(outcome));
  }
  // Writes to the field's holder as typing would. An unknown key has no holder, and the assertion
  // then prints the key.
  void set(const QString& key, const QString& text) {
    ASSERT_NE(controller->controllerFor(key), nullptr) << key.toStdString();
    controller->controllerFor(key)->setText(text);
  }
  // The current page in a kit form; the agreement view of it, once settled.
  WizardAgreement* showAgreement(kit::Brightness brightness = kit::Brightness::light) {
    // Assigning the new window destroys the old one with its widgets, so pointers from an earlier
    // call are dead; only then are the controls behind them cleared.
    window = std::make_unique<kit_test::TestWindow>(QSize(480, 900), brightness);
    controls.clear();
    kit::AppForm::Options o;
    o.controller = &formController;
    o.showCloseButton = false;
    o.scrollable = false;
    const QList<FormField>& fields = *controller->form()->fields;
    for (int i = 0; i < fields.size(); ++i) {
      // Kept in the fixture so that the controls live on after this function returns, as long as
      // the form built from their configs.
      controls.push_back(wizardControlForField(fields[i]));
      o.fields.push_back(controls.back()->toConfig(
          {controller.get(), &formController, lookupAppLocalizations(AppLocale::fromName(u"en")), i, i == fields.size() - 1}));
    }
    auto* form = new kit::AppForm(o, window->home);
    (new QVBoxLayout(window->home))->addWidget(form);
    // Field 0 carries its text inline, so the view whose body equals that value is passed over and
    // the one that loads its page is returned. loading() ends on failure as well as on success, so
    // callers check loadFailed() themselves.
    for (auto* agreement : form->findChildren<WizardAgreement*>()) {
      if (agreement->body() == controller->form()->fields->at(0).value) continue;  // the inline one
      devtest::spinUntil([agreement] { return !agreement->loading(); });
      return agreement;
    }
    // No second agreement on the page; callers assert on the pointer before using it.
    return nullptr;
  }

  std::unique_ptr<WizardController> controller;
  std::unique_ptr<kit_test::TestWindow> window;
  kit::AppFormController formController;
  std::vector<std::unique_ptr<WizardTextControl>> controls;
  QNetworkAccessManager nam;
  QString controlHost, scope;
};

TEST_F(WizardDevserverTest, OneStepWizardFinishesAsItsPageAsks) {
  struct Case {
    QString ending;
    // Position of the expected alternative in WizardOutcome: 5 is the finish message, 4 a URL, 3 a
    // task and 0 WizardStay. Reordering the variant changes these numbers.
    size_t outcome;
  };
  for (const Case& c : {Case{"message", 5}, Case{"url", 4}, Case{"task", 3}, Case{"wizard", 0}}) {
    // Each pass needs its own start, since the "wizard" ending leaves the controller on another
    // wizard.
    start(QStringLiteral("one-step-wizard"));
    set(QStringLiteral("email"), QStringLiteral("alice@example.test"));
    set(QStringLiteral("ending"), c.ending);
    set(QStringLiteral("offer"), QStringLiteral("1"));
    const WizardOutcome outcome = await(controller->finish());
    EXPECT_EQ(outcome.index(), c.outcome) << c.ending.toStdString();
    if (c.ending == u"task") {
      const auto& methods = *std::get<WizardTask>(outcome).request.methods;
      ASSERT_EQ(methods.size(), 2);
      EXPECT_EQ(methods[0].type, EConfirmationMethod::sms);
      EXPECT_EQ(methods[1].type, EConfirmationMethod::captcha);
    }
    if (c.ending == u"wizard") {
      // The follow-up wizard restarted in place.
      EXPECT_EQ(controller->form()->title, QStringLiteral("Личные данные"));
      // The label shows that the step count was replaced too: a wizard of one step has no label.
      EXPECT_EQ(controller->stepLabel(), QStringLiteral("Шаг 1 из 2"));
    }
  }
}

TEST_F(WizardDevserverTest, PersonalInfoWizardRunsToItsFinishWithItsAgreementOverHttps) {
  start(QStringLiteral("add-personal-info-wizard"));
  set(QStringLiteral("surname"), QStringLiteral("Иванова"));
  set(QStringLiteral("birth"), QStringLiteral("01.02.1990"));
  set(QStringLiteral("country"), QStringLiteral("am"));
  // Calls the refresh directly instead of through a focus loss. Awaiting it is not enough, because
  // the new page is put in place later from the event loop: the start made generation 1, the
  // refresh makes 2.
  await(controller->_causesUpdateRefresh(controller->form()->fields->at(3)));
  devtest::spinUntil([this] { return controller->formGeneration() == 2; });
  EXPECT_EQ(controller->form()->fields->at(4).meta->at(0).value, QStringLiteral("evn"));
  set(QStringLiteral("city"), QStringLiteral("evn"));
  ASSERT_TRUE(std::holds_alternative<WizardStay>(await(controller->submit())));
  ASSERT_EQ(controller->form()->stepNo, 2);

  WizardAgreement* agreement = showAgreement();
  ASSERT_NE(agreement, nullptr);
  EXPECT_FALSE(agreement->loadFailed());
  // The body is held as Markdown: the heading appears with ## and the link as text in brackets
  // followed by its target.
  EXPECT_TRUE(agreement->body().startsWith(QStringLiteral("## Пользовательское соглашение")));
  EXPECT_FALSE(agreement->body().contains(QStringLiteral("Служебный")));
  EXPECT_TRUE(agreement->body().contains(QStringLiteral("[сайте](https://pelorin.example/terms)")));
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR");
  // Screenshots are taken only when the variable names a directory. The dark pass rebuilds the
  // window, which leaves the agreement pointer above dangling until it is assigned again below.
  if (!dir.isEmpty()) {
    QDir().mkpath(dir);
    window->window->grab().save(dir + QStringLiteral("/wizard_agreement_light.png"));
    WizardAgreement* dark = showAgreement(kit::Brightness::dark);
    ASSERT_NE(dark, nullptr);
    EXPECT_FALSE(dark->loadFailed());
    window->window->grab().save(dir + QStringLiteral("/wizard_agreement_dark.png"));
  }

  // A failing page: the failure view with the browser link; the page stays usable.
  script({{"operation", "WizardAgreementPage"}, {"status", 500}});
  // The failure rule is in place before the page is rebuilt, because the new agreement view
  // fetches its text again. back() itself only returns to the stored first page.
  controller->back();
  ASSERT_EQ(controller->form()->stepNo, 1);
  // The page shows what it arrived with: the city was chosen after that.
  EXPECT_EQ(controller->controllerFor(QStringLiteral("city"))->text(), QString());
  set(QStringLiteral("city"), QStringLiteral("gyu"));
  ASSERT_TRUE(std::holds_alternative<WizardStay>(await(controller->submit())));
  ASSERT_EQ(controller->form()->stepNo, 2);
  agreement = showAgreement();
  ASSERT_NE(agreement, nullptr);
  EXPECT_TRUE(agreement->loadFailed());
  EXPECT_NE(agreement->browserLink(), nullptr);
  bool failureShown = false;
  for (auto* label : agreement->findChildren<kit::StyledLabel*>()) {
    if (label->text() == QStringLiteral("Не удалось загрузить соглашение")) failureShown = true;
  }
  EXPECT_TRUE(failureShown);

  // Acceptance does not depend on the text having loaded: the failed view can still be ticked, and
  // the finish below succeeds.
  agreement->_toggle(true);
  set(QStringLiteral("policy"), QStringLiteral("1"));
  const WizardOutcome done = await(controller->finish());
  ASSERT_TRUE(std::holds_alternative<WizardFinishedMessage>(done));
  EXPECT_EQ(std::get<WizardFinishedMessage>(done).message.title, QStringLiteral("Данные сохранены"));
}

// Both tester wizards through the screen: values typed into the page's
// holders, the page's own buttons pressed, the finish message closes it.
TEST_F(WizardDevserverTest, BothTesterWizardsRunToTheirFinishThroughTheScreen) {
  window = std::make_unique<kit_test::TestWindow>(QSize(480, 900));
  // Opens a screen and waits until its first page has arrived and no call is running. The name
  // check keeps a screen of another wizard from being taken. The QPointer turns null once the
  // screen is deleted, which is how the test later sees it close.
  const auto screenOf = [this](const QString& name) {
    openWizardScreen(window->home, {.name = name, .tag = QStringLiteral("WIZARD")});
    QPointer<WizardScreen> found;
    devtest::spinUntil([this, &found, name] {
      for (auto* s : window->window->findChildren<WizardScreen*>()) {
        if (s->controller()->input().name == name && s->controller()->form() && !s->controller()->busy()) found = s;
      }
      return !found.isNull();
    });
    return found;
  };
  // An ASSERT inside these lambdas returns from the lambda only, not from the test.
  const auto type = [](WizardScreen* s, const QString& key, const QString& text) {
    ASSERT_NE(s->controller()->controllerFor(key), nullptr) << key.toStdString();
    s->controller()->controllerFor(key)->setText(text);
  };
  const auto press = [](WizardScreen* s) {
    ASSERT_NE(s->stepView()->primaryButton(), nullptr);
    kit_test::click(s->stepView()->primaryButton());
  };

  QPointer<WizardScreen> screen = screenOf(QStringLiteral("one-step-wizard"));
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), QStringLiteral("Быстрая заявка"));
  // The "ending" field is left as the server sent it; that default leads to the message that
  // closes the screen.
  type(screen, QStringLiteral("email"), QStringLiteral("alice@example.test"));
  type(screen, QStringLiteral("offer"), QStringLiteral("1"));
  press(screen);
  // The finish message closes the screen.
  devtest::spinUntil([&screen] { return screen.isNull(); });

  screen = screenOf(QStringLiteral("add-personal-info-wizard"));
  ASSERT_TRUE(screen);
  type(screen, QStringLiteral("surname"), QStringLiteral("Иванова"));
  type(screen, QStringLiteral("birth"), QStringLiteral("01.02.1990"));
  type(screen, QStringLiteral("city"), QStringLiteral("msk"));
  press(screen);
  // The pointer is checked on every turn, as the screen may be deleted while events run.
  devtest::spinUntil([&screen] { return screen && screen->controller()->form()->stepNo == 2 && !screen->controller()->busy(); });
  // Index 1 is the agreement that loads its text, after the inline one; value() gives null when
  // there are fewer than two.
  auto* agreement = screen->findChildren<WizardAgreement*>().value(1);
  ASSERT_NE(agreement, nullptr);
  devtest::spinUntil([agreement] { return !agreement->loading(); });
  EXPECT_FALSE(agreement->loadFailed());
  // Both agreements are accepted before the press, the inline one included.
  for (auto* view : screen->findChildren<WizardAgreement*>()) view->_toggle(true);
  press(screen);
  devtest::spinUntil([&screen] { return screen.isNull(); });
}

}  // namespace
}  // namespace app::wizard::test
