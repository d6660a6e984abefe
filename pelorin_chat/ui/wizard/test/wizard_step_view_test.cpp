// The step view over a scripted service, offscreen: the start after the
// first frame, the button table, the busy primary, back on the first page,
// the task message, and the validation sheet that brings its field into view.
#include <gtest/gtest.h>

#include <QDir>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/buttons.h"
#include "fake_vc_app_api.h"
#include "kit_test_support.h"
#include "legacy/registry_access.h"
#include "testing/qt_test_support.h"
#include "app_ui_kit/menus.h"
#include "ui/wizard/wizard_screen.h"
#include "ui/wizard/wizard_step_view.h"

namespace app::wizard::test {
namespace {

using namespace vcapp;

// The text is the same for all buttons, because the tests tell them apart by their place on the
// page and not by their label.
FormButton button(EButtonAction action, bool visible, bool enabled = true) {
  return {.text = QStringLiteral("B"), .action = action, .enabled = enabled, .visible = visible};
}

// A button passed as nullopt is absent from the form, which differs from one that is present with
// visible set to false.
Form page(std::optional<FormButton> primary, std::optional<FormButton> secondary, QList<FormField> fields = {}) {
  Form f;
  f.stepNo = 1;
  f.title = QStringLiteral("Page");
  f.fields = fields;
  f.buttons = FormButtons{.primary = primary, .secondary = secondary};
  return f;
}

// Holds one step view over a real controller and a fake service. The view belongs to the window's
// home widget, and closes adds up its close requests over all show() calls of a test.
struct StepFixture : ::testing::Test {
  kit_test::KitEnvironment env;
  std::shared_ptr<vcapp::test::FakeVcAppApi> api = std::make_shared<vcapp::test::FakeVcAppApi>();
  std::unique_ptr<kit_test::TestWindow> window;
  std::unique_ptr<WizardController> controller;
  WizardStepView* view = nullptr;
  int closes = 0;

  // Registration has to come before show(), whose controller looks the service up as it is
  // constructed.
  void SetUp() override {
    registry::reset();
    registry::put<VcAppApi>(api);
  }
  // The view dies with the window while the controller it points to is still alive.
  void TearDown() override {
    window.reset();
    controller.reset();
    registry::reset();
  }
  void show(Form form, kit::Brightness brightness = kit::Brightness::light) {
    api->startWizardOp.answer = [form](const StartInput&) {
      return StartWizardResponse{.output = StartOutput{.wizardId = 5, .stepCount = 1, .form = form}};
    };
    // On a repeated call the old window, and with it the old view, goes before the old controller
    // is replaced.
    window = std::make_unique<kit_test::TestWindow>(QSize(480, 800), brightness);
    controller = std::make_unique<WizardController>(StartInput{.name = QStringLiteral("one-step-wizard")});
    view = new WizardStepView(controller.get(), window->home);
    QObject::connect(view, &WizardStepView::closeRequested, [this] { ++closes; });
    (new QVBoxLayout(window->home))->addWidget(view);
    EXPECT_NE(view->progress(), nullptr);  // before the first page
    view->show();
    // The view starts the wizard only after its first frame, so several rounds are needed for the
    // frame, the start call, its reply and the rebuilt page.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
};

TEST_F(StepFixture, StartsAfterItsFirstFrameAndShowsThePage) {
  show(page(button(EButtonAction::finish, true), std::nullopt));
  // The count shows that being shown and painted leads to one start call and not to several.
  EXPECT_EQ(api->startWizardOp.calls.size(), 1u);
  ASSERT_NE(view->form(), nullptr);
  EXPECT_EQ(view->progress(), nullptr);
}

// A button that is not visible is not created at all, so its getter returns null. The panel exists
// as soon as one of the two is visible.
TEST_F(StepFixture, ButtonTable) {
  struct Case {
    const char* name;
    bool primary, secondary;
  };
  for (const Case& c : {Case{"neither", false, false}, Case{"both", true, true}, Case{"primary only", true, false},
                        Case{"secondary only", false, true}}) {
    show(page(button(EButtonAction::finish, c.primary), button(EButtonAction::cancel, c.secondary)));
    EXPECT_EQ(view->buttonPanel() != nullptr, c.primary || c.secondary) << c.name;
    EXPECT_EQ(view->primaryButton() != nullptr, c.primary) << c.name;
    EXPECT_EQ(view->secondaryButton() != nullptr, c.secondary) << c.name;
  }
  // A disabled primary stays disabled; a disabled secondary is still pressable.
  show(page(button(EButtonAction::finish, true, false), button(EButtonAction::cancel, true, false)));
  EXPECT_FALSE(view->primaryButton()->isEnabled());
  EXPECT_TRUE(view->secondaryButton()->isEnabled());
  // None of the earlier pages was clicked, so the count is exactly one after this cancel.
  kit_test::click(view->secondaryButton());
  EXPECT_EQ(closes, 1);
}

// Keeps a refresh call open to look at the buttons while the controller is busy.
TEST_F(StepFixture, TheBusyPrimaryIsDisabledAndTheSecondaryIsNot) {
  FormField f;
  f.id = QStringLiteral("a");
  f.causesUpdate = true;
  show(page(button(EButtonAction::submit, true), button(EButtonAction::back, true), {f}));
  // The hold is set before the refresh starts. Otherwise the fake could answer at once and the
  // busy state would be over before it is checked.
  api->updatePageOp.hold();
  // The reply has no output, so the page is not replaced and the release only clears the busy
  // flag.
  api->updatePageOp.answer = [](const UpdateInput&) { return UpdatePageResponse{}; };
  fireAndForget(controller->_causesUpdateRefresh(f), QStringLiteral("test"));
  QApplication::processEvents();
  ASSERT_TRUE(controller->busy());
  EXPECT_FALSE(view->primaryButton()->isEnabled());
  EXPECT_TRUE(view->secondaryButton()->isEnabled());
  // Back on the first page does nothing.
  const int generation = controller->formGeneration();
  // The history is empty on the first page, so back() returns before it puts a form in place and
  // the generation stays the same.
  kit_test::click(view->secondaryButton());
  EXPECT_EQ(controller->formGeneration(), generation);
  // Once the held call returns, the controller clears its busy flag and the primary button can be
  // pressed again.
  api->updatePageOp.release();
  QApplication::processEvents();
  EXPECT_TRUE(view->primaryButton()->isEnabled());
}

// The methods are named in the order of the request and joined by commas. An empty request gives a
// dash.
TEST(WizardTaskMessage, NamesTheMethods) {
  TaskConfirmationRequest request;
  request.methods = QList<TaskConfirmationMethodInfo>{{.type = EConfirmationMethod::sms}, {.type = EConfirmationMethod::captcha}};
  EXPECT_EQ(wizardTaskMessage(request), QStringLiteral("Подтверждение не реализовано (MVP). Методы: sms, captcha"));
  EXPECT_EQ(wizardTaskMessage({}), QStringLiteral("Подтверждение не реализовано (MVP). Методы: —"));
}

// The name is filled in, so the empty date at position 1 is the first invalid field. It must stop
// the finish before a request is sent.
TEST_F(StepFixture, FinishWithAnEmptyRequiredFieldShowsTheSheetAndRevealsTheField) {
  FormField first;
  first.id = QStringLiteral("first");
  first.name = QStringLiteral("Имя");
  first.value = QStringLiteral("Анна");
  FormField date;
  date.id = QStringLiteral("birth");
  date.name = QStringLiteral("Дата рождения");
  date.tag = QStringLiteral("date");
  date.required = true;
  // Each pass builds a new window, controller and view, while the fake keeps its record of calls.
  // The empty finish list in the second pass therefore covers both passes.
  for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
  show(page(button(EButtonAction::finish, true), std::nullopt, {first, date}), brightness);
  ASSERT_NE(view->form(), nullptr);
  kit_test::click(view->primaryButton());
  EXPECT_TRUE(api->finishWizardOp.calls.empty());
  // The confirm sheet names the field; Enter confirms it.
  bool messageShown = false;
  for (auto* label : window->window->findChildren<kit::StyledLabel*>()) {
    if (label->text() == QStringLiteral("Поле «Дата рождения» должно быть заполнено")) messageShown = true;
  }
  EXPECT_TRUE(messageShown);
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR");
  if (!dir.isEmpty()) {
    QDir().mkpath(dir);
    window->window->grab().save(dir + (brightness == kit::Brightness::dark ? QStringLiteral("/wizard_validation_sheet_dark.png")
                                                                           : QStringLiteral("/wizard_validation_sheet_light.png")));
  }
  // The key goes to whichever widget has the focus, so this also needs the open sheet to have
  // taken it.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  // A date field takes no typed text: it is highlighted.
  EXPECT_EQ(view->form()->highlighted(), 1);
  }
}

// The screen is opened through openWizardScreen(), so the controller and view members of the
// fixture stay null here.
TEST_F(StepFixture, TheScreenTitleIsTheWizardNameUntilThePageComes) {
  window = std::make_unique<kit_test::TestWindow>(QSize(480, 800));
  // Holding the start call keeps the screen in the state before its first page, where the title
  // comes from the start input.
  api->startWizardOp.hold();
  api->startWizardOp.answer = [](const StartInput&) {
    Form f = page(button(EButtonAction::finish, true), std::nullopt);
    f.hint = QStringLiteral(" Одна страница ");
    return StartWizardResponse{.output = StartOutput{.wizardId = 5, .stepCount = 2, .form = f}};
  };
  openWizardScreen(window->home, {.name = QStringLiteral("one-step-wizard"), .tag = QStringLiteral("WIZARD")});
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  auto* screen = window->window->findChild<WizardScreen*>();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->title(), QStringLiteral("one-step-wizard"));
  // Without a form there is neither a step label nor a hint, so there is no subtitle instead of an
  // empty one.
  EXPECT_EQ(screen->subtitle(), std::nullopt);
  ASSERT_EQ(api->startWizardOp.waiting(), 1u);
  api->startWizardOp.release();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(screen->title(), QStringLiteral("Page"));
  // Step 1 of 2 gives the label, and the hint is joined to it without its outer blanks. With a
  // step count of 1 the label would be left out.
  EXPECT_EQ(screen->subtitle(), QStringLiteral("Шаг 1 из 2 · Одна страница"));
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR");
  if (!dir.isEmpty()) window->window->grab().save(dir + QStringLiteral("/wizard_screen_light.png"));
  // The close button closes the screen.
  QPointer<WizardScreen> guard(screen);
  kit_test::click(screen->closeButton());
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  // A closed screen may be deleted or just hidden. The guarded pointer turns null on deletion, so
  // both ways can be checked.
  EXPECT_TRUE(guard.isNull() || !guard->isVisible());
}

// Follows the path from the menu to the start call, which must carry the name of the chosen row.
TEST_F(StepFixture, TheTesterMenuOpensTheChosenWizard) {
  window = std::make_unique<kit_test::TestWindow>(QSize(480, 800));
  api->startWizardOp.answer = [](const StartInput&) {
    return StartWizardResponse{.output = StartOutput{.wizardId = 5, .stepCount = 1,
                                                     .form = page(button(EButtonAction::finish, true), std::nullopt)}};
  };
  EXPECT_EQ(wizardDebugMenuEntries(), (QStringList{"one-step-wizard", "add-personal-info-wizard"}));
  showWizardDebugMenu(window->home);
  QApplication::processEvents();
  auto* menu = window->window->findChild<kit::AppBottomSheetMenu*>();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->rows().size(), 2);
  // Rows follow the order of the entries, so index 1 is the second name,
  // "add-personal-info-wizard".
  kit_test::click(menu->rows().at(1));
  for (int i = 0; i < 8; ++i) QApplication::processEvents();
  ASSERT_EQ(api->startWizardOp.calls.size(), 1u);
  // Each recorded call is a tuple of its arguments, and the start input is the first of them.
  EXPECT_EQ(std::get<0>(api->startWizardOp.calls[0]).name, QStringLiteral("add-personal-info-wizard"));
  EXPECT_EQ(std::get<0>(api->startWizardOp.calls[0]).tag, QStringLiteral("WIZARD"));
  EXPECT_FALSE(std::get<0>(api->startWizardOp.calls[0]).meta);
  EXPECT_NE(window->window->findChild<WizardScreen*>(), nullptr);
}

}  // namespace
}  // namespace app::wizard::test
