/*
 * Keeps the newest kCapacity entries in memory and signals each change. changed is emitted after
 * the lock is released, so a directly connected slot can call entries().
 */
#include "app_log_kit/log_store.h"

namespace app {

// The caller holds _mutex.
void LogStore::trim() {
  while (_entries.size() > kCapacity) _entries.pop_front();
}

void LogStore::add(LogEntry entry) {
  {
    std::lock_guard lock(_mutex);
    _entries.push_back(std::move(entry));
    trim();
  }
  emit changed();
}

void LogStore::addAll(QList<LogEntry> entries) {
  // Entries that would be dropped at once are not copied in.
  const qsizetype skip = entries.size() > qsizetype(kCapacity) ? entries.size() - qsizetype(kCapacity) : 0;
  {
    std::lock_guard lock(_mutex);
    for (qsizetype i = skip; i < entries.size(); ++i) _entries.push_back(std::move(entries[i]));
    trim();
  }
  emit changed();
}

QList<LogEntry> LogStore::entries() const {
  std::lock_guard lock(_mutex);
  return QList<LogEntry>(_entries.begin(), _entries.end());
}

size_t LogStore::size() const {
  std::lock_guard lock(_mutex);
  return _entries.size();
}

void LogStore::clear() {
  {
    std::lock_guard lock(_mutex);
    // Clearing an empty store sends no signal.
    if (_entries.empty()) return;
    _entries.clear();
  }
  emit changed();
}

}  // namespace app
