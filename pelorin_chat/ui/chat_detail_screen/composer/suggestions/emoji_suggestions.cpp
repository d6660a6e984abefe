/*
 * Caps the dataset's matches for a query and tests whether a trigger's text overlaps a misspelled
 * range.
 */
#include "ui/chat_detail_screen/composer/suggestions/emoji_suggestions.h"

namespace app::composer {

QList<const EmojiData*> collectEmojiSuggestions(const EmojiDataset& dataset, const QString& query, bool strict,
                                                const QString& locale) {
  if (query.isEmpty()) return {};
  QList<const EmojiData*> found = dataset.search(query, locale, strict ? 2 : 1);
  if (found.size() > kMaxEmojiSuggestions) found.resize(kMaxEmojiSuggestions);
  return found;
}

bool emojiTriggerOverlapsSpellSpans(const EmojiTrigger& trigger, const SpellSpans& spans) {
  // The end is exclusive and counts the colon: start 4 with query "smi" ends at 8 with the colon,
  // at 7 without.
  const int end = trigger.start + (trigger.colonForm ? 1 : 0) + int(trigger.query.size());
  for (const SpellSpan& r : spans) {
    if (r.start < end && trigger.start < r.end) return true;
  }
  return false;
}

}  // namespace app::composer
