#pragma once
// One append-only log file. Lines are batched: a burst is written 500 ms after
// its first entry, warnings and errors and 65,536 pending characters are
// written at once. Writes run one after another on the log's worker thread;
// no file stays open between writes. File errors are swallowed.

#include <QFuture>
#include <QList>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>
#include <vector>

#include "app_core_kit/clock.h"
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

  LogFileSink(Clock& clock, LogFolderResolver resolver, QString fileName = QStringLiteral("app_log.log"),
              qint64 maxFileBytes = 5242880);
  ~LogFileSink();
  LogFileSink(const LogFileSink&) = delete;
  LogFileSink& operator=(const LogFileSink&) = delete;

  const QString& fileName() const { return _fileName; }
  qint64 maxFileBytes() const { return _maxFileBytes; }

  void append(const LogEntry& entry);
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
  int writeJobs() const { return _writeJobs; }

 private:
  void flushPending();
  void enqueue(std::function<void()> job);
  bool resolve();

  Clock& _clock;
  LogFolderResolver _resolver;
  QString _fileName;
  qint64 _maxFileBytes;
  std::optional<QString> _folder;
  // Entries waiting for the next write, and the length of their lines. The
  // lines are formatted by the worker, not by the thread that logs.
  std::vector<LogEntry> _pending;
  qsizetype _pendingChars = 0;
  // Batches handed to the worker. This thread keeps them and frees them once
  // their write is done, so the worker only reads the entries' texts and
  // never changes their reference counts.
  struct Batch {
    std::unique_ptr<const std::vector<LogEntry>> entries;
    QFuture<void> written;
  };
  std::deque<Batch> _batches;
  void releaseWrittenBatches();
  TimerId _timer = 0;
  QFuture<void> _lastWrite;
  int _writeJobs = 0;
};

}  // namespace app
