#include "ui/sign_in/web_auth_screen.h"

#include <QDebug>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <unistd.h>

#include "app_ui_kit/auth_frame.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "ui/shell/texts.h"
#include "ui/sign_in/sign_in_redaction.h"

namespace app {

namespace web_auth {

bool isCallback(const QUrl& url, const QString& callbackScheme) {
  return url.isValid() && !callbackScheme.isEmpty() && url.scheme().compare(callbackScheme, Qt::CaseInsensitive) == 0;
}

namespace {
bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         a.port(a.scheme() == u"https" ? 443 : 80) == b.port(b.scheme() == u"https" ? 443 : 80);
}
}  // namespace

bool navigationAllowed(const QUrl& target, const QUrl& signInUrl) {
  if (!target.isValid() || !signInUrl.isValid()) return false;
  // Pages of the browser itself (about:blank of a new frame) stay inside it.
  if (target.scheme() == u"about" || target.scheme() == u"data") return true;
  return sameOrigin(target, signInUrl);
}

bool permissionGranted(const QUrl& securityOrigin, const QList<Resource>& resources, const QUrl& signInUrl) {
  if (resources.isEmpty()) return false;
  if (signInUrl.scheme() != u"https" || !sameOrigin(securityOrigin, signInUrl)) return false;
  for (Resource r : resources) {
    if (r != Resource::camera && r != Resource::microphone) return false;
  }
  return true;
}

QString geolocationStubScript() {
  return QStringLiteral(R"JS((function () {
  try {
    var denied = function (error) {
      if (typeof error === 'function') {
        try { error({ code: 1, PERMISSION_DENIED: 1, message: 'User denied Geolocation' }); } catch (e) {}
      }
    };
    var stub = {
      getCurrentPosition: function (success, error) { denied(error); },
      watchPosition: function (success, error) { denied(error); return 0; },
      clearWatch: function () {}
    };
    Object.defineProperty(navigator, 'geolocation', { configurable: true, get: function () { return stub; } });
  } catch (e) {}
})();)JS");
}

}  // namespace web_auth

void registerSignInSchemes() {
  static bool done = false;
  if (done) return;
  done = true;
  QWebEngineUrlScheme scheme("pelorin");
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  // No flags: any page may navigate to it, and nothing of it is local.
  scheme.setFlags({});
  QWebEngineUrlScheme::registerScheme(scheme);
}

void prepareEmbeddedBrowser() {
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
}

namespace {

using web_auth::Resource;

QList<Resource> resourcesOf(QWebEnginePage::Feature feature) {
  switch (feature) {
    case QWebEnginePage::MediaAudioCapture: return {Resource::microphone};
    case QWebEnginePage::MediaVideoCapture: return {Resource::camera};
    case QWebEnginePage::MediaAudioVideoCapture: return {Resource::camera, Resource::microphone};
    case QWebEnginePage::Geolocation: return {Resource::geolocation};
    case QWebEnginePage::Notifications: return {Resource::notifications};
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture: return {Resource::screen};
    default: return {Resource::other};
  }
}

// Catches the callback when the page is sent to it by an HTTP redirect, a
// script or a link: the browser asks this handler for the URL's content.
class CallbackSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  CallbackSchemeHandler(WebAuthScreen* screen) : QWebEngineUrlSchemeHandler(screen), _screen(screen) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QString url = job->requestUrl().toString(QUrl::FullyEncoded);
    job->fail(QWebEngineUrlRequestJob::RequestAborted);
    if (_screen) QMetaObject::invokeMethod(_screen, [s = _screen, url] { if (s) s->complete(url); }, Qt::QueuedConnection);
  }

 private:
  QPointer<WebAuthScreen> _screen;
};

class SignInPage : public QWebEnginePage {
 public:
  SignInPage(QWebEngineProfile* profile, WebAuthScreen* screen, QUrl signInUrl, QString scheme)
      : QWebEnginePage(profile, screen), _screen(screen), _signInUrl(std::move(signInUrl)), _scheme(std::move(scheme)) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
      const bool grant = web_auth::permissionGranted(origin, resourcesOf(feature), _signInUrl);
      qInfo().noquote() << "[WebAuth] permission" << int(feature) << "from" << origin.toString() << (grant ? "granted" : "denied");
      setFeaturePermission(origin, feature, grant ? PermissionGrantedByUser : PermissionDeniedByUser);
    });
    connect(this, &QWebEnginePage::fullScreenRequested, this, [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::selectClientCertificate, this,
            [](QWebEngineClientCertificateSelection selection) { selection.selectNone(); });
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    if (web_auth::isCallback(url, _scheme)) {
      if (_screen) _screen->complete(url.toString(QUrl::FullyEncoded));
      return false;
    }
    if (!web_auth::navigationAllowed(url, _signInUrl)) {
      qInfo().noquote() << "[WebAuth] navigation refused:" << redactSignInSecrets(url.toString());
      return false;
    }
    return true;
  }
  // New windows (target=_blank, window.open) are not opened.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

 private:
  QPointer<WebAuthScreen> _screen;
  QUrl _signInUrl;
  QString _scheme;
};

}  // namespace

WebAuthScreen::WebAuthScreen(QUrl signInUrl, QString callbackScheme, QWidget* parent)
    : QWidget(parent), _signInUrl(std::move(signInUrl)), _scheme(std::move(callbackScheme)) {
  setObjectName(QStringLiteral("WebAuthScreen"));
  // A profile of its own in memory: no cookies or cache outlive the sign-in.
  _profile = new QWebEngineProfile(this);
  _profile->installUrlSchemeHandler(_scheme.toUtf8(), new CallbackSchemeHandler(this));
  _profile->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
  QWebEngineScript stub;
  stub.setName(QStringLiteral("geolocation-denied"));
  stub.setInjectionPoint(QWebEngineScript::DocumentCreation);
  stub.setRunsOnSubFrames(true);
  stub.setWorldId(QWebEngineScript::MainWorld);
  stub.setSourceCode(web_auth::geolocationStubScript());
  _profile->scripts()->insert(stub);

  auto* close = new kit::CompactIconButton(kit::Icon::close);
  close->setObjectName(QStringLiteral("WebAuthClose"));
  connect(close, &QAbstractButton::clicked, this, [this] {
    if (auto* nav = kit::Navigator::maybeOf(this); nav && nav->canPop()) nav->maybePop();
  });
  auto* bar = new kit::CompactAppBar(textsFor(this).login(), close);

  _view = new QWebEngineView(this);
  auto* page = new SignInPage(_profile, this, _signInUrl, _scheme);
  _view->setPage(page);
  connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    // A failed load of the callback itself still delivers it.
    if (!ok && web_auth::isCallback(_view->page()->requestedUrl(), _scheme)) {
      complete(_view->page()->requestedUrl().toString(QUrl::FullyEncoded));
    }
  });

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(bar);
  column->addWidget(_view, 1);
  _view->load(_signInUrl);
}

WebAuthScreen::~WebAuthScreen() {
  // The page goes before its profile.
  if (_view) delete _view->page();
}

void WebAuthScreen::complete(const QString& url) {
  if (_completed) return;
  _completed = true;
  qInfo().noquote() << "[WebAuth] callback:" << redactSignInSecrets(url);
  if (onComplete) onComplete(url);
  if (auto* nav = kit::Navigator::maybeOf(this)) {
    if (kit::Route* route = kit::Route::of(this); route && route->isActive()) nav->removeRoute(route, url);
  }
}

QCoro::Task<std::optional<QString>> showWebAuthScreen(QWidget* context, QUrl signInUrl, QString callbackScheme) {
  auto* navigator = kit::Navigator::maybeOf(context);
  if (!navigator) co_return std::nullopt;
  auto* route = new kit::PageRoute([signInUrl, callbackScheme](QWidget* c) {
    return new WebAuthScreen(signInUrl, callbackScheme, c);
  });
  route->name = QStringLiteral("WebAuthScreen");
  navigator->push(route);
  auto result = kit::awaitRouteAs<QString>(route);
  std::optional<QString> text = co_await std::move(result);
  co_return text;
}

}  // namespace app
