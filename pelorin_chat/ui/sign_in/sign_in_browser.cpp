// The sign-in page in a QWebEngineView with the web sign-in's rules (callback
// scheme caught by its handler and by the navigation check, navigation kept on
// the sign-in origin, permission requests answered, no new windows, a profile
// of its own in memory).

#include <QPointer>
#include <QCoreApplication>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <unistd.h>

#include "ui/sign_in/sign_in_browser.h"
#include "ui/sign_in/web_auth_rules.h"

namespace app {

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

class SignInBrowserView;

// Catches the callback when the page is sent to it by an HTTP redirect, a
// script or a link: the browser asks this handler for the URL's content (the
// main frame's requests only; CallbackRequestFilter blocks the others).
class CallbackSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  CallbackSchemeHandler(QObject* parent, std::function<void(QString)> deliver)
      : QWebEngineUrlSchemeHandler(parent), _deliver(std::move(deliver)) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QString url = job->requestUrl().toString(QUrl::FullyEncoded);
    job->fail(QWebEngineUrlRequestJob::RequestAborted);
    _deliver(url);
  }

 private:
  std::function<void(QString)> _deliver;
};

// Only the main frame's navigation delivers the callback: a request of the
// callback scheme for anything else (an image, a script, a frame of the page)
// is blocked before the scheme handler sees it.
class CallbackRequestFilter : public QWebEngineUrlRequestInterceptor {
 public:
  CallbackRequestFilter(QObject* parent, QString scheme) : QWebEngineUrlRequestInterceptor(parent), _scheme(std::move(scheme)) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    if (web_auth::isCallback(info.requestUrl(), _scheme) &&
        info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
      info.block(true);
  }

 private:
  QString _scheme;
};

class SignInPage : public QWebEnginePage {
 public:
  SignInPage(QWebEngineProfile* profile, QObject* parent, const SignInBrowserSpec& spec, std::function<void(QString)> deliver)
      : QWebEnginePage(profile, parent), _spec(spec), _deliver(std::move(deliver)) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
      const bool grant = web_auth::permissionGranted(origin, resourcesOf(feature), _spec.signInUrl);
      log(QStringLiteral("[WebAuth] permission %1 from %2 %3")
              .arg(int(feature))
              .arg(origin.toString(), grant ? QStringLiteral("granted") : QStringLiteral("denied")));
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
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (web_auth::isCallback(url, _spec.callbackScheme)) {
      // A frame inside the page does not end the sign-in.
      if (isMainFrame) _deliver(url.toString(QUrl::FullyEncoded));
      return false;
    }
    if (!web_auth::navigationAllowed(url, _spec.signInUrl)) {
      log(QStringLiteral("[WebAuth] navigation refused: ") + url.toString());
      return false;
    }
    return true;
  }
  // New windows (target=_blank, window.open) are not opened.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

 private:
  void log(const QString& line) const {
    if (_spec.log) _spec.log(line);
  }
  SignInBrowserSpec _spec;
  std::function<void(QString)> _deliver;
};

class SignInBrowserView : public QWebEngineView {
 public:
  SignInBrowserView(const SignInBrowserSpec& spec, QWidget* parent) : QWebEngineView(parent) {
    setObjectName(QStringLiteral("SignInBrowser"));
    // Every catch reaches the owner from a posted task, never inside the engine's call.
    QPointer<SignInBrowserView> self(this);
    auto deliver = [self, onCallback = spec.onCallback](QString url) {
      if (!self || !onCallback) return;
      QMetaObject::invokeMethod(self, [onCallback, url] { onCallback(url); }, Qt::QueuedConnection);
    };
    // A profile of its own in memory: no cookies or cache outlive the sign-in.
    _profile = new QWebEngineProfile(this);
    _profile->installUrlSchemeHandler(spec.callbackScheme.toUtf8(), new CallbackSchemeHandler(_profile, deliver));
    _profile->setUrlRequestInterceptor(new CallbackRequestFilter(_profile, spec.callbackScheme));
    _profile->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    QWebEngineScript stub;
    stub.setName(QStringLiteral("geolocation-denied"));
    stub.setInjectionPoint(QWebEngineScript::DocumentCreation);
    stub.setRunsOnSubFrames(true);
    stub.setWorldId(QWebEngineScript::MainWorld);
    stub.setSourceCode(web_auth::geolocationStubScript());
    _profile->scripts()->insert(stub);

    auto* page = new SignInPage(_profile, this, spec, deliver);
    setPage(page);
    connect(page, &QWebEnginePage::loadFinished, this, [this, deliver, scheme = spec.callbackScheme](bool ok) {
      // A failed load of the callback itself still delivers it.
      if (!ok && web_auth::isCallback(this->page()->requestedUrl(), scheme)) {
        deliver(this->page()->requestedUrl().toString(QUrl::FullyEncoded));
      }
    });
    load(spec.signInUrl);
  }
  // The page goes before its profile.
  ~SignInBrowserView() override { delete page(); }

 private:
  QWebEngineProfile* _profile;
};

}  // namespace

QWidget* createSignInBrowser(const SignInBrowserSpec& spec, QWidget* parent) { return new SignInBrowserView(spec, parent); }

void prepareSignInBrowser(const QString& callbackScheme) {
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QWebEngineUrlScheme scheme(callbackScheme.toUtf8());
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  // No flags: any page may navigate to it, and nothing of it is local.
  scheme.setFlags({});
  QWebEngineUrlScheme::registerScheme(scheme);
}

}  // namespace app
