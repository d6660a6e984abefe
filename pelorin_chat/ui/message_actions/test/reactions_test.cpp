// Reactions: the quick-reaction strip's emoji and width rule, and what a tap
// does to the recent emoji.
#include <gtest/gtest.h>

#include "testing/qt_test_support.h"
#include "ui/message_actions/reaction_picker_strip.h"
#include "widgets_app.h"

namespace app {
namespace {

QStringList emojis(const char* const* list, int n) {
  QStringList out;
  for (int i = 0; i < n; ++i) out << QString::fromUtf8(list[i]);
  return out;
}

TEST(ReactionPickerStrip, RecentFirstThenDefaults) {
  const char* ten[] = {"😀", "😁", "😂", "🤣", "😃", "😄", "😅", "😆", "😉", "😊"};
  EXPECT_EQ(ReactionPickerStrip::emojisFor(emojis(ten, 10)), emojis(ten, 7));
  const char* three[] = {"👍", "🎉", "👍", "😂"};  // a repeat is skipped
  const char* expected[] = {"👍", "🎉", "😂", "❤️", "🔥", "😮", "😢"};
  EXPECT_EQ(ReactionPickerStrip::emojisFor(emojis(three, 4)), emojis(expected, 7));
  EXPECT_EQ(ReactionPickerStrip::emojisFor({}), ReactionPickerStrip::defaultEmojis());
}

TEST(ReactionPickerStrip, PillsThatFitBesideThePlus) {
  struct Row {
    qreal width;
    int pills;
  };
  // n = floor((W - 16 + 8) / 48) - 1 for 40-pixel pills.
  for (const Row& r : {Row{400, 7}, Row{300, 5}, Row{16 + 40 + 8 + 40, 1}, Row{16 + 40 + 8 + 39, 0}, Row{60, 0},
                       Row{16, 0}, Row{0, 0}}) {
    EXPECT_EQ(ReactionPickerStrip::pillCountFor(r.width, 40, 7), r.pills) << r.width;
  }
  EXPECT_EQ(ReactionPickerStrip::pillCountFor(1000, 40, 3), 3);
}

struct RecentStore {
  QStringList list;
};
RecentStore* store = nullptr;

QCoro::Task<QStringList> loadStore() {
  QStringList copy = store->list;  // co_return moves from an lvalue
  co_return copy;
}

TEST(ReactionPickerStrip, TapsPushOtherEmojiAndPickAll) {
  test::ensureWidgetsApp();
  RecentStore recent{{QStringLiteral("😂"), QStringLiteral("👍")}};
  store = &recent;
  ReactionEmojiServices& services = ReactionEmojiServices::instance();
  services.loadRecent = [] { return loadStore(); };
  services.pushRecent = [](const QString& e) {
    store->list.removeAll(e);
    store->list.prepend(e);
  };
  QStringList picked;
  ReactionPickerStrip strip([&picked](const QString& e) { picked << e; }, QStringLiteral("👍"));
  QCoreApplication::processEvents();
  EXPECT_EQ(strip.emojis().mid(0, 3), (QStringList{"😂", "👍", "❤️"}));
  strip.resize(400, strip.heightForWidth(400));
  EXPECT_EQ(strip.shownEmojis().size(), 7);
  EXPECT_EQ(strip.pillRects().size(), 8);

  strip.tapPill(1);  // the selected one: the recent list stays in order
  EXPECT_EQ(recent.list, (QStringList{"😂", "👍"}));
  strip.tapPill(2);
  EXPECT_EQ(recent.list, (QStringList{"❤️", "😂", "👍"}));
  EXPECT_EQ(picked, (QStringList{"👍", "❤️"}));

  strip.resize(60, 56);  // too narrow for one emoji: only the "+"
  EXPECT_TRUE(strip.shownEmojis().isEmpty());
  EXPECT_EQ(strip.pillRects().size(), 1);
  services = ReactionEmojiServices();
}

}  // namespace
}  // namespace app
