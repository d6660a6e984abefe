#pragma once
// The embedded browser of the web sign-in: a Qt WebEngine view with the web
// sign-in's rules. Only the helper program data/sign_in_browser (and the
// browser's own tests) link it: Qt WebEngine keeps its libraries, threads and
// helper processes for as long as the process that started it lives, so the
// application runs the page in that helper and embeds its window
// (SignInBrowserProcess), and the helper ends with the sign-in.

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace app {

struct SignInBrowserSpec {
  QUrl signInUrl;
  QString callbackScheme;
  // The callback URL text, each time the main frame goes to it (queued, on the UI thread).
  std::function<void(QString url)> onCallback;
  // A line for the console (the receiver redacts secrets).
  std::function<void(QString line)> log;
};

// Before the application object exists: registers the callback scheme, lets
// the browser share Qt's OpenGL context, and switches the browser's sandbox
// off when running as root (it refuses to start so).
void prepareSignInBrowser(const QString& callbackScheme);
// The view with the sign-in page loading, in a profile of its own in memory.
QWidget* createSignInBrowser(const SignInBrowserSpec& spec, QWidget* parent);

}  // namespace app
