/*
 * Gives the writable data folder of the application and a subfolder of the system's temp folder,
 * created on demand.
 */
#include "app_ui_kit/files/app_folders.h"

#include <QDir>
#include <QStandardPaths>

namespace kit {

QString appSupportDir() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

QString appTempDir() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/pelorin_chat");
  QDir().mkpath(dir);
  return dir;
}

}  // namespace kit
