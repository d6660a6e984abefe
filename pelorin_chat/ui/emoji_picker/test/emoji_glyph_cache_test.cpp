// The glyphs rendered ahead of time: which texts the first screen needs, and
// a worker filling the cache the grid paints from.
#include <gtest/gtest.h>

#include <QThreadPool>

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
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_FALSE(emoji_glyphs::contains(QStringLiteral("😀"), 1, qApp->devicePixelRatio()));

  st.dataset->loadNow();
  testing_support::runTask(st.store.setStringList("emoji.recent.v1", {QStringLiteral("✨")}));
  testing_support::runTask(st.tones->set(SkinTone::dark));
  testing_support::runTask(emoji_glyphs::prerenderFirstScreen(*st.dataset, st.recent, *st.tones));
  QThreadPool::globalInstance()->waitForDone();
  const qreal dpr = qApp->devicePixelRatio();
  for (const char* e : {"✨", "😀", "🔥", "👍🏿"}) EXPECT_TRUE(emoji_glyphs::contains(QString::fromUtf8(e), 1, dpr)) << e;
  EXPECT_FALSE(emoji_glyphs::contains(QStringLiteral("👍"), 1, dpr));  // only the toned form is shown
  EXPECT_FALSE(emoji_glyphs::contains(QStringLiteral("🐶"), 1, dpr));  // the second category is further down
  EXPECT_FALSE(emoji_glyphs::contains(QStringLiteral("😀"), 2, dpr));   // another text scale is another glyph
  const QImage glyph = emoji_glyphs::obtain(QStringLiteral("😀"), 1, dpr);
  EXPECT_EQ(glyph.deviceIndependentSize(), QSizeF(36, 36));
}

}  // namespace
}  // namespace app
