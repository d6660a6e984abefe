/*
 * Collects what ensureSendToShortcut needs, as plain values for the paths and as functions for the
 * preference, the shortcut file and the log, and then calls it. The functions convert between
 * QString and std::string.
 */
#include <QDebug>
#include <QFileInfo>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "app_core_kit/stack_trace.h"
#include "desktop_integration/send_to.h"
#include "desktop_integration/win32_desktop.h"
#include "services/desktop/send_to.h"
#include "utils/registry/legacy_service_locator.h"

namespace app::desktop {

namespace {

std::optional<std::string> environment(const char* name) {
  const QByteArray value = qgetenv(name);
  // An unset variable and an empty one both count as absent.
  if (value.isEmpty()) return std::nullopt;
  return QString::fromLocal8Bit(value).toStdString();
}

}  // namespace

QCoro::Task<> WindowsSendTo::ensureShortcut() {
  try {
    PreferenceStore& preferences = LegacyServiceLocator::get<PreferenceStore>();
    const QString key = QString::fromLatin1(::desktop::kSendToTargetPreference);
    ::desktop::SendToEnvironment env;
    env.executablePath = ::desktop::currentExecutablePath();
    env.localAppData = environment("LOCALAPPDATA");
    env.appData = environment("APPDATA");
    env.fileExists = [](const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); };
    ::desktop::SendToPorts ports;
    ports.storedTarget = [&preferences, key]() -> std::optional<std::string> {
      const std::optional<QVariant> value = preferences.value(key);
      if (!value) return std::nullopt;
      return value->toString().toStdString();
    };
    ports.storeTarget = [&preferences, key](const std::string& target) {
      // The write is started but not awaited, so its later failure does not reach the catch block
      // below.
      fireAndForget(preferences.setValue(key, QString::fromStdString(target)), QStringLiteral("[WindowsSendTo] store"));
    };
    ports.writeShortcut = ::desktop::writeShellLink;
    ports.console = [](const std::string& line) { qDebug().noquote() << QString::fromStdString(line); };
    ::desktop::ensureSendToShortcut(env, ports);
  } catch (...) {
    qDebug().noquote() << "[WindowsSendTo] ensureShortcut error: " + describeException(std::current_exception()) + "\n" +
                              currentStackTrace();
  }
  // Nothing is awaited above; this statement is what makes the function a coroutine.
  co_return;
}

}  // namespace app::desktop
