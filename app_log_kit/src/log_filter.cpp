/*
 * Decides which log entries are shown and turns that choice into JSON for the preference store and
 * back. In the filter, an absent set of levels or labels means no restriction, while an empty set
 * is a restriction; encode keeps the two apart as null and []. save and load wrap encode and
 * decode around one stored string. The search query is left out of that string, so it does not
 * survive a reload.
 */
#include "app_log_kit/log_filter.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app_core_kit/preference_store.h"

namespace app {

using Json = nlohmann::ordered_json;

LogFilterPreset callLogFilterPreset(const QString& title) {
  return LogFilterPreset{QStringLiteral("call"), title,
                         {QStringLiteral("webrtc"), QStringLiteral("push"), QStringLiteral("audio-route")}};
}

bool LogFilter::matches(const LogEntry& entry) const {
  if (levels && !levels->contains(entry.level)) return false;
  // Presets widen the label choice: an entry whose label is not chosen still passes if one of the
  // presets matches it. Without a label set they are not consulted.
  if (labels && !labels->contains(entry.label)) {
    const bool inPreset =
        std::any_of(presets.begin(), presets.end(), [&](const LogFilterPreset& p) { return p.matches(entry); });
    if (!inPreset) return false;
  }
  if (!query.isEmpty() && !entry.text().contains(query, Qt::CaseInsensitive)) return false;
  return true;
}

QList<LogEntry> LogFilter::apply(const QList<LogEntry>& entries) const {
  // Presets are not tested here because they have no effect while labels is absent.
  if (!labels && !levels && query.isEmpty()) return entries;
  QList<LogEntry> out;
  for (const LogEntry& e : entries) {
    if (matches(e)) out << e;
  }
  return out;
}

// The outer optional says whether to change a field, the inner one is the new value. Passing an
// empty inner optional for newLabels lifts the label restriction; leaving the outer one empty
// keeps the current labels.
LogFilter LogFilter::copyWith(std::optional<std::optional<QSet<QString>>> newLabels,
                              std::optional<std::optional<QSet<AppLogLevel>>> newLevels,
                              std::optional<QSet<LogFilterPreset>> newPresets,
                              std::optional<QString> newQuery) const {
  LogFilter next = *this;
  if (newLabels) next.labels = *newLabels;
  if (newLevels) next.levels = *newLevels;
  if (newPresets) next.presets = *newPresets;
  if (newQuery) next.query = *newQuery;
  return next;
}

namespace {

// Sorted, so the saved text does not depend on hash order.
template <typename T, typename F>
Json sortedArray(const QSet<T>& set, F name) {
  QStringList names;
  for (const T& item : set) names << name(item);
  names.sort();
  Json array = Json::array();
  for (const QString& n : names) array.push_back(n.toStdString());
  return array;
}

}  // namespace

QString LogFilterPrefs::encode(const LogFilter& filter, bool newestFirst) {
  // The ordered JSON type keeps keys in insertion order, so the same choice gives the same text.
  Json doc = Json::object();
  if (filter.levels) {
    // Levels in their own order (debug, info, warning, error).
    Json levels = Json::array();
    for (AppLogLevel l : {AppLogLevel::debug, AppLogLevel::info, AppLogLevel::warning, AppLogLevel::error}) {
      if (filter.levels->contains(l)) levels.push_back(appLogLevelName(l).toStdString());
    }
    doc["levels"] = levels;
  } else {
    doc["levels"] = nullptr;
  }
  doc["labels"] = filter.labels ? sortedArray(*filter.labels, [](const QString& s) { return s; }) : Json(nullptr);
  // A preset is saved by id alone; decode needs the offered presets to restore the rest.
  doc["presets"] = sortedArray(filter.presets, [](const LogFilterPreset& p) { return p.id; });
  doc["newestFirst"] = newestFirst;
  return QString::fromStdString(doc.dump());
}

std::optional<SavedLogFilter> LogFilterPrefs::decode(const QString& text, const QList<LogFilterPreset>& offered) {
  const std::string utf8 = text.toStdString();
  // With exceptions turned off, malformed text gives a discarded value, which the next line
  // rejects together with valid JSON that is not an object.
  Json doc = Json::parse(utf8, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  SavedLogFilter saved;
  if (auto it = doc.find("levels"); it != doc.end() && it->is_array()) {
    QSet<AppLogLevel> levels;
    for (const Json& item : *it) {
      if (!item.is_string()) continue;
      const QString name = QString::fromStdString(item.get<std::string>());
      for (AppLogLevel l : {AppLogLevel::debug, AppLogLevel::info, AppLogLevel::warning, AppLogLevel::error}) {
        // Unknown names are skipped: ["error","loud"] gives just the error level.
        if (appLogLevelName(l) == name) levels.insert(l);
      }
    }
    saved.filter.levels = levels;
  }
  if (auto it = doc.find("labels"); it != doc.end() && it->is_array()) {
    QSet<QString> labels;
    for (const Json& item : *it) {
      // An item that is not a string is kept as its JSON text, so 5 becomes the label "5".
      labels.insert(item.is_string() ? QString::fromStdString(item.get<std::string>())
                                     : QString::fromStdString(item.dump()));
    }
    saved.filter.labels = labels;
  }
  if (auto it = doc.find("presets"); it != doc.end() && it->is_array()) {
    // Going through the offered presets drops saved ids that are no longer offered.
    for (const LogFilterPreset& preset : offered) {
      for (const Json& item : *it) {
        if (item.is_string() && QString::fromStdString(item.get<std::string>()) == preset.id) {
          saved.filter.presets.insert(preset);
        }
      }
    }
  }
  auto newest = doc.find("newestFirst");
  // Newest first is the default: a missing key, null or 0 gives true, and it takes a real false to
  // turn it off.
  saved.newestFirst = !(newest != doc.end() && newest->is_boolean() && !newest->get<bool>());
  return saved;
}

QCoro::Task<> LogFilterPrefs::save(PreferenceStore& prefs, const LogFilter& filter, bool newestFirst) {
  co_await prefs.setString(kKey, encode(filter, newestFirst));
}

// An empty result means either that nothing was saved or that the saved text could not be used.
std::optional<SavedLogFilter> LogFilterPrefs::load(const PreferenceStore& prefs,
                                                   const QList<LogFilterPreset>& offered) {
  const auto text = prefs.getString(kKey);
  if (!text) return std::nullopt;
  return decode(*text, offered);
}

}  // namespace app
