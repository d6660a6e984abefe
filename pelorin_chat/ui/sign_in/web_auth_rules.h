#pragma once
// The web sign-in's rules as plain functions of URLs: what is the callback,
// where the page may go, which permission requests are granted.

#include <QList>
#include <QString>
#include <QUrl>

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

}  // namespace app
