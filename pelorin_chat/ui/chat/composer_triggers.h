#pragma once
// The composer's suggestion triggers, read from the text just before the
// caret: an "@" query (mention suggestions), an emoji query (":" and a name,
// or a bare word when suggestions are always on) and a name just closed by a
// second ":" (replaced by its emoji at once). Pure: they never change the text.
// Offsets are UTF-16 code units.

#include <QString>
#include <optional>

#include "ui/chat_detail_screen/composer/composer_text_value.h"

namespace app {

using composer::TextEditValue;

struct MentionTrigger {
  int start = 0;  // the "@"
  QString query;  // between the "@" and the caret, may be empty

  static std::optional<MentionTrigger> detect(const TextEditValue& value);
  friend bool operator==(const MentionTrigger&, const MentionTrigger&) = default;
};

struct EmojiTrigger {
  int start = 0;  // the opening ":", or the bare word's first character
  QString query;  // the name typed so far, without colons
  bool colonForm = true;

  static std::optional<EmojiTrigger> detect(const TextEditValue& value, bool bareWords);
  static std::optional<EmojiTrigger> detectClosed(const TextEditValue& value);
  // The characters of emoji names: ASCII letters, non-ASCII, "_" and "-".
  static bool isEmojiQueryChar(char16_t c);
  friend bool operator==(const EmojiTrigger&, const EmojiTrigger&) = default;
};

}  // namespace app
