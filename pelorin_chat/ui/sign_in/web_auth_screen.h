#pragma once
// The single sign-on page of a sign-in provider in an embedded browser. The
// page ends the sign-in by going to a URL on the application's own scheme
// ("pelorin"); the screen catches it (a link, a script redirect or an HTTP
// redirect, through the scheme handler and the navigation check) and closes
// its route with the whole URL text. Closing by hand gives no result.
//
// The page runs in a helper program of its own (SignInBrowserProcess), the
// only one that loads Qt WebEngine, and its window is embedded in the screen;
// the helper ends when the screen goes.
//
// The page may leave neither the sign-in host's origin nor the browser: other
// origins and other custom schemes are refused, camera and microphone are
// granted only to the sign-in host's https origin and every other permission
// request is denied.

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "ui/sign_in/web_auth_rules.h"

namespace app {

class SignInBrowserProcess;

class WebAuthScreen : public QWidget {
  Q_OBJECT
 public:
  WebAuthScreen(QUrl signInUrl, QString callbackScheme, QWidget* parent = nullptr);
  ~WebAuthScreen() override;

  // The embedded page's window (its container here), once the helper has shown it.
  QWidget* browser() const { return _browser; }
  // The helper program that shows the page.
  SignInBrowserProcess* browserProcess() const { return _process; }
  // The browser's own window, over the page area while the screen shows.
  QWidget* browserWindow() const { return _browserWindow; }
  bool completed() const { return _completed; }
  // Tests: the result hand-off when the screen is not in a route.
  std::function<void(QString)> onComplete;

  // Delivers the callback once: pops the route with the text.
  void complete(const QString& url);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeBrowserWindow();
  void hideBrowserWindow();
  void showBrowserWindow();
  void embed(quintptr window);

  QUrl _signInUrl;
  QString _scheme;
  // The browser lives in a window of its own over the page area (see the source).
  QPointer<QWidget> _browserWindow;
  QWidget* _pageArea = nullptr;
  // The screen and the widgets it sits in, up to its window: their moves move the page area.
  QList<QObject*> _watched;
  QPointer<QWidget> _browser;
  QPointer<QWindow> _foreign;
  SignInBrowserProcess* _process = nullptr;
  bool _completed = false;
};

// Opens the screen as a full page route above the context; the callback URL
// text, or nothing when it was closed.
// `onCallback` is told the moment the callback is caught (before the screen goes).
QCoro::Task<std::optional<QString>> showWebAuthScreen(QWidget* context, QUrl signInUrl, QString callbackScheme,
                                                      std::function<void()> onCallback = {});

}  // namespace app
