#pragma once
// Keeps a backup of the secure store's data file (when the store keeps one in
// the application-support folder) and restores it once when a read fails
// because the file went missing.

#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

namespace app {

class SecureStorageFileGuard {
 public:
  using Sink = std::function<void(const QString&)>;
  using ReadOp = std::function<QCoro::Task<std::optional<QString>>()>;
  using WriteOp = std::function<QCoro::Task<>()>;

  // dataFile: the store's data file; none when the folder cannot be resolved
  // (the guard then only runs the operations).
  SecureStorageFileGuard(Sink sink, std::optional<QString> dataFile, QString unavailableReason = {});

  QCoro::Task<std::optional<QString>> read(ReadOp op);
  QCoro::Task<> write(WriteOp op);

 private:
  QCoro::Task<> backup();
  QString backupPath() const { return *_dataFile + QStringLiteral(".bak"); }

  Sink _sink;
  std::optional<QString> _dataFile;
};

}  // namespace app
