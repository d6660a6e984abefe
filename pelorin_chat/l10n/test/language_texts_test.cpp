// The texts of the translated languages as the application reads them: each
// text uses the arguments that the English text uses (and leaves out those
// it leaves out), keeps its line breaks, and the plural texts pick the right
// form of their language at sample counts.

#include <gtest/gtest.h>

#include <set>
#include <span>

#include "pelorin_chat/l10n/app_localizations.h"

namespace app::l10n_detail {
std::span<const LanguageData* const> compiledLanguages();  // generated
}  // namespace app::l10n_detail

namespace {

using app::l10n_detail::LanguageData;
using app::l10n_detail::Piece;
using app::l10n_detail::PieceKind;

// What one text does with its arguments: which it shows or chooses a plural
// form by, and how many line feeds its literal pieces hold (every form of a
// plural choice counted).
struct TextShape {
  std::set<int> arguments;
  std::set<int> pluralArguments;
  int lineFeeds = 0;
  int sites = 0;
};

void addPieces(const LanguageData& language, const Piece* pieces, int count, TextShape& shape, bool inForm) {
  for (int i = 0; i < count; ++i) {
    const Piece& piece = pieces[i];
    switch (piece.kind) {
      case PieceKind::literal:
        // Forms of one choice are alternatives: count the line feeds of the text outside them.
        if (!inForm) {
          for (char16_t c : piece.text) shape.lineFeeds += c == u'\n';
        }
        break;
      case PieceKind::argument:
        shape.arguments.insert(piece.index);
        break;
      case PieceKind::plural:
        shape.arguments.insert(piece.index);
        shape.pluralArguments.insert(piece.index);
        for (int f = 0; f < piece.formCount; ++f) {
          const auto& form = language.forms[piece.formFirst + f];
          addPieces(language, language.pieces + form.first, form.count, shape, true);
        }
        break;
      case PieceKind::site:
        shape.sites += 1;
        break;
    }
  }
}

TextShape shapeOf(const LanguageData& language, int key) {
  TextShape shape;
  const auto& entry = language.texts[key];
  addPieces(language, language.pieces + entry.first, entry.count, shape, false);
  return shape;
}

const LanguageData& compiled(QStringView code) {
  for (const LanguageData* language : app::l10n_detail::compiledLanguages()) {
    if (QStringView(language->code.data(), qsizetype(language->code.size())) == code) return *language;
  }
  throw std::logic_error("language not compiled in");
}

QString englishText(int key) {
  const LanguageData& en = compiled(u"en");
  const auto& entry = en.texts[key];
  return entry.count > 0 && en.pieces[entry.first].kind == PieceKind::literal
             ? QStringView(en.pieces[entry.first].text.data(), qsizetype(en.pieces[entry.first].text.size()))
                   .toString()
             : QStringLiteral("(key %1)").arg(key);
}

TEST(LanguageTextsTest, EveryTextUsesTheEnglishArgumentsAndLineBreaks) {
  const LanguageData& en = compiled(u"en");
  int translated = 0;
  for (const LanguageData* language : app::l10n_detail::compiledLanguages()) {
    if (language == &en) continue;
    ++translated;
    const QString code = QStringView(language->code.data(), qsizetype(language->code.size())).toString();
    ASSERT_EQ(language->textCount, en.textCount) << code.toStdString();
    int sameAsEnglish = 0;
    for (int key = 0; key < en.textCount; ++key) {
      SCOPED_TRACE(code.toStdString() + ": " + englishText(key).toStdString());
      ASSERT_GT(language->texts[key].count, 0);
      const TextShape expected = shapeOf(en, key);
      const TextShape actual = shapeOf(*language, key);
      EXPECT_EQ(actual.arguments, expected.arguments);
      for (int argument : actual.pluralArguments) EXPECT_TRUE(expected.pluralArguments.contains(argument));
      EXPECT_EQ(actual.lineFeeds, expected.lineFeeds);
      EXPECT_EQ(actual.sites, expected.sites);
      if (expected.arguments.empty() && app::l10n_detail::formatText(*language, key, {}) ==
                                            app::l10n_detail::formatText(en, key, {})) {
        ++sameAsEnglish;
      }
    }
    // Names, "OK", "Bluetooth" and the like stay as they are; a file left in
    // English would not.
    EXPECT_LT(sameAsEnglish, en.textCount / 20) << code.toStdString() << " reads like English";
  }
  EXPECT_GT(translated, 0);
}

struct PluralCase {
  const char* language;
  int count;
  const char* attempts;       // pinWipeAttempts(count)
  const char* removedInChats;  // syncMessagesRemovedInChats(7, count), unless null
};

// Written by hand from the grammar of each language, not from the files.
const PluralCase kPluralCases[] = {
    {"ru", 0, "0 попыток", "7 в 0 чатах"},
    {"ru", 1, "1 попытка", "7 в 1 чате"},
    {"ru", 2, "2 попытки", "7 в 2 чатах"},
    {"ru", 3, "3 попытки", "7 в 3 чатах"},
    {"ru", 5, "5 попыток", "7 в 5 чатах"},
    {"ru", 11, "11 попыток", "7 в 11 чатах"},
    {"ru", 21, "21 попытка", "7 в 21 чате"},
    {"ru", 22, "22 попытки", "7 в 22 чатах"},
    {"ru", 25, "25 попыток", "7 в 25 чатах"},
    {"ru", 100, "100 попыток", "7 в 100 чатах"},
    {"ru", 101, "101 попытка", "7 в 101 чате"},
    {"ru", 112, "112 попыток", "7 в 112 чатах"},
    {"es", 0, "0 intentos", "7 en 0 chats"},
    {"es", 1, "1 intento", "7 en 1 chat"},
    {"es", 2, "2 intentos", "7 en 2 chats"},
    {"es", 11, "11 intentos", "7 en 11 chats"},
    {"es", 21, "21 intentos", "7 en 21 chats"},
    {"es", 101, "101 intentos", "7 en 101 chats"},
    {"es", 1000000, "1000000 intentos", "7 en 1000000 chats"},  // many: no form of its own
    // 0 falls in the one category in French; a sync report never names 0 chats.
    {"fr", 0, "0 tentative", nullptr},
    {"fr", 1, "1 tentative", "7 dans 1 discussion"},
    {"fr", 2, "2 tentatives", "7 dans 2 discussions"},
    {"fr", 11, "11 tentatives", "7 dans 11 discussions"},
    {"fr", 21, "21 tentatives", "7 dans 21 discussions"},
    {"fr", 1000000, "1000000 tentatives", "7 dans 1000000 discussions"},
    // Portuguese: 0 falls in the one category as in French.
    {"pt", 0, "0 tentativa", nullptr},
    {"pt", 1, "1 tentativa", "7 em 1 conversa"},
    {"pt", 2, "2 tentativas", "7 em 2 conversas"},
    {"pt", 5, "5 tentativas", "7 em 5 conversas"},
    {"pt", 21, "21 tentativas", "7 em 21 conversas"},
    {"pt", 1000000, "1000000 tentativas", "7 em 1000000 conversas"},
    // Turkish: one form for every number, though ICU gives 1 the one category.
    {"tr", 1, "1 deneme", "1 sohbette 7"},
    {"tr", 2, "2 deneme", "2 sohbette 7"},
    {"tr", 21, "21 deneme", "21 sohbette 7"},
    {"tr", 100, "100 deneme", "100 sohbette 7"},
    // Arabic: six categories; zero and many fall back to other where the text has no such form.
    {"ar", 0, "0 محاولة", "7 في 0 دردشة"},
    {"ar", 1, "محاولة واحدة", "7 في دردشة واحدة"},
    {"ar", 2, "محاولتان", "7 في دردشتين"},
    {"ar", 3, "3 محاولات", "7 في 3 دردشات"},
    {"ar", 10, "10 محاولات", "7 في 10 دردشات"},
    {"ar", 11, "11 محاولة", "7 في 11 دردشة"},
    {"ar", 22, "22 محاولة", "7 في 22 دردشة"},
    {"ar", 100, "100 محاولة", "7 في 100 دردشة"},
    {"ar", 102, "102 محاولة", "7 في 102 دردشة"},
    {"ar", 103, "103 محاولات", "7 في 103 دردشات"},
    // Persian: one form for every number, though ICU gives 0 and 1 the one category.
    {"fa", 0, "0 تلاش", "7 در 0 چت"},
    {"fa", 1, "1 تلاش", "7 در 1 چت"},
    {"fa", 2, "2 تلاش", "7 در 2 چت"},
    {"fa", 21, "21 تلاش", "7 در 21 چت"},
    // Bengali: the counter word টি follows the number in every form.
    {"bn", 0, "0টি চেষ্টা", "0টি চ্যাটে 7"},
    {"bn", 1, "1টি চেষ্টা", "1টি চ্যাটে 7"},
    {"bn", 2, "2টি চেষ্টা", "2টি চ্যাটে 7"},
    {"bn", 11, "11টি চেষ্টা", "11টি চ্যাটে 7"},
};

TEST(LanguageTextsTest, PluralFormsAtSampleCounts) {
  for (const PluralCase& c : kPluralCases) {
    const app::AppLocalizations texts = app::lookupAppLocalizations(app::AppLocale::fromName(QString(c.language)));
    EXPECT_EQ(texts.pinWipeAttempts(c.count), QString::fromUtf8(c.attempts)) << c.language << " " << c.count;
    if (c.removedInChats) {
      EXPECT_EQ(texts.syncMessagesRemovedInChats(7, c.count), QString::fromUtf8(c.removedInChats))
          << c.language << " " << c.count;
    }
  }
}

}  // namespace
