#include "app_log_kit/app_logger.h"

#include <QFile>
#include <QStringBuilder>

#include "app_core_kit/preference_store.h"
#include "app_log_kit/log_redaction.h"
#include "app_log_kit/logging.h"
#include "console_printer.h"

namespace app {

AppLogger::AppLogger(AppLoggerOptions options)
    : _options(std::move(options)),
      _main(std::make_unique<LogFileSink>(*_options.clock, _options.folderResolver, _options.mainFileName,
                                          _options.mainMaxBytes)),
      _console(std::make_unique<ConsolePrinter>(*_options.clock)) {
  for (const auto& [label, file] : _options.labelFiles) {
    _labelSinks[label] =
        std::make_unique<LogFileSink>(*_options.clock, _options.folderResolver, file.first, file.second);
  }
}

AppLogger::~AppLogger() { detachLoggingPackage(); }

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
  LogEntry entry;
  entry.localMicros = nowLocalMicros();
  entry.level = level;
  entry.label = label;
  entry.message = details.isEmpty() ? text : QString(text % QLatin1String(" | ") % details);  // one allocation
  add(std::move(entry));
}

void AppLogger::error(const QString& label, const QString& text, std::optional<QString> err,
                      std::optional<QString> stack) {
  LogEntry entry;
  entry.localMicros = nowLocalMicros();
  entry.level = AppLogLevel::error;
  entry.label = label;
  entry.message = text;
  entry.error = std::move(err);
  entry.stack = std::move(stack);
  add(std::move(entry));
}

void AppLogger::add(LogEntry entry) {
  entry.message = redactLogText(entry.message);
  if (entry.error) entry.error = redactLogText(*entry.error);
  if (entry.stack) entry.stack = redactLogText(*entry.stack);
  if (_options.printToConsole) {
    _console->print(entry.label, entry.text());
  }
  if (!_enabled) return;
  if (_replaying) {
    _store.add(std::move(entry));
    return;
  }
  _main->append(entry);
  if (auto it = _labelSinks.find(entry.label); it != _labelSinks.end()) it->second->append(entry);
  _store.add(std::move(entry));
}

LogFileSink* AppLogger::labelSink(const QString& label) {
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
  for (auto& [label, sink] : _labelSinks) co_await sink->replayTail();
  QList<LogEntry> entries = co_await _main->replayTail();
  if (entries.isEmpty()) co_return;
  _replaying = true;
  try {
    _store.addAll(std::move(entries));
  } catch (...) {
  }
  _replaying = false;
}

QCoro::Task<> AppLogger::flush() {
  co_await _main->flush();
  for (auto& [label, sink] : _labelSinks) co_await sink->flush();
}

void AppLogger::flushBlocking() {
  _console->drain();
  _main->flushQueued();
  for (auto& [label, sink] : _labelSinks) sink->flushQueued();
  _main->waitForWrites();
  for (auto& [label, sink] : _labelSinks) sink->waitForWrites();
}

QCoro::Task<std::optional<QString>> AppLogger::filePath() {
  co_await _main->flush();
  co_return _main->filePath();
}

QCoro::Task<QStringList> AppLogger::labelFilePaths() {
  QStringList paths;
  for (auto& [label, sink] : _labelSinks) {
    co_await sink->flush();
    auto path = sink->filePath();
    if (path && QFile::exists(*path)) paths << *path;
  }
  co_return paths;
}

QCoro::Task<bool> AppLogger::clear() {
  _store.clear();
  for (auto& [label, sink] : _labelSinks) co_await sink->clear();
  co_return co_await _main->clear();
}

}  // namespace app
