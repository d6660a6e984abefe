#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/file_replace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QMutex>
#include <QPromise>
#include <QThreadPool>
#include <chrono>
#include <exception>
#include <map>
#include <qcorofuture.h>
#include <vector>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace app {

namespace {

// A whole byte array as one piece.
class BytesText : public FileText {
 public:
  explicit BytesText(QByteArray bytes) : _bytes(std::move(bytes)) {}
  std::optional<std::string_view> next() override {
    if (_done) return std::nullopt;
    _done = true;
    return std::string_view(_bytes.constData(), size_t(_bytes.size()));
  }

 private:
  QByteArray _bytes;
  bool _done = false;
};

#if defined(Q_OS_UNIX)

[[noreturn]] void failWrite(const char* what, const QString& path, int error) {
  throw FileWriteError(QStringLiteral("cannot %1 %2: %3")
                           .arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(error))));
}

// The temporary file until it has replaced the target: closed and removed
// when the write fails.
struct TemporaryFile {
  int fd = -1;
  QByteArray name;  // empty while the file is unnamed
  ~TemporaryFile() {
    if (fd >= 0) ::close(fd);
    if (!name.isEmpty()) ::unlink(name.constData());
  }
};

// "<target>.<microseconds since the epoch>.tmp"; the name only has to be
// unique among the writers of the folder, so it is taken from the system
// clock directly.
QByteArray temporaryName(const QByteArray& target, qint64 micros) {
  return target + '.' + QByteArray::number(micros) + ".tmp";
}

qint64 nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Gives the temporary file a name in the folder of the target.
template <typename Link>
bool nameTemporary(TemporaryFile& file, const QByteArray& target, Link&& link) {
  const qint64 micros = nowMicros();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QByteArray name = temporaryName(target, micros + attempt);
    if (link(name)) {
      file.name = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void openTemporary(TemporaryFile& file, const QString& path, const QByteArray& target) {
#if defined(Q_OS_LINUX) && defined(O_TMPFILE)
  // An unnamed file first, so that a process stopped during the write leaves
  // nothing behind; it is named only just before the rename.
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  file.fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (file.fd >= 0) return;
#endif
  const bool opened = nameTemporary(file, target, [&](const QByteArray& name) {
    file.fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return file.fd >= 0;
  });
  if (!opened) failWrite("open", path, errno);
}

void writeAll(int fd, const char* data, size_t size, const QString& path) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      failWrite("write", path, errno);
    }
    data += n;
    size -= size_t(n);
  }
}

// Writes the text to a temporary file, flushes it to disk (unless not
// durable) and renames it onto the target. Gives the replaced file still open
// (or -1): its blocks are freed only when it is closed, which the caller may
// do after completion.
int replaceFile(const QString& path, FileText& text, bool durable) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  const QByteArray target = QFile::encodeName(path);
  TemporaryFile file;
  openTemporary(file, path, target);
  struct stat existing {};
  if (::stat(target.constData(), &existing) == 0) ::fchmod(file.fd, existing.st_mode & 07777);

  off_t written = 0;
  [[maybe_unused]] off_t started = 0;
  while (const std::optional<std::string_view> piece = text.next()) {
    writeAll(file.fd, piece->data(), piece->size(), path);
    written += off_t(piece->size());
#if defined(Q_OS_LINUX)
    // Start the write-back of what is written while later pieces are still
    // being made, so that little is left for the final flush.
    constexpr off_t kWriteBackStep = 512 * 1024;
    if (durable && written - started >= kWriteBackStep) {
      ::sync_file_range(file.fd, started, written - started, SYNC_FILE_RANGE_WRITE);
      started = written;
    }
#endif
  }
  if (durable) {
#if defined(Q_OS_LINUX)
    const int flushed = ::fdatasync(file.fd);
#else
    const int flushed = ::fsync(file.fd);
#endif
    if (flushed != 0) failWrite("flush", path, errno);
  }
#if defined(Q_OS_LINUX) && defined(O_TMPFILE)
  if (file.name.isEmpty()) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.fd);
    const bool named = nameTemporary(file, target, [&](const QByteArray& name) {
      return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
    });
    if (!named) failWrite("name the temporary file for", path, errno);
  }
#endif
  // Held open across the rename, the replaced file's blocks are not freed
  // inside it.
  const int replaced = ::open(target.constData(), O_RDONLY | O_CLOEXEC);
  const FileReplaceSteps& steps = fileReplaceSteps();
  if (const int error = steps.move(file.name.toStdString(), target.toStdString()); error != 0) {
    if (replaced >= 0) ::close(replaced);
    failWrite("replace", path, error);
  }
  // The new file is in place (and flushed when durable): closing it has
  // nothing left to report.
  file.name.clear();
  if (!durable) return replaced;
  // Until the folder is flushed, a power cut can still bring back the entry
  // of the replaced file.
  if (const int error = steps.flushFolder(QFile::encodeName(QFileInfo(path).absolutePath()).toStdString()); error != 0) {
    if (replaced >= 0) ::close(replaced);
    failWrite("flush the folder of", path, error);
  }
  return replaced;
}

void releaseReplaced(int fd) {
  if (fd >= 0) ::close(fd);
}

#else

// The same steps on a system without POSIX files (Windows): the temporary
// file is written through Qt, then flushed, moved and made durable by the
// platform's steps (the flushes only when durable).
int replaceFile(const QString& path, FileText& text, bool durable) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file;
  const qint64 micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  for (int attempt = 0; attempt < 100 && !file.isOpen(); ++attempt) {
    file.setFileName(path + u'.' + QString::number(micros + attempt) + QStringLiteral(".tmp"));
    file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
  }
  if (!file.isOpen()) throw FileWriteError(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
  const QString temporary = file.fileName();
  auto fail = [&](const QString& what, const QString& reason) {
    file.close();
    QFile::remove(temporary);
    throw FileWriteError(QStringLiteral("cannot %1 %2: %3").arg(what, path, reason));
  };
  try {
    while (const std::optional<std::string_view> piece = text.next()) {
      if (file.write(piece->data(), qint64(piece->size())) != qint64(piece->size())) break;
    }
  } catch (...) {
    file.close();
    QFile::remove(temporary);
    throw;
  }
  if (file.error() != QFileDevice::NoError || !file.flush()) fail(QStringLiteral("write"), file.errorString());
  file.close();
  const FileReplaceSteps& steps = fileReplaceSteps();
  const std::string from = temporary.toStdString();
  if (const int error = durable ? steps.flushFile(from) : 0; error != 0) {
    fail(QStringLiteral("flush"), QString::fromStdString(fileReplaceErrorText(error)));
  }
  if (const int error = steps.move(from, path.toStdString()); error != 0) {
    fail(QStringLiteral("replace"), QString::fromStdString(fileReplaceErrorText(error)));
  }
  if (!durable) return -1;
  if (const int error = steps.flushFolder(QFileInfo(path).absolutePath().toStdString()); error != 0) {
    throw FileWriteError(QStringLiteral("cannot flush the folder of %1: %2")
                             .arg(path, QString::fromStdString(fileReplaceErrorText(error))));
  }
  return -1;
}

void releaseReplaced(int) {}

#endif

}  // namespace

struct AtomicFileWriter::Impl {
  using Waiter = std::shared_ptr<QPromise<std::exception_ptr>>;
  struct PathState {
    std::shared_ptr<FileText> pending;
    bool durable = false;  // the pending text is to be flushed: one of its waiters asked
    bool running = false;
    std::vector<Waiter> waiters;
  };

  QMutex mutex;
  std::map<QString, PathState> paths;
  QThreadPool pool;

  // Writes the newest text of one path until none is left.
  static void drain(const std::shared_ptr<Impl>& self, const QString& path) {
    for (;;) {
      std::shared_ptr<FileText> text;
      bool durable = false;
      std::vector<Waiter> waiters;
      {
        QMutexLocker lock(&self->mutex);
        auto& state = self->paths[path];
        if (!state.pending) {
          state.running = false;
          self->paths.erase(path);
          return;
        }
        text = std::move(state.pending);
        state.pending.reset();
        durable = state.durable;
        waiters.swap(state.waiters);
      }
      std::exception_ptr error;
      int replaced = -1;
      try {
        replaced = replaceFile(path, *text, durable);
      } catch (...) {
        error = std::current_exception();
      }
      for (auto& waiter : waiters) {
        waiter->addResult(error);
        waiter->finish();
      }
      // What is not needed for the new file to be in place is let go only
      // now: the text's buffers, and the replaced file's blocks on the other
      // worker, so that the next write of this path does not wait for it.
      text.reset();
      if (replaced >= 0) self->pool.start([replaced] { releaseReplaced(replaced); });
    }
  }
};

AtomicFileWriter::AtomicFileWriter() : _impl(std::make_shared<Impl>()) { _impl->pool.setMaxThreadCount(2); }

AtomicFileWriter::~AtomicFileWriter() { flushAll(); }

AtomicFileWriter& AtomicFileWriter::shared() {
  static AtomicFileWriter writer;
  return writer;
}

QCoro::Task<> AtomicFileWriter::write(const QString& path, QByteArray bytes, Durability durability) {
  std::shared_ptr<FileText> text = std::make_shared<BytesText>(std::move(bytes));
  QCoro::Task<> writing = write(path, std::move(text), durability);
  co_await writing;
}

QCoro::Task<> AtomicFileWriter::write(const QString& path, std::shared_ptr<FileText> text, Durability durability) {
  auto waiter = std::make_shared<QPromise<std::exception_ptr>>();
  QFuture<std::exception_ptr> done = waiter->future();
  waiter->start();
  bool startJob = false;
  {
    QMutexLocker lock(&_impl->mutex);
    auto& state = _impl->paths[path];
    const bool durable = durability == Durability::flushed;
    state.durable = state.pending ? state.durable || durable : durable;
    state.pending = std::move(text);
    state.waiters.push_back(waiter);
    if (!state.running) {
      state.running = true;
      startJob = true;
    }
  }
  if (startJob) {
    std::shared_ptr<Impl> impl = _impl;
    _impl->pool.start([impl, path] { Impl::drain(impl, path); });
  }
  const std::exception_ptr error = co_await done;
  if (error) std::rethrow_exception(error);
}

void AtomicFileWriter::flushAll() { _impl->pool.waitForDone(); }

void AtomicFileWriter::writeNow(const QString& path, const QByteArray& bytes) {
  BytesText text(bytes);
  writeNow(path, text);
}

void AtomicFileWriter::writeNow(const QString& path, FileText& text) { releaseReplaced(replaceFile(path, text, true)); }

QString keepFileAside(const QString& path) {
  QString target = path + QStringLiteral(".corrupt");
  for (int n = 1; QFile::exists(target); ++n) target = path + QStringLiteral(".corrupt.%1").arg(n);
  return QFile::rename(path, target) ? target : QString();
}

}  // namespace app
