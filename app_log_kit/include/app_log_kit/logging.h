#pragma once
// A small generic logging library: named loggers with numeric levels and a
// root whose records can be subscribed to. The application log copies these
// records through its bridge (AppLogger::attachLoggingPackage).

#include <QString>
#include <functional>
#include <optional>

namespace app::logging {

// Numeric levels.
inline constexpr int kTrace = 300;
inline constexpr int kDebug = 500;
inline constexpr int kInfo = 800;
inline constexpr int kWarning = 900;
inline constexpr int kError = 1000;
inline constexpr int kAll = 0;
inline constexpr int kOff = 2000;

struct LogRecord {
  int level = kInfo;
  QString loggerName;
  QString message;
  std::optional<QString> error;
  std::optional<QString> stackTrace;
  qint64 epochMicros = 0;
};

using RecordListener = std::function<void(const LogRecord&)>;
using SubscriptionId = quint64;

// Records below this level are not made (starts at kInfo).
void setRootLevel(int level);
int rootLevel();

SubscriptionId subscribe(RecordListener listener);
void unsubscribe(SubscriptionId id);
size_t subscriberCount();

// The time source of new records (the application sets its Clock's).
void setRecordClock(std::function<qint64()> epochMicros);

// Makes a record and hands it to every subscriber.
void log(const QString& loggerName, int level, const QString& message, std::optional<QString> error = std::nullopt,
         std::optional<QString> stackTrace = std::nullopt);

}  // namespace app::logging
