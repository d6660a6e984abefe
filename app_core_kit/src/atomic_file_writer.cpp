#include "app_core_kit/atomic_file_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QMutex>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>
#include <map>
#include <qcorofuture.h>
#include <vector>

namespace app {

struct AtomicFileWriter::Impl {
  using Waiter = std::shared_ptr<QPromise<QString>>;
  struct PathState {
    QByteArray pending;
    bool hasPending = false;
    bool running = false;
    std::vector<Waiter> waiters;
  };

  QMutex mutex;
  std::map<QString, PathState> paths;
  QThreadPool pool;

  // Writes the newest bytes of one path until none are left.
  static void drain(const std::shared_ptr<Impl>& self, const QString& path) {
    for (;;) {
      QByteArray bytes;
      std::vector<Waiter> waiters;
      {
        QMutexLocker lock(&self->mutex);
        auto& state = self->paths[path];
        if (!state.hasPending) {
          state.running = false;
          self->paths.erase(path);
          return;
        }
        bytes = std::move(state.pending);
        state.pending.clear();
        state.hasPending = false;
        waiters.swap(state.waiters);
      }
      QString error;
      try {
        writeNow(path, bytes);
      } catch (const FileWriteError& e) {
        error = e.message();
      }
      for (auto& waiter : waiters) {
        waiter->addResult(error);
        waiter->finish();
      }
    }
  }
};

AtomicFileWriter::AtomicFileWriter() : _impl(std::make_shared<Impl>()) { _impl->pool.setMaxThreadCount(2); }

AtomicFileWriter::~AtomicFileWriter() { flushAll(); }

AtomicFileWriter& AtomicFileWriter::shared() {
  static AtomicFileWriter writer;
  return writer;
}

QCoro::Task<> AtomicFileWriter::write(const QString& path, QByteArray bytes) {
  auto waiter = std::make_shared<QPromise<QString>>();
  QFuture<QString> done = waiter->future();
  waiter->start();
  bool startJob = false;
  {
    QMutexLocker lock(&_impl->mutex);
    auto& state = _impl->paths[path];
    state.pending = std::move(bytes);
    state.hasPending = true;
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
  const QString error = co_await done;
  if (!error.isEmpty()) throw FileWriteError(error);
}

void AtomicFileWriter::flushAll() { _impl->pool.waitForDone(); }

void AtomicFileWriter::writeNow(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    throw FileWriteError(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
  }
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    throw FileWriteError(QStringLiteral("cannot write %1: %2").arg(path, reason));
  }
}

QString keepFileAside(const QString& path) {
  QString target = path + QStringLiteral(".corrupt");
  for (int n = 1; QFile::exists(target); ++n) target = path + QStringLiteral(".corrupt.%1").arg(n);
  return QFile::rename(path, target) ? target : QString();
}

}  // namespace app
