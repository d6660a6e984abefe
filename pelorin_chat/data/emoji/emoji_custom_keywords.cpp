/*
 * Combines two persons with four hair styles into eight joined emoji and gives each its words per
 * language. The parts are kept as small tables of code points and words, and the full map is put
 * together from them once, on the first request. Callers then share one constant map.
 */
#include "data/emoji/emoji_custom_keywords.h"

namespace app {
namespace {

struct Words {
  const char* language;
  QStringList words;
};

struct Part {
  char32_t codePoint;
  QList<Words> words;
};

QList<Part> hairStyles() {
  return {
      {0x1F9B0,
       {{"ar", {"أحمر", "شعر أحمر", "أصهب"}},
        {"bn", {"লাল চুল", "লাল", "চুল"}},
        {"fa", {"موی قرمز", "قرمز", "مو"}},
        {"tr", {"kızıl saç", "kızıl", "saç"}}}},
      {0x1F9B1,
       {{"ar", {"شعر مجعد", "مجعد", "أفرو"}},
        {"bn", {"কোঁকড়া চুল", "কোঁকড়া", "চুল"}},
        {"fa", {"موی فرفری", "فرفری", "مو"}},
        {"tr", {"kıvırcık saç", "kıvırcık", "saç", "afro"}}}},
      {0x1F9B3,
       {{"ar", {"شعر أبيض", "أبيض", "شعر رمادي", "كبير"}},
        {"bn", {"সাদা চুল", "সাদা", "চুল", "বৃদ্ধ"}},
        {"fa", {"موی سفید", "سفید", "مو", "پیر"}},
        {"tr", {"beyaz saç", "beyaz", "gri", "saç", "yaşlı"}}}},
      {0x1F9B2,
       {{"ar", {"أصلع"}}, {"bn", {"টাক"}}, {"fa", {"طاس", "کچل"}}, {"tr", {"kel", "dazlak"}}}},
  };
}

QList<Part> persons() {
  return {
      {0x1F468, {{"ar", {"رجل"}}, {"bn", {"পুরুষ"}}, {"fa", {"مرد"}}, {"tr", {"adam", "erkek"}}}},
      {0x1F469, {{"ar", {"امرأة"}}, {"bn", {"নারী", "মহিলা"}}, {"fa", {"زن"}}, {"tr", {"kadın"}}}},
  };
}

QString fromCodePoint(char32_t cp) { return QString::fromUcs4(&cp, 1); }

}  // namespace

const QMap<QString, QMap<QString, QStringList>>& emojiCustomKeywords() {
  // The lambda runs only when the function is first called; the returned reference stays valid
  // until static objects are destroyed.
  static const QMap<QString, QMap<QString, QStringList>> table = [] {
    QMap<QString, QMap<QString, QStringList>> out;
    for (const Part& person : persons()) {
      for (const Part& hair : hairStyles()) {
        // The zero width joiner U+200D makes one emoji of the two parts: man and red hair give
        // 1F468 200D 1F9B0. The key must equal the dataset's emoji text exactly, or the words are
        // never attached.
        const QString emoji = fromCodePoint(person.codePoint) + QChar(0x200D) + fromCodePoint(hair.codePoint);
        QMap<QString, QStringList> byLanguage;
        // Hair style first, then the person; duplicates kept.
        for (const Words& w : hair.words) byLanguage[QString::fromLatin1(w.language)] += w.words;
        // For that emoji "tr" ends up as kızıl saç, kızıl, saç, adam, erkek.
        for (const Words& w : person.words) byLanguage[QString::fromLatin1(w.language)] += w.words;
        out.insert(emoji, byLanguage);
      }
    }
    return out;
  }();
  return table;
}

}  // namespace app
