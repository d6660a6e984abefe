#pragma once
// Keeps a backup of the secure store's data file (when the store keeps one in
// the application-support folder) and restores it once when a read fails
// because the file went missing.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

namespace app {

class SerialWorker;

class SecureStorageFileGuard {
 public:
  using Sink = std::function<void(const QString&)>;
  using ReadOp = std::function<QCoro::Task<std::optional<QString>>()>;
  using WriteOp = std::function<QCoro::Task<>()>;

  // dataFile: the store's data file; none when the folder cannot be resolved
  // (the guard then only runs the operations). The sink is called on the
  // thread that awaits read and write.
  SecureStorageFileGuard(Sink sink, std::optional<QString> dataFile, QString unavailableReason = {});
  ~SecureStorageFileGuard();

  QCoro::Task<std::optional<QString>> read(ReadOp op);
  QCoro::Task<> write(WriteOp op);

 private:
  // Backups and restores run one after another on this worker, so that a
  // backup that deletes the copy (the data file went with its last key) is
  // never overtaken by an older one, and a restore only sees finished backups.
  QCoro::Task<> backup(bool onlyIfMissing);
  QCoro::Task<bool> restore(QString error);

  Sink _sink;
  std::optional<QString> _dataFile;
  std::unique_ptr<SerialWorker> _files;
};

}  // namespace app
