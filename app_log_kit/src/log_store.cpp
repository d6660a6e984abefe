#include "app_log_kit/log_store.h"

namespace app {

void LogStore::trim() {
  while (_entries.size() > kCapacity) _entries.pop_front();
}

void LogStore::add(LogEntry entry) {
  _entries.push_back(std::move(entry));
  trim();
  emit changed();
}

void LogStore::addAll(QList<LogEntry> entries) {
  for (auto& e : entries) _entries.push_back(std::move(e));
  trim();
  emit changed();
}

QList<LogEntry> LogStore::entries() const { return QList<LogEntry>(_entries.begin(), _entries.end()); }

void LogStore::clear() {
  if (_entries.empty()) return;
  _entries.clear();
  emit changed();
}

}  // namespace app
