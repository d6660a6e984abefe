// The wizard controller over a scripted messenger service: one start, the
// order in which a finish reply is read, the history of pages, field keys
// and the values sent, the page refresh and its guard, and the texts it
// gives the step view.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <stdexcept>

#include "fake_vc_app_api.h"
#include "legacy/registry_access.h"
#include "testing/qt_test_support.h"
#include "ui/wizard/wizard_controller.h"

namespace app::wizard::test {
namespace {

using testing_support::runTask;
using namespace vcapp;

// Checks the wizard controller alone, over a fake API that records each call and answers with a
// lambda set by the test. Small builders make the fields, pages and start replies; startOn() feeds
// one such page to startInitial() and leaves the controller on it with wizard id 7. Tests then set
// the next answer, run the controller's task to its end with runTask(), and compare the returned
// WizardOutcome, the controller's state and the recorded calls. An answer has to be set before the
// call that uses it, and it stays until replaced.
FormField textField(QString id, QString value, bool causesUpdate = false) {
  FormField f;
  f.id = id;
  f.name = id + QStringLiteral(" name");
  f.value = value;
  f.causesUpdate = causesUpdate;
  return f;
}

Form page(qint64 step, QList<FormField> fields, std::optional<QString> hint = std::nullopt) {
  Form f;
  f.stepNo = step;
  f.title = QStringLiteral("Page %1").arg(step);
  f.hint = hint;
  f.fields = fields;
  return f;
}

// The defaults, id 7 and 3 steps, are the numbers the tests later expect back from wizardId() and
// in the sent inputs.
StartWizardResponse started(Form form, qint64 id = 7, qint64 steps = 3) {
  return {.output = StartOutput{.wizardId = id, .stepCount = steps, .form = form}};
}

// Runs deferred work such as the page swap after a refresh. Several rounds let work queued by one
// round run in the next.
void pumpEvents() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

struct ControllerFixture : ::testing::Test {
  // Shared with the registry, so a test can change answers and read calls on the same object the
  // controller talks to.
  std::shared_ptr<vcapp::test::FakeVcAppApi> api = std::make_shared<vcapp::test::FakeVcAppApi>();
  std::unique_ptr<WizardController> controller;

  void SetUp() override {
    testing_support::ensureCoreApp();
    // Clears what an earlier test may have left, then registers the fake before a controller
    // exists that could call it.
    registry::reset();
    registry::put<VcAppApi>(api);
    controller = std::make_unique<WizardController>(StartInput{.name = QStringLiteral("w"), .tag = QStringLiteral("WIZARD")});
  }
  // The controller goes while the registry still holds the API it was started with.
  void TearDown() override {
    controller.reset();
    registry::reset();
  }
  // Captures the page by value, because the lambda stays in the fake after this helper returns.
  // The ASSERT ends only the helper, not the test.
  void startOn(Form form, qint64 steps = 3) {
    api->startWizardOp.answer = [form, steps](const StartInput&) { return started(form, 7, steps); };
    const WizardOutcome outcome = runTask(controller->startInitial());
    ASSERT_TRUE(std::holds_alternative<WizardStay>(outcome));
  }
};

TEST_F(ControllerFixture, StartInitialSendsOneStartAndTheSecondCallStays) {
  startOn(page(1, {textField("a", "1")}));
  EXPECT_EQ(controller->wizardId(), 7);
  EXPECT_EQ(controller->formGeneration(), 1);
  // A controller that already has its wizard returns WizardStay without a request, so starting
  // twice cannot open two wizards on the server.
  const WizardOutcome again = runTask(controller->startInitial());
  EXPECT_TRUE(std::holds_alternative<WizardStay>(again));
  ASSERT_EQ(api->startWizardOp.calls.size(), 1u);
  // Each recorded call is a tuple of its arguments; element 0 is the input.
  const StartInput& sent = std::get<0>(api->startWizardOp.calls[0]);
  EXPECT_EQ(sent.name, QStringLiteral("w"));
  EXPECT_EQ(sent.tag, QStringLiteral("WIZARD"));
  EXPECT_FALSE(sent.meta);
}

// The order matters when a reply carries several results at once: the first one present in this
// order decides the outcome. The wizard case has its own test, since it triggers another start.
TEST_F(ControllerFixture, FinishReadsMessageThenWizardThenUrlThenTask) {
  ResultMessage message{.title = QStringLiteral("Done")};
  TaskConfirmationRequest task{.id = 3};
  struct Case {
    const char* name;
    FinishOutput out;
    // Index of the alternative in WizardOutcome: 5 message, 4 URL, 3 task, 1 done. Inserting an
    // alternative in the variant shifts them.
    size_t outcomeIndex;
  };
  // An empty URL counts as no URL: with a task the result is 3, and alone it is 1, the same as an
  // empty reply.
  const std::vector<Case> cases = {
      {"message wins over a URL", {.url = QStringLiteral("https://x.test"), .message = message}, 5},
      {"a URL", {.url = QStringLiteral("https://x.test")}, 4},
      {"an empty URL with a task is the task", {.task = task, .url = QString()}, 3},
      {"an empty URL alone is done", {.url = QString()}, 1},
      {"nothing is done", {}, 1},
  };
  // One start serves all cases, because these finishes leave the page and its values in place.
  startOn(page(1, {textField("a", "1")}));
  for (const Case& c : cases) {
    api->finishWizardOp.answer = [out = c.out](const FinishInput&) { return FinishWizardResponse{.output = out}; };
    const WizardOutcome outcome = runTask(controller->finish());
    EXPECT_EQ(outcome.index(), c.outcomeIndex) << c.name;
    EXPECT_FALSE(controller->busy()) << c.name;
  }
  const FinishInput& sent = std::get<0>(api->finishWizardOp.calls.back());
  EXPECT_EQ(sent.wizardId, 7);
  ASSERT_EQ(sent.values.size(), 1);
  EXPECT_EQ(sent.values[0].id, QStringLiteral("a"));
  EXPECT_EQ(sent.values[0].value, QStringLiteral("1"));
}

TEST_F(ControllerFixture, AFollowUpWizardRestartsInPlace) {
  startOn(page(1, {textField("a", "1")}));
  api->submitPageOp.answer = [](const SubmitInput&) {
    return SubmitPageResponse{.output = SubmitOutput{.form = page(2, {textField("b", "2")})}};
  };
  // Puts one page in the history, so that the check for an empty history after the restart has
  // something to prove.
  runTask(controller->submit());
  ASSERT_EQ(controller->history().size(), 1);

  // The reply also carries a URL, which must lose to the follow-up wizard.
  api->finishWizardOp.answer = [](const FinishInput&) {
    return FinishWizardResponse{.output = FinishOutput{.wizard = StartInput{.name = QStringLiteral("next")},
                                                       .url = QStringLiteral("https://ignored.test")}};
  };
  // Set before finish(), which itself sends the second start. The new id 9 and step count 2 differ
  // from the first wizard's 7 and 3, so stale values would show.
  api->startWizardOp.answer = [](const StartInput&) { return started(page(1, {textField("c", "")}), 9, 2); };
  const WizardOutcome outcome = runTask(controller->finish());
  EXPECT_TRUE(std::holds_alternative<WizardStay>(outcome));
  ASSERT_EQ(api->startWizardOp.calls.size(), 2u);
  EXPECT_EQ(std::get<0>(api->startWizardOp.calls[1]).name, QStringLiteral("next"));
  EXPECT_EQ(controller->wizardId(), 9);
  EXPECT_EQ(controller->stepCount(), 2);
  // Back must not lead into pages of the wizard that has just finished.
  EXPECT_TRUE(controller->history().isEmpty());
  EXPECT_NE(controller->controllerFor("c"), nullptr);
  EXPECT_FALSE(controller->busy());
}

// The history keeps pages as the server sent them; text typed on a page is sent with its submit
// but not stored for the way back.
TEST_F(ControllerFixture, BackReturnsThePagesWithTheValuesTheyArrivedWith) {
  startOn(page(1, {textField("a", "first")}));
  int step = 1;
  // The counter makes the first submit answer with page 2 holding "v2" and the second with page 3
  // holding "v3".
  api->submitPageOp.answer = [&step](const SubmitInput&) {
    ++step;
    return SubmitPageResponse{.output = SubmitOutput{.form = page(step, {textField("a", QStringLiteral("v%1").arg(step))})}};
  };
  controller->controllerFor("a")->setText("typed on 1");
  runTask(controller->submit());
  controller->controllerFor("a")->setText("typed on 2");
  runTask(controller->submit());
  EXPECT_EQ(std::get<0>(api->submitPageOp.calls[0]).values[0].value, QStringLiteral("typed on 1"));
  // The step sent is that of the page being left, so the second submit sends 2 and not 3.
  EXPECT_EQ(std::get<0>(api->submitPageOp.calls[1]).stepNo, 2);
  controller->controllerFor("a")->setText("typed on 3");

  controller->back();
  EXPECT_EQ(controller->form()->stepNo, 2);
  EXPECT_EQ(controller->controllerFor("a")->text(), QStringLiteral("v2"));
  controller->back();
  EXPECT_EQ(controller->form()->stepNo, 1);
  EXPECT_EQ(controller->controllerFor("a")->text(), QStringLiteral("first"));
  // With the history empty, back() does nothing: the step and the generation both stay, so the
  // view has no reason to rebuild.
  const int generation = controller->formGeneration();
  controller->back();
  EXPECT_EQ(controller->form()->stepNo, 1);
  EXPECT_EQ(controller->formGeneration(), generation);
  // Both ways back were served from the history; only the two submits reached the API.
  EXPECT_EQ(api->submitPageOp.calls.size(), 2u);
}

// The key finds holders and focus nodes. Here it is "a" from the id, "nick" from the name, and
// "field_2" from the zero-based position of a field that has neither.
TEST_F(ControllerFixture, FieldsAreKeyedByIdThenNameThenPosition) {
  FormField byName;
  byName.name = QStringLiteral("nick");
  byName.value = QStringLiteral("n");
  FormField bare;
  bare.value = QStringLiteral("plain");
  startOn(page(1, {textField("a", "1"), byName, bare}));
  EXPECT_EQ(WizardController::fieldKey(bare, 2), QStringLiteral("field_2"));
  ASSERT_NE(controller->controllerFor("field_2"), nullptr);
  ASSERT_NE(controller->nodeFor("nick"), nullptr);
  const QList<IdAndValue> values = controller->collectValues();
  ASSERT_EQ(values.size(), 3);
  // The fallback keys stay local: a field without an id is sent without one, still in page order.
  EXPECT_FALSE(values[1].id);
  EXPECT_EQ(values[1].value, QStringLiteral("n"));
  EXPECT_FALSE(values[2].id);
  EXPECT_EQ(values[2].value, QStringLiteral("plain"));
}

// Both fields resolve to one holder, and the later field's value overwrites the first. Two entries
// are still sent, both with "second".
TEST_F(ControllerFixture, TwoFieldsWithOneKeyShareTheLaterValue) {
  startOn(page(1, {textField("a", "first"), textField("a", "second")}));
  const QList<IdAndValue> values = controller->collectValues();
  ASSERT_EQ(values.size(), 2);
  EXPECT_EQ(values[0].value, QStringLiteral("second"));
  EXPECT_EQ(values[1].value, QStringLiteral("second"));
}

TEST_F(ControllerFixture, AFocusLossRefreshesThePageAfterTheFrame) {
  startOn(page(1, {textField("a", "1", true), textField("b", "2")}));
  api->updatePageOp.answer = [](const UpdateInput&) {
    return UpdatePageResponse{.output = UpdateOutput{.form = page(1, {textField("a", "fresh", true)})}};
  };
  controller->controllerFor("a")->setText("typed");
  controller->nodeFor("b")->setFocused(true);
  // The focus is first gained so that this line is a real loss; for a field without causesUpdate
  // the loss sends nothing.
  controller->nodeFor("b")->setFocused(false);  // b does not cause updates
  EXPECT_TRUE(api->updatePageOp.calls.empty());
  controller->nodeFor("a")->setFocused(true);
  controller->nodeFor("a")->setFocused(false);
  // The request goes out during the focus loss itself, before any event is pumped. Only applying
  // the reply is deferred.
  ASSERT_EQ(api->updatePageOp.calls.size(), 1u);
  const UpdateInput& sent = std::get<0>(api->updatePageOp.calls[0]);
  EXPECT_EQ(sent.fieldId, QStringLiteral("a"));
  EXPECT_EQ(sent.values[0].value, QStringLiteral("typed"));
  EXPECT_EQ(controller->formGeneration(), 1);  // not before the frame
  pumpEvents();
  EXPECT_EQ(controller->formGeneration(), 2);
  // The refreshed page replaces the typed text by the server's value.
  EXPECT_EQ(controller->controllerFor("a")->text(), QStringLiteral("fresh"));
  // A refresh replaces the current page and is no step forward, so back() must not return to the
  // state before it.
  EXPECT_TRUE(controller->history().isEmpty());
}

TEST_F(ControllerFixture, ARefreshDuringASubmitSendsNothing) {
  startOn(page(1, {textField("a", "1", true)}));
  // Holds the submit reply back until release(), which keeps the controller busy while the focus
  // changes.
  api->submitPageOp.hold();
  api->submitPageOp.answer = [](const SubmitInput&) {
    return SubmitPageResponse{.output = SubmitOutput{.form = page(2, {})}};
  };
  auto submit = controller->submit();
  EXPECT_TRUE(controller->busy());
  // This loss would refresh an idle controller. While a submit runs it is dropped, so a refresh
  // reply cannot compete with the page the submit brings.
  controller->nodeFor("a")->setFocused(true);
  controller->nodeFor("a")->setFocused(false);
  EXPECT_TRUE(api->updatePageOp.calls.empty());
  api->submitPageOp.release();
  runTask(std::move(submit));
  EXPECT_EQ(controller->form()->stepNo, 2);
  EXPECT_FALSE(controller->busy());
}

TEST_F(ControllerFixture, ARefreshWithoutAFormOrAFailingOneChangesNothing) {
  startOn(page(1, {textField("a", "1", true)}));
  controller->controllerFor("a")->setText("typed");
  api->updatePageOp.answer = [](const UpdateInput&) { return UpdatePageResponse{.output = UpdateOutput{}}; };
  runTask(controller->_causesUpdateRefresh(controller->form()->fields->at(0)));
  // The exception ends inside the refresh: runTask() returns normally here, whereas a failing
  // submit() passes it on to the caller.
  api->updatePageOp.answer = [](const UpdateInput&) -> UpdatePageResponse { throw std::runtime_error("down"); };
  runTask(controller->_causesUpdateRefresh(controller->form()->fields->at(0)));
  pumpEvents();
  // Two recorded calls show that the page stayed because of the replies, not because nothing was
  // sent.
  EXPECT_EQ(api->updatePageOp.calls.size(), 2u);
  EXPECT_EQ(controller->formGeneration(), 1);
  EXPECT_EQ(controller->controllerFor("a")->text(), QStringLiteral("typed"));
  EXPECT_FALSE(controller->busy());
}

// The missing output decides, not the number: even result 0 gives a WizardErrorCode, and neither
// page nor wizard id is set.
TEST_F(ControllerFixture, RepliesWithoutOutputGiveTheirResultCode) {
  api->startWizardOp.answer = [](const StartInput&) { return StartWizardResponse{.result = 0}; };
  const WizardOutcome start = runTask(controller->startInitial());
  ASSERT_TRUE(std::holds_alternative<WizardErrorCode>(start));
  EXPECT_EQ(std::get<WizardErrorCode>(start).code, 0);
  EXPECT_FALSE(controller->form());
  EXPECT_FALSE(controller->wizardId());
}

TEST_F(ControllerFixture, SubmitAndFinishWithoutOutputGiveTheirResultCode) {
  startOn(page(1, {textField("a", "1")}));
  api->submitPageOp.answer = [](const SubmitInput&) { return SubmitPageResponse{.result = 0}; };
  api->finishWizardOp.answer = [](const FinishInput&) { return FinishWizardResponse{.result = 0}; };
  const WizardOutcome submit = runTask(controller->submit());
  const WizardOutcome finish = runTask(controller->finish());
  EXPECT_TRUE(std::holds_alternative<WizardErrorCode>(submit));
  EXPECT_TRUE(std::holds_alternative<WizardErrorCode>(finish));
  // The failed submit left page 1 in place.
  EXPECT_EQ(controller->form()->stepNo, 1);
}

// A reply with output but no page is an information text, not an error code. The wizard id is kept
// all the same.
TEST_F(ControllerFixture, InfoTextsForRepliesWithoutAPage) {
  api->startWizardOp.answer = [](const StartInput&) {
    return StartWizardResponse{.output = StartOutput{.wizardId = 4, .stepCount = 2}};
  };
  const WizardOutcome start = runTask(controller->startInitial());
  ASSERT_TRUE(std::holds_alternative<WizardInfo>(start));
  EXPECT_EQ(std::get<WizardInfo>(start).message, QStringLiteral("Start: сервер не вернул форму"));
  EXPECT_EQ(controller->wizardId(), 4);
  EXPECT_FALSE(controller->form());
  // Submit needs a page; with none it sends nothing.
  EXPECT_TRUE(std::holds_alternative<WizardStay>(runTask(controller->submit())));
  EXPECT_TRUE(api->submitPageOp.calls.empty());
}

// The text joins the action's id and description with a space. With no description the space stays
// before the bracket, as in "action=5 )", and with no action the id reads "null".
TEST_F(ControllerFixture, SubmitInfoNamesTheAction) {
  startOn(page(1, {textField("a", "1")}));
  struct Case {
    std::optional<WizardAction> action;
    QString text;
  };
  const std::vector<Case> cases = {
      {std::nullopt, QStringLiteral("Submit: форма не возвращена (action=null )")},
      {WizardAction{.id = 5}, QStringLiteral("Submit: форма не возвращена (action=5 )")},
      {WizardAction{.id = 5, .description = QStringLiteral("limit")},
       QStringLiteral("Submit: форма не возвращена (action=5 limit)")},
  };
  // A submit without a page keeps the current one, so the loop can submit it again.
  for (const Case& c : cases) {
    api->submitPageOp.answer = [a = c.action](const SubmitInput&) {
      return SubmitPageResponse{.output = SubmitOutput{.action = a}};
    };
    const WizardOutcome outcome = runTask(controller->submit());
    ASSERT_TRUE(std::holds_alternative<WizardInfo>(outcome));
    EXPECT_EQ(std::get<WizardInfo>(outcome).message, c.text);
  }
}

// The exception passes through submit(), yet busy is cleared and the page is not pushed: history
// grows only when a new page arrives.
TEST_F(ControllerFixture, AFailedCallReachesTheCallerAndClearsBusy) {
  startOn(page(1, {textField("a", "1")}));
  api->submitPageOp.answer = [](const SubmitInput&) -> SubmitPageResponse { throw std::runtime_error("no line"); };
  EXPECT_THROW(runTask(controller->submit()), std::runtime_error);
  EXPECT_FALSE(controller->busy());
  EXPECT_EQ(controller->form()->stepNo, 1);
  EXPECT_TRUE(controller->history().isEmpty());
}

// The label needs more than one step. The subtitle joins label and trimmed hint with a dot, uses
// whichever is present, and is absent when the hint is only blanks and there is no label.
TEST_F(ControllerFixture, StepLabelAndSubtitle) {
  struct Case {
    qint64 steps;
    std::optional<QString> hint;
    std::optional<QString> label, subtitle;
  };
  const std::vector<Case> cases = {
      {3, QStringLiteral("  Check it  "), QStringLiteral("Шаг 2 из 3"), QStringLiteral("Шаг 2 из 3 · Check it")},
      {3, std::nullopt, QStringLiteral("Шаг 2 из 3"), QStringLiteral("Шаг 2 из 3")},
      {1, QStringLiteral(" Only hint "), std::nullopt, QStringLiteral("Only hint")},
      {0, QStringLiteral("   "), std::nullopt, std::nullopt},
  };
  EXPECT_FALSE(controller->stepLabel());
  for (const Case& c : cases) {
    // A fresh controller for each case, since a second startInitial() on the same one would send
    // nothing and keep the old page.
    controller = std::make_unique<WizardController>(StartInput{});
    startOn(page(2, {}, c.hint), c.steps);
    EXPECT_EQ(controller->stepLabel(), c.label);
    EXPECT_EQ(controller->stepSubtitle(), c.subtitle);
  }
}

TEST_F(ControllerFixture, NotifiesOnPagesAndBusyButNotAfterDispose) {
  int notes = 0;
  QObject::connect(controller.get(), &WizardController::changed, [&notes] { ++notes; });
  startOn(page(1, {textField("a", "1")}));
  EXPECT_EQ(notes, 3);  // busy on, busy off, the page
  // Disposing drops the field holders. A later submit() may still be called, but it must not emit
  // changed, so the count stays at 3.
  controller->dispose();
  EXPECT_EQ(controller->controllerFor("a"), nullptr);
  api->submitPageOp.answer = [](const SubmitInput&) {
    return SubmitPageResponse{.output = SubmitOutput{.form = page(2, {})}};
  };
  runTask(controller->submit());
  EXPECT_EQ(notes, 3);
}

}  // namespace
}  // namespace app::wizard::test
