/*
 * Answers a lookup from the environment without taking the lock, and otherwise from one parsed
 * copy of the settings file, read at the first need and kept until reloadAppSettings() drops it.
 * The mutex guards that copy, so threads may look up and reload at once. Environment values are
 * not cached; a change shows at the next lookup.
 */
#include "config/app_settings.h"

#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <nlohmann/json.hpp>
#include <optional>

namespace app {
namespace {

struct Cache {
  QMutex mutex;
  std::optional<nlohmann::json> file;
};

Cache& cache() {
  static Cache instance;
  return instance;
}

nlohmann::json readSettingsFile() {
  QString path = qEnvironmentVariable("PELORIN_SETTINGS_FILE");
  if (path.isEmpty()) {
    path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/settings.json");
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nlohmann::json::object();
  const QByteArray bytes = file.readAll();
  // With exceptions off, malformed JSON gives a discarded value, which fails is_object() just as
  // an array does; both end as an empty object.
  auto doc = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
  return doc.is_object() ? doc : nlohmann::json::object();
}

}  // namespace

QString appSetting(const AppSetting& setting) {
  const QString env = qEnvironmentVariable(setting.envVar);
  if (!env.isEmpty()) return env;
  QMutexLocker lock(&cache().mutex);
  if (!cache().file) cache().file = readSettingsFile();
  auto it = cache().file->find(setting.fileKey);
  if (it != cache().file->end() && it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromUtf8(setting.defaultValue);
}

void reloadAppSettings() {
  QMutexLocker lock(&cache().mutex);
  cache().file.reset();
}

}  // namespace app
