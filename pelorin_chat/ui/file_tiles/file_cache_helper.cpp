/*
 * Writes bytes from memory to a file of the run and remembers the path by upload id, so that later
 * requests can reuse it. The worker does the writing; the map is read before and changed after it,
 * outside the worker.
 */
#include "ui/file_tiles/file_cache_helper.h"

#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>
#include <stdexcept>

#include "app_core_kit/clock.h"
#include "data/file_transfer/decrypted_files_dir.h"
#include "data/file_transfer/media_persistent_cache.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

QHash<qint64, QString>& filesOfRun() {
  static QHash<qint64, QString> files;
  return files;
}

QString writeFile(QByteArray bytes, QString path) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw std::runtime_error(("cannot write " + path + ": " + file.errorString()).toStdString());
  return path;
}

}  // namespace

QCoro::Task<QString> FileCacheHelper::writeBytesToTemp(QByteArray bytes, QString contentType, QString fileName,
                                                       qint64 uploadId) {
  // Looked up before the bytes are tested, so a call with empty bytes still succeeds when the file
  // is there. A remembered path whose file was deleted is written anew.
  if (const QString known = filesOfRun().value(uploadId); !known.isEmpty() && QFileInfo::exists(known)) co_return known;
  if (bytes.isEmpty())
    throw std::logic_error(QStringLiteral("no RAM bytes for uploadId=%1 (large file)").arg(uploadId).toStdString());
  // The time in the name keeps a rewritten file apart from an earlier one of the same id.
  const QString path = decryptedFilesRunDir() + QStringLiteral("/tt-%1-%2%3")
                                                    .arg(uploadId)
                                                    .arg(LegacyServiceLocator::get<Clock>().nowMicros())
                                                    .arg(MediaPersistentCache::temporaryFileExtension(contentType, fileName));
  QFuture<QString> writing = QtConcurrent::run(&writeFile, bytes, path);
  QString written = co_await writing;
  // Reached only when the write succeeded; a failure throws at the co_await and nothing is
  // remembered.
  filesOfRun().insert(uploadId, written);
  co_return written;
}

}  // namespace app
