#pragma once
// Writes whole files atomically (temporary file, flush, rename; the flush can
// be left out for files that are cheap to lose) on a worker thread. Writes of
// one path are coalesced: while one is on its way, later ones wait and only
// the newest is written; every waiter completes once the bytes it asked for,
// or newer ones, are in place.

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <qcorotask.h>
#include <string_view>

#include "app_core_kit/text_exception.h"

namespace app {

// Writing a file failed; the message names the path and the reason.
class FileWriteError : public TextError {
 public:
  using TextError::TextError;
};

// A file text handed over piece by piece, in order. The later pieces may still
// be in the making (on other threads) while the first ones are written.
class FileText {
 public:
  virtual ~FileText() = default;
  // The next piece, once it is made; none after the last. A piece stays valid
  // until the next call. Throws when making it failed.
  virtual std::optional<std::string_view> next() = 0;
};

class AtomicFileWriter {
 public:
  AtomicFileWriter();
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // The writer the application's stores share.
  static AtomicFileWriter& shared();

  enum class Durability {
    // Flushed to disk, folder included: a power cut after completion keeps
    // the new text.
    flushed,
    // Put in place by the same rename, without the flushes: a power cut may
    // lose the new text or leave the file empty or unreadable, never a mix of
    // old and new. For files whose loss costs only a fetch again.
    replacedOnly,
  };

  // Completes on the calling thread; throws FileWriteError when the write
  // failed. Coalesced writes of one path are flushed when any of them asked.
  QCoro::Task<> write(const QString& path, QByteArray bytes, Durability durability = Durability::flushed);
  // Writes each piece as soon as it is made. A failure of the text is passed
  // on as it is, and the previous file stays.
  QCoro::Task<> write(const QString& path, std::shared_ptr<FileText> text, Durability durability = Durability::flushed);
  // Blocks until every pending write is done (quit).
  void flushAll();

  // Writes at once on the calling thread (start-up, tests, crash paths).
  static void writeNow(const QString& path, const QByteArray& bytes);
  static void writeNow(const QString& path, FileText& text);

 private:
  struct Impl;
  std::shared_ptr<Impl> _impl;
};

// Moves a file that could not be read out of the way ("name.corrupt",
// "name.corrupt.1", ...) so that it is never silently overwritten; returns the
// new path, or an empty text when the move failed.
QString keepFileAside(const QString& path);

}  // namespace app
