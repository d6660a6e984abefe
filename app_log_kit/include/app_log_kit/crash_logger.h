#pragma once
// The crash log: "crash_log.txt" (every crash and UI error block, kept for
// seven days with repeats merged) and "last_crash.txt" (the latest block) in
// the application-support folder. None of these functions throws; file
// errors go to the console.
//
// The crash files have one owner, a worker of their own: every read and
// write of them is a job there, so a crash saved while the start-up clean-up
// rewrites the file is appended after it. The folder is resolved on the
// caller's thread and handed to the jobs. Blocks are masked like the log
// before they are written, and what is read back is masked too.

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "app_core_kit/serial_worker.h"

namespace app {

class AppLogger;

// What the UI layer reports about an error it caught.
struct UiErrorDetails {
  QString error;
  std::optional<QString> stack;
  QString library;   // the reporting library
  QString fullText;  // the full text form of the report
};

class CrashLogger {
 public:
  static constexpr qint64 kKeepSeconds = 604800;
  static constexpr int kMaxLoggedLines = 30;
  static inline const QString kCrashFile = QStringLiteral("crash_log.txt");
  static inline const QString kLastCrashFile = QStringLiteral("last_crash.txt");

  CrashLogger(AppLogger& logger, Clock& clock, std::function<std::optional<QString>()> supportFolder);
  ~CrashLogger();

  void initCrashLogPath();
  std::optional<QString> folder() const { return _folder; }

  void saveCrashLog(const QString& error, const QString& stack);
  void saveUiErrorLog(const UiErrorDetails& details);
  std::optional<QString> readLastCrashLog();
  std::optional<QString> readCrashLog();
  // Rotates the file and copies the recent groups into the log (once per start).
  QCoro::Task<> loadCrashLogsIntoBuffer();
  // Drops blocks older than seven days and merges repeats; leaves the file
  // untouched when nothing changes. Waits for the rewrite.
  void rotate(qint64 nowLocalMicros);

  // Routes above the home screen, for the selection-sort note (set by the root view).
  std::function<QString()> debugRoutesAboveFirst;

 private:
  void writeCrashSync(const QString& block);
  QString resolvedFolder();
  void logInfo(const QString& text);

  AppLogger& _logger;
  Clock& _clock;
  std::function<std::optional<QString>()> _supportFolder;
  std::optional<QString> _folder;
  std::map<QString, int> _sessionRepeats;
  std::unique_ptr<SerialWorker> _files;  // the one owner of the crash files
};

// Block helpers (also used by the crash-report sheet).
QStringList splitCrashBlocks(const QString& text);
std::optional<qint64> crashBlockTimestamp(const QString& block);
QString crashBlockSignature(const QString& block);
QString crashBlockSummary(const QString& block);

// Errors that are benign or not the application's fault.
bool isNetworkException(const QString& errorText);
bool isImageLoadNetworkError(const QString& errorText, const QString& stack, const QString& library);
bool isEmptyImageUrlError(const QString& errorText, const QString& stack);
bool isMissingPluginOnDesktop(const QString& errorText);
bool isMouseTrackerReentrancyAssert(const QString& errorText, const QString& stack);
bool isSelectionSortLayoutError(const QString& errorText, const QString& stack);
bool isJanusTransactionTimeout(const QString& errorText, const QString& stack);

// The process-wide crash logger over appLogger().
CrashLogger& crashLogger();

}  // namespace app
