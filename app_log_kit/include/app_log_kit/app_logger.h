#pragma once
// The application logger: the store, the main file, the label files and the
// on/off switch. appLogger() is the process-wide one; tests build their own.
//
// Logging from any thread only stamps the entry and queues it; the logger's
// intake thread masks secrets, fills the store, queues the console line and
// formats the file lines, and the file thread writes them. Whatever reads
// what was logged (store(), the sinks, flush, filePath, clear) first waits
// until the intake has taken in every entry queued before the call. Timers
// run on the thread the logger lives on (the UI thread).

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "app_log_kit/log_entry.h"
#include "app_log_kit/log_file_sink.h"
#include "app_log_kit/log_store.h"

namespace app {

class PreferenceStore;
class ConsolePrinter;
template <typename T>
struct IntakeChunk;

struct AppLoggerOptions {
  Clock* clock = nullptr;               // required
  LogFolderResolver folderResolver;     // the application-support folder
  std::function<std::optional<QString>()> documentsFolder;  // for the legacy-file removal
  QString mainFileName = QStringLiteral("app_log.log");
  qint64 mainMaxBytes = 5242880;
  // Extra files per label text (file name, size limit).
  std::map<QString, std::pair<QString, qint64>> labelFiles;
  bool printToConsole = true;
};

class AppLogger : public QObject {
  Q_OBJECT
 public:
  explicit AppLogger(AppLoggerOptions options);
  ~AppLogger() override;


  static inline const QString kEnabledKey = QStringLiteral("app_log_kit.enabled");
  static inline const QString kLegacyRemovedKeyPrefix = QStringLiteral("app_log_kit.legacySharedFileRemoved.");

  // The preference store for the switch and the legacy markers (none: the
  // switch is not persisted).
  void setPreferenceStore(PreferenceStore* prefs) { _prefs = prefs; }
  PreferenceStore* preferenceStore() const { return _prefs; }

  void log(const QString& label, const QString& text, const QString& details = {},
           AppLogLevel level = AppLogLevel::info);
  void error(const QString& label, const QString& text, std::optional<QString> error,
             std::optional<QString> stack);
  void add(LogEntry entry);
  // The time of a new entry.
  qint64 nowLocalMicros() const;

  bool enabled() const { return _enabled.load(); }
  void restoreEnabled();
  QCoro::Task<> setEnabled(bool enabled);

  QCoro::Task<> ensureInit();
  QCoro::Task<> replayPersisted();
  QCoro::Task<> flush();
  void flushBlocking();
  QCoro::Task<std::optional<QString>> filePath();
  QCoro::Task<QStringList> labelFilePaths();
  QCoro::Task<bool> clear();

  // Copies the records of the named loggers into this log. A second call
  // replaces the first subscription.
  using LabelChooser = std::function<QString(const QString& loggerName)>;
  using RecordFilter = std::function<bool(int level, const QString& loggerName)>;  // true: drop
  void attachLoggingPackage(LabelChooser labelFor, RecordFilter drop);
  void detachLoggingPackage();

  // Each waits for the intake first.
  LogStore& store();
  LogFileSink& mainSink();
  LogFileSink* labelSink(const QString& label);
  // Blocks until the intake has taken in every entry queued before the call
  // (returns at once on the intake thread itself).
  void drain();
  Clock& clock() { return *_options.clock; }

 signals:
  void enabledChanged(bool enabled);

 private:
  struct Intake;
  struct Item;
  void queueEntry(LogEntry entry, const QString& details, qint64 nowMicros);
  void enqueue(Item&& item);
  void takeIn(IntakeChunk<Item>* first);       // intake thread
  void armFlushTimer(qint64 dueMs);            // logger's thread
  void requestTimers(std::optional<qint64> flushDueMs, bool consoleSlice);  // any thread
  void serveTimerRequests();                   // logger's thread
  bool onOwnThread() const;

  AppLoggerOptions _options;
  PreferenceStore* _prefs = nullptr;
  LogStore _store;
  std::unique_ptr<LogFileSink> _main;
  std::map<QString, std::unique_ptr<LogFileSink>> _labelSinks;
  std::unique_ptr<ConsolePrinter> _console;  // intake thread
  bool _consoleCooling = false;              // intake thread: a slice was printed, the next waits
  std::atomic<bool> _enabled{true};
  // Set while a file flush timer runs (read by logging threads).
  std::atomic<bool> _flushTimerSet{false};
  TimerId _flushTimer = 0;
  qint64 _flushTimerDueMs = 0;
  TimerId _consoleTimer = 0;
  quint64 _bridge = 0;
  std::unique_ptr<Intake> _intake;
};

// Installs the application log as the reporter of fire-and-forget failures.
void installAppLogAsyncReporter();

}  // namespace app
