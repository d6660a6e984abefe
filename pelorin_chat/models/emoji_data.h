#pragma once
// One emoji of the emoji index and the picker's categories. Records are made
// once by EmojiDataset and shared by reference; nobody changes them.

#include <QMap>
#include <QString>
#include <QStringList>

namespace app {

enum class EmojiCategory { recent, smileys, animals, foods, activities, travel, objects, symbols, flags };
inline constexpr int kEmojiCategoryCount = 9;

struct EmojiData {
  QString emoji;                                // the code point sequence
  QString name;                                 // English, title case ("Man: Red Hair")
  QStringList keywords;                         // English, lower case, no duplicates
  QMap<QString, QStringList> localizedKeywords; // language code -> keywords; only non-empty lists
  bool hasSkinTone = false;                     // takes a skin-tone modifier
};

}  // namespace app
