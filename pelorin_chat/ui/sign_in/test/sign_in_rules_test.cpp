// The sign-in page's rules and the redaction of sign-in secrets, as tables.
#include <gtest/gtest.h>

#include "ui/sign_in/sign_in_browser_protocol.h"
#include "ui/sign_in/sign_in_redaction.h"
#include "ui/sign_in/web_auth_screen.h"

namespace {

using app::web_auth::Resource;

// Checks the rules around the sign-in page: which addresses count as the callback, where the page
// may navigate, which permissions it gets, what is redacted from text, and which protocol lines
// are accepted. The navigation and permission tests judge an address against this one, by scheme,
// host and port. The protocol tests feed what the line writers produce back into the parsers, then
// try malformed lines. Table loops stream the input, so a failure names its row.
const QUrl kSignIn(QStringLiteral("https://127.0.0.1:8443/sso/signin?session=S&app=pelorin"));

TEST(WebAuthRules, CallbackIsTheAppSchemeOnly) {
  EXPECT_TRUE(app::web_auth::isCallback(QUrl(QStringLiteral("pelorin://sso?action=signin&token=T")), "pelorin"));
  // The scheme alone decides, so the form without slashes passes too. QUrl lowers the case of a
  // scheme while parsing, which makes PELORIN match.
  EXPECT_TRUE(app::web_auth::isCallback(QUrl(QStringLiteral("PELORIN:sso")), "pelorin"));
  EXPECT_FALSE(app::web_auth::isCallback(QUrl(QStringLiteral("other://sso?token=T")), "pelorin"));
  EXPECT_FALSE(app::web_auth::isCallback(QUrl(), "pelorin"));
  // The scheme's name in the path does not count.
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
  // One resource outside camera and microphone refuses the whole request, although the camera
  // alone was granted above.
  EXPECT_FALSE(app::web_auth::permissionGranted(origin, {Resource::camera, Resource::geolocation}, kSignIn));
  EXPECT_FALSE(app::web_auth::permissionGranted(origin, {Resource::notifications}, kSignIn));
  EXPECT_FALSE(app::web_auth::permissionGranted(origin, {Resource::screen}, kSignIn));
  // An empty request needs its own row: a plain "are all of them allowed" check is true for an
  // empty list.
  EXPECT_FALSE(app::web_auth::permissionGranted(origin, {}, kSignIn));
  EXPECT_FALSE(app::web_auth::permissionGranted(QUrl(QStringLiteral("https://evil.example")), {Resource::camera}, kSignIn));
  // Here the requester and the sign-in page share an origin, so the refusal can only come from the
  // scheme not being https.
  const QUrl plain(QStringLiteral("http://127.0.0.1:8443/sso/signin"));
  EXPECT_FALSE(app::web_auth::permissionGranted(QUrl(QStringLiteral("http://127.0.0.1:8443")), {Resource::camera}, plain));
}

// Inside an address, names and separators stay and values go. A value ends at an ampersand, a
// semicolon, a hash, a quote or white space. A part without an equals sign is replaced whole, so
// "?=v&&flag" becomes "?=[redacted]&&[redacted]", with the empty part between the ampersands left
// empty.
TEST(SignInRedaction, EveryQueryAndFragmentValueOfAnAddressIsRedacted) {
  // Outside an address only the names of secrets trigger a replacement, in either case and also
  // with %3D for the equals sign, so the "?y" after a file path stays as it is.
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

// The sign-in browser helper's lines, read strictly: what the helper writes
// reads back; anything else, a callback of another scheme among it, is refused.
TEST(SignInBrowserProtocol, HelperLinesAreReadStrictly) {
  using app::web_auth::BrowserEvent;
  using app::web_auth::parseBrowserLine;
  // The parser needs the expected scheme because a callback line of any other scheme is refused.
  const QString scheme = QStringLiteral("pelorin");
  const auto window = parseBrowserLine(app::web_auth::windowLine(0x1a00007), scheme);
  // ASSERT rather than EXPECT, since the next line dereferences the optional.
  ASSERT_TRUE(window && window->kind == BrowserEvent::window);
  EXPECT_EQ(window->window, 0x1a00007u);
  const auto callback = parseBrowserLine(app::web_auth::callbackLine("pelorin://sso?action=signin&token=T%2B1"), scheme);
  ASSERT_TRUE(callback && callback->kind == BrowserEvent::callback);
  // The escape %2B must come back undecoded; decoded, the token would hold a plus sign instead.
  EXPECT_EQ(callback->text, QStringLiteral("pelorin://sso?action=signin&token=T%2B1"));
  const auto close = parseBrowserLine(app::web_auth::closeLine(), scheme);
  ASSERT_TRUE(close && close->kind == BrowserEvent::close);
  // A log text stays on one line.
  const QByteArray log = app::web_auth::logLine(QStringLiteral("refused:\nwindow 5"));
  // The line break became a space. Left in, "window 5" would arrive as a line of its own and be
  // read as a window message.
  EXPECT_EQ(log, "log refused: window 5\n");
  const auto logged = parseBrowserLine(log, scheme);
  ASSERT_TRUE(logged && logged->kind == BrowserEvent::log);
  EXPECT_EQ(logged->text, QStringLiteral("refused: window 5"));

  // Covers wrong schemes, an empty or spaced callback, zero, negative, overflowing and
  // half-numeric windows, trailing words, wrong letter case and carriage returns. The 21-digit
  // window number does not fit in 64 bits.
  const char* refused[] = {
      "callback other://sso?token=T\n", "callback https://127.0.0.1/pelorin\n", "callback \n", "callback pelorin://a b\n",
      "window 0\n", "window -5\n", "window 12x\n", "window \n", "window 123456789012345678901\n", "window 0x10\n",
      "close now\n", "Close\n", "\n", "hello\n", "close\r\n", "log a\rb\n",
  };
  for (const char* line : refused) EXPECT_FALSE(parseBrowserLine(QByteArray(line), scheme)) << line;
  // The length is given because the constructor would otherwise stop at the NUL and test only "log
  // a".
  EXPECT_FALSE(parseBrowserLine(QByteArray("log a\0b\n", 8), scheme));
  // The text alone fills the limit; with "log " and the line break the line is five bytes over it.
  EXPECT_FALSE(parseBrowserLine("log " + QByteArray(app::web_auth::kMaxBrowserLine, 'x') + "\n", scheme));
}

TEST(SignInBrowserProtocol, StartLineCarriesSchemeAndUrl) {
  // The session value holds a space, which also parts the fields of a start line, so it has to
  // travel escaped for the addresses to compare equal.
  const QUrl url(QStringLiteral("https://127.0.0.1:8443/sso/signin?session=S 1&app=pelorin"));
  const auto start = app::web_auth::parseStartLine(app::web_auth::startLine(QStringLiteral("pelorin"), url));
  ASSERT_TRUE(start);
  EXPECT_EQ(start->callbackScheme, QStringLiteral("pelorin"));
  EXPECT_EQ(start->signInUrl, url);
  // In order: no address, an extra field, a slash in the scheme, two addresses that are not web
  // pages, another keyword, and an empty scheme between two spaces.
  const char* refused[] = {"start pelorin\n", "start pelorin https://h/a extra\n", "start pel/orin https://h/\n",
                           "start pelorin file:///etc/passwd\n", "start pelorin javascript:alert(1)\n", "begin pelorin https://h/\n",
                           "start  https://h/\n"};
  for (const char* line : refused) EXPECT_FALSE(app::web_auth::parseStartLine(QByteArray(line))) << line;
}

}  // namespace
