// The web sign-in's rules as plain functions of URLs (the application and the
// embedded browser's module both use them).
#include "ui/sign_in/web_auth_rules.h"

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

}  // namespace app
