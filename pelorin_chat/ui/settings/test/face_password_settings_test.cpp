// The face-password rows of the security settings over a recording save:
// hidden while the state is unknown, following the state, setting a new
// password (the rules hold), changing it with a wrong current password kept
// on its field.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/forms.h"
#include "app_ui_kit/settings_rows.h"
#include "errors/api_error.h"
#include "soap/xml_element.h"
#include "ui/lock/test/lock_test_support.h"
#include "ui/settings/face_password_settings_section.h"
#include "ui/settings/settings_services.h"
#include "ui/sign_in/face_password_ui.h"
#include "ui/sign_in/test/face_password_test_support.h"

namespace {

using app::AccountPasswordState;
using app::settings::FacePasswordSettingsSection;
using app::settings::SettingsServices;
using app::test::waitFor;

// Replaces the server with a small model: a password state, a list of saves and a queue of refusal
// codes. Tests change the state and call notify, as a change of the app's state would.
class FacePasswordSettingsTest : public app::test::LockScreensTest {
 protected:
  FacePasswordSettingsTest() {
    SettingsServices& s = SettingsServices::installed();
    s = SettingsServices{};
    // Reads the field anew at each call, so a test can change the state after the section has been
    // built.
    s.state = [this] {
      app::AppData data;
      data.accountPasswordState = state;
      return app::AppState::initial().copyWith({.data = data});
    };
    // Keeps the latest callback. It is empty until a section subscribes, so tests call notify
    // after show().
    s.onStateChanged = [this](QObject*, std::function<void()> changed) { notify = std::move(changed); };
    s.facePassword.setAccountPassword = [this](QString newPassword, std::optional<QString> oldPassword) -> QCoro::Task<> {
      // Recorded before a refusal is raised, so refused attempts count too. The form is old>new
      // with "-" for no old password: a first password gives "->tulip-7", a change
      // "tulip-7>tulip-8".
      saves << oldPassword.value_or(QStringLiteral("-")) + u'>' + newPassword;
      if (!refusals.empty()) {
        const int code = refusals.front();
        refusals.erase(refusals.begin());
        // The reply's body carries the attempts left, from which the form makes its message.
        throw app::BusinessApiError(code, QStringLiteral("refused"),
                                    app::parseXmlDocument("<r><attemptsLeft>2</attemptsLeft><retryAfterSec>0</retryAfterSec></r>"));
      }
      // The state changes before the callback runs, because the section reads it again from there.
      state = AccountPasswordState::assigned;
      if (notify) notify();
      co_return;
    };
  }
  ~FacePasswordSettingsTest() override { SettingsServices::installed() = SettingsServices{}; }

  FacePasswordSettingsSection* show() {
    auto* section = new FacePasswordSettingsSection(home);
    section->resize(400, 200);
    QApplication::processEvents();
    return section;
  }
  kit::SettingsListRow* row(FacePasswordSettingsSection* section) {
    // The rows of the current build (replaced ones are hidden until deleted).
    for (auto* r : section->findChildren<kit::SettingsListRow*>()) {
      // Asks whether the row would show if the section did, so the answer does not depend on the
      // section's own visibility.
      if (r->isVisibleTo(section)) return r;
    }
    return nullptr;
  }
  app::FacePasswordForm* form() { return app::test::shownFacePasswordForm(&window); }
  static void submit(app::FacePasswordForm* f) {
    QTest::mouseClick(f->form()->submitButton(), Qt::LeftButton);
    // The save and its reply run through posted events. Ten passes of up to 10 ms each let them
    // finish, so the tests can check the form straight after submitting.
    for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  AccountPasswordState state = AccountPasswordState::unavailable;
  std::function<void()> notify;
  QStringList saves;
  std::vector<int> refusals;
};

TEST_F(FacePasswordSettingsTest, RowsFollowThePasswordState) {
  FacePasswordSettingsSection* section = show();
  // The fixture starts with the state unavailable, which hides the whole section and not just its
  // row.
  EXPECT_TRUE(section->isHidden());
  state = AccountPasswordState::notSet;
  notify();
  QApplication::processEvents();
  EXPECT_FALSE(section->isHidden());
  ASSERT_TRUE(row(section));
  EXPECT_EQ(row(section)->options().title, QStringLiteral("Set a password"));
  state = AccountPasswordState::assigned;
  notify();
  QApplication::processEvents();
  EXPECT_EQ(section->shownState(), AccountPasswordState::assigned);
  EXPECT_EQ(row(section)->options().title, QStringLiteral("Change password"));
}

TEST_F(FacePasswordSettingsTest, SetThenChangeWithAWrongCurrentPassword) {
  state = AccountPasswordState::notSet;
  FacePasswordSettingsSection* section = show();
  row(section)->options().onTap();
  app::FacePasswordForm* create = form();
  ASSERT_TRUE(create);
  // With no password set there is nothing to confirm, so the form has no field for the current
  // one.
  EXPECT_FALSE(create->currentEdit());
  create->passwordEdit()->setText(QStringLiteral("aaaaaa"));  // one repeated character
  create->repeatEdit()->setText(QStringLiteral("aaaaaa"));
  submit(create);
  // The form itself turned the password down: the save function was never reached.
  EXPECT_TRUE(saves.isEmpty());
  create->passwordEdit()->setText(QStringLiteral("tulip-7"));
  create->repeatEdit()->setText(QStringLiteral("tulip-7"));
  submit(create);
  ASSERT_TRUE(waitFor([this] { return state == AccountPasswordState::assigned; }));
  EXPECT_EQ(saves, QStringList{QStringLiteral("->tulip-7")});
  ASSERT_TRUE(waitFor([section] { return section->shownState() == AccountPasswordState::assigned; }));

  // Change: the wrong current password is cleared and named with the attempts left.
  refusals = {271};
  // One refusal is queued, so the first submit below fails and the second goes through.
  row(section)->options().onTap();
  app::FacePasswordForm* change = form();
  ASSERT_TRUE(change && change->currentEdit());
  EXPECT_TRUE(change->forgotLink());
  change->currentEdit()->setText(QStringLiteral("wrong-1"));
  change->passwordEdit()->setText(QStringLiteral("tulip-8"));
  change->repeatEdit()->setText(QStringLiteral("tulip-8"));
  submit(change);
  EXPECT_TRUE(change->currentEdit()->text().isEmpty());
  // The number 2 comes from attemptsLeft in the refusal's body.
  EXPECT_EQ(change->form()->storedError(0), QStringLiteral("Wrong password, attempts left: 2"));
  // Only the current password is typed again. The save of tulip-8 below shows that both new
  // password fields kept their text through the refusal.
  change->currentEdit()->setText(QStringLiteral("tulip-7"));
  submit(change);
  // Three saves in all: the first password, the refused change and the accepted one.
  ASSERT_TRUE(waitFor([this] { return saves.size() == 3; }));
  EXPECT_EQ(saves.last(), QStringLiteral("tulip-7>tulip-8"));
}

}  // namespace
