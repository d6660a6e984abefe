#pragma once
// Readers of the account and user meta lists of the messenger service (its
// name/value items). Written over any item type with `name` (text) and
// `value` (optional text) members, so it serves the service records as they
// are.

#include <QString>
#include <QStringView>
#include <optional>

namespace app {

enum class AccountPasswordState { unavailable, notSet, assigned };

namespace name_and_value_meta_lookup {

// The value of the first item named exactly `name`; empty when none.
template <typename List>
QString metaValue(const std::optional<List>& items, QStringView name) {
  if (!items) return {};
  for (const auto& item : *items) {
    if (item.name == name) return item.value.value_or(QString());
  }
  return {};
}

template <typename List>
QString hvAddress(const std::optional<List>& items) {
  return metaValue(items, u"hv.address");
}

template <typename List>
AccountPasswordState passwordState(const std::optional<List>& items) {
  const QString value = metaValue(items, u"pwd_assigned");
  if (value.isEmpty()) return AccountPasswordState::unavailable;
  return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? AccountPasswordState::assigned
                                                                         : AccountPasswordState::notSet;
}

template <typename List>
bool nameAssigned(const std::optional<List>& items) {
  const QString value = metaValue(items, u"name_assigned");
  return value.isEmpty() || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

}  // namespace name_and_value_meta_lookup
}  // namespace app
