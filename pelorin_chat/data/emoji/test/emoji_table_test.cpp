// The generated emoji table against the Unicode data it was made from:
// counts per category, the skin-tone rule, no toned or component records,
// names, and the own keyword tables in Turkish.
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <iterator>

#include "data/emoji/emoji_dataset.h"
#include "data/emoji/emoji_preferences.h"

namespace app {
namespace {

// The two fields differ on toned sequences: they are left out of the counts, because the table has
// no records for them, but kept in the set, where the tone tests look them up.
struct UnicodeData {
  QMap<EmojiCategory, int> counts;        // fully-qualified, without modifiers
  QSet<QList<char32_t>> qualified;        // every fully-qualified sequence
};

// The five skin-tone modifiers, U+1F3FB (light) to U+1F3FF (dark).
bool isModifier(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }

UnicodeData readEmojiTest() {
  // Two Unicode groups share the smileys category, so their counts add up. A group not named here
  // is not counted, but its sequences still enter the set.
  const QMap<QString, EmojiCategory> groups = {
      {"Smileys & Emotion", EmojiCategory::smileys}, {"People & Body", EmojiCategory::smileys},
      {"Animals & Nature", EmojiCategory::animals},  {"Food & Drink", EmojiCategory::foods},
      {"Activities", EmojiCategory::activities},     {"Travel & Places", EmojiCategory::travel},
      {"Objects", EmojiCategory::objects},           {"Symbols", EmojiCategory::symbols},
      {"Flags", EmojiCategory::flags}};
  QFile f(qEnvironmentVariable("PELORIN_UNICODE_EMOJI_TEST", "/usr/share/unicode/emoji/emoji-test.txt"));
  // EXPECT and not ASSERT, because a failing ASSERT returns without a value and cannot be used in
  // a function that returns one.
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  UnicodeData out;
  QString group;
  while (!f.atEnd()) {
    const QString line = QString::fromUtf8(f.readLine()).trimmed();
    // Group headings are themselves comment lines, so they must be read before the next line skips
    // comments.
    if (line.startsWith("# group:")) group = line.mid(8).trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    // A line such as "1F600 ; fully-qualified # ..." is cut at the first '#', then at the
    // semicolon into the hex code points and the status.
    const QString fields = line.section('#', 0, 0);
    if (fields.section(';', 1).trimmed() != "fully-qualified") continue;
    QList<char32_t> cps;
    for (const QString& hex : fields.section(';', 0, 0).split(' ', Qt::SkipEmptyParts)) cps << hex.toUInt(nullptr, 16);
    out.qualified.insert(cps);
    if (groups.contains(group) && std::none_of(cps.begin(), cps.end(), isModifier)) out.counts[groups[group]] += 1;
  }
  return out;
}

QList<char32_t> codePoints(const QString& text) {
  const QList<uint> ucs = text.toUcs4();
  return QList<char32_t>(ucs.begin(), ucs.end());
}

// The fully-qualified sequences of the data that tone more than one person,
// each person alike: each is its untoned record with that tone applied.
TEST(MultiPersonTones, EachPersonTakesTheToneAsTheDataLists) {
  EmojiDataset::instance().loadNow();
  const UnicodeData data = readEmojiTest();
  const char32_t modifiers[] = {0x1F3FB, 0x1F3FC, 0x1F3FD, 0x1F3FE, 0x1F3FF};
  int checked = 0;
  QSet<QString> records;
  for (const QList<char32_t>& seq : data.qualified) {
    // With fewer than two modifiers there is at most one toned person, which is not the subject
    // here.
    const auto count = std::count_if(seq.begin(), seq.end(), isModifier);
    if (count < 2) continue;
    const char32_t first = *std::find_if(seq.begin(), seq.end(), isModifier);
    // Sequences of mixed tones are skipped, since applySkinTone gives every person the same tone.
    if (std::any_of(seq.begin(), seq.end(), [first](char32_t c) { return isModifier(c) && c != first; })) continue;
    QList<char32_t> base;
    // Removing the modifiers gives the untoned record: 1F9D1 1F3FF 200D 1F91D 200D 1F9D1 1F3FF
    // becomes 1F9D1 200D 1F91D 200D 1F9D1.
    std::copy_if(seq.begin(), seq.end(), std::back_inserter(base), [](char32_t c) { return !isModifier(c); });
    const QString emoji = QString::fromUcs4(base.constData(), base.size());
    const EmojiData* record = EmojiDataset::instance().bySymbol(emoji);
    // Has to stop the test, because the record is dereferenced next.
    ASSERT_NE(record, nullptr) << emoji.toStdString();
    EXPECT_TRUE(record->hasSkinTone) << record->name.toStdString();
    // Relies on SkinTone listing the tones from light to dark after none: 1F3FF has index 4, and 1
    // + 4 is dark.
    const auto tone = SkinTone(1 + (std::find(std::begin(modifiers), std::end(modifiers), first) - std::begin(modifiers)));
    EXPECT_EQ(codePoints(applySkinTone(emoji, tone)), seq) << record->name.toStdString();
    records.insert(emoji);
    ++checked;
  }
  // Couples with a heart, kisses and people holding hands, in five tones.
  EXPECT_EQ(records.size(), 7);
  // Without these totals, data with no such sequences would pass the loop with nothing checked.
  EXPECT_EQ(checked, 7 * 5);
}

class EmojiTableTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, as all its tests only read the one shared dataset.
  static void SetUpTestSuite() { EmojiDataset::instance().loadNow(); }
  const EmojiDataset& d = EmojiDataset::instance();
};

TEST_F(EmojiTableTest, CategoriesHoldTheQualifiedEmojiOfTheirGroups) {
  const UnicodeData data = readEmojiTest();
  int total = 0;
  for (int c = 1; c < kEmojiCategoryCount; ++c) {
    const auto category = EmojiCategory(c);
    EXPECT_EQ(d.byCategory(category).size(), data.counts.value(category)) << c;
    EXPECT_GT(d.byCategory(category).size(), 0) << c;
    total += data.counts.value(category);
  }
  // Catches records outside the categories of the loop, which the comparisons per category would
  // miss.
  EXPECT_EQ(qsizetype(d.records().size()), total);
  // Dataset order is category order.
  EXPECT_EQ(d.records().front().emoji, d.byCategory(EmojiCategory::smileys).front()->emoji);
  // Compares addresses, not contents, which gives dataset order only while the records lie in one
  // contiguous array.
  EXPECT_LT(d.byCategory(EmojiCategory::activities).front(), d.byCategory(EmojiCategory::travel).front());
}

TEST_F(EmojiTableTest, SkinToneFlagFollowsTheToneSequencesOfTheData) {
  const UnicodeData data = readEmojiTest();
  for (const EmojiData& r : d.records()) {
    const QList<uint> ucs = r.emoji.toUcs4();
    QList<char32_t> cps(ucs.begin(), ucs.end());
    // applySkinTone leaves an emoji with a modifier unchanged, so a toned record would make the
    // next check meaningless.
    ASSERT_TRUE(std::none_of(cps.begin(), cps.end(), isModifier)) << r.name.toStdString();
    // The light tone stands for all five: 270B 1F3FB is in the data, so the raised hand has the
    // flag, while the fire with 1F3FB is not.
    EXPECT_EQ(r.hasSkinTone, data.qualified.contains(codePoints(applySkinTone(r.emoji, SkinTone::light))))
        << r.name.toStdString();
  }
  // This symbol ends in U+FE0F, which has to go before its toned form 261D 1F3FB is found in the
  // data.
  EXPECT_TRUE(d.bySymbol(QStringLiteral("☝️"))->hasSkinTone);
  EXPECT_TRUE(d.bySymbol(QStringLiteral("✋"))->hasSkinTone);
  EXPECT_TRUE(d.bySymbol(QStringLiteral("👨‍🦰"))->hasSkinTone);
  EXPECT_FALSE(d.bySymbol(QStringLiteral("🔥"))->hasSkinTone);
}

TEST_F(EmojiTableTest, NoComponentOrUnqualifiedRecords) {
  // Hair parts and bare modifiers only serve inside sequences and have no record of their own.
  for (const char* component : {"🦰", "🦱", "🦳", "🦲", "🏻", "🏿"}) EXPECT_EQ(d.bySymbol(QString::fromUtf8(component)), nullptr);
  EXPECT_EQ(d.bySymbol(QStringLiteral("☝")), nullptr);  // unqualified form
  EXPECT_NE(d.bySymbol(QStringLiteral("☝️")), nullptr);
}

TEST_F(EmojiTableTest, NamesAndKeywords) {
  EXPECT_EQ(d.bySymbol(QStringLiteral("👨‍🦰"))->name, "Man: Red Hair");
  EXPECT_EQ(d.bySymbol(QStringLiteral("😀"))->name, "Grinning Face");
  EXPECT_EQ(d.byName("thumbs up")->emoji, QStringLiteral("👍"));
  EXPECT_TRUE(d.bySymbol(QStringLiteral("🔥"))->keywords.contains("fire"));
  EXPECT_FALSE(d.bySymbol(QStringLiteral("🔥"))->localizedKeywords.value("ru").isEmpty());
  // Exact hits first, in dataset order: the heart on fire (smileys) before the fire (travel).
  const QList<const EmojiData*> fire = d.search("fire", "en");
  // Stops the test on a short list, since the first element is read next.
  ASSERT_GE(fire.size(), 2);
  EXPECT_EQ(fire[0]->emoji, QStringLiteral("❤️‍🔥"));
  EXPECT_TRUE(std::any_of(fire.begin(), fire.end(), [](const EmojiData* r) { return r->emoji == QStringLiteral("🔥"); }));
  // One letter matches very broadly; the result ends at 120 records.
  EXPECT_EQ(d.search("a", "en").size(), 120);
}

TEST_F(EmojiTableTest, HairStyleEmojiCarryTheOwnTables) {
  EXPECT_EQ(d.bySymbol(QStringLiteral("👨‍🦱"))->localizedKeywords.value("tr"),
            QStringList({"kıvırcık saç", "kıvırcık", "saç", "afro", "adam", "erkek"}));
  EXPECT_EQ(d.bySymbol(QStringLiteral("👩‍🦲"))->localizedKeywords.value("fa"), QStringList({"طاس", "کچل", "زن"}));
  // The minimum score of 3 keeps out weak matches such as "kel" inside a longer word, so just the
  // two bald emoji remain.
  const QStringList kel = [&] {
    QStringList out;
    for (const EmojiData* r : d.search("kel", "tr", 3)) out << r->emoji;
    return out;
  }();
  EXPECT_EQ(kel, QStringList({QStringLiteral("👨‍🦲"), QStringLiteral("👩‍🦲")}));
  // A Turkish keyword is not found under another language.
  EXPECT_TRUE(d.search("kel", "de", 3).isEmpty());
  EXPECT_EQ(d.byShortcode("kıvırcık", "tr"), nullptr);  // two records
}

}  // namespace
}  // namespace app
