#pragma once
// The application log: the entry points every part of the application writes
// through. Entries go to the console, to the in-memory store the log viewer
// shows, to "app_log.log" and, for the activation label, also to
// "activation.log". None of these functions waits for a file or throws.
//
//   appLog(LogLabel::activation, "SecureStorage.write", "key=pelorin_ss, valueLen=44");
//   appLogError(LogLabel::app, "loadChatList failed", std::current_exception());

#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>
#include <qcorotask.h>

namespace app {

class AppLogger;

enum class AppLogLevel { debug, info, warning, error };

// "debug", "info", "warning", "error".
QString appLogLevelName(AppLogLevel level);
// Lenient: trimmed, any case; "warn", "severe", "fatal", "trace"... map to the
// nearest level; anything unknown is info.
AppLogLevel parseAppLogLevel(const QString& text);

// The component an entry belongs to; logLabelId is what lines and filters use.
enum class LogLabel { app, push, webrtc, audioRoute, signalr, socketio, activation, media, face, xiaomi };

QString logLabelId(LogLabel label);
// Every label in declaration order (the log viewer lists them so).
const QList<LogLabel>& allLogLabels();
// The label for a named logger of the logging bridge.
LogLabel logLabelFromLoggerName(const QString& loggerName);

// An info entry; with non-empty details the message is text + " | " + details.
void appLog(LogLabel label, const QString& text, const QString& details = {});
// An error entry. The error is kept as its text form.
void appLogError(LogLabel label, const QString& text, std::exception_ptr error = nullptr,
                 const QString& stack = {});
void appLogError(LogLabel label, const QString& text, const QString& errorText, const QString& stack = {});
// An info entry without details.
void appLogLine(LogLabel label, const QString& text);
// The text trimmed; when not empty, an error entry under "app".
void appLogCrash(const QString& text);

// The main log file's path after flushing it, or none when the folder is unknown.
QCoro::Task<std::optional<QString>> getAppLogPath();
// The files to export for a path: the main file plus every existing label file
// when the path is the main file's, else the path alone.
QCoro::Task<QStringList> appLogFiles(QString path);
// The same of a given logger.
QCoro::Task<QStringList> appLogFiles(AppLogger& logger, QString path);

// Start-up steps.
void appLogRestoreEnabled();
QCoro::Task<> appLogEnsureInit();
QCoro::Task<> appLogReplayPersisted();
// Writes everything pending and waits for the disk (quit, crash paths).
void appLogFlushBlocking();

// The process-wide logger, created on first use.
AppLogger& appLogger();

}  // namespace app
