#pragma once
// The log viewer's filter (levels, labels, label groups, search text) and its
// saved form in the preference "app_log_kit.filter".

#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <qcorotask.h>

#include "app_log_kit/log_entry.h"

namespace app {

class PreferenceStore;

struct LogFilterPreset {
  QString id;     // stable, used when saving
  QString title;  // shown on its chip
  QSet<QString> labels;

  bool matches(const LogEntry& entry) const { return labels.contains(entry.label); }
  bool operator==(const LogFilterPreset& other) const { return id == other.id; }
};

inline size_t qHash(const LogFilterPreset& preset, size_t seed = 0) { return ::qHash(preset.id, seed); }

// The "call" preset the viewer offers; its title comes from the catalogue.
LogFilterPreset callLogFilterPreset(const QString& title);

class LogFilter {
 public:
  std::optional<QSet<QString>> labels;  // none: every label
  QSet<LogFilterPreset> presets;
  std::optional<QSet<AppLogLevel>> levels;  // none: every level
  QString query;

  bool matches(const LogEntry& entry) const;
  QList<LogEntry> apply(const QList<LogEntry>& entries) const;

  // Each argument: absent keeps the current value; for labels and levels an
  // inner none means "all".
  LogFilter copyWith(std::optional<std::optional<QSet<QString>>> labels = std::nullopt,
                     std::optional<std::optional<QSet<AppLogLevel>>> levels = std::nullopt,
                     std::optional<QSet<LogFilterPreset>> presets = std::nullopt,
                     std::optional<QString> query = std::nullopt) const;
};

struct SavedLogFilter {
  LogFilter filter;
  bool newestFirst = true;
};

class LogFilterPrefs {
 public:
  static inline const QString kKey = QStringLiteral("app_log_kit.filter");

  // The saved JSON text (the query is not saved).
  static QString encode(const LogFilter& filter, bool newestFirst);
  static std::optional<SavedLogFilter> decode(const QString& text, const QList<LogFilterPreset>& offered);

  static QCoro::Task<> save(PreferenceStore& prefs, const LogFilter& filter, bool newestFirst);
  static std::optional<SavedLogFilter> load(const PreferenceStore& prefs, const QList<LogFilterPreset>& offered);
};

}  // namespace app
