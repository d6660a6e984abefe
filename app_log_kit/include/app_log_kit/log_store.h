#pragma once
// The in-memory ring of log entries the log viewer shows, oldest first.
// Safe to use from any thread: the logger fills it from its intake thread, so
// changed() may be emitted there (connect with a receiver object to get it on
// that object's thread).

#include <QObject>
#include <QList>
#include <deque>
#include <mutex>

#include "app_log_kit/log_entry.h"

namespace app {

class LogStore : public QObject {
  Q_OBJECT
 public:
  static constexpr size_t kCapacity = 3000;

  void add(LogEntry entry);
  void addAll(QList<LogEntry> entries);
  QList<LogEntry> entries() const;
  size_t size() const;
  void clear();

 signals:
  // After every change.
  void changed();

 private:
  void trim();
  mutable std::mutex _mutex;
  std::deque<LogEntry> _entries;
};

}  // namespace app
