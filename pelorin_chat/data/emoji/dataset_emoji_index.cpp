// The chat store's emoji index over the emoji dataset.
#include "config/boot_preferences.h"
#include "data/emoji/emoji_dataset.h"
#include "data/emoji/emoji_index.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app {
namespace {

// A null record, which is also what the dataset returns before it is loaded, becomes nullopt; a
// found one is copied, so the caller holds no pointer into the dataset.
std::optional<EmojiEntry> entryOf(const EmojiData* data) {
  if (!data) return std::nullopt;
  return EmojiEntry{data->emoji, data->name};
}

class DatasetEmojiIndex : public EmojiIndex {
 public:
  std::optional<EmojiEntry> bySymbol(const QString& text) const override {
    return entryOf(EmojiDataset::instance().bySymbol(text));
  }
  std::optional<EmojiEntry> byName(const QString& text) const override {
    return entryOf(EmojiDataset::instance().byName(text));
  }
  QString expandShortcodes(const QString& text) const override {
    // The locale is resolved on each call, so a changed notifier value applies from the next text
    // on; an unset value goes in as an empty string.
    return EmojiDataset::instance().expandShortcodes(text, resolveAppLocale(LocaleNotifier::value.value().value_or(QString())).languageCode);
  }
};

}  // namespace

EmojiIndex& datasetEmojiIndex() {
  static DatasetEmojiIndex index;
  return index;
}

}  // namespace app
