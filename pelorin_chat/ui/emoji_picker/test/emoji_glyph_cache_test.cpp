// The glyphs rendered ahead of time: which texts the first screen needs, and
// a worker filling the cache the grid paints from.
#include <gtest/gtest.h>

#include <QTest>
#include <malloc.h>

#include "picker_stage.h"
#include "testing/qt_test_support.h"
#include "ui/emoji_picker/emoji_glyph_cache.h"

namespace app {
namespace {

using test::PickerStage;

TEST(EmojiGlyphCache, FirstScreenIsTheRecentListThenTheFirstCategoryWithTheTone) {
  PickerStage st;
  st.dataset->loadNow();
  const QStringList recent{QStringLiteral("🔥"), QStringLiteral("🫨x")};
  EXPECT_EQ(emoji_glyphs::firstScreen(*st.dataset, recent, SkinTone::medium, 3),
            QStringList({"🔥", "🫨x", "😀", "🔥", "👍🏽"}));
  EXPECT_EQ(emoji_glyphs::firstScreen(*st.dataset, {}, SkinTone::none, 2), QStringList({"😀", "🔥"}));
}

TEST(EmojiGlyphCache, TheWorkerFillsTheCacheAfterTheDataLoads) {
  PickerStage st;
  emoji_glyphs::clear();
  // Before the data is loaded nothing is rendered.
  testing_support::runTask(emoji_glyphs::prerenderFirstScreen(*st.dataset, st.recent, *st.tones));
  EXPECT_FALSE(emoji_glyphs::contains(QStringLiteral("😀"), 1, qApp->devicePixelRatio()));

  st.dataset->loadNow();
  testing_support::runTask(st.store.setStringList("emoji.recent.v1", {QStringLiteral("✨")}));
  testing_support::runTask(st.tones->set(SkinTone::dark));
  testing_support::runTask(emoji_glyphs::prerenderFirstScreen(*st.dataset, st.recent, *st.tones));
  const qreal dpr = qApp->devicePixelRatio();
  ASSERT_TRUE(QTest::qWaitFor([dpr] { return emoji_glyphs::contains(QStringLiteral("👍🏿"), 1, dpr); }));
  for (const char* e : {"✨", "😀", "🔥", "👍🏿"}) EXPECT_TRUE(emoji_glyphs::contains(QString::fromUtf8(e), 1, dpr)) << e;
  EXPECT_FALSE(emoji_glyphs::contains(QStringLiteral("👍"), 1, dpr));  // only the toned form is shown
  EXPECT_FALSE(emoji_glyphs::contains(QStringLiteral("🐶"), 1, dpr));  // the second category is further down
  EXPECT_FALSE(emoji_glyphs::contains(QStringLiteral("😀"), 2, dpr));   // another text scale is another glyph
  const QImage glyph = emoji_glyphs::obtain(QStringLiteral("😀"), 1, dpr);
  EXPECT_EQ(glyph.deviceIndependentSize(), QSizeF(36, 36));
}

// Under the address sanitizer the heap is the sanitizer's, which the C
// library's figures do not count.
#ifndef __SANITIZE_ADDRESS__
size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// 336 glyphs keep their pictures (36 × 36 × 4 bytes each, 1.7 MB) and no more:
// neither a paint engine each nor the drawing thread's cache of the colour
// bitmaps (together about 2.7 MB more).
TEST(EmojiGlyphCache, APrerenderKeepsOnlyThePictures) {
  PickerStage st;
  emoji_glyphs::clear();
  QStringList texts;
  for (char32_t c = 0x1F300; c < 0x1F300 + 336; ++c) texts << QString::fromUcs4(&c, 1);
  const qreal dpr = 1;
  const size_t before = heapInUse();
  QFuture<void> done = emoji_glyphs::prerender(texts, 1, dpr);
  ASSERT_TRUE(QTest::qWaitFor([&done] { return done.isFinished(); }, 30000));
  EXPECT_TRUE(emoji_glyphs::contains(texts.last(), 1, dpr));
  const size_t pictures = size_t(texts.size()) * 36 * 36 * 4;
  EXPECT_LT(heapInUse() - before, pictures + pictures / 4) << "pictures " << pictures;
  emoji_glyphs::clear();
}
#endif

}  // namespace
}  // namespace app
