#pragma once
// The two text formatters of the composer input: two spaces after a word
// become a full stop and a space, and a lower-case letter that starts a
// sentence becomes upper case. Each turns the old and the new value of one
// edit into the value to use; both act only on an edit that adds exactly one
// character with the caret behind it (the input never runs them while an
// input method is composing).

#include "ui/chat_detail_screen/composer/composer_text_value.h"

namespace app::composer {

TextEditValue doubleSpacePeriod(const TextEditValue& oldValue, const TextEditValue& newValue);
TextEditValue sentenceCase(const TextEditValue& oldValue, const TextEditValue& newValue);

// True when the text before `index` (walking back over spaces) starts a
// sentence: the start of the text, ".", "!", "?" or a line feed.
bool isSentenceStart(const QString& text, int index);

// The formatters the settings switch on, in their order.
struct ComposerFormatterSettings {
  bool doubleSpacePeriod = false;
  bool autoCapitalize = false;
};
TextEditValue applyComposerFormatters(const ComposerFormatterSettings& settings, const TextEditValue& oldValue,
                                      TextEditValue newValue);

}  // namespace app::composer
