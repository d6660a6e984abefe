#include "app_log_kit/app_logger.h"

#include <QFile>
#include <QStringBuilder>
#include <QThread>
#include <algorithm>
#include <mutex>
#include <utility>

#include "app_core_kit/preference_store.h"
#include "app_log_kit/log_redaction.h"
#include "app_log_kit/logging.h"
#include "console_printer.h"
#include "intake_queue.h"
#include "log_worker.h"

namespace app {

namespace {
// The logger whose persisted entries this thread is putting into the store:
// entries it logs meanwhile (an observer of the store) are not written to the
// files. Entries of other threads are written as always.
thread_local const AppLogger* replayingHere = nullptr;
}  // namespace

// One queued piece of work for the intake thread.
struct AppLogger::Item {
  enum class Kind : quint8 { entry, flushTick, consoleSlice, consoleDrain };
  Kind kind = Kind::entry;
  bool toStore = false;  // logging was on when the entry was made
  bool toFiles = false;  // ... and no replay was running
  qint64 atMs = 0;       // clock ms: when the entry was made, or when the tick fired
  LogEntry entry;
  // Joined to the message as " | " + details by the intake, so that the
  // logging thread copies no text.
  QString details;
};

// The intake queue, and the timers its thread asks the logger's thread to start.
struct AppLogger::Intake {
  // A flood of entries waits for the intake beyond this many queued items
  // instead of growing the queue without bound.
  static constexpr size_t kMaxQueued = 262144;
  // Chunks kept for reuse: 4,096 items.
  static constexpr int kSpareChunks = 32;

  // The intake may be waiting for the file thread (a sink past its pending
  // limit), so entries made there never wait for room.
  explicit Intake(AppLogger& logger)
      : queue([&logger](IntakeChunk<Item>* first) { logger.takeIn(first); }, kMaxQueued, kSpareChunks,
              [] { return !logWorker().onWorkerThread(); }) {}

  std::mutex requestMutex;
  std::optional<qint64> flushDueMs;
  bool consoleSlice = false;
  bool requestPosted = false;
  IntakeQueue<Item> queue;  // last: its thread stops first
};

AppLogger::AppLogger(AppLoggerOptions options)
    : _options(std::move(options)),
      _main(std::make_unique<LogFileSink>(_options.folderResolver, _options.mainFileName, _options.mainMaxBytes)),
      _console(std::make_unique<ConsolePrinter>()) {
  for (const auto& [label, file] : _options.labelFiles) {
    _labelSinks[label] = std::make_unique<LogFileSink>(_options.folderResolver, file.first, file.second);
  }
  _intake = std::make_unique<Intake>(*this);
}

AppLogger::~AppLogger() {
  detachLoggingPackage();
  if (_flushTimer) _options.clock->cancelTimer(_flushTimer);
  if (_consoleTimer) _options.clock->cancelTimer(_consoleTimer);
  // The intake takes in what is queued before it stops (it may still use the
  // logger meanwhile); the sinks then write what is pending as they go away.
  _intake->queue.stop();
}

bool AppLogger::onOwnThread() const { return QThread::currentThread() == thread(); }

void AppLogger::enqueue(Item&& item) { _intake->queue.push(std::move(item)); }

void AppLogger::drain() {
  _intake->queue.waitTakenIn();
  // Timers the intake asked for start now rather than at the next event loop
  // turn (a test's fake clock sees them at once).
  if (onOwnThread()) serveTimerRequests();
}

void AppLogger::takeIn(IntakeChunk<Item>* first) {
  QList<LogEntry> stored;
  std::optional<qint64> flushDue;
  auto takeOne = [&](Item& item) {
    switch (item.kind) {
      case Item::Kind::entry: {
        LogEntry& entry = item.entry;
        if (!item.details.isEmpty()) entry.message = entry.message % QLatin1String(" | ") % item.details;
        entry.message = redactLogText(entry.message);
        if (entry.error) entry.error = redactLogText(*entry.error);
        if (entry.stack) entry.stack = redactLogText(*entry.stack);
        if (_options.printToConsole) _console->queue(entry.label, entry.text());
        if (!item.toStore) return;
        if (item.toFiles) {
          _main->append(entry, item.atMs);
          if (auto it = _labelSinks.find(entry.label); it != _labelSinks.end()) it->second->append(entry, item.atMs);
        }
        // Only the newest kCapacity of a long batch can stay in the store.
        if (stored.size() >= qsizetype(2 * LogStore::kCapacity)) stored.remove(0, qsizetype(LogStore::kCapacity));
        stored.push_back(std::move(entry));
        return;
      }
      case Item::Kind::flushTick: {
        auto earliest = [&](std::optional<qint64> due) {
          if (due && (!flushDue || *due < *flushDue)) flushDue = due;
        };
        earliest(_main->flushIfDue(item.atMs));
        for (auto& [label, sink] : _labelSinks) earliest(sink->flushIfDue(item.atMs));
        return;
      }
      case Item::Kind::consoleSlice:
        _consoleCooling = false;
        return;
      case Item::Kind::consoleDrain:
        _console->drain();
        _consoleCooling = false;
        return;
    }
  };
  for (IntakeChunk<Item>* chunk = first; chunk; chunk = chunk->next) {
    for (int i = 0; i < chunk->count; ++i) takeOne(chunk->at(i));
  }
  if (!stored.isEmpty()) _store.addAll(std::move(stored));
  bool slice = false;
  if (!_consoleCooling && !_console->empty() && _console->printSlice()) {
    _consoleCooling = true;
    slice = true;
  }
  if (flushDue || slice) requestTimers(flushDue, slice);
}

void AppLogger::requestTimers(std::optional<qint64> flushDueMs, bool consoleSlice) {
  Intake& in = *_intake;
  bool post = false;
  {
    std::lock_guard lock(in.requestMutex);
    if (flushDueMs && (!in.flushDueMs || *flushDueMs < *in.flushDueMs)) in.flushDueMs = flushDueMs;
    in.consoleSlice = in.consoleSlice || consoleSlice;
    post = !std::exchange(in.requestPosted, true);
  }
  if (post) QMetaObject::invokeMethod(this, [this] { serveTimerRequests(); }, Qt::QueuedConnection);
}

void AppLogger::serveTimerRequests() {
  Intake& in = *_intake;
  std::optional<qint64> flushDue;
  bool slice = false;
  {
    std::lock_guard lock(in.requestMutex);
    flushDue = std::exchange(in.flushDueMs, std::nullopt);
    slice = std::exchange(in.consoleSlice, false);
    in.requestPosted = false;
  }
  if (flushDue) armFlushTimer(*flushDue);
  if (slice && !_consoleTimer) {
    _consoleTimer = _options.clock->startTimer(std::chrono::milliseconds(ConsolePrinter::kSliceMs), [this] {
      _consoleTimer = 0;
      Item item;
      item.kind = Item::Kind::consoleSlice;
      enqueue(std::move(item));
    });
  }
}

void AppLogger::armFlushTimer(qint64 dueMs) {
  if (_flushTimer && _flushTimerDueMs <= dueMs) return;
  if (_flushTimer) _options.clock->cancelTimer(_flushTimer);
  const qint64 delay = std::clamp<qint64>(dueMs - _options.clock->nowMicros() / 1000, 0, LogFileSink::kFlushDelayMs);
  _flushTimerDueMs = dueMs;
  _flushTimerSet = true;
  _flushTimer = _options.clock->startTimer(std::chrono::milliseconds(delay), [this] {
    _flushTimer = 0;
    _flushTimerSet = false;
    // The tick follows every entry queued so far; the intake writes the
    // batches that are 500 ms old by then and asks again for the others.
    Item tick;
    tick.kind = Item::Kind::flushTick;
    tick.atMs = _options.clock->nowMicros() / 1000;
    enqueue(std::move(tick));
  });
}

void AppLogger::attachLoggingPackage(LabelChooser labelFor, RecordFilter drop) {
  detachLoggingPackage();
  logging::setRootLevel(logging::kAll);
  _bridge = logging::subscribe([this, labelFor = std::move(labelFor), drop = std::move(drop)](
                                   const logging::LogRecord& record) {
    if (drop && drop(record.level, record.loggerName)) return;
    LogEntry entry;
    entry.localMicros = localMicrosFromEpoch(record.epochMicros);
    entry.level = record.level >= logging::kError     ? AppLogLevel::error
                  : record.level >= logging::kWarning ? AppLogLevel::warning
                  : record.level < logging::kInfo     ? AppLogLevel::debug
                                                      : AppLogLevel::info;
    entry.label = labelFor ? labelFor(record.loggerName) : QStringLiteral("app");
    entry.message = record.loggerName.isEmpty()
                        ? record.message
                        : QLatin1Char('[') + record.loggerName + QStringLiteral("] ") + record.message;
    entry.error = record.error;
    entry.stack = record.stackTrace;
    add(std::move(entry));
  });
}

void AppLogger::detachLoggingPackage() {
  if (_bridge) logging::unsubscribe(_bridge);
  _bridge = 0;
}

qint64 AppLogger::nowLocalMicros() const { return localMicrosFromEpoch(_options.clock->nowMicros()); }

void AppLogger::log(const QString& label, const QString& text, const QString& details, AppLogLevel level) {
  const qint64 now = _options.clock->nowMicros();
  LogEntry entry;
  entry.localMicros = localMicrosFromEpoch(now);
  entry.level = level;
  entry.label = label;
  entry.message = text;
  queueEntry(std::move(entry), details, now);
}

void AppLogger::error(const QString& label, const QString& text, std::optional<QString> err,
                      std::optional<QString> stack) {
  const qint64 now = _options.clock->nowMicros();
  LogEntry entry;
  entry.localMicros = localMicrosFromEpoch(now);
  entry.level = AppLogLevel::error;
  entry.label = label;
  entry.message = text;
  entry.error = std::move(err);
  entry.stack = std::move(stack);
  queueEntry(std::move(entry), QString(), now);
}

void AppLogger::add(LogEntry entry) { queueEntry(std::move(entry), QString(), _options.clock->nowMicros()); }

void AppLogger::queueEntry(LogEntry entry, const QString& details, qint64 nowMicros) {
  const bool on = _enabled.load(std::memory_order_relaxed);
  if (!on && !_options.printToConsole) return;
  Item item;
  item.toStore = on;
  item.toFiles = on && replayingHere != this;
  item.atMs = nowMicros / 1000;
  item.entry = std::move(entry);
  item.details = details;
  const bool toFiles = item.toFiles;
  const qint64 dueMs = item.atMs + LogFileSink::kFlushDelayMs;
  enqueue(std::move(item));
  // Checked after queueing: a timer that fires meanwhile ticks after this entry.
  if (toFiles && !_flushTimerSet.load()) {
    if (onOwnThread()) {
      armFlushTimer(dueMs);
    } else {
      requestTimers(dueMs, false);
    }
  }
}

LogStore& AppLogger::store() {
  drain();
  return _store;
}

LogFileSink& AppLogger::mainSink() {
  drain();
  return *_main;
}

LogFileSink* AppLogger::labelSink(const QString& label) {
  drain();
  auto it = _labelSinks.find(label);
  return it == _labelSinks.end() ? nullptr : it->second.get();
}

void AppLogger::restoreEnabled() {
  const bool on = _prefs ? _prefs->getBool(kEnabledKey).value_or(true) : true;
  if (on != _enabled) {
    _enabled = on;
    emit enabledChanged(on);
  }
}

QCoro::Task<> AppLogger::setEnabled(bool on) {
  if (on == _enabled) co_return;
  _enabled = on;
  emit enabledChanged(on);
  if (_prefs) {
    try {
      co_await _prefs->setBool(kEnabledKey, on);
    } catch (...) {
      // The switch still applies for this run.
    }
  }
}

QCoro::Task<> AppLogger::ensureInit() {
  const std::optional<QString> documents =
      _options.documentsFolder ? _options.documentsFolder() : std::optional<QString>();
  co_await _main->ensureInit();
  co_await _main->removeLegacySharedFile(_prefs, documents);
  for (auto& [label, sink] : _labelSinks) {
    co_await sink->ensureInit();
    co_await sink->removeLegacySharedFile(_prefs, documents);
  }
}

QCoro::Task<> AppLogger::replayPersisted() {
  drain();
  for (auto& [label, sink] : _labelSinks) co_await sink->replayTail();
  QList<LogEntry> entries = co_await _main->replayTail();
  if (entries.isEmpty()) co_return;
  replayingHere = this;
  try {
    _store.addAll(std::move(entries));
  } catch (...) {
  }
  replayingHere = nullptr;
}

QCoro::Task<> AppLogger::flush() {
  drain();
  co_await _main->flush();
  for (auto& [label, sink] : _labelSinks) co_await sink->flush();
}

void AppLogger::flushBlocking() {
  if (_intake->queue.onIntakeThread()) {
    _console->drain();
  } else {
    Item item;
    item.kind = Item::Kind::consoleDrain;
    enqueue(std::move(item));
    drain();
  }
  _main->flushQueued();
  for (auto& [label, sink] : _labelSinks) sink->flushQueued();
  _main->waitForWrites();
  for (auto& [label, sink] : _labelSinks) sink->waitForWrites();
}

QCoro::Task<std::optional<QString>> AppLogger::filePath() {
  drain();
  co_await _main->flush();
  co_return _main->filePath();
}

QCoro::Task<QStringList> AppLogger::labelFilePaths() {
  drain();
  QStringList paths;
  for (auto& [label, sink] : _labelSinks) {
    co_await sink->flush();
    auto path = sink->filePath();
    if (path && QFile::exists(*path)) paths << *path;
  }
  co_return paths;
}

QCoro::Task<bool> AppLogger::clear() {
  drain();
  _store.clear();
  for (auto& [label, sink] : _labelSinks) co_await sink->clear();
  const bool cleared = co_await _main->clear();
  co_return cleared;
}

}  // namespace app
