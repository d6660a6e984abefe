#pragma once
// The emoji index the chat store looks emoji up in: by the emoji text itself
// and by the English name (reactions), and the shortcodes of outgoing texts.

#include <QString>
#include <optional>

namespace app {

struct EmojiEntry {
  QString emoji;
  QString name;
};

class EmojiIndex {
 public:
  virtual ~EmojiIndex() = default;
  // The entry whose emoji is exactly the text.
  virtual std::optional<EmojiEntry> bySymbol(const QString& text) const = 0;
  // The entry with that English name (trimmed, lower-cased); none for an empty text.
  virtual std::optional<EmojiEntry> byName(const QString& text) const = 0;
  // An outgoing text with its ":shortcodes:" replaced (code left as typed).
  virtual QString expandShortcodes(const QString& text) const { return text; }
};

// The application's emoji index over the emoji dataset, in the application language.
EmojiIndex& datasetEmojiIndex();

}  // namespace app
