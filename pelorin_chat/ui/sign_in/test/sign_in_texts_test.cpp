// The passkey failure table and the face password's rule, rejection and
// form-code tables.
#include <gtest/gtest.h>

#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/sign_in/sign_in_texts.h"

namespace {

using Mode = app::FacePasswordFormMode;

// Checks how sign-in failures become user texts and how the face password form validates its
// input. The English texts are looked up once, on first use, and passed to the functions under
// test, so expectations are plain English strings. Passkey failures go in as exception pointers.
// For the form, facePasswordSubmitEffect turns a server code into an effect, and the rejection
// inside it is handed to validateFacePassword, which decides how long the message stays.
const app::AppLocalizations& en() {
  static const app::AppLocalizations texts = app::lookupAppLocalizations(app::AppLocale::fromName(u"en"));
  return texts;
}

TEST(PasskeyFailures, Table) {
  using K = app::PasskeyFailure;
  // Builds the exception pointer without throwing. The text "raw" is there to show that it does
  // not surface: a failed client operation gives the generic message.
  auto client = [](K kind) { return std::make_exception_ptr(app::PasskeyClientException(kind, QStringLiteral("raw"))); };
  auto api = [](int result, QString text) {
    return std::make_exception_ptr(app::PasskeyApiException(QStringLiteral("PasskeyEndGet"), result, text));
  };
  const QString generic = QStringLiteral("The passkey operation failed. Try again.");
  // A cancelled operation yields no message at all, so there is nothing to show.
  EXPECT_FALSE(app::passkeyFailureMessage(en(), client(K::cancelled)));
  EXPECT_TRUE(app::passkeyFailureMessage(en(), client(K::noCredential))->startsWith(u"There is no Pelorin Chat passkey"_qs));
  EXPECT_TRUE(app::passkeyFailureMessage(en(), client(K::noProvider))->startsWith(u"There is nowhere to save"_qs));
  EXPECT_TRUE(app::passkeyFailureMessage(en(), client(K::notSupported))->startsWith(u"This device does not support"_qs));
  EXPECT_TRUE(app::passkeyFailureMessage(en(), client(K::pinBlocked))->startsWith(u"The security key is locked"_qs));
  EXPECT_EQ(app::passkeyFailureMessage(en(), client(K::domainNotAssociated)), generic);
  EXPECT_EQ(app::passkeyFailureMessage(en(), client(K::failed)), generic);
  // Codes with a text of their own ignore the server's "x".
  EXPECT_EQ(app::passkeyFailureMessage(en(), api(265, "x")), QStringLiteral("The request has expired. Try again."));
  EXPECT_TRUE(app::passkeyFailureMessage(en(), api(267, "x"))->startsWith(u"This passkey is no longer linked"_qs));
  EXPECT_TRUE(app::passkeyFailureMessage(en(), api(268, "x"))->startsWith(u"This account already has a passkey"_qs));
  // Without a text for the code, the server's wording is shown as it came; if that is empty too,
  // as for 300 below, the generic message steps in.
  EXPECT_EQ(app::passkeyFailureMessage(en(), api(0, "no sso token in response")), QStringLiteral("no sso token in response"));
  EXPECT_EQ(app::passkeyFailureMessage(en(), api(300, "")), generic);
  // An exception of a foreign type gets the generic message, and its own text is not shown.
  EXPECT_EQ(app::passkeyFailureMessage(en(), std::make_exception_ptr(std::runtime_error("x"))), generic);

  app::AppData d;
  d.accountName = QStringLiteral(" Alice ");
  // The name is filled in but not marked as assigned, so the fixed label is used. Once assigned,
  // the name is used with its outer spaces trimmed.
  d.accountNameAssigned = false;
  EXPECT_EQ(app::passkeyUserLabel(d), QStringLiteral("Pelorin Chat"));
  d.accountNameAssigned = true;
  EXPECT_EQ(app::passkeyUserLabel(d), QStringLiteral("Alice"));
}

// Waits are in seconds and round up: 61 gives 2 min, and 3540 gives exactly 59 min. 3541 rounds up
// to 60 min and is therefore told as 1 h, while 3601 is already 2 h.
TEST(FacePasswordTexts, WaitsAndRejections) {
  struct Case {
    int code;
    qint64 retry;  // -1: no limits
    // Changes the answer for the same code and wait: 272 with no wait asks for another face check
    // at login, but shows the server's text without a title elsewhere.
    bool atLogin;
    const char* text;
    const char* title;  // nullptr: none
  } cases[] = {
      {271, 61, true, "Try again in 2 min.", "No attempts left"},
      {271, 3540, false, "Try again in 59 min.", "No attempts left"},
      {272, 3541, true, "Try again in 1 h.", "No attempts left"},
      {272, 3601, true, "Try again in 2 h.", "No attempts left"},
      {272, 0, true, "Pass the face check again.", "No attempts left"},
      {272, 0, false, "server says", nullptr},
      {271, -1, true, "server says", nullptr},
      {274, 0, true, "This face already has the maximum number of accounts, so a new one cannot be created. Sign in to an existing account.", nullptr},
      {274, 120, false, "Try again in 2 min.", "Not available yet"},
      {280, 120, true, "server says", nullptr},
  };
  for (const auto& c : cases) {
    std::optional<app::FacePasswordLimits> limits;
    // The first number is the attempts left, the second the wait. A negative wait leaves the
    // limits empty, and 271 then falls back to the server's text.
    if (c.retry >= 0) limits = app::FacePasswordLimits{0, c.retry};
    // A wait alone does not select the waiting text: 280 comes with 120 seconds and still shows
    // what the server said.
    const auto r = app::facePasswordRejectionText(en(), c.code, QStringLiteral("server says"), limits, c.atLogin);
    EXPECT_EQ(r.text, QString::fromUtf8(c.text)) << c.code << " " << c.retry;
    if (c.title) {
      EXPECT_EQ(r.title, QString::fromUtf8(c.title)) << c.code;
    } else {
      // A missing title must be an empty optional, not an empty string.
      EXPECT_FALSE(r.title) << c.code;
    }
  }
  // With neither limits nor a server text, the generic message is the last resort.
  EXPECT_EQ(app::facePasswordRejectionText(en(), 271, QString(), std::nullopt, true).text,
            QStringLiteral("The password operation failed. Try again."));
}

TEST(FacePasswordForm, RulesOnlyOutsideTheEnterForm) {
  const QString rules = en().facePasswordRules();
  // A digit sequence, one repeated letter and a short word break the rules for a new password, yet
  // the enter form takes all three.
  for (const char* weak : {"123456", "aaaaaa", "abcde"}) {
    EXPECT_EQ(app::validateFacePassword(en(), Mode::create, QString::fromUtf8(weak), std::nullopt), rules) << weak;
    EXPECT_EQ(app::validateFacePassword(en(), Mode::change, QString::fromUtf8(weak), std::nullopt), rules) << weak;
    EXPECT_FALSE(app::validateFacePassword(en(), Mode::enter, QString::fromUtf8(weak), std::nullopt)) << weak;
  }
  EXPECT_FALSE(app::validateFacePassword(en(), Mode::create, QStringLiteral("abc123"), std::nullopt));
  // The enter form skips the rules but still refuses an empty field.
  EXPECT_EQ(app::validateFacePassword(en(), Mode::enter, QString(), std::nullopt), QStringLiteral("Fill in this field"));
  EXPECT_EQ(app::validateFacePasswordRepeat(en(), QStringLiteral("abc124"), QStringLiteral("abc123")),
            QStringLiteral("Passwords do not match"));
  EXPECT_FALSE(app::validateFacePasswordRepeat(en(), QStringLiteral("abc123"), QStringLiteral("abc123")));
}

TEST(FacePasswordForm, RejectionCodes) {
  // 271 with 3 attempts left in the enter form: cleared, message stays until a different value.
  auto e = app::facePasswordSubmitEffect(en(), Mode::enter, 271, {}, app::FacePasswordLimits{3, 0}, {}, "secret1");
  ASSERT_FALSE(e.closeRejected);
  // Has to stop the test on failure, because the checks below read through the rejection.
  ASSERT_TRUE(e.rejection);
  EXPECT_TRUE(e.rejection->cleared);
  EXPECT_EQ(e.field, app::FacePasswordSubmitEffect::Field::password);
  // An empty field would normally say "Fill in this field". After a clearing rejection the
  // server's message takes precedence, or it would vanish together with the cleared text.
  EXPECT_EQ(app::validateFacePassword(en(), Mode::enter, QString(), e.rejection),
            QStringLiteral("Wrong password, attempts left: 3"));
  // The message is tied to the rejected value "secret1": another value lifts it, and typing the
  // same one again brings it back.
  EXPECT_FALSE(app::validateFacePassword(en(), Mode::enter, QStringLiteral("other"), e.rejection));
  EXPECT_EQ(app::validateFacePassword(en(), Mode::enter, QStringLiteral("secret1"), e.rejection),
            QStringLiteral("Wrong password, attempts left: 3"));
  // Without limits; in the change form on the current field; in create not cleared.
  e = app::facePasswordSubmitEffect(en(), Mode::change, 271, {}, std::nullopt, "old", "new1ab");
  // The change form submits both "old" and "new1ab"; a wrong password there concerns the current
  // one, so the message goes to that field.
  EXPECT_EQ(e.field, app::FacePasswordSubmitEffect::Field::current);
  EXPECT_EQ(e.rejection->message, QStringLiteral("Wrong password"));
  EXPECT_TRUE(e.rejection->cleared);
  e = app::facePasswordSubmitEffect(en(), Mode::create, 271, {}, std::nullopt, {}, "new1ab");
  EXPECT_FALSE(e.rejection->cleared);
  // 0 attempts left closes; 275 and 276 stay with a message; others close.
  EXPECT_TRUE(app::facePasswordSubmitEffect(en(), Mode::enter, 271, {}, app::FacePasswordLimits{0, 60}, {}, "x").closeRejected);
  // 275 shows the local rules text, here with no text from the server.
  EXPECT_EQ(app::facePasswordSubmitEffect(en(), Mode::create, 275, {}, std::nullopt, {}, "x").rejection->message,
            en().facePasswordRules());
  // 276 prefers the server's reason and uses the generic message only when that is empty.
  EXPECT_EQ(app::facePasswordSubmitEffect(en(), Mode::create, 276, "Too common", std::nullopt, {}, "x").rejection->message,
            QStringLiteral("Too common"));
  EXPECT_EQ(app::facePasswordSubmitEffect(en(), Mode::create, 276, {}, std::nullopt, {}, "x").rejection->message,
            QStringLiteral("The password operation failed. Try again."));
  EXPECT_TRUE(app::facePasswordSubmitEffect(en(), Mode::enter, 272, {}, std::nullopt, {}, "x").closeRejected);
}

}  // namespace
