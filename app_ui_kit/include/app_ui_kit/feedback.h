#pragma once
// Feedback: the common error sheet (with the no-internet and permission
// routes), the crash-report sheet, the offline banner and its diagnostics,
// toasts and the loading overlay. The kit links no server client and no
// localized catalogue: the application passes the error as plain values and
// installs its texts and hooks once.

#include <QDateTime>
#include <chrono>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "app_ui_kit/navigator.h"
#include "app_ui_kit/paint.h"

namespace kit {

// ---- texts and hooks ----

struct FeedbackTexts {
  QString share = QStringLiteral("Share");
  QString close = QStringLiteral("Close");
  std::function<QString(const QString&)> apiMethod = [](const QString& n) { return QStringLiteral("Method: ") + n; };
  std::function<QString(int)> apiErrorCode = [](int c) { return QStringLiteral("Error: code %1").arg(c); };
  QString noInternetTitle = QStringLiteral("No internet connection");
  QString noInternetMessage = QStringLiteral("Check your internet connection and try again.");
  QString unexpectedError = QStringLiteral("An unexpected error occurred");
  QString crashSupportHint =
      QStringLiteral("You can copy the report and send it to support to help us fix the problem.");
  QString copyReportAndContinue = QStringLiteral("Copy report and continue");
  QString continueWithoutCopying = QStringLiteral("Continue without copying");
  QString reportCopied = QStringLiteral("Report copied to clipboard");
  QString noInternetBanner = QStringLiteral("No internet connection");
  std::function<QString(int)> noInternetReasonSymptoms = [](int n) {
    return QStringLiteral("A network connection is available, but %1 consecutive requests to the server have failed. "
                          "The current connection likely has no internet access.").arg(n);
  };
  QString noInternetReasonSystem =
      QStringLiteral("The system reports no active network connection (Wi-Fi, mobile data, Ethernet).");
  std::function<QString(const QString&)> noInternetSince = [](const QString& t) { return QStringLiteral("Offline since ") + t; };
  std::function<QString(const QString&)> noInternetInterfaces = [](const QString& n) {
    return QStringLiteral("Active interfaces: ") + n;
  };
  std::function<QString(const QString&)> noInternetLastError = [](const QString& e) {
    return QStringLiteral("Last error: ") + e;
  };
};
FeedbackTexts& feedbackTexts();

enum class MediaPermissionResult { granted, cameraDenied, microphoneDenied, bothDenied };

// The failure behind an error sheet, as plain values.
struct ApiErrorSource {
  enum class Kind { none, activation, business, system, other };
  enum class SystemType { noInternetConnection, connectionTimeout, connectionError, other };
  Kind kind = Kind::none;
  int code = 0;                       // business errors: the server's result code
  QString message;                    // business errors: the server's text
  std::optional<SystemType> systemType;
  QString textForm;                   // the error's text form
};

struct FeedbackHooks {
  std::function<void(QWidget*, const ApiErrorSource&)> handleActivationError;
  std::function<QCoro::Task<>(QWidget*, MediaPermissionResult)> showMediaPermissionDenied;
  std::function<void(const QString& text, const QRectF& origin)> share;
  std::function<QCoro::Task<std::optional<QString>>()> readLastCrashLog;
};
FeedbackHooks& feedbackHooks();

// ---- the error sheet ----

struct ApiErrorSheetRequest {
  QString message;
  QString methodName;  // not shown; heads the shared report
  bool showShare = false;
  ApiErrorSource source;
  QString stackTrace;
  QString title;
};

std::optional<MediaPermissionResult> mediaPermissionDeniedFromError(const QString& errorText, const QString& message);
bool isNetworkRelated(const ApiErrorSource& source, const QString& message);
// The sheet's text and the code it reports.
struct ErrorSheetText {
  QString text;
  std::optional<int> code;
};
ErrorSheetText errorSheetText(const ApiErrorSheetRequest& request);
QString errorReport(const ApiErrorSheetRequest& request, const FeedbackTexts& texts);

enum class ErrorSheetOutcome { activation, noInternet, permission, errorSheet };
// Decides and opens; the route is nothing on the activation and permission paths.
Route* openApiErrorBottomSheet(QWidget* context, const ApiErrorSheetRequest& request, ErrorSheetOutcome* outcome = nullptr);
QCoro::Task<> showApiErrorBottomSheet(QWidget* context, ApiErrorSheetRequest request);
QCoro::Task<> showCrashReportSheet(QWidget* context);
bool crashReportSheetOpen();
QCoro::Task<> dismissScreenWithErrorBottomSheet(QWidget* context, QString message);

// ---- offline banner ----

enum class ConnectionKind { wifi, mobile, ethernet, vpn, bluetooth, none, other };
QString connectionKindName(ConnectionKind kind);

struct OfflineDiagnostics {
  enum class Trigger { symptoms, system };
  Trigger trigger = Trigger::system;
  int failureCount = 0;
  QDateTime offlineSince;  // UTC or local; shown in local time
  QList<ConnectionKind> lastSystemResults;
  QString lastError;
};
// The reason and the detail lines of the diagnostics sheet.
QString offlineReason(const OfflineDiagnostics& d, const FeedbackTexts& texts);
QStringList offlineDetailLines(const OfflineDiagnostics& d, const FeedbackTexts& texts);

// The online flag the banner follows (the application's connectivity service).
class OnlineStatusSource : public QObject {
  Q_OBJECT
 public:
  virtual bool online() const = 0;
  // A snapshot while offline, else nothing.
  virtual std::optional<OfflineDiagnostics> offlineDiagnostics() const = 0;
  static OnlineStatusSource* registered();
  static void registerSource(OnlineStatusSource* source);  // nullptr unregisters

 signals:
  void onlineChanged(bool online);
};

// Wraps the application's navigator: a strip in the error colours across the
// top while offline; a click opens the diagnostics.
class NoInternetBanner : public QWidget {
  Q_OBJECT
 public:
  explicit NoInternetBanner(QWidget* child);
  bool stripShown() const;
  QWidget* strip() const { return _strip; }

 private:
  class TopStripHost* _host;
  QWidget* _strip = nullptr;
};
Route* openOfflineDiagnosticsSheet(QWidget* context, const OfflineDiagnostics& diagnostics);

// ---- toasts ----

enum class AppToastStyle { pill, card };
AppToastStyle& appToastStyle();

struct ToastOptions {
  bool dismissOnPress = true;  // the kit's toast: a press anywhere starts the fade
  bool applicationCopy = false;
  Icon icon = Icon::none;
  std::chrono::milliseconds shown{2000};
};
// Shows a toast on the overlay; it fades in, stays its time (2 s unless
// given, kit clock), fades 200 ms and is removed. Returns the toast's entry.
QWidget* showAppToastOnOverlay(Overlay* overlay, const QString& text, const ToastOptions& options = {});
// The kit's toast on the root overlay of the context (the card style opens a sheet).
QWidget* showAppToast(QWidget* context, const QString& text);
// The application's toast: ignores presses, inset 24 from the window edges.
QWidget* showApplicationToast(QWidget* context, const QString& text, Icon icon = Icon::none,
                              std::chrono::milliseconds shown = std::chrono::milliseconds(2000));
QCoro::Task<> copyToClipboardWithToast(QWidget* context, QString text, QString toastText);

// ---- the loading overlay ----

// One overlay at a time, held by a count: each show is matched by one hide,
// and the overlay goes with the last hide.
class LoadingOverlay {
 public:
  static void show(QWidget* context, const QString& text = QString(), bool showText = false);
  static void showOnOverlay(Overlay* overlay, const QString& text = QString(), bool showText = false,
                            QWidget* routeContext = nullptr);
  static void hide();
  static bool isShown();
  static QWidget* entry();
  static Route* blockedRoute();
  static QString shownText();
};

// Shows the overlay, awaits the action, hides the overlay whatever happened,
// and returns the result or rethrows the failure.
template <class T>
QCoro::Task<T> runWithLoadingOverlay(QWidget* context, std::function<QCoro::Task<T>()> action, bool showText = false,
                                     QString text = QString()) {
  LoadingOverlay::show(context, text, showText);
  std::exception_ptr failure;
  std::optional<T> result;
  try {
    QCoro::Task<T> running = action();
    result = co_await std::move(running);
  } catch (...) {
    failure = std::current_exception();
  }
  LoadingOverlay::hide();
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*result);
}
QCoro::Task<> runWithLoadingOverlay(QWidget* context, std::function<QCoro::Task<>()> action, bool showText = false,
                                    QString text = QString());

}  // namespace kit
