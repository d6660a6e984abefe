// Reactions: the quick-reaction strip's emoji and width rule, and what a tap
// does to the recent emoji.
#include <gtest/gtest.h>

#include "testing/qt_test_support.h"
#include "testing/fake_clock.h"
#include "ui/message_actions/message_reaction_chips_row.h"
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

MessageReaction reaction(const char* symbol, const char* user) {
  MessageReaction r;
  r.symbol = QString::fromUtf8(symbol);
  r.name = r.symbol;
  r.userId = QString::fromLatin1(user);
  return r;
}

// Chips animate on the fake clock: reduced motion is off for these.
class ChipsRow : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureWidgetsApp();
    kit::Motion::setReduced(false);
  }
  void TearDown() override { kit::Motion::setReduced(true); }
  testing_support::FakeClock clock;
  ReactionChipsInputs inputs(QList<MessageReaction> reactions, QString me = {}) {
    ReactionChipsInputs in;
    in.reactions = std::move(reactions);
    in.myUserId = std::move(me);
    in.onTap = [this](const QString& e) { taps << e; };
    return in;
  }
  double growOf(const MessageReactionChipsRow& row, const char* emoji) {
    for (const auto& c : row.layout(400)) {
      if (c.emoji == QString::fromUtf8(emoji)) return c.grow;
    }
    return -1;
  }
  QStringList taps;
};

TEST_F(ChipsRow, OrderCountsAvatarAndOwnHighlight) {
  QStringList asked;
  ReactionChipsInputs in = inputs({reaction("👍", "a"), reaction("❤️", "b"), reaction("😂", "c"), reaction("👍", "me"),
                                   reaction("❤️", "d")},
                                  "me");
  in.avatarBuilder = [&asked](const QString& user, qreal size) {
    asked << QStringLiteral("%1@%2").arg(user).arg(size);
    QPixmap pm{int(size), int(size)};
    pm.fill(Qt::red);
    return std::optional<QPixmap>(pm);
  };
  MessageReactionChipsRow row(clock, in);
  const auto chips = row.layout(400);
  ASSERT_EQ(chips.size(), 3);
  EXPECT_EQ(chips[0].emoji, "❤️");  // the tie goes to U+2764, below the 0xD83D of 👍
  EXPECT_EQ(chips[1].emoji, "👍");
  EXPECT_EQ(chips[2].emoji, "😂");
  EXPECT_EQ(chips[0].count, 2);
  EXPECT_FALSE(chips[0].mine);
  EXPECT_TRUE(chips[1].mine);
  EXPECT_FALSE(chips[1].avatar);
  EXPECT_TRUE(chips[2].avatar.has_value());
  EXPECT_EQ(asked, QStringList{"c@18"});
  EXPECT_LT(chips[0].box.right(), chips[1].box.left());  // one line, 4 apart
  EXPECT_DOUBLE_EQ(chips[1].box.left() - chips[0].box.right(), MessageReactionChipsRow::kGap);

  // No own chip without an account id (reactions never carry an empty id, the rule holds anyway).
  MessageReactionChipsRow anonymous(clock, inputs({reaction("👍", "")}, ""));
  EXPECT_FALSE(anonymous.layout(400)[0].mine);

  // Own messages line their chips up at the end; narrow rows wrap.
  in.isMe = true;
  row.update(in);
  EXPECT_DOUBLE_EQ(row.layout(400).last().box.right(), 400);
  const auto wrapped = row.layout(60);
  EXPECT_GT(wrapped.last().box.top(), wrapped.first().box.top());
  EXPECT_DOUBLE_EQ(row.heightFor(60), wrapped.last().box.bottom());
}

TEST_F(ChipsRow, GrowInShrinkOutAndGrowBack) {
  MessageReactionChipsRow row(clock, inputs({reaction("👍", "a")}));
  EXPECT_EQ(growOf(row, "👍"), 1);  // the first build shows reactions at once
  EXPECT_FALSE(row.isAnimating());
  int frames = 0;
  row.onChanged = [&frames] { ++frames; };

  row.update(inputs({reaction("👍", "a"), reaction("🔥", "b")}));
  EXPECT_EQ(growOf(row, "🔥"), 0);
  clock.advance(std::chrono::milliseconds(140));
  EXPECT_NEAR(growOf(row, "🔥"), 0.5, 0.07);
  clock.advance(std::chrono::milliseconds(140));
  EXPECT_EQ(growOf(row, "🔥"), 1);
  EXPECT_FALSE(row.isAnimating());
  EXPECT_GE(frames, 10);

  // Gone: shrinks, takes no taps meanwhile, and is dropped when it ends.
  row.update(inputs({reaction("👍", "a")}));
  clock.advance(std::chrono::milliseconds(140));
  EXPECT_NEAR(growOf(row, "🔥"), 0.5, 0.07);
  row.tap("🔥");
  EXPECT_TRUE(taps.isEmpty());
  EXPECT_EQ(row.chipAt(row.layout(400)[1].box.center(), 400), std::nullopt);
  // Back before the shrink ended: the same chip grows back from where it was.
  row.update(inputs({reaction("👍", "a"), reaction("🔥", "c")}));
  EXPECT_EQ(row.entryEmojis(), (QStringList{"👍", "🔥"}));
  const double resumed = growOf(row, "🔥");
  EXPECT_NEAR(resumed, 0.5, 0.07);
  clock.advance(std::chrono::milliseconds(100));
  EXPECT_GT(growOf(row, "🔥"), resumed);
  clock.advance(std::chrono::milliseconds(200));
  EXPECT_EQ(growOf(row, "🔥"), 1);
  EXPECT_EQ(row.entryEmojis(), (QStringList{"👍", "🔥"}));
  row.tap("🔥");
  EXPECT_EQ(taps, QStringList{"🔥"});

  row.update(inputs({reaction("🔥", "c")}));
  EXPECT_EQ(row.entryEmojis(), (QStringList{"🔥", "👍"}));  // the shrinking one goes last
  clock.advance(std::chrono::milliseconds(300));
  EXPECT_EQ(row.entryEmojis(), QStringList{"🔥"});
}

TEST_F(ChipsRow, PulseOnlyOnANewToken) {
  ReactionChipsInputs in = inputs({reaction("👍", "a"), reaction("😂", "b")});
  in.highlightSymbol = QStringLiteral("👍");
  in.highlightToken = 1;
  MessageReactionChipsRow row(clock, in);  // made active: pulses
  auto pulseOf = [&row] { return row.layout(400)[0].pulse; };
  clock.advance(std::chrono::milliseconds(450));
  EXPECT_NEAR(pulseOf(), 0.5, 0.03);
  clock.advance(std::chrono::milliseconds(500));
  EXPECT_EQ(pulseOf(), 1);
  EXPECT_FALSE(row.isAnimating());

  row.update(in);  // the same token
  EXPECT_FALSE(row.isAnimating());
  in.highlightToken = 2;
  row.update(in);
  EXPECT_TRUE(row.isAnimating());
  EXPECT_EQ(pulseOf(), 0);
  clock.advance(std::chrono::milliseconds(900));
  EXPECT_FALSE(row.isAnimating());
  in.highlightSymbol = QStringLiteral("😂");  // another chip, same token: it pulses (its own first)
  row.update(in);
  EXPECT_TRUE(row.isAnimating());
}

TEST_F(ChipsRow, PiecesPerMessageKeepTheirState) {
  ReactionChipsRows rows(clock);
  QStringList repaint;
  rows.onChanged = [&repaint](const QString& id) { repaint << id; };
  rows.sync("m1", inputs({reaction("👍", "a")}));
  MessageReactionChipsRow& again = rows.sync("m1", inputs({reaction("👍", "a"), reaction("🔥", "b")}));
  EXPECT_EQ(&again, rows.find("m1"));
  EXPECT_TRUE(again.isAnimating());  // the later reaction grows in
  EXPECT_FALSE(repaint.isEmpty());
  EXPECT_EQ(repaint.first(), "m1");
  rows.retain({});
  EXPECT_EQ(rows.find("m1"), nullptr);
  EXPECT_EQ(clock.pendingTimers(), 0u);  // its animation went with it
}

}  // namespace
}  // namespace app
