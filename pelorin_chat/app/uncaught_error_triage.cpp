/*
 * Sorts a failure into a decision and then acts on it. triageUncaught reads the facts of the
 * exception through factsOf and tests them in a fixed order, where the first match returns, so a
 * later test sees just what the earlier ones let through. UncaughtErrorHandler::handle runs the
 * decision: console line, activation handling, sheets and crash log. Both sheets wait for a frame
 * and a root navigator, and _noInternetShown keeps a second no-internet sheet from being scheduled
 * while one is pending or open.
 */
#include "app/uncaught_error_triage.h"

#include <QDebug>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/crash_logger.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/navigator.h"
#include "legacy/errors/api_error.h"
#include "utils/storage/keychain_locked_error.h"

namespace app {

namespace {

struct FailureFacts {
  bool keychainLocked = false;
  bool activation = false;
  bool network = false;
  QString text;
  QString typeName;
};

// Rethrows the exception to learn its type. The first matching catch wins, so the specific types
// stand before std::exception. A null error is not rethrown and leaves every flag false, with just
// the text filled in.
FailureFacts factsOf(std::exception_ptr error) {
  FailureFacts facts;
  facts.text = describeException(error);
  try {
    if (error) std::rethrow_exception(error);
  } catch (const KeychainLockedError&) {
    facts.keychainLocked = true;
  } catch (const ActivationError&) {
    facts.activation = true;
  } catch (const SystemApiError& e) {
    facts.network = e.isNetworkFailure();
    facts.typeName = QStringLiteral("SystemApiError");
  } catch (const std::exception& e) {
    facts.typeName = QString::fromLatin1(typeid(e).name());
  } catch (...) {
  }
  return facts;
}

}  // namespace

TriageDecision triageUncaught(UncaughtHandler handler, std::exception_ptr error, const QString& stack) {
  const FailureFacts f = factsOf(error);
  TriageDecision d;
  if (f.keychainLocked) {
    d.print = QStringLiteral("[main] ") + f.text + QStringLiteral(" (not a crash, skipping)");
    return d;
  }
  // The final dispatcher does not open the activation handling: there the failure falls through to
  // the later tests and can end in the crash log with the sheet.
  if (f.activation && handler != UncaughtHandler::finalDispatcher) {
    d.activation = true;
    return d;
  }
  if (f.network) {
    d.print = (handler == UncaughtHandler::zone ? QStringLiteral("[main] Network error in zone (not a crash): ")
                                                : QStringLiteral("[main] Network error in platform dispatcher (not a crash): ")) +
              f.text;
    d.noInternet = true;
    return d;
  }
  // Applies to the early dispatcher alone; the same timeout met by another handler goes on to the
  // tests below.
  if (handler == UncaughtHandler::earlyDispatcher && isJanusTransactionTimeout(f.text, stack)) {
    d.print = QStringLiteral("[main] janus transaction timeout (not a crash): ") + f.text;
    d.report = TriageDecision::Report::nonFatal;
    return d;
  }
  if (isSelectionSortLayoutError(f.text, stack)) {
    d.report = TriageDecision::Report::nonFatal;
    return d;
  }
  // From here on the failure counts as unexpected and is logged; the handler decides just the
  // report and the sheet.
  d.crashLog = true;
  switch (handler) {
    case UncaughtHandler::zone: {
      // Either the text names HttpException, or the type name contains Http and the stack mentions
      // image. Such a failure in the zone is logged as non-fatal and shows no sheet, while any
      // other gets a fatal report and the sheet.
      const bool http = f.text.contains(QLatin1String("HttpException")) ||
                        (f.typeName.contains(QLatin1String("Http")) && stack.contains(QLatin1String("image")));
      d.report = http ? TriageDecision::Report::nonFatal : TriageDecision::Report::fatal;
      d.overlay = !http;
      break;
    }
    case UncaughtHandler::earlyDispatcher:
      d.report = TriageDecision::Report::fatal;
      d.overlay = true;
      break;
    case UncaughtHandler::finalDispatcher:
      d.overlay = true;
      break;
  }
  return d;
}

UncaughtErrorHandler::UncaughtErrorHandler(UncaughtErrorServices services) : _services(std::move(services)) {}

void UncaughtErrorHandler::handle(UncaughtHandler handler, std::exception_ptr error, const QString& stack) {
  const TriageDecision d = triageUncaught(handler, error, stack);
  if (!d.print.isEmpty()) qInfo().noquote() << d.print;
  if (d.activation && _services.handleActivationError) _services.handleActivationError(error);
  if (d.noInternet) showNoInternetSheet();
  if (d.crashLog) {
    if (_services.saveCrashLog) _services.saveCrashLog(describeException(error), stack);
    else crashLogger().saveCrashLog(describeException(error), stack);
  }
  // No crash-reporting service exists on this platform: a report has nowhere to go.
  if (d.report != TriageDecision::Report::none) qInfo().noquote() << "[main] crash report skipped: no reporter";
  // One try per frame, counting 31 down to 1, so the sheet is given up after 31 frames without a
  // navigator.
  if (d.overlay) showCrashSheet(31);
}

void UncaughtErrorHandler::showCrashSheet(int framesLeft) {
  // afterFrame is called without a check, so it must be set, and this object must outlive the
  // callbacks it hands over.
  _services.afterFrame([this, framesLeft] {
    kit::Navigator* root = _services.rootNavigator ? _services.rootNavigator() : nullptr;
    if (!root) {
      if (framesLeft > 1) showCrashSheet(framesLeft - 1);
      return;
    }
    try {
      fireAndForget(kit::showCrashReportSheet(root), QStringLiteral("main/crashSheet"));
    } catch (...) {
      qInfo().noquote() << "[main] crash sheet failed to show (suppressed):" << describeException(std::current_exception());
    }
  });
}

namespace {
QCoro::Task<> noInternetSheet(QPointer<kit::Navigator> root, bool* flag) {
  kit::ApiErrorSheetRequest request;
  request.source.kind = kit::ApiErrorSource::Kind::system;
  request.source.systemType = kit::ApiErrorSource::SystemType::noInternetConnection;
  // A failing sheet is caught here so that the flag is cleared below in either case; otherwise no
  // later network failure could show the sheet.
  try {
    auto sheet = kit::showApiErrorBottomSheet(root, request);
    co_await sheet;
  } catch (...) {
    qInfo().noquote() << "[main] no-internet sheet failed to show (suppressed):"
                      << describeException(std::current_exception());
  }
  *flag = false;
}
}  // namespace

void UncaughtErrorHandler::showNoInternetSheet() {
  if (_noInternetShown) return;
  // Set before the frame is awaited, so a burst of network failures schedules one sheet.
  _noInternetShown = true;
  _services.afterFrame([this] {
    kit::Navigator* root = _services.rootNavigator ? _services.rootNavigator() : nullptr;
    if (!root) {
      // With no navigator there is no retry; clearing the flag lets the next network failure try
      // again.
      _noInternetShown = false;
      return;
    }
    fireAndForget(noInternetSheet(root, &_noInternetShown), QStringLiteral("main/noInternet"));
  });
}

}  // namespace app
