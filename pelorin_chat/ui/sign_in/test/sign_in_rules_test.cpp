// The sign-in page's rules and the redaction of sign-in secrets, as tables.
#include <gtest/gtest.h>

#include "ui/sign_in/sign_in_redaction.h"
#include "ui/sign_in/web_auth_screen.h"

namespace {

using app::web_auth::Resource;

const QUrl kSignIn(QStringLiteral("https://127.0.0.1:8443/sso/signin?session=S&app=pelorin"));

TEST(WebAuthRules, CallbackIsTheAppSchemeOnly) {
  EXPECT_TRUE(app::web_auth::isCallback(QUrl(QStringLiteral("pelorin://sso?action=signin&token=T")), "pelorin"));
  EXPECT_TRUE(app::web_auth::isCallback(QUrl(QStringLiteral("PELORIN:sso")), "pelorin"));
  EXPECT_FALSE(app::web_auth::isCallback(QUrl(QStringLiteral("other://sso?token=T")), "pelorin"));
  EXPECT_FALSE(app::web_auth::isCallback(QUrl(), "pelorin"));
  EXPECT_FALSE(app::web_auth::isCallback(QUrl(QStringLiteral("https://127.0.0.1/pelorin")), "pelorin"));
}

TEST(WebAuthRules, NavigationStaysOnTheSignInOrigin) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://127.0.0.1:8443/sso/other", true},
      {"https://127.0.0.1:8443/", true},
      {"https://127.0.0.1:8444/sso/signin", false},   // another port
      {"http://127.0.0.1:8443/sso/signin", false},    // not https
      {"https://evil.example/sso/signin", false},
      {"https://127.0.0.1.evil.example:8443/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"about:blank", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::web_auth::navigationAllowed(QUrl(QString::fromUtf8(c.url)), kSignIn), c.allowed) << c.url;
  }
}

TEST(WebAuthRules, CameraAndMicrophoneOnlyForTheHttpsSignInOrigin) {
  const QUrl origin(QStringLiteral("https://127.0.0.1:8443"));
  EXPECT_TRUE(app::web_auth::permissionGranted(origin, {Resource::camera, Resource::microphone}, kSignIn));
  EXPECT_TRUE(app::web_auth::permissionGranted(origin, {Resource::camera}, kSignIn));
  EXPECT_FALSE(app::web_auth::permissionGranted(origin, {Resource::geolocation}, kSignIn));
  EXPECT_FALSE(app::web_auth::permissionGranted(origin, {Resource::camera, Resource::geolocation}, kSignIn));
  EXPECT_FALSE(app::web_auth::permissionGranted(origin, {Resource::notifications}, kSignIn));
  EXPECT_FALSE(app::web_auth::permissionGranted(origin, {Resource::screen}, kSignIn));
  EXPECT_FALSE(app::web_auth::permissionGranted(origin, {}, kSignIn));
  EXPECT_FALSE(app::web_auth::permissionGranted(QUrl(QStringLiteral("https://evil.example")), {Resource::camera}, kSignIn));
  const QUrl plain(QStringLiteral("http://127.0.0.1:8443/sso/signin"));
  EXPECT_FALSE(app::web_auth::permissionGranted(QUrl(QStringLiteral("http://127.0.0.1:8443")), {Resource::camera}, plain));
}

TEST(SignInRedaction, TokensSessionsAndCodesAreRedacted) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"pelorin://sso?action=signin&token=abc123", "pelorin://sso?action=signin&token=[redacted]"},
      {"pelorin://sso?token=abc&action=signin", "pelorin://sso?token=[redacted]&action=signin"},
      {"https://h/sso/signin?session=S1&app=pelorin", "https://h/sso/signin?session=[redacted]&app=pelorin"},
      {"pelorin://login-as?user-id=REVIEW-ALICE", "pelorin://login-as?user-id=[redacted]"},
      {"callback: pelorin://sso?action=error&message=bad&code=x\n", "callback: pelorin://sso?action=error&message=bad&code=x\n"},
      {"TOKEN=abc def", "TOKEN=[redacted] def"},
      // A link inside a query value (a provider's message) is percent-encoded once.
      {"pelorin://sso?action=error&message=expired%3A+https%3A%2F%2Fh%2Fsso%3Fsession%3DS1%26token%3DT1%26app%3Dp&code=x",
       "pelorin://sso?action=error&message=expired%3A+https%3A%2F%2Fh%2Fsso%3Fsession%3D[redacted]%26token%3D[redacted]%26app%3Dp&code=x"},
      {"see+token%3DT1 now", "see+token%3D[redacted] now"},
      {"pelorin://sso?action=signin&token=ab%2Bc%2Fd&x=1", "pelorin://sso?action=signin&token=[redacted]&x=1"},
      {"no secrets here", "no secrets here"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::redactSignInSecrets(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
}

}  // namespace
