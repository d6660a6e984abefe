#pragma once
// The QR sign-in page: it asks the server for a sign-in request, shows the
// request's link as a QR code and waits for the confirmation code, which a
// signed-in device (or the companion app) sends over the payment system's
// push hub, or which the user types or pastes. The server checks the code
// and answers with the sign-in token; the page hands it on once.
//
// A text in the code field that is a login-as link, or a longer text that is
// not digits only, is checked as a reviewer code instead.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcorotask.h>

#include "app_ui_kit/feedback.h"
#include "auth/sign_in_api.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QStackedLayout;

namespace app {

class AppLocalizations;

// The push hub connection of one sign-in request.
class QrLoginHub {
 public:
  virtual ~QrLoginHub() = default;
  // Gets the argument list of every "message" the hub delivers.
  virtual void onMessage(std::function<void(const nlohmann::json& arguments)> handler) = 0;
  // The empty text once connected, else the error.
  virtual QCoro::Task<QString> start() = 0;
  virtual void stop() = 0;
};

// The payment system's application hub for the request: "/hub/apps" on the
// API host with the request's push endpoint as "session-id".
QString qrLoginHubUrl(const QrLoginTask& task);
// The push endpoint for log lines: its sign-in session id left out.
QString qrLoginEndpointForLog(const QrLoginTask& task);

struct QrLoginPageDelegate {
  // None: the page's own QR sign-in client creates the request.
  std::function<QCoro::Task<QrLoginTask>()> createTask;
  QString pinMessage = QStringLiteral("host-app-did-send-pin");
  std::optional<QString> instruction;
  std::optional<QString> tapLinkLabel;
  std::function<std::optional<QUrl>(const QrLoginTask& task)> tapLinkUri;

  static QrLoginPageDelegate standard();
  // The companion-app variant: its own request, and a link that opens the
  // request in the companion app on this device ("hv://auth?" + the query of
  // the request's URL).
  static QrLoginPageDelegate hv(const AppLocalizations& texts);
};

// What the page reads and calls; tests replace them.
struct QrLoginPageServices {
  QrLoginApi* api = nullptr;  // none: the registered QrLoginApi
  std::function<std::unique_ptr<QrLoginHub>(QString url)> buildHub;
  std::function<QCoro::Task<>(QWidget* context, kit::ApiErrorSheetRequest request)> showError;
  std::function<QString()> clipboardText;
  // Opens the URL in another application; whether that worked.
  std::function<bool(QUrl url)> openExternally;
  std::function<void(QString line)> print;

  // The real services for every one left empty.
  void fillDefaults();
};

class QrLoginPage : public QWidget {
  Q_OBJECT
 public:
  enum class Phase { creating, showing, denied, error };

  QrLoginPage(std::function<void(QString token)> onToken, QrLoginPageDelegate delegate,
              QrLoginPageServices services = {}, QWidget* parent = nullptr);
  ~QrLoginPage() override;

  Phase phase() const { return _phase; }
  const std::optional<QrLoginTask>& task() const { return _task; }
  bool validating() const { return _validating; }
  const std::optional<QString>& error() const { return _error; }
  QString instructionText() const;
  QLineEdit* codeField() const { return _codeField; }
  QAbstractButton* submitButton() const { return _submit; }
  QAbstractButton* pasteButton() const { return _paste; }
  QAbstractButton* refreshButton() const { return _refresh; }

  // Replaces the request with a new one (also "Refresh code").
  QCoro::Task<> createTask();
  QCoro::Task<> validate(QString text);
  void pasteCode();
  void openTapLink();

 protected:
  // Follows a theme change (the colours of the texts and icons).
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> listenPush(QrLoginTask task);
  void onPushMessage(const QrLoginTask& task, const nlohmann::json& arguments);
  void stopHub();
  void print(const QString& line) const;
  void refresh();
  QWidget* buildShowing();
  QWidget* buildEnded();

  std::function<void(QString)> _onToken;
  QrLoginPageDelegate _delegate;
  QrLoginPageServices _services;
  Phase _phase = Phase::creating;
  std::optional<QrLoginTask> _task;
  std::unique_ptr<QrLoginHub> _hub;
  bool _validating = false;
  bool _done = false;
  std::optional<QString> _error;

  QStackedLayout* _pages = nullptr;
  QWidget* _spinner = nullptr;
  QLabel* _instruction = nullptr;
  QLabel* _qrImage = nullptr;
  QLineEdit* _codeField = nullptr;
  QAbstractButton* _paste = nullptr;
  QAbstractButton* _submit = nullptr;
  QLabel* _errorLabel = nullptr;
  QWidget* _endedIcon = nullptr;
  QLabel* _endedText = nullptr;
  QAbstractButton* _refresh = nullptr;
};

}  // namespace app
