#pragma once
// The emoji index the reaction code looks emoji up in: by the emoji text
// itself and by the English name.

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
};

}  // namespace app
