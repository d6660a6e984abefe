/*
 * Filters and counts a snapshot of log entries and turns the result into the texts, picker options
 * and file names of the log screen, without touching a widget. recompute() stores the shown
 * entries and the count per label, and the label options and the subtitle read those, so it must
 * run again after the filter, the order or the entries change. Picker values are turned into a new
 * LogFilter that the caller has to set. selectionLines() filters the snapshot it is given and does
 * not use the stored result.
 */
#include "app_log_kit/app_log_view.h"

#include <QFileInfo>
#include <algorithm>

namespace app {

namespace {

// Presets and labels share one picker list, and the prefixes keep them apart: a preset and a label
// both called net become preset:net and label:net.
const QString kPresetPrefix = QStringLiteral("preset:");
const QString kLabelPrefix = QStringLiteral("label:");

// Goes through LogEntry::time(), so the subtitle's times are converted just like those of the
// entries.
QDateTime localTime(qint64 localMicros) {
  LogEntry at;
  at.localMicros = localMicros;
  return at.time();
}

QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace

QString AppLogTexts::levelTitle(AppLogLevel level) const {
  switch (level) {
    case AppLogLevel::debug: return levelDebug;
    case AppLogLevel::info: return levelInfo;
    case AppLogLevel::warning: return levelWarning;
    case AppLogLevel::error: return levelError;
  }
  return QString();
}

AppLogView::AppLogView(QStringList knownLabels, QList<LogFilterPreset> presets)
    : _known(std::move(knownLabels)), _presets(std::move(presets)) {}

void AppLogView::recompute(const QList<LogEntry>& snapshot) {
  // Counting leaves out the label choice, so the picker can show numbers for labels that are not
  // chosen. With three net entries, two ui entries and a filter on net, three are shown but the
  // counts are net 3 and ui 2.
  LogFilter counting;
  counting.levels = _filter.levels;
  counting.query = _filter.query;
  const bool countAll = !counting.levels && counting.query.isEmpty();
  _counts.clear();
  // Remembers the order in which labels first appear, for shownLabels() to list them by.
  _countedOrder.clear();
  for (const LogEntry& e : snapshot) {
    if (!countAll && !counting.matches(e)) continue;
    auto it = _counts.find(e.label);
    if (it == _counts.end()) {
      _counts.insert(e.label, 1);
      _countedOrder << e.label;
    } else {
      ++*it;
    }
  }
  _shown = _filter.apply(snapshot);
  if (_newestFirst) std::reverse(_shown.begin(), _shown.end());
}

bool AppLogView::filterActive() const {
  return _filter.labels.has_value() || _filter.levels.has_value() || !_filter.query.isEmpty();
}

// Known labels come first, then others in order of appearance. A candidate with no counted entry
// stays if the filter names it, so that the choice can still be seen and undone.
QStringList AppLogView::shownLabels() const {
  QStringList candidates = _known;
  for (const QString& label : _countedOrder) {
    if (!candidates.contains(label)) candidates << label;
  }
  QStringList out;
  for (const QString& label : candidates) {
    if (countOf(label) > 0 || (_filter.labels && _filter.labels->contains(label))) out << label;
  }
  return out;
}

const QList<AppLogLevel>& AppLogView::levelOrder() {
  static const QList<AppLogLevel> order{AppLogLevel::debug, AppLogLevel::info, AppLogLevel::warning,
                                        AppLogLevel::error};
  return order;
}

QList<LogPickerOption> AppLogView::levelOptions(const AppLogTexts& texts) const {
  QList<LogPickerOption> out;
  for (AppLogLevel level : levelOrder()) out << LogPickerOption{appLogLevelName(level), texts.levelTitle(level)};
  return out;
}

QVariantList AppLogView::levelSelection() const {
  QVariantList out;
  for (AppLogLevel level : levelOrder()) {
    // No level filter means that every level is ticked, not that none is.
    if (!_filter.levels || _filter.levels->contains(level)) out << appLogLevelName(level);
  }
  return out;
}

LogFilter AppLogView::withLevelChoice(const QVariantList& chosen) const {
  QSet<AppLogLevel> levels;
  for (AppLogLevel level : levelOrder()) {
    if (chosen.contains(appLogLevelName(level))) levels.insert(level);
  }
  // Ticking nothing or all four levels both mean no level filter; an empty set kept as a filter
  // would match no level.
  const bool any = levels.isEmpty() || levels.size() == levelOrder().size();
  // The first std::nullopt keeps the labels, while an empty optional of a set removes the level
  // filter.
  return _filter.copyWith(std::nullopt, any ? std::optional<QSet<AppLogLevel>>() : std::optional(levels));
}

QList<LogPickerOption> AppLogView::labelOptions() const {
  QList<LogPickerOption> out;
  for (const LogFilterPreset& preset : _presets) {
    QStringList labels(preset.labels.begin(), preset.labels.end());
    // Sorted, so the title does not depend on the order in which the preset holds its labels.
    labels.sort();
    const QString title =
        labels.isEmpty() ? preset.title : preset.title + QStringLiteral("  (") + labels.join(QStringLiteral(", ")) + u')';
    out << LogPickerOption{kPresetPrefix + preset.id, title};
  }
  for (const QString& label : shownLabels()) {
    out << LogPickerOption{kLabelPrefix + label, label + QStringLiteral("  (") + QString::number(countOf(label)) + u')'};
  }
  return out;
}

QVariantList AppLogView::labelSelection() const {
  QVariantList out;
  if (!_filter.labels) {
    for (const LogPickerOption& option : labelOptions()) out << option.value;
    return out;
  }
  for (const LogFilterPreset& preset : _presets) {
    if (_filter.presets.contains(preset)) out << kPresetPrefix + preset.id;
  }
  for (const QString& label : *_filter.labels) out << kLabelPrefix + label;
  return out;
}

LogFilter AppLogView::withLabelChoice(const QVariantList& chosen) const {
  // Nothing ticked or everything ticked removes the label filter, and the presets with it.
  if (chosen.isEmpty() || chosen.size() == labelOptions().size()) {
    return _filter.copyWith(std::optional<QSet<QString>>(), std::nullopt, QSet<LogFilterPreset>{});
  }
  QSet<QString> labels;
  QSet<LogFilterPreset> presets;
  for (const QVariant& v : chosen) {
    const QString value = v.toString();
    if (value.startsWith(kLabelPrefix)) labels.insert(value.mid(kLabelPrefix.size()));
  }
  for (const LogFilterPreset& preset : _presets) {
    // The filter holds whole presets, so the ticked ids are looked up in the known list; an id
    // that is not there is dropped.
    if (chosen.contains(kPresetPrefix + preset.id)) presets.insert(preset);
  }
  return _filter.copyWith(std::optional(labels), std::nullopt, presets);
}

QString AppLogView::levelPillValue(const AppLogTexts& texts) const {
  if (!_filter.levels) return texts.levelAll;
  QStringList titles;
  for (AppLogLevel level : levelOrder()) {
    if (_filter.levels->contains(level)) titles << texts.levelTitle(level);
  }
  return titles.join(QStringLiteral(", "));
}

QString AppLogView::labelPillValue(const AppLogTexts& texts) const {
  if (!_filter.labels) return texts.labelAll;
  QStringList titles;
  for (const LogFilterPreset& preset : _presets) {
    if (_filter.presets.contains(preset)) titles << preset.title;
  }
  for (const QString& label : shownLabels()) {
    if (_filter.labels->contains(label)) titles << label;
  }
  return titles.join(QStringLiteral(", "));
}

// levelOrder() runs from debug up to error, so the walk starts at the back: info and error chosen
// gives error.
std::optional<AppLogLevel> AppLogView::highestLevel() const {
  if (!_filter.levels) return std::nullopt;
  for (auto it = levelOrder().rbegin(); it != levelOrder().rend(); ++it) {
    if (_filter.levels->contains(*it)) return *it;
  }
  return std::nullopt;
}

QString AppLogView::subtitle(const AppLogTexts& texts, bool loggingOn) const {
  const QString count = QString::number(_shown.size());
  QString out = loggingOn ? texts.entriesTitle + QStringLiteral(": ") + count
                          : texts.loggingOff + QStringLiteral(" · ") + count;
  if (!_shown.isEmpty()) out += QStringLiteral(" · ") + timeSpan(_shown.first().localMicros, _shown.last().localMicros);
  return out;
}

// Takes its ends in either order, since a newest-first list passes the later time first. One day
// gives 09:05–10:30; two days give 05.03 23:50 – 06.03 00:10.
QString AppLogView::timeSpan(qint64 localMicrosA, qint64 localMicrosB) {
  const QDateTime from = localTime(std::min(localMicrosA, localMicrosB));
  const QDateTime to = localTime(std::max(localMicrosA, localMicrosB));
  const auto hm = [](const QDateTime& t) { return two(t.time().hour()) + u':' + two(t.time().minute()); };
  if (from.date() == to.date()) return hm(from) + QChar(0x2013) + hm(to);
  const auto dayHm = [&](const QDateTime& t) {
    return two(t.date().day()) + u'.' + two(t.date().month()) + u' ' + hm(t);
  };
  return dayHm(from) + QStringLiteral(" \u2013 ") + dayHm(to);
}

// Wraps pills as text wraps: three of width 100 in a bar of 300 have 276 to use, two take 208 and
// the third would reach 316, so it starts a second row. With pills 32 high that makes 64 + 6 + 12
// = 82. A pill wider than the bar counts as one full row, and an empty list still takes one row.
int AppLogView::filterBarHeight(const QList<int>& pillWidths, int barWidth, int pillHeight) {
  const int capped = std::max(0, barWidth - 24);
  int rows = 1;
  int x = 0;
  for (int i = 0; i < pillWidths.size(); ++i) {
    const int w = std::min(pillWidths[i], capped);
    if (i > 0 && x + 8 + w > capped) {
      ++rows;
      x = w;
    } else {
      x += (i > 0 ? 8 : 0) + w;
    }
  }
  return rows * pillHeight + (rows - 1) * 6 + 12;
}

// Keeps the snapshot's order even when the screen shows the newest entries first.
QStringList AppLogView::selectionLines(const QList<LogEntry>& snapshot) const {
  QStringList out;
  for (const LogEntry& e : _filter.apply(snapshot)) out << e.formatLine();
  return out;
}

QString AppLogView::stamp(const QDateTime& now) {
  const QDate d = now.date();
  const QTime t = now.time();
  return QString::number(d.year()) + two(d.month()) + two(d.day()) + u'-' + two(t.hour()) + two(t.minute());
}

// Takes the part after the last dot, so a.tar.gz gives .gz; a name without a suffix gives .log.
QString AppLogView::saveExtension(const QString& file) {
  const QString suffix = QFileInfo(file).suffix();
  return suffix.isEmpty() ? QStringLiteral(".log") : u'.' + suffix;
}

QString AppLogView::suggestedSaveName(const QString& prefix, const QString& file, const QDateTime& now) {
  return prefix + u'-' + stamp(now) + saveExtension(file);
}

// Fills in a missing suffix but never replaces one: with .txt, notes becomes notes.txt and
// notes.md stays.
QString AppLogView::withExtension(const QString& path, const QString& extension) {
  return QFileInfo(path).suffix().isEmpty() ? path + extension : path;
}

}  // namespace app
