#include "utils/storage/secure_storage_file_guard.h"

#include <QFile>
#include <QFuture>
#include <QStringList>
#include <qcorofuture.h>

#include "app_core_kit/file_replace.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/serial_worker.h"
#include "app_ui_kit/files/file_helpers.h"

namespace app {

namespace {

QString backupOf(const QString& dataFile) { return dataFile + QStringLiteral(".bak"); }

// What a step on the worker did: its notes, for the sink, and whether it restored the data file.
struct Outcome {
  QStringList notes;
  bool restored = false;
};

// Brings the backup in line with the data file: a copy of it (copied beside
// the backup, flushed, then moved onto it), or none when the data file is gone.
// With onlyIfMissing, only a missing backup of an existing data file is made.
Outcome backUp(const QString& dataFile, bool onlyIfMissing) {
  Outcome outcome;
  const QString backup = backupOf(dataFile);
  const kit::FileNoteLog log = [&outcome](const QString& note) { outcome.notes << note; };
  try {
    const bool dataExists = QFile::exists(dataFile);
    if (onlyIfMissing && (!dataExists || QFile::exists(backup))) return outcome;
    if (!dataExists) {
      QFile stale(backup);
      if (stale.exists() && !stale.remove()) throw std::runtime_error(stale.errorString().toStdString());
      return outcome;
    }
    const QString temporary = backup + QStringLiteral(".tmp");
    kit::copyFileTo(dataFile, temporary, log);
    if (const int error = fileReplaceSteps().flushFile(temporary.toStdString()); error != 0) {
      QFile::remove(temporary);
      throw std::runtime_error("cannot flush " + temporary.toStdString() + ": " + fileReplaceErrorText(error));
    }
    kit::moveFileTo(temporary, backup, log);
  } catch (const std::exception& e) {
    outcome.notes << QStringLiteral("secure storage backup failed: ") + QString::fromUtf8(e.what());
  }
  return outcome;
}

// Copies the backup back when the data file is gone; error is the failed read's.
Outcome restoreFromBackup(const QString& dataFile, const QString& error) {
  Outcome outcome;
  // The data file is still there: the read failed for another reason.
  if (QFile::exists(dataFile)) return outcome;
  const QString backup = backupOf(dataFile);
  if (!QFile::exists(backup)) {
    outcome.notes << QStringLiteral("secure storage read failed, .dat gone, no backup: ") + error;
    return outcome;
  }
  try {
    kit::copyFileTo(backup, dataFile, [&outcome](const QString& note) { outcome.notes << note; });
    outcome.notes << QStringLiteral("secure storage restored from backup after: ") + error;
    outcome.restored = true;
  } catch (const std::exception& e) {
    outcome.notes << QStringLiteral("secure storage restore FAILED: %1 (after: %2)").arg(QString::fromUtf8(e.what()), error);
  }
  return outcome;
}

}  // namespace

SecureStorageFileGuard::SecureStorageFileGuard(Sink sink, std::optional<QString> dataFile, QString unavailableReason)
    : _sink(std::move(sink)), _dataFile(std::move(dataFile)) {
  if (_dataFile) _files = std::make_unique<SerialWorker>();
  if (!_dataFile && !unavailableReason.isEmpty()) _sink(QStringLiteral("secure storage dir unavailable: ") + unavailableReason);
}

SecureStorageFileGuard::~SecureStorageFileGuard() = default;

QCoro::Task<std::optional<QString>> SecureStorageFileGuard::read(ReadOp op) {
  if (!_dataFile) co_return co_await op();
  std::exception_ptr first;
  try {
    auto value = co_await op();
    QCoro::Task<> keeping = backup(true);
    co_await std::move(keeping);
    co_return value;
  } catch (...) {
    first = std::current_exception();
  }
  QCoro::Task<bool> restoring = restore(describeException(first));
  if (!co_await std::move(restoring)) std::rethrow_exception(first);
  co_return co_await op();
}

QCoro::Task<> SecureStorageFileGuard::write(WriteOp op) {
  co_await op();
  if (!_dataFile) co_return;
  QCoro::Task<> keeping = backup(false);
  co_await std::move(keeping);
}

QCoro::Task<> SecureStorageFileGuard::backup(bool onlyIfMissing) {
  QFuture<Outcome> backing = _files->run([dataFile = *_dataFile, onlyIfMissing] { return backUp(dataFile, onlyIfMissing); });
  const Outcome outcome = co_await backing;
  for (const QString& note : outcome.notes) _sink(note);
}

QCoro::Task<bool> SecureStorageFileGuard::restore(QString error) {
  QFuture<Outcome> restoring =
      _files->run([dataFile = *_dataFile, error] { return restoreFromBackup(dataFile, error); });
  const Outcome outcome = co_await restoring;
  for (const QString& note : outcome.notes) _sink(note);
  co_return outcome.restored;
}

}  // namespace app
