#pragma once
// The in-memory ring of log entries the log viewer shows, oldest first.

#include <QObject>
#include <QList>
#include <deque>

#include "app_log_kit/log_entry.h"

namespace app {

class LogStore : public QObject {
  Q_OBJECT
 public:
  static constexpr size_t kCapacity = 3000;

  void add(LogEntry entry);
  void addAll(QList<LogEntry> entries);
  QList<LogEntry> entries() const;
  size_t size() const { return _entries.size(); }
  void clear();

 signals:
  // After every change.
  void changed();

 private:
  void trim();
  std::deque<LogEntry> _entries;
};

}  // namespace app
