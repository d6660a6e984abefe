#pragma once
// One entry of the application log and its line in the log files:
//   time TAB level TAB label TAB text
// The time is local, ISO-8601 with milliseconds (and microseconds when they
// are not zero); in the text carriage returns are removed and line feeds are
// written as backslash-n.

#include <QDateTime>
#include <QString>
#include <optional>

#include "app_log_kit/app_log.h"

namespace app {

struct LogEntry {
  // Local wall-clock time as microseconds since 1970-01-01T00:00 local time
  // (no zone), which formats without a time-zone lookup.
  qint64 localMicros = 0;
  AppLogLevel level = AppLogLevel::info;
  QString label;
  QString message;
  std::optional<QString> error;
  std::optional<QString> stack;

  // The message, then the error and the stack on their own lines when present.
  QString text() const;
  QDateTime time() const;

  QString formatLine() const;
  // Appends formatLine() and a line feed to out.
  void appendLine(QString& out) const;
  // The length of formatLine() plus its line feed, without formatting it.
  qsizetype lineSize() const;
  static std::optional<LogEntry> tryParseLine(const QString& line);
};

// Local wall-clock microseconds for epoch microseconds (the zone offset is
// cached and looked up again at most every few minutes).
qint64 localMicrosFromEpoch(qint64 epochMicros);
qint64 localMicrosFromDateTime(const QDateTime& time);
// "2025-03-14T09:05:07.250" or "2025-03-14T09:05:07.250123".
QString formatLocalMicros(qint64 localMicros);
void appendLocalMicros(QString& out, qint64 localMicros);
// Lenient ISO-8601 ("2025-03-14T09:05:07", optional fraction and zone) to
// local micros; a time with a zone is converted to local time.
std::optional<qint64> parseIsoLocalMicros(const QString& text);

}  // namespace app
