#pragma once
// The embedded browser of the web sign-in lives in a module of its own
// (data/web_auth.so), so that Qt WebEngine is loaded, with its memory, only
// when a sign-in page opens. The module exports the two functions below; the
// application reaches them through createSignInBrowser and
// prepareSignInBrowser, which load the module on first use.

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace app {

struct SignInBrowserSpec {
  QUrl signInUrl;
  QString callbackScheme;
  // The callback URL text, each time the page goes to it (queued, on the UI thread).
  std::function<void(QString url)> onCallback;
  // A line for the console (the caller redacts secrets).
  std::function<void(QString line)> log;
};

// The module's exports.
using CreateSignInBrowserFn = QWidget* (*)(const SignInBrowserSpec& spec, QWidget* parent);
using PrepareSignInBrowserFn = void (*)();
inline constexpr char kCreateSignInBrowserSymbol[] = "pelorin_create_sign_in_browser";
inline constexpr char kPrepareSignInBrowserSymbol[] = "pelorin_prepare_sign_in_browser";

// Loads the module when needed; nothing (with a log line) when it cannot be loaded.
QWidget* createSignInBrowser(const SignInBrowserSpec& spec, QWidget* parent);
// Loads and prepares the module; false when it cannot be loaded.
bool prepareSignInBrowser();

}  // namespace app
