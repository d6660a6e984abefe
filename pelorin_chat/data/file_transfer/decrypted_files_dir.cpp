/*
 * Hands out one folder per process under a shared base. The first request for a base deletes what
 * other runs left in it and ties this run's cleanup to application quit; later requests skip the
 * sweep and just make sure the folder exists, so a path can be asked for again after the folder
 * was emptied.
 */
#include "data/file_transfer/decrypted_files_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "app_ui_kit/files/app_folders.h"

namespace app {

namespace {

QString baseOf(const QString& tempRoot) {
  return (tempRoot.isEmpty() ? kit::appTempDir() : tempRoot) + QStringLiteral("/hv_files");
}

QString runName() {
  static const QString name = QStringLiteral("run-%1").arg(QCoreApplication::applicationPid());
  return name;
}

}  // namespace

QString decryptedFilesRunDir(const QString& tempRoot) {
  const QString base = baseOf(tempRoot);
  static QSet<QString> swept;
  if (!swept.contains(base)) {
    swept.insert(base);
    for (const QString& left : QDir(base).entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden)) {
      if (left == runName()) continue;
      const QString path = base + QLatin1Char('/') + left;
      if (QFileInfo(path).isDir()) {
        QDir(path).removeRecursively();
      } else {
        QFile::remove(path);
      }
    }
    if (auto* app = QCoreApplication::instance()) {
      // Inside the sweep's guard, so repeated calls do not stack up quit handlers for one base.
      QObject::connect(app, &QCoreApplication::aboutToQuit, app, [tempRoot] { emptyDecryptedFilesOfRun(tempRoot); });
    }
  }
  const QString dir = base + QLatin1Char('/') + runName();
  QDir().mkpath(dir);
  return dir;
}

void emptyDecryptedFilesOfRun(const QString& tempRoot) {
  QDir(baseOf(tempRoot) + QLatin1Char('/') + runName()).removeRecursively();
}

}  // namespace app
