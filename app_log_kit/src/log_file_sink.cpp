#include "app_log_kit/log_file_sink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <qcorofuture.h>

#include "app_core_kit/preference_store.h"
#include "log_worker.h"

namespace app {

SerialWorker& logWorker() {
  // Never destroyed: entries may still be written while statics go away.
  static SerialWorker* worker = new SerialWorker();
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
  out.append('\n');
  file.write(out);
  file.flush();
  file.close();
}

}  // namespace

LogFileSink::LogFileSink(Clock& clock, LogFolderResolver resolver, QString fileName, qint64 maxFileBytes)
    : _clock(clock), _resolver(std::move(resolver)), _fileName(std::move(fileName)), _maxFileBytes(maxFileBytes) {}

LogFileSink::~LogFileSink() {
  if (_timer) _clock.cancelTimer(_timer);
  _timer = 0;
  flushPending();
  waitForWrites();
}

bool LogFileSink::resolve() {
  if (!_folder && _resolver) {
    try {
      _folder = _resolver();
    } catch (...) {
      _folder.reset();
    }
  }
  return _folder.has_value();
}

std::optional<QString> LogFileSink::filePath() const {
  if (!_folder) return std::nullopt;
  return QDir::toNativeSeparators(*_folder + QLatin1Char('/') + _fileName);
}

void LogFileSink::append(const LogEntry& entry) {
  _pending.push_back(entry);
  _pendingChars += entry.lineSize();
  if (entry.level == AppLogLevel::warning || entry.level == AppLogLevel::error ||
      _pendingChars >= kImmediateFlushChars) {
    if (_timer) _clock.cancelTimer(_timer);
    _timer = 0;
    flushPending();
    return;
  }
  if (!_timer) {
    _timer = _clock.startTimer(std::chrono::milliseconds(kFlushDelayMs), [this] {
      _timer = 0;
      flushPending();
    });
  }
}

void LogFileSink::enqueue(std::function<void()> job) {
  ++_writeJobs;
  _lastWrite = logWorker().run([job = std::move(job)] {
    try {
      job();
    } catch (...) {
      // File errors never reach the log's callers.
    }
  });
}

void LogFileSink::releaseWrittenBatches() {
  while (!_batches.empty() && _batches.front().written.isFinished()) _batches.pop_front();
}

void LogFileSink::flushPending() {
  _timer = 0;
  releaseWrittenBatches();
  if (_pending.empty()) return;
  // The entries go to the worker, which formats and encodes them.
  auto entries = std::make_unique<const std::vector<LogEntry>>(std::move(_pending));
  const qsizetype chars = _pendingChars;
  _pending = {};
  _pending.reserve(64);
  _pendingChars = 0;
  if (!resolve()) return;  // no folder: these entries are lost, the next write asks again
  const QString path = *filePath();
  const std::vector<LogEntry>* batch = entries.get();
  enqueue([path, chars, batch] {
    QString text;
    text.reserve(chars);
    for (const LogEntry& entry : *batch) entry.appendLine(text);
    appendToFile(path, text);
  });
  _batches.push_back({std::move(entries), _lastWrite});
}

void LogFileSink::waitForWrites() {
  _lastWrite.waitForFinished();
  releaseWrittenBatches();
}

void LogFileSink::flushQueued() {
  if (_timer) _clock.cancelTimer(_timer);
  _timer = 0;
  flushPending();
}

QCoro::Task<> LogFileSink::flush() {
  flushQueued();
  QFuture<void> last = _lastWrite;
  co_await last;
}

QCoro::Task<> LogFileSink::ensureInit() {
  resolve();
  co_return;
}

QCoro::Task<bool> LogFileSink::clear() {
  if (_timer) _clock.cancelTimer(_timer);
  _timer = 0;
  _pending.clear();
  _pendingChars = 0;
  if (!resolve()) co_return false;
  const QString path = *filePath();
  QFuture<bool> removed = logWorker().run([path] {
    QFile file(path);
    return !file.exists() || file.remove();
  });
  _lastWrite = QFuture<void>(removed);
  co_return co_await removed;
}

QCoro::Task<QList<LogEntry>> LogFileSink::replayTail() {
  if (!resolve()) co_return {};
  const QString path = *filePath();
  const qint64 maxBytes = _maxFileBytes;
  ++_writeJobs;
  QFuture<QList<LogEntry>> done = logWorker().run([path, maxBytes] {
    try {
      TailResult tail = readTail(path);
      if (tail.fileSize > maxBytes) rewriteFile(path, tail.rawLines);
      return tail.entries;
    } catch (...) {
      return QList<LogEntry>();
    }
  });
  _lastWrite = QFuture<void>(done);
  co_return co_await done;
}

QCoro::Task<> LogFileSink::removeLegacySharedFile(PreferenceStore* prefs, std::optional<QString> documentsFolder) {
  if (!prefs || !documentsFolder) co_return;
  // Never our own file: only a copy left in a different, shared folder.
  if (resolve() && QDir(*documentsFolder) == QDir(*_folder)) co_return;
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
