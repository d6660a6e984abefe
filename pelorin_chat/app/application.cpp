#include "app/application.h"

#include <QDebug>
#include <QLabel>

#include "app/root_view.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/crash_logger.h"

namespace app {

QWidget* buildApplication(QWidget* parent) {
  RootViewServices services;
  services.state = [] { return AppState::initial(); };
  services.onStateChanged = [](QObject*, std::function<void()>) {};
  auto page = [](QWidget* context) { return new QLabel(context); };
  services.buildLogin = page;
  services.buildHome = page;
  services.buildPinLock = page;
  services.buildRelock = page;
  return new RootView(std::move(services), parent);
}

void installUncaughtErrorHandler() {
  setFireAndForgetReporter([](const QString& what, std::exception_ptr error) {
    const QString text = describeException(error);
    qWarning().noquote() << "[main]" << what << text;
    crashLogger().saveCrashLog(what + QStringLiteral(": ") + text, QString());
  });
}

}  // namespace app
