// The emoji index over a small table (order, duplicates, ambiguity, languages)
// and over the generated table (shortcode expansion).
#include <gtest/gtest.h>

#include "data/emoji/emoji_dataset.h"

namespace app {
namespace {

// category, emoji, name, tone, en, ru, es, fr, pt
const char kTable[] =
    "smileys\t\xF0\x9F\x98\x80\tGrinning Face\t0\tface | grin | grinning face\t\xD0\xBB\xD0\xB8\xD1\x86\xD0\xBE\tcara | caf\xC3\xA9\t\t\n"
    "smileys\t\xF0\x9F\x94\xA5\tFire\t0\tfire | flame\t\xD0\xBE\xD0\xB3\xD0\xBE\xD0\xBD\xD1\x8C\t\t\t\n"
    "animals\t\xF0\x9F\x90\xB6\tDog Face\t0\tdog | face | pet\t\t\t\t\n"
    "animals\t\xF0\x9F\x98\x80\tGrinning Face\t0\tdup\t\t\t\t\n"
    "foods\t\xF0\x9F\x8D\x8E\tRed Apple\t0\tapple | fruit | red\t\t\t\t\n"
    "smileys\t\xF0\x9F\x91\x8D\tThumbs Up\t1\t+1 | hand | thumb | up\t\t\t\t\n"
    "symbols\t\xF0\x9F\x86\x99\tUp Button\t0\tmark | up\t\t\t\t\n"
    "symbols\t\xE2\x9C\xA8\tSparkles\t0\t\t\t\t\t\n";

// The same symbols as the UTF-8 escapes in the table, because records are found by exact text: F0
// 9F 98 80 there is kGrin here.
const QString kGrin = QStringLiteral("😀"), kFire = QStringLiteral("🔥"), kDog = QStringLiteral("🐶"),
              kApple = QStringLiteral("🍎"), kThumb = QStringLiteral("👍"), kUp = QStringLiteral("🆙");

// Keeps the order of the records, so comparing the result with a list checks the ranking as well
// as the membership.
QStringList texts(const QList<const EmojiData*>& records) {
  QStringList out;
  for (const EmojiData* r : records) out << r->emoji;
  return out;
}

// Every test gets a new fixture object from gtest and so indexes the table afresh, with nothing
// carried over from another test.
class SmallDatasetTest : public ::testing::Test {
 protected:
  void SetUp() override { dataset->loadNow(); }
  // sizeof counts the literal's terminating zero byte, so one is taken off; otherwise a NUL would
  // follow the last line feed of the table.
  std::unique_ptr<EmojiDataset> dataset = EmojiDataset::fromTable(QByteArrayView(kTable, sizeof kTable - 1));
};

// Making a dataset from a table does not index it: until loadNow runs, lookups give null, lists
// are empty and shortcodes stay as typed.
TEST(EmojiDatasetBeforeBuild, AnswersNothingAndLeavesTextsAlone) {
  std::unique_ptr<EmojiDataset> d = EmojiDataset::fromTable(QByteArrayView(kTable, sizeof kTable - 1));
  EXPECT_FALSE(d->loaded());
  EXPECT_TRUE(d->search("fire", "en").isEmpty());
  EXPECT_EQ(d->byShortcode("fire", "en"), nullptr);
  EXPECT_EQ(d->byName("fire"), nullptr);
  EXPECT_EQ(d->bySymbol(kFire), nullptr);
  EXPECT_EQ(d->expandShortcodes(":fire:", "en"), ":fire:");
  EXPECT_TRUE(d->byCategory(EmojiCategory::smileys).isEmpty());
}

TEST_F(SmallDatasetTest, BuildsOneRecordPerEmojiInTableOrder) {
  EXPECT_TRUE(dataset->loaded());
  // The thumb's row comes after the animals and foods rows, so the rows of one category need not
  // be adjacent.
  EXPECT_EQ(texts(dataset->byCategory(EmojiCategory::smileys)), QStringList({kGrin, kFire, kThumb}));
  // The second grinning face (under animals) is dropped.
  EXPECT_EQ(texts(dataset->byCategory(EmojiCategory::animals)), QStringList({kDog}));
  // The listed keywords come first, then the words of a phrase that are still missing: "grinning
  // face" adds only "grinning", since "face" is there already.
  EXPECT_EQ(dataset->bySymbol(kGrin)->keywords, QStringList({"face", "grin", "grinning face", "grinning"}));
  EXPECT_TRUE(dataset->byCategory(EmojiCategory::recent).isEmpty());
  EXPECT_TRUE(dataset->bySymbol(kThumb)->hasSkinTone);
  // Without English keywords the name is split.
  EXPECT_EQ(dataset->bySymbol(QStringLiteral("✨"))->keywords, QStringList({"sparkles"}));
  // Only languages with keywords are kept; 'café' gives the phrase and the word 'caf'.
  EXPECT_EQ(dataset->bySymbol(kGrin)->localizedKeywords.keys(), QStringList({"es", "ru"}));
  EXPECT_EQ(dataset->bySymbol(kGrin)->localizedKeywords["es"], QStringList({"cara", "café", "caf"}));
  EXPECT_TRUE(dataset->bySymbol(kFire)->localizedKeywords.value("es").isEmpty());
}

TEST_F(SmallDatasetTest, SearchScoresAndOrders) {
  struct Case {
    const char* query;
    const char* locale;
    int minScore;
    QStringList expected;
  };
  // A hit inside a word passes minimum 1 but not 2, as "ire" in "fire" shows, while a prefix
  // passes 2. So "re" puts the apple (red) before the fire although the fire's row is earlier.
  // Localized keywords count only for their own language, and the region is ignored: "ru_RU" uses
  // "ru".
  const Case cases[] = {
      {"   ", "en", 1, {}},
      {"fire", "en", 1, {kFire}},
      {"FIRE", "en", 1, {kFire}},
      {" fire ", "en", 1, {kFire}},
      {"ire", "en", 2, {}},
      {"ire", "en", 1, {kFire}},
      // A prefix hit (red) before a hit inside a word (fire).
      {"re", "en", 1, {kApple, kFire}},
      {"re", "en", 2, {kApple}},
      // Equal scores keep dataset order.
      {"face", "en", 1, {kGrin, kDog}},
      {"up", "en", 1, {kThumb, kUp}},
      {"огонь", "en", 1, {}},
      {"огонь", "de", 1, {}},
      {"огонь", "ru", 1, {kFire}},
      {"ого", "ru_RU", 2, {kFire}},
      {"cara", "es", 1, {kGrin}},
      {"cara", "ru", 1, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(texts(dataset->search(QString::fromUtf8(c.query), QString::fromUtf8(c.locale), c.minScore)), c.expected)
        << c.query << " " << c.locale << " " << c.minScore;
  }
}

TEST_F(SmallDatasetTest, ShortcodesNameOneRecord) {
  struct Case {
    const char* code;
    const char* locale;
    const EmojiData* expected;
  };
  // Case is ignored and a run of separators counts as one blank, so "thumbs--up" reads as the name
  // "thumbs up". A keyword works as a code only when a single record has it: "flame" belongs to
  // the fire alone, but "up" to the thumb and the button. The expected values are pointers, so the
  // very same record must come back.
  const Case cases[] = {
      {"Thumbs_Up", "en", dataset->bySymbol(kThumb)},
      {"thumbs--up", "en", dataset->bySymbol(kThumb)},
      {"grinning_face", "en", dataset->bySymbol(kGrin)},
      {"flame", "en", dataset->bySymbol(kFire)},
      {"up", "en", nullptr},          // keyword of two records, name of none
      {"face", "en", nullptr},
      {"flame_", "en", nullptr},      // a blank stays at the end
      {"_flame", "en", nullptr},
      {"__", "en", nullptr},
      {"", "en", nullptr},
      {"огонь", "ru", dataset->bySymbol(kFire)},
      {"огонь", "en", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dataset->byShortcode(QString::fromUtf8(c.code), QString::fromUtf8(c.locale)), c.expected) << c.code;
  }
  // A code may hold letters beyond ASCII, and the locale is passed on to the lookup.
  EXPECT_EQ(dataset->expandShortcodes(QStringLiteral("жарко :огонь:"), "ru"), QStringLiteral("жарко 🔥"));
}

TEST_F(SmallDatasetTest, NamesAndSymbols) {
  EXPECT_EQ(dataset->byName("  grinning FACE "), dataset->bySymbol(kGrin));
  EXPECT_EQ(dataset->byName("   "), nullptr);
  // A keyword is no name; the whole name has to match.
  EXPECT_EQ(dataset->byName("grinning"), nullptr);
  // The symbol is matched exactly, so an added variation selector finds nothing.
  EXPECT_EQ(dataset->bySymbol(kGrin + QChar(0xFE0F)), nullptr);
}

TEST(EmojiDatasetExpand, ReplacesClosedCodesOutsideCode) {
  // The shared instance over the generated table; it must be loaded first, or every text would
  // come back unchanged.
  EmojiDataset& d = EmojiDataset::instance();
  d.loadNow();
  struct Case {
    const char* in;
    const char* out;
  };
  // A letter or digit before the opening colon blocks a code ("a:fire:"), but an emoji or the
  // colon closing the previous code does not. What follows the closing colon does not matter
  // (":fire:s"). In "``:fire:`" the backtick runs have lengths 2 and 1, so there is no code span
  // and the code is replaced.
  const Case cases[] = {
      {":fire:", "🔥"},
      {"hot :fire: today", "hot 🔥 today"},
      {":fire:s", "🔥s"},
      {"😀:fire:", "😀🔥"},
      {":thumbs_up::fire:", "👍🔥"},
      {"10:30:45", "10:30:45"},
      {"a:fire:", "a:fire:"},
      {"é:fire:", "é:fire:"},
      {":100:", ":100:"},
      {":qqq:fire:", ":qqq:fire:"},
      {":fire", ":fire"},
      {"::", "::"},
      {":fire is:", ":fire is:"},
      {"ab", "ab"},
      // Code spans and blocks stay as typed.
      {"`:fire:` :fire:", "`:fire:` 🔥"},
      {"``a :fire: ` b`` :fire:", "``a :fire: ` b`` 🔥"},
      {"``:fire:`", "``🔥`"},
      {"\\`:fire:`", "\\`🔥`"},
      {"`a\n\n:fire:`", "`a\n\n🔥`"},
      {"```\n:fire:\n```\n:fire:", "```\n:fire:\n```\n🔥"},
      {"~~~ text\n:fire:\n~~~~\n:fire:", "~~~ text\n:fire:\n~~~~\n🔥"},
      {"```\n:fire:", "```\n:fire:"},
      {"    :fire:\n\n:fire:", "    :fire:\n\n🔥"},
      {"text\n    :fire:", "text\n    🔥"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d.expandShortcodes(QString::fromUtf8(c.in), "en"), QString::fromUtf8(c.out)) << c.in;
  }
}

}  // namespace
}  // namespace app
