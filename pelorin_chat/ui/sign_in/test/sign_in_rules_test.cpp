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

TEST(SignInRedaction, EveryQueryAndFragmentValueOfAnAddressIsRedacted) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"pelorin://sso?action=signin&token=abc123", "pelorin://sso?action=[redacted]&token=[redacted]"},
      {"pelorin://sso?token=abc&action=signin", "pelorin://sso?token=[redacted]&action=[redacted]"},
      {"https://h/sso/signin?session=S1&app=pelorin", "https://h/sso/signin?session=[redacted]&app=[redacted]"},
      {"pelorin://login-as?user-id=REVIEW-ALICE", "pelorin://login-as?user-id=[redacted]"},
      {"callback: pelorin://sso?action=error&message=bad&code=x\n",
       "callback: pelorin://sso?action=[redacted]&message=[redacted]&code=[redacted]\n"},
      // Codes, tokens and passwords under any name, in the fragment too.
      {"pelorin://sso#token=T1", "pelorin://sso#token=[redacted]"},
      {"https://idp.example/cb?code=C1&state=S#access_token=A1&id_token=I1&expires_in=3600",
       "https://idp.example/cb?code=[redacted]&state=[redacted]#access_token=[redacted]&id_token=[redacted]&expires_in=[redacted]"},
      {"[WebAuth] navigation refused: https://other.example/login?user=a&password=hunter2;x=1",
       "[WebAuth] navigation refused: https://other.example/login?user=[redacted]&password=[redacted];x=[redacted]"},
      {"pelorin:sso?code=C1 and more", "pelorin:sso?code=[redacted] and more"},
      {"\"pelorin://sso?k=v\" x", "\"pelorin://sso?k=[redacted]\" x"},
      {"https://h/p#SECRETFRAGMENT", "https://h/p#[redacted]"},
      {"https://h/p?=v&&flag", "https://h/p?=[redacted]&&[redacted]"},
      {"pelorin://sso?action=signin&token=ab%2Bc%2Fd&x=1", "pelorin://sso?action=[redacted]&token=[redacted]&x=[redacted]"},
      // A link inside a query value (a provider's message) goes with the value.
      {"pelorin://sso?action=error&message=expired%3A+https%3A%2F%2Fh%2Fsso%3Fsession%3DS1%26token%3DT1&code=x",
       "pelorin://sso?action=[redacted]&message=[redacted]&code=[redacted]"},
      // Outside an address: the names of secrets, also percent-encoded.
      {"TOKEN=abc def", "TOKEN=[redacted] def"},
      {"see+token%3DT1 now", "see+token%3D[redacted] now"},
      {"sent access_token=A1 id_token=I1 password=p", "sent access_token=[redacted] id_token=[redacted] password=[redacted]"},
      {"https://h/sso/signin and C:\\x?y", "https://h/sso/signin and C:\\x?y"},
      {"no secrets here", "no secrets here"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::redactSignInSecrets(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
}

}  // namespace
