#pragma once
// The single sign-on page of a sign-in provider in an embedded browser. The
// page ends the sign-in by going to a URL on the application's own scheme
// ("pelorin"); the screen catches it (a link, a script redirect or an HTTP
// redirect, through the scheme handler and the navigation check) and closes
// its route with the whole URL text. Closing by hand gives no result.
//
// The page may leave neither the sign-in host's origin nor the browser: other
// origins and other custom schemes are refused, camera and microphone are
// granted only to the sign-in host's https origin and every other permission
// request is denied.

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

class QWebEngineView;
class QWebEngineProfile;

namespace app {

// The sign-in page's rules, as plain functions of URLs.
namespace web_auth {
// The URL's scheme is the callback scheme.
bool isCallback(const QUrl& url, const QString& callbackScheme);
// The page may navigate to the URL: the sign-in URL's own origin only.
bool navigationAllowed(const QUrl& target, const QUrl& signInUrl);
enum class Resource { camera, microphone, geolocation, notifications, screen, other };
// Whether a request for these resources from that origin is granted.
bool permissionGranted(const QUrl& securityOrigin, const QList<Resource>& resources, const QUrl& signInUrl);
// The user script that answers geolocation with "permission denied".
QString geolocationStubScript();
}  // namespace web_auth

// Registers the callback scheme with the browser engine; must run before the
// first web view is made (the program calls it at start).
void registerSignInSchemes();
// Switches the browser's sandbox off when the process runs as root (the
// sandbox refuses to start then); call before the first web view.
void prepareEmbeddedBrowser();

class WebAuthScreen : public QWidget {
  Q_OBJECT
 public:
  WebAuthScreen(QUrl signInUrl, QString callbackScheme, QWidget* parent = nullptr);
  ~WebAuthScreen() override;

  QWebEngineView* view() const { return _view; }
  bool completed() const { return _completed; }
  // Tests: the result hand-off when the screen is not in a route.
  std::function<void(QString)> onComplete;

  // Delivers the callback once: pops the route with the text.
  void complete(const QString& url);

 private:
  QUrl _signInUrl;
  QString _scheme;
  QWebEngineProfile* _profile = nullptr;
  QWebEngineView* _view = nullptr;
  bool _completed = false;
};

// Opens the screen as a full page route above the context; the callback URL
// text, or nothing when it was closed.
QCoro::Task<std::optional<QString>> showWebAuthScreen(QWidget* context, QUrl signInUrl, QString callbackScheme);

}  // namespace app
