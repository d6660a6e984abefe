#pragma once
// One append-only log file. Lines are batched: a batch is written 500 ms after
// its first entry, warnings and errors and 65,536 pending characters ask for
// a write at once. The logger feeds the sink from its intake thread and tells
// it when time has passed (flushIfDue); the sink's own operations may be
// called from any thread. Writes run one after another on the log's file
// thread; no file stays open between writes. File errors are swallowed.
//
// A sink has at most one write waiting on the file thread. A warning while
// one waits moves the end of what it writes up to the new line, so a flood of
// warnings joins one batch instead of queueing a write each; lines after that
// end keep waiting for their own batch. Past kMaxPendingChars with a write
// still waiting, append waits for it to take its lines (the intake then holds
// back the loggers, as it does for any flood).

#include <QFuture>
#include <QList>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <qcorotask.h>

#include "app_log_kit/log_entry.h"

namespace app {

class PreferenceStore;

// Resolves the folder of the log files; none when it cannot.
using LogFolderResolver = std::function<std::optional<QString>()>;

class LogFileSink {
 public:
  static constexpr int kFlushDelayMs = 500;
  static constexpr qsizetype kImmediateFlushChars = 65536;
  static constexpr qint64 kReplayBytes = 1048576;
  static constexpr int kReplayLines = 1000;
  static constexpr qsizetype kMaxPendingChars = 1048576;

  explicit LogFileSink(LogFolderResolver resolver, QString fileName = QStringLiteral("app_log.log"),
                       qint64 maxFileBytes = 5242880);
  ~LogFileSink();
  LogFileSink(const LogFileSink&) = delete;
  LogFileSink& operator=(const LogFileSink&) = delete;

  const QString& fileName() const { return _fileName; }
  qint64 maxFileBytes() const { return _maxFileBytes; }

  // Adds the entry's line; madeAtMs is the clock's time (ms since the epoch)
  // the entry was made, from which the 500 ms of its batch run when it is the
  // batch's first.
  void append(const LogEntry& entry, qint64 madeAtMs);
  // Writes the pending lines when their batch is 500 ms old at nowMs; returns
  // the time at which the lines still pending fall due, if any.
  std::optional<qint64> flushIfDue(qint64 nowMs);
  // Writes what is pending and waits for every write of this sink.
  QCoro::Task<> flush();
  // Hands what is pending to the worker without waiting.
  void flushQueued();
  // Deletes the file: true when it is gone, false when no folder or the delete failed.
  QCoro::Task<bool> clear();
  QCoro::Task<> ensureInit();
  // The path once the folder is resolved.
  std::optional<QString> filePath() const;
  std::optional<QString> path() const { return filePath(); }
  // Reads back the file's tail (and cuts an oversized file back to it).
  QCoro::Task<QList<LogEntry>> replayTail();
  // Deletes a same-named file in the documents folder once per installation.
  QCoro::Task<> removeLegacySharedFile(PreferenceStore* prefs, std::optional<QString> documentsFolder);

  // Blocks until the queued writes are done (tests and quit).
  void waitForWrites();
  // Number of write jobs handed to the worker so far.
  int writeJobs() const { return _writeJobs.load(); }

 private:
  // With _mutex held: makes sure a write will take the pending lines.
  void flushPendingLocked();
  void enqueueLocked(std::function<void()> job);
  // The queued write, on the file thread; one queued before a clear
  // (another generation) writes nothing.
  void writePending(quint64 generation);
  std::optional<QString> pathLocked() const;
  // Resolves the folder without holding _mutex while the resolver runs.
  bool resolve();

  LogFolderResolver _resolver;
  const QString _fileName;
  const qint64 _maxFileBytes;
  mutable std::mutex _mutex;
  std::optional<QString> _folder;
  // The formatted lines waiting for the next write, and when their batch began.
  QString _pending;
  qint64 _batchStartMs = 0;
  // A write is queued and has not yet taken its lines: the first _writeUpTo
  // characters of _pending. The lines after them began at _nextBatchStartMs.
  bool _writeQueued = false;
  qsizetype _writeUpTo = 0;
  quint64 _generation = 0;  // counts the clears
  qint64 _nextBatchStartMs = 0;
  std::condition_variable _taken;  // signalled when the write takes its lines
  QFuture<void> _lastWrite;
  std::atomic<int> _writeJobs{0};
};

}  // namespace app
