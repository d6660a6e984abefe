#pragma once
// What happens to a failure that nothing else caught: benign ones are only
// printed, an activation failure opens its handling, network failures show
// the no-internet sheet (one at a time), anything else goes to the crash log
// and shows the crash-report sheet. The decision is a plain function of the
// handler and the failure; UncaughtErrorHandler carries it out.

#include <QPointer>
#include <QString>
#include <exception>
#include <functional>

namespace kit {
class Navigator;
}

namespace app {

// Which handler met the failure. In this program the guarded zone is every
// started task (fireAndForget); the dispatcher handlers serve failures the
// host reports from outside the application's own tasks.
enum class UncaughtHandler { zone, earlyDispatcher, finalDispatcher };

struct TriageDecision {
  QString print;                // a console line, when not empty
  bool activation = false;      // open the activation-error handling
  bool noInternet = false;      // show the no-internet sheet
  bool crashLog = false;        // write the crash log
  enum class Report { none, nonFatal, fatal } report = Report::none;
  bool overlay = false;         // show the crash-report sheet
};

TriageDecision triageUncaught(UncaughtHandler handler, std::exception_ptr error, const QString& stack);

struct UncaughtErrorServices {
  // The root navigator, once it exists.
  std::function<kit::Navigator*()> rootNavigator;
  std::function<void(std::exception_ptr)> handleActivationError;
  // Runs fn after the next frame.
  std::function<void(std::function<void()>)> afterFrame;
  // Writes the crash log; the application's crash log when not set.
  std::function<void(const QString& error, const QString& stack)> saveCrashLog;
};

class UncaughtErrorHandler {
 public:
  explicit UncaughtErrorHandler(UncaughtErrorServices services);
  void handle(UncaughtHandler handler, std::exception_ptr error, const QString& stack);
  bool noInternetSheetScheduled() const { return _noInternetShown; }

 private:
  void showCrashSheet(int framesLeft);
  void showNoInternetSheet();
  UncaughtErrorServices _services;
  bool _noInternetShown = false;
};

}  // namespace app
