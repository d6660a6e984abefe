#pragma once
// The emoji suggestions of a query: the dataset's search in the screen's
// language, at most 16, keywords equal to the query first, then those that
// start with it, then (unless strict) those that merely contain it. And
// whether a bare-word query lies over a misspelled word (which then shows the
// spell suggestions instead).

#include <QList>
#include <QString>

#include "app_spell_kit/spell_check_service.h"
#include "data/emoji/emoji_dataset.h"
#include "ui/chat/composer_triggers.h"

namespace app::composer {

inline constexpr int kMaxEmojiSuggestions = 16;

QList<const EmojiData*> collectEmojiSuggestions(const EmojiDataset& dataset, const QString& query, bool strict,
                                                const QString& locale);
bool emojiTriggerOverlapsSpellSpans(const EmojiTrigger& trigger, const SpellSpans& spans);

}  // namespace app::composer
