/*
 * Buffers log lines in memory and writes them to one file on the shared worker. append adds text
 * to _pending, flushPendingLocked marks how much of it is due and queues a job, and writePending
 * takes that text under _mutex but touches the disk after releasing it. clear and replayTail queue
 * their file work on the same worker, so deletes, reads and writes run in queue order, and waiting
 * for _lastWrite also waits for whatever was queued before it. Methods ending in Locked need
 * _mutex held by the caller.
 */
#include "app_log_kit/log_file_sink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>
#include <qcorofuture.h>

#include "app_core_kit/preference_store.h"
#include "log_worker.h"

namespace app {

SerialWorker& logWorker() {
  // Never destroyed: entries may still be written while statics go away.
  // Bounded: each sink keeps at most one write waiting, so only a flood of
  // sinks or of clears and replays could fill it.
  static SerialWorker* worker = new SerialWorker(64);
  return *worker;
}

namespace {

void appendToFile(const QString& path, const QString& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  file.write(text.toUtf8());
  file.flush();
  file.close();
}

struct TailResult {
  QList<LogEntry> entries;
  QStringList rawLines;
  qint64 fileSize = 0;
};

TailResult readTail(const QString& path) {
  TailResult result;
  QFile file(path);
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return result;
  result.fileSize = file.size();
  QByteArray bytes;
  if (result.fileSize <= LogFileSink::kReplayBytes) {
    bytes = file.readAll();
  } else {
    file.seek(result.fileSize - LogFileSink::kReplayBytes);
    bytes = file.read(LogFileSink::kReplayBytes);
    // The window may start inside a line or a UTF-8 character, so everything up to the first line
    // feed goes: "lf\nB\nC" leaves "B\nC". A window without a line feed yields nothing.
    const qsizetype firstBreak = bytes.indexOf('\n');
    bytes = firstBreak < 0 ? QByteArray() : bytes.mid(firstBreak + 1);
  }
  file.close();
  const QString text = QString::fromUtf8(bytes);
  QStringList lines;
  for (const QString& line : text.split(u'\n')) {
    if (!line.trimmed().isEmpty()) lines << line;
  }
  if (lines.size() > LogFileSink::kReplayLines) lines = lines.mid(lines.size() - LogFileSink::kReplayLines);
  // Lines that do not parse are missing from entries but stay in rawLines, so a rewrite keeps them
  // in the file.
  for (const QString& line : lines) {
    if (auto entry = LogEntry::tryParseLine(line)) result.entries << std::move(*entry);
  }
  result.rawLines = std::move(lines);
  return result;
}

void rewriteFile(const QString& path, const QStringList& lines) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  QByteArray out = lines.join(u'\n').toUtf8();
  // The closing line feed lets the next append start on a line of its own.
  out.append('\n');
  file.write(out);
  file.flush();
  file.close();
}

}  // namespace

LogFileSink::LogFileSink(LogFolderResolver resolver, QString fileName, qint64 maxFileBytes)
    : _resolver(std::move(resolver)), _fileName(std::move(fileName)), _maxFileBytes(maxFileBytes) {}

LogFileSink::~LogFileSink() {
  // Queued writes hold a pointer to this sink, so they must finish before its members go away.
  flushQueued();
  waitForWrites();
}

bool LogFileSink::resolve() {
  {
    std::lock_guard lock(_mutex);
    if (_folder) return true;
  }
  if (!_resolver) return false;
  std::optional<QString> folder;
  try {
    // Runs without the lock, so a slow resolver does not hold up append. Two threads may both ask;
    // the first folder stored wins. An empty answer or an exception is not remembered, so the next
    // call asks again.
    folder = _resolver();
  } catch (...) {
    folder.reset();
  }
  std::lock_guard lock(_mutex);
  if (!_folder) _folder = std::move(folder);
  return _folder.has_value();
}

std::optional<QString> LogFileSink::pathLocked() const {
  if (!_folder) return std::nullopt;
  return QDir::toNativeSeparators(*_folder + QLatin1Char('/') + _fileName);
}

std::optional<QString> LogFileSink::filePath() const {
  std::lock_guard lock(_mutex);
  return pathLocked();
}

void LogFileSink::append(const LogEntry& entry, qint64 madeAtMs) {
  std::unique_lock lock(_mutex);
  // A full buffer makes the caller wait until the queued write has taken its text. The worker
  // thread must not wait here: it is the one that runs that write.
  if (_pending.size() >= kMaxPendingChars && _writeQueued && !logWorker().onWorkerThread()) {
    _taken.wait(lock, [&] { return !_writeQueued; });
  }
  if (_pending.isEmpty()) {
    _batchStartMs = madeAtMs;
    if (_pending.capacity() < 16384) _pending.reserve(16384);
  }
  // The queued write covers everything so far, so this entry is the first one beyond it and starts
  // the delay of the next batch.
  if (_writeQueued && _pending.size() == _writeUpTo) _nextBatchStartMs = madeAtMs;
  entry.appendLine(_pending);
  if (entry.level == AppLogLevel::warning || entry.level == AppLogLevel::error ||
      _pending.size() >= kImmediateFlushChars) {
    flushPendingLocked();
  }
}

std::optional<qint64> LogFileSink::flushIfDue(qint64 nowMs) {
  std::lock_guard lock(_mutex);
  // Only the lines that no queued write takes are still waiting.
  if (_pending.size() == (_writeQueued ? _writeUpTo : 0)) return std::nullopt;
  const qint64 start = _writeQueued ? _nextBatchStartMs : _batchStartMs;
  const qint64 due = start + kFlushDelayMs;
  // A batch from "after" now means the wall clock went back: write it rather
  // than wait for the clock to catch up.
  if (due > nowMs && start <= nowMs) return due;
  flushPendingLocked();
  return std::nullopt;
}

void LogFileSink::enqueueLocked(std::function<void()> job) {
  ++_writeJobs;
  _lastWrite = logWorker().run([job = std::move(job)] {
    try {
      job();
    } catch (...) {
      // File errors never reach the log's callers.
    }
  });
}

void LogFileSink::flushPendingLocked() {
  if (_pending.isEmpty()) return;
  // If a write is already queued, moving the mark is enough: with 100 characters marked and 140
  // now waiting, the same job takes all 140.
  _writeUpTo = _pending.size();
  if (_writeQueued) return;
  _writeQueued = true;
  enqueueLocked([this, generation = _generation] { writePending(generation); });
}

void LogFileSink::writePending(quint64 generation) {
  QString text;
  {
    std::lock_guard lock(_mutex);
    // A clear came after this job was queued. It must leave before changing _writeQueued or
    // _writeUpTo, which may already describe a newer job.
    if (generation != _generation) return;
    if (_writeUpTo >= _pending.size()) {
      text = std::exchange(_pending, QString());
    } else {
      // With 140 characters waiting and 100 marked, 100 are written and 40 stay, keeping the start
      // time noted for them in append.
      text = _pending.left(_writeUpTo);
      _pending.remove(0, _writeUpTo);
      _batchStartMs = _nextBatchStartMs;
    }
    _writeQueued = false;
    _writeUpTo = 0;
  }
  _taken.notify_all();
  if (text.isEmpty()) return;
  // The write resolves the folder itself: without one the text is lost and
  // the next write asks again.
  if (!resolve()) return;
  std::optional<QString> path = filePath();
  if (path) appendToFile(*path, text);
}

void LogFileSink::waitForWrites() {
  QFuture<void> last;
  {
    std::lock_guard lock(_mutex);
    last = _lastWrite;
  }
  last.waitForFinished();
}

void LogFileSink::flushQueued() {
  std::lock_guard lock(_mutex);
  flushPendingLocked();
}

QCoro::Task<> LogFileSink::flush() {
  flushQueued();
  // The future is copied out so that the lock is not held across the co_await.
  QFuture<void> last;
  {
    std::lock_guard lock(_mutex);
    last = _lastWrite;
  }
  co_await last;
}

QCoro::Task<> LogFileSink::ensureInit() {
  resolve();
  co_return;
}

QCoro::Task<bool> LogFileSink::clear() {
  {
    std::lock_guard lock(_mutex);
    _pending.clear();
    // A write still queued is left with nothing to write; the next flush
    // queues its own after the delete.
    ++_generation;
    _writeQueued = false;
    _writeUpTo = 0;
  }
  // Wakes any append waiting on a full buffer; the outdated job returns without notifying.
  _taken.notify_all();
  if (!resolve()) co_return false;
  QFuture<bool> removed;
  {
    std::lock_guard lock(_mutex);
    const QString path = *pathLocked();
    // A write that had already taken its text runs ahead of this job, so its lines are deleted
    // too. A missing file counts as removed.
    removed = logWorker().run([path] {
      QFile file(path);
      return !file.exists() || file.remove();
    });
    _lastWrite = QFuture<void>(removed);
  }
  const bool gone = co_await removed;
  co_return gone;
}

QCoro::Task<QList<LogEntry>> LogFileSink::replayTail() {
  if (!resolve()) co_return {};
  const qint64 maxBytes = _maxFileBytes;
  QFuture<QList<LogEntry>> done;
  {
    std::lock_guard lock(_mutex);
    const QString path = *pathLocked();
    ++_writeJobs;
    done = logWorker().run([path, maxBytes] {
      try {
        TailResult tail = readTail(path);
        // An oversized file is cut down to the tail just read. This runs on the worker, so no
        // append can fall between the read and the rewrite.
        if (tail.fileSize > maxBytes) rewriteFile(path, tail.rawLines);
        return tail.entries;
      } catch (...) {
        return QList<LogEntry>();
      }
    });
    _lastWrite = QFuture<void>(done);
  }
  QList<LogEntry> entries = co_await done;
  co_return entries;
}

QCoro::Task<> LogFileSink::removeLegacySharedFile(PreferenceStore* prefs, std::optional<QString> documentsFolder) {
  if (!prefs || !documentsFolder) co_return;
  // Never our own file: only a copy left in a different, shared folder.
  // (once resolved, the folder never changes)
  if (resolve() && QDir(*documentsFolder) == QDir(*_folder)) co_return;
  // The file name is part of the key, so each sink's cleanup is remembered separately.
  const QString key = QStringLiteral("app_log_kit.legacySharedFileRemoved.") + _fileName;
  if (prefs->getBool(key).value_or(false)) co_return;
  try {
    const QString legacy = *documentsFolder + QLatin1Char('/') + _fileName;
    if (QFile::exists(legacy) && !QFile::remove(legacy)) co_return;
    co_await prefs->setBool(key, true);
  } catch (...) {
    // The marker stays unset; the next start tries again.
  }
}

}  // namespace app
