/*
 * Answers name and avatar queries by a linear scan over the stored contacts, comparing lower-cased
 * ids, in one instance created on first use.
 */
#include "ui/home/name_initials.h"

namespace app {

PelorinContactLookup& PelorinContactLookup::instance() {
  static PelorinContactLookup lookup;
  return lookup;
}

std::optional<QString> PelorinContactLookup::getName(const QString& userId) const {
  if (userId.isEmpty()) return std::nullopt;
  const QString id = userId.toLower();
  for (const PelorinContact& c : _contacts) {
    if (c.id.toLower() != id) continue;
    // Ends the search even if a later duplicate has a name; getAvatarUrl goes on past an empty URL
    // instead.
    if (c.name.isEmpty()) return std::nullopt;
    return c.name;
  }
  return std::nullopt;
}

std::optional<QString> PelorinContactLookup::getAvatarUrl(const QString& userId) const {
  if (userId.isEmpty()) return std::nullopt;
  const QString id = userId.toLower();
  for (const PelorinContact& c : _contacts) {
    if (c.id.toLower() == id && !c.avatarUrl.isEmpty()) return c.avatarUrl;
  }
  return std::nullopt;
}

}  // namespace app
