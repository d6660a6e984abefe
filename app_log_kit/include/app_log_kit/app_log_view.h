#pragma once
// What the log viewer shows, without painting: the filter and the order, the
// shown entries and the label counts of one recompute, the pickers' options
// and what a confirmed choice makes of the filter, the pills' values, the
// subtitle, the filter bar's height, and the lines and names of exports.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

#include "app_log_kit/log_entry.h"
#include "app_log_kit/log_filter.h"

namespace app {

// The texts of the viewer, filled by the application from its catalogue.
struct AppLogTexts {
  QString title;
  QString searchHint;
  QString labelAll;
  QString levelAll;
  QString levelDebug;
  QString levelInfo;
  QString levelWarning;
  QString levelError;
  QString shareToApp;
  QString sendToChat;
  QString saveToFile;
  QString fileSavedTitle;
  QString openFile;
  QString showInFolder;
  QString close;
  QString openFileFailed;
  QString copied;
  QString clear;
  QString cleared;
  QString empty;
  QString newestFirst;
  QString oldestFirst;
  QString nothingToShare;
  QString levelsTitle;
  QString labelsTitle;
  QString entriesTitle;
  QString loggingOff;
  QString share;
  QString copy;

  QString levelTitle(AppLogLevel level) const;
};

// One option of a picker: its value ("preset:call", "label:push", or a level
// name) and its title.
struct LogPickerOption {
  QString value;
  QString title;
};

class AppLogView {
 public:
  AppLogView(QStringList knownLabels, QList<LogFilterPreset> presets);

  const LogFilter& filter() const { return _filter; }
  void setFilter(LogFilter filter) { _filter = std::move(filter); }
  bool newestFirst() const { return _newestFirst; }
  void setNewestFirst(bool newestFirst) { _newestFirst = newestFirst; }
  const QList<LogFilterPreset>& presets() const { return _presets; }

  // Counts per label (levels and query only), then the shown entries.
  void recompute(const QList<LogEntry>& snapshot);
  const QList<LogEntry>& shown() const { return _shown; }
  int countOf(const QString& label) const { return _counts.value(label, 0); }

  // Labels, presets or levels set, or a search text.
  bool filterActive() const;

  // The known labels in order, then the counted ones in order of first
  // occurrence; kept when counted or chosen.
  QStringList shownLabels() const;

  static const QList<AppLogLevel>& levelOrder();
  QList<LogPickerOption> levelOptions(const AppLogTexts& texts) const;
  QVariantList levelSelection() const;
  LogFilter withLevelChoice(const QVariantList& chosen) const;

  QList<LogPickerOption> labelOptions() const;
  QVariantList labelSelection() const;
  LogFilter withLabelChoice(const QVariantList& chosen) const;

  QString levelPillValue(const AppLogTexts& texts) const;
  QString labelPillValue(const AppLogTexts& texts) const;
  // The highest chosen level, none when every level is shown.
  std::optional<AppLogLevel> highestLevel() const;

  QString subtitle(const AppLogTexts& texts, bool loggingOn) const;
  // The span of two local times: "09:05–17:40" on one day, else
  // "31.12 23:50 – 01.01 00:10".
  static QString timeSpan(qint64 localMicrosA, qint64 localMicrosB);

  // Pills of these widths laid out in rows 8 apart, wrapped at the bar's
  // width less 24: rows × pill height + gaps of 6 + 12.
  static int filterBarHeight(const QList<int>& pillWidths, int barWidth, int pillHeight);

  // The filtered entries of the snapshot as log-file lines, oldest first.
  QStringList selectionLines(const QList<LogEntry>& snapshot) const;

  // "20260315-0905".
  static QString stamp(const QDateTime& now);
  // prefix-stamp and the file's extension, ".log" when it has none.
  static QString suggestedSaveName(const QString& prefix, const QString& file, const QDateTime& now);
  static QString saveExtension(const QString& file);
  // The chosen path with the extension appended when it has none.
  static QString withExtension(const QString& path, const QString& extension);

 private:
  QStringList _known;
  QList<LogFilterPreset> _presets;
  LogFilter _filter;
  bool _newestFirst = true;
  QList<LogEntry> _shown;
  QHash<QString, int> _counts;
  QStringList _countedOrder;  // labels of the counts, by first occurrence
};

}  // namespace app
