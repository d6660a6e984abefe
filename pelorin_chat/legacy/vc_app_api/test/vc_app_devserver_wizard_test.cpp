// The form wizard against the devserver: pages started, updated, submitted
// and finished, each reply read into its record.
#include "vc_app_devserver_fixture.h"

namespace app::vcapp::test {
namespace {

// The steps depend on their order: the id from the first start is carried through update, submit
// and finish, and each call relies on the page the previous one left the wizard on.
TEST_F(DevserverTest, wizardPages) {
  EXPECT_EQ(resultOf(api.startWizard({.name = QString("no-such-wizard")})), 20);
  const auto start = required(await(api.startWizard({.name = QString("transfer-limit"), .tag = QString("settings")})).output);
  EXPECT_EQ(start.stepCount, 2);
  ASSERT_TRUE(start.form && required(start.form).fields);
  EXPECT_EQ(required(start.form).stepNo, 1);
  // The primary button tells the client which call comes next: submit on page 1, finish on page 2.
  EXPECT_EQ(required(required(required(start.form).buttons).primary).action, EButtonAction::submit);
  const auto& currency = required(required(start.form).fields).at(0);
  EXPECT_TRUE(currency.causesUpdate);
  EXPECT_EQ(required(required(start.form).fields).at(1).hint, QString("Per day in EUR"));
  const qint64 id = start.wizardId;

  // Changing the currency changes the limit's hint.
  const auto updated = required(await(api.updatePage({.wizardId = id, .stepNo = 1, .fieldId = QString("currency"),
                                                       .values = {{.id = QString("currency"), .value = "fxz"}}}))
                                     .output);
  // The hint follows the currency just sent: fxz turns "Per day in EUR" into "Per day in USD".
  EXPECT_EQ(required(required(updated.form).fields).at(1).hint, QString("Per day in USD"));
  EXPECT_EQ(required(required(updated.form).fields).at(0).value, QString("fxz"));
  // An update from the limit field is refused, unlike one from the currency field, whose
  // causesUpdate is set.
  EXPECT_EQ(resultOf(api.updatePage({.wizardId = id, .stepNo = 1, .fieldId = QString("limit"), .values = {}})), 61);
  // The wizard still stands on page 1, so a request for step 2 is refused.
  EXPECT_EQ(resultOf(api.updatePage({.wizardId = id, .stepNo = 2, .values = {}})), 61);

  // A value breaking the field's pattern gives the same page with the error.
  const auto wrong = required(await(api.submitPage({.wizardId = id, .stepNo = 1, .values = {{.id = QString("limit"), .value = "a lot"}}})).output);
  // The call itself succeeds: the step stays at 1 and the error text takes the place of the
  // field's hint.
  EXPECT_EQ(required(wrong.form).stepNo, 1);
  EXPECT_EQ(required(required(wrong.form).fields).at(1).hint, QString("Not a valid value"));
  // A field id that the page does not have is refused outright, unlike a bad value in a known
  // field.
  EXPECT_EQ(resultOf(api.submitPage({.wizardId = id, .stepNo = 1, .values = {{.id = QString("other"), .value = "1"}}})), 61);
  const auto next = required(await(api.submitPage({.wizardId = id, .stepNo = 1, .values = {{.id = QString("limit"), .value = "250"}}})).output);
  ASSERT_TRUE(next.form && required(next.form).summary);
  EXPECT_EQ(required(next.form).stepNo, 2);
  // The summary shows the accepted 250, not the rejected "a lot".
  EXPECT_EQ(required(required(next.form).summary).at(1).value, QString("250"));
  EXPECT_EQ(required(required(required(next.form).buttons).primary).action, EButtonAction::finish);

  const auto done = required(await(api.finishWizard({.wizardId = id, .values = {{.id = QString("note"), .value = "R&D budget"}}})).output);
  ASSERT_TRUE(done.task && required(done.task).methods);
  EXPECT_EQ(required(required(done.task).methods).size(), 2);
  EXPECT_EQ(required(required(done.task).methods).at(1).type, EConfirmationMethod::zorb);
  // Finishing uses the wizard up, so its id now gives 20, the same result as an unknown name.
  EXPECT_EQ(resultOf(api.finishWizard({.wizardId = id, .values = {}})), 20);  // finished already

  // A one-page wizard ends with a link, a message and the next wizard.
  const qint64 mail = required(await(api.startWizard({.name = QString("contact-email")})).output).wizardId;
  // On finish a bad value is a failed call, not a page with an error; the wizard stays open, as
  // the next call finishes it by the same id.
  EXPECT_EQ(resultOf(api.finishWizard({.wizardId = mail, .values = {{.id = QString("email"), .value = "nope"}}})), 61);
  const auto outcome = required(await(api.finishWizard({.wizardId = mail, .values = {{.id = QString("email"), .value = "a@b.example"}}})).output);
  EXPECT_TRUE(outcome.url && outcome.message);
  EXPECT_EQ(required(outcome.wizard).name, QString("transfer-limit"));
  // Another account's wizard is not found.
  const qint64 alices = required(await(api.startWizard({.name = QString("contact-email")})).output).wizardId;
  as(kBob);
  // This wizard was never finished, so the 20 comes from the change of account alone.
  EXPECT_EQ(resultOf(api.submitPage({.wizardId = alices, .stepNo = 1, .values = {}})), 20);
}

}  // namespace
}  // namespace app::vcapp::test
