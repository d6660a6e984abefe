#pragma once
// Writes whole files atomically (temporary file, flush, rename) on a worker
// thread. Writes of one path are coalesced: while one is on its way, later
// ones wait and only the newest is written; every waiter completes once the
// bytes it asked for, or newer ones, are on disk.

#include <QByteArray>
#include <QString>
#include <memory>
#include <qcorotask.h>

#include "app_core_kit/text_exception.h"

namespace app {

// Writing a file failed; the message names the path and the reason.
class FileWriteError : public TextError {
 public:
  using TextError::TextError;
};

class AtomicFileWriter {
 public:
  AtomicFileWriter();
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // The writer the application's stores share.
  static AtomicFileWriter& shared();

  // Completes on the calling thread; throws FileWriteError when the write failed.
  QCoro::Task<> write(const QString& path, QByteArray bytes);
  // Blocks until every pending write is done (quit).
  void flushAll();

  // Writes at once on the calling thread (start-up, tests, crash paths).
  static void writeNow(const QString& path, const QByteArray& bytes);

 private:
  struct Impl;
  std::shared_ptr<Impl> _impl;
};

// Moves a file that could not be read out of the way ("name.corrupt",
// "name.corrupt.1", ...) so that it is never silently overwritten; returns the
// new path, or an empty text when the move failed.
QString keepFileAside(const QString& path);

}  // namespace app
