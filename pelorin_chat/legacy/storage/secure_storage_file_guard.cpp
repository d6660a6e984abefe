/*
 * Wraps a caller's read and write operations and keeps a second copy of the data file next to it.
 * After a successful write the copy is refreshed, while a successful read makes one only if none
 * exists yet. When a read throws and the data file is gone, the copy is put back and the operation
 * runs once more. Without a data file path both calls just pass through. Trouble with the copy is
 * reported as text to the sink.
 */
#include "legacy/storage/secure_storage_file_guard.h"

#include <QFile>

#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/fire_and_forget.h"

namespace app {

SecureStorageFileGuard::SecureStorageFileGuard(Sink sink, std::optional<QString> dataFile, QString unavailableReason)
    : _sink(std::move(sink)), _dataFile(std::move(dataFile)) {
  if (!_dataFile && !unavailableReason.isEmpty()) _sink(QStringLiteral("secure storage dir unavailable: ") + unavailableReason);
}

QCoro::Task<std::optional<QString>> SecureStorageFileGuard::read(ReadOp op) {
  if (!_dataFile) co_return co_await op();
  std::exception_ptr first;
  QString firstText;
  try {
    auto value = co_await op();
    if (!QFile::exists(backupPath())) {
      QCoro::Task<> keeping = backup();
      co_await std::move(keeping);
    }
    co_return value;
  } catch (...) {
    // A handler cannot contain co_await, so the exception is kept and the recovery, which awaits
    // the second attempt, runs after the block.
    first = std::current_exception();
    firstText = describeException(first);
  }
  // A file that is still there is left as it is, and the caller gets the original error.
  if (QFile::exists(*_dataFile)) std::rethrow_exception(first);
  if (!QFile::exists(backupPath())) {
    _sink(QStringLiteral("secure storage read failed, .dat gone, no backup: ") + firstText);
    std::rethrow_exception(first);
  }
  // QFile::copy never overwrites, which fits here because the data file was just found missing.
  if (!QFile::copy(backupPath(), *_dataFile)) {
    _sink(QStringLiteral("secure storage restore FAILED: copy refused (after: ") + firstText + u')');
    std::rethrow_exception(first);
  }
  _sink(QStringLiteral("secure storage restored from backup after: ") + firstText);
  // Outside the try block, so a second failure goes straight to the caller and there is no further
  // retry.
  co_return co_await op();
}

QCoro::Task<> SecureStorageFileGuard::write(WriteOp op) {
  co_await op();
  if (_dataFile) {
    QCoro::Task<> keeping = backup();
    co_await std::move(keeping);
  }
}

// The copy is written like every other file of the program (atomically and
// flushed, off the calling thread).
QCoro::Task<> SecureStorageFileGuard::backup() {
  // With no data file the old copy must go too, or a later failing read would bring back contents
  // that no longer exist.
  if (!QFile::exists(*_dataFile)) {
    QFile::remove(backupPath());
    co_return;
  }
  QFile data(*_dataFile);
  if (!data.open(QIODevice::ReadOnly)) {
    _sink(QStringLiteral("secure storage backup failed: cannot read ") + *_dataFile);
    co_return;
  }
  QString failure;
  try {
    QCoro::Task<> writing = AtomicFileWriter::shared().write(backupPath(), data.readAll());
    co_await std::move(writing);
  } catch (const FileWriteError& e) {
    // Only noted for the sink: the store operation itself has already succeeded, so a failed write
    // of the copy must not turn it into an error.
    failure = e.message();
  }
  if (!failure.isEmpty()) _sink(QStringLiteral("secure storage backup failed: ") + failure);
}

}  // namespace app
