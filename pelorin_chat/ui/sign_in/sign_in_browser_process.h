#pragma once
// The sign-in browser helper (data/sign_in_browser, beside the application's
// binary) as seen from the application: started with the sign-in URL, its
// lines read strictly (sign_in_browser_protocol.h), ended when this object
// goes (its input closed; killed if it is still there 5 s later). The
// application itself never loads Qt WebEngine.

#include <QObject>
#include <QProcess>
#include <QString>
#include <QUrl>

namespace app {

class SignInBrowserProcess : public QObject {
  Q_OBJECT
 public:
  SignInBrowserProcess(const QUrl& signInUrl, const QString& callbackScheme, QObject* parent = nullptr);
  ~SignInBrowserProcess() override;

  // The helper program's path; empty when it is missing.
  static QString helperPath();
  // The helper's process id while it runs, else 0.
  qint64 processId() const;

 signals:
  // The page's native window (an X11 window id here, a window handle on Windows), once.
  void windowReady(quintptr window);
  // The callback URL text of the expected scheme.
  void callback(QString url);
  void closeRequested();
  // The helper could not start, or ended before the sign-in did.
  void ended();

 private:
  void readLines();

  QProcess* _process;
  QString _scheme;
  bool _windowSeen = false;
};

}  // namespace app
