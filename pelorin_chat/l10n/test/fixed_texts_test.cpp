// The texts of the other languages that the product fixes, read through the
// same accessors, formatter and plural rules as the compiled languages: the
// plural forms of every language, the special forms and other argument orders.

#include <gtest/gtest.h>
#include <span>

#include "pelorin_chat/l10n/app_localizations.h"

namespace app::l10n_detail {
// The tests wrap a generated language table in FixedTexts and call the ordinary accessors on it,
// so the formatter and plural choice run without a locale lookup. fixed() finds the table by its
// language code, and tables of cases then compare whole strings. This declaration has to match the
// generated definition in name, namespace and type, or the test does not link.
std::span<const LanguageData* const> fixedTextLanguages();  // generated for the tests
}  // namespace app::l10n_detail

namespace {

// A language class over the fixed texts alone.
class FixedTexts : public app::AppLocalizations {
 public:
  explicit FixedTexts(const app::l10n_detail::LanguageData& data) : AppLocalizations(data) {}
};

// Finds the table for a bare language code and returns a new accessor object by value. A code
// without a table fails the running test but still yields a usable object.
FixedTexts fixed(const char* code) {
  for (const app::l10n_detail::LanguageData* language : app::l10n_detail::fixedTextLanguages()) {
    // The stored code is UTF-16 with an explicit length, so the view is built from pointer and
    // size without relying on a terminator. The comparison is exact: "pt_BR" would not find "pt".
    if (QStringView(language->code.data(), qsizetype(language->code.size())) == QLatin1String(code)) {
      return FixedTexts(*language);
    }
  }
  // ADD_FAILURE records the failure and carries on, so something must still be returned. The first
  // table stands in, which means that mismatches reported after this message may merely follow
  // from it. front() needs a list that is not empty.
  ADD_FAILURE() << "no fixed texts for " << code;
  return FixedTexts(*app::l10n_detail::fixedTextLanguages().front());
}

QString u8(const char* text) { return QString::fromUtf8(text); }

TEST(FixedTextsTest, PinWipeAttemptsInEveryLanguage) {
  struct Case {
    const char* language;
    int count;
    const char* text;
  };
  // Arabic writes 1 and 2 as words without a digit, but just for those exact counts: 102 takes the
  // general form with its number, while 103 takes the few form like 3. Russian goes by the last
  // digits: 21 is like 1 and 22 like 2, but 11 is like 5.
  const Case cases[] = {
      {"ar", 1, "محاولة واحدة"},  {"ar", 2, "محاولتان"},      {"ar", 3, "3 محاولات"},
      {"ar", 11, "11 محاولة"},    {"ar", 100, "100 محاولة"},  {"ar", 0, "0 محاولة"},
      {"ar", 102, "102 محاولة"},  {"ar", 103, "103 محاولات"},
      {"bn", 1, "1টি চেষ্টা"},     {"bn", 5, "5টি চেষ্টা"},
      {"es", 1, "1 intento"},     {"es", 0, "0 intentos"},    {"es", 2, "2 intentos"},
      {"fa", 1, "1 تلاش"},        {"fa", 7, "7 تلاش"},
      {"fr", 0, "0 tentative"},   {"fr", 1, "1 tentative"},   {"fr", 2, "2 tentatives"},
      {"pt", 0, "0 tentativa"},   {"pt", 1, "1 tentativa"},   {"pt", 3, "3 tentativas"},
      {"ru", 1, "1 попытка"},     {"ru", 2, "2 попытки"},     {"ru", 5, "5 попыток"},
      {"ru", 21, "21 попытка"},   {"ru", 0, "0 попыток"},     {"ru", 11, "11 попыток"},
      {"ru", 22, "22 попытки"},
      {"tr", 1, "1 deneme"},      {"tr", 9, "9 deneme"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fixed(c.language).pinWipeAttempts(c.count), u8(c.text)) << c.language << " " << c.count;
  }
}

TEST(FixedTextsTest, RemovedMessagesInChatsInEveryLanguage) {
  struct Case {
    const char* language;
    int messages;
    int chats;
    const char* text;
  };
  // The messages stay at 5 while the chats vary, since the chats choose the form. In the Bengali
  // and Turkish rows the number of chats comes first in the text: for (5, 3) the 3 stands before
  // the 5.
  const Case cases[] = {
      {"ar", 5, 1, "5 في دردشة واحدة"}, {"ar", 5, 2, "5 في دردشتين"},   {"ar", 5, 4, "5 في 4 دردشات"},
      {"ar", 5, 11, "5 في 11 دردشة"},   // many has no form of its own here: other
      {"bn", 5, 3, "3টি চ্যাটে 5"},
      {"es", 5, 1, "5 en 1 chat"},      {"es", 5, 3, "5 en 3 chats"},
      {"fa", 5, 3, "5 در 3 چت"},
      {"fr", 5, 1, "5 dans 1 discussion"}, {"fr", 5, 3, "5 dans 3 discussions"},
      {"pt", 5, 1, "5 em 1 conversa"},  {"pt", 5, 4, "5 em 4 conversas"},
      {"ru", 5, 21, "5 в 21 чате"},     {"ru", 5, 1, "5 в 1 чате"},       {"ru", 5, 3, "5 в 3 чатах"},
      {"tr", 5, 3, "3 sohbette 5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fixed(c.language).syncMessagesRemovedInChats(c.messages, c.chats), u8(c.text))
        << c.language << " " << c.messages << " " << c.chats;
  }
}

TEST(FixedTextsTest, ArgumentsTakeEachLanguagesOrder) {
  // Bengali names the total before the part: the arguments (3, 10) appear as 10, then 3. Arguments
  // must therefore be placed by index and not in order of appearance.
  EXPECT_EQ(fixed("bn").groupOnlineCount(3, 10), u8("10-এর 3 জন অনলাইন"));
  EXPECT_EQ(fixed("bn").mediaGalleryCounter(2, 7), u8("7-এর 2"));
  EXPECT_EQ(fixed("bn").syncMessagesProgress(40, 100), u8("100-এর মধ্যে 40"));
  EXPECT_EQ(fixed("tr").updateInStoreAction("Store"), u8("Store'da güncelle"));
  EXPECT_EQ(fixed("fr").walletPurseTitle("EUR"), u8("Portefeuille EUR"));
  EXPECT_EQ(fixed("tr").walletCryptoTopupTitle("USDT"), u8("USDT cüzdanını yükle"));
  EXPECT_EQ(fixed("ru").homeTabsSummary(3, 5), u8("3 из 5"));
  // Arabic names the fourth argument before the third.
  EXPECT_EQ(fixed("ar").facePasswordResetHowStep2("S", "P", "SECTION", "ACTION", "F"),
            u8("انتقل إلى «S»، قسم «P»، ثم اختر «ACTION» ضمن «SECTION». في النموذج الذي يظهر، اضغط على «F»."));
}

TEST(FixedTextsTest, SomeTextsAreTheSameInEveryLanguage) {
  for (const app::l10n_detail::LanguageData* language : app::l10n_detail::fixedTextLanguages()) {
    const FixedTexts texts(*language);
    EXPECT_EQ(texts.languageEnglish(), "English") << texts.localeName().toStdString();
    EXPECT_EQ(texts.walletFxid(), "FXID") << texts.localeName().toStdString();
  }
  // The loop above would pass on an empty or shortened list, so the number of tables is checked
  // too. It has to be raised when a language is added to the fixed texts.
  EXPECT_EQ(app::l10n_detail::fixedTextLanguages().size(), 9u);
}

}  // namespace
