// The emoji picker offscreen over a small table, with a fake clock.
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app_ui_kit/menus.h"
#include "picker_stage.h"
#include "testing/qt_test_support.h"
#include "ui/emoji_picker/selected_pills_bar.h"

namespace app {
namespace {

using test::PickerStage;
using Sections = QList<std::optional<EmojiCategory>>;

// In the small table these are cells 0, 1 and 2 of the smileys, the first section when there are
// no recent emoji. The taps below rely on that order.
const QString kGrin = QStringLiteral("😀"), kFire = QStringLiteral("🔥"), kThumb = QStringLiteral("👍");

// A picker left open by a test ends when its page goes, and that result is
// delivered during a later test: it is dropped then, since the test's result
// variable is gone.
template <class T>
QCoro::Task<> capture(QCoro::Task<std::optional<T>> task, std::optional<std::optional<T>>* out) {
  // Noted before the first suspension, while the test that opened the picker is surely the current
  // one. The comparison after the wait decides whether out may still be written.
  const ::testing::TestInfo* startedIn = ::testing::UnitTest::GetInstance()->current_test_info();
  std::optional<T> value = co_await std::move(task);
  if (::testing::UnitTest::GetInstance()->current_test_info() != startedIn) co_return;
  // Two levels of optional keep two cases apart: an empty outer value means the picker is still
  // open, while a filled outer value with an empty inner one means it closed without a choice.
  out->emplace(std::move(value));
}

struct Opened {
  std::optional<std::optional<QString>> single;
  std::optional<std::optional<QStringList>> list;
  QCoro::Task<> runner;
};

// The grid paints its cells in one widget, so there is no cell to click; the click goes to the
// viewport at the cell's centre. The section index counts the recent section when it is shown,
// which shifts the smileys from 0 to 1.
void tapCell(EmojiPickerScreen* s, int section, int index) {
  QTest::mouseClick(s->grid()->viewport(), Qt::LeftButton, {}, s->grid()->cellCenter(section, index));
}

const EmojiGridCell& cell(EmojiPickerScreen* s, int section, int index) { return s->grid()->sections()[section].cells[index]; }

TEST(EmojiPicker, ShowsProgressThenCategoriesWithoutRecent) {
  PickerStage st;
  std::optional<std::optional<QString>> result;
  QCoro::Task<> run = capture(showEmojiPickerScreen(st.page, st.deps()), &result);
  EmojiPickerScreen* s = st.screen();
  ASSERT_NE(s, nullptr);
  // Checked before the first settle: the screen already exists, but its loading has not finished.
  // Settling any earlier would skip the progress state this test is about.
  EXPECT_FALSE(s->isLoaded());
  EXPECT_TRUE(s->progress()->isVisible());
  EXPECT_FALSE(s->grid()->isVisible());
  st.settle();
  EXPECT_TRUE(s->isLoaded());
  EXPECT_TRUE(st.dataset->loaded());
  EXPECT_FALSE(s->progress()->isVisible());
  EXPECT_EQ(s->shownSections(),
            Sections({EmojiCategory::smileys, EmojiCategory::animals, EmojiCategory::foods, EmojiCategory::symbols}));
  // The category sheet offers the same categories, no recent.
  QCoro::Task<> sheet = s->openCategorySheet(EmojiCategory::animals);
  st.settle();
  kit::AppBottomSheetMenu* menu = st.window.findChild<kit::AppBottomSheetMenu*>();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->rows().size(), 4);
  // Closing the route with a category stands for tapping that row, and the picker then jumps to
  // it.
  kit::closeRoute(menu, int(EmojiCategory::symbols));
  st.settle();
  // Symbols is section 3. Being last, it may be too short to reach the top of the view, so the
  // expected position is its header or the end of the scroll range, whichever comes first.
  EXPECT_EQ(s->grid()->verticalScrollBar()->value(),
            std::min(s->grid()->verticalScrollBar()->maximum(), int(s->grid()->layout().headerTop(3))));
  // Closing returns none and writes nothing.
  QTest::mouseClick(s->closeButton(), Qt::LeftButton);
  st.settle();
  ASSERT_TRUE(result.has_value());
  // The picker has finished, and the value inside is empty because nothing was chosen.
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_FALSE(st.store.contains("emoji.recent.v1"));
}

TEST(EmojiPicker, UnknownRecentEntryIsShownAndPickable) {
  PickerStage st;
  const QString unknown = QStringLiteral("🫨x");
  testing_support::runTask(st.store.setStringList("emoji.recent.v1", {unknown, kFire}));
  std::optional<std::optional<QString>> result;
  QCoro::Task<> run = capture(showEmojiPickerScreen(st.page, st.deps()), &result);
  st.settle();
  EmojiPickerScreen* s = st.screen();
  ASSERT_EQ(s->shownSections().value(0), EmojiCategory::recent);
  EXPECT_EQ(cell(s, 0, 0).shown, unknown);
  // The table has no record for this text, so there is no name to show and the tooltip falls back
  // to the text itself. The fire beside it has a record and shows its name.
  EXPECT_EQ(cell(s, 0, 0).tooltip, unknown);
  EXPECT_EQ(cell(s, 0, 1).tooltip, "Fire");
  tapCell(s, 0, 0);
  st.settle();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, unknown);
  // The picked entry was already first, so pushing it again leaves the stored list as it was, with
  // no second copy.
  EXPECT_EQ(st.store.getStringList("emoji.recent.v1"), QStringList({unknown, kFire}));
}

TEST(EmojiPicker, SearchWaits120MsAfterTheLastKeystroke) {
  PickerStage st;
  std::optional<std::optional<QString>> result;
  QCoro::Task<> run = capture(showEmojiPickerScreen(st.page, st.deps()), &result);
  st.settle();
  EmojiPickerScreen* s = st.screen();
  s->searchField()->setText("fi");
  st.clock.advance(std::chrono::milliseconds(100));
  s->searchField()->setText("fire");
  // The second keystroke restarts the wait. By now 219 ms have passed since the first one but only
  // 119 since the last, so the query is still empty and the four categories remain; one more
  // millisecond applies it.
  st.clock.advance(std::chrono::milliseconds(119));
  EXPECT_EQ(s->appliedQuery(), "");
  EXPECT_EQ(s->shownSections().size(), 4);
  st.clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(s->appliedQuery(), "fire");
  // Search results come as a single section without a category, which is why the list holds
  // optional values.
  ASSERT_EQ(s->shownSections(), Sections({std::nullopt}));
  EXPECT_EQ(cell(s, 0, 0).shown, kFire);
  s->searchField()->setText("   ");
  st.clock.advance(std::chrono::milliseconds(120));
  EXPECT_EQ(s->shownSections().size(), 4);  // blanks: the categories
  s->searchField()->setText("qqqq");
  st.clock.advance(std::chrono::milliseconds(120));
  EXPECT_TRUE(s->nothingFound()->isVisible());
  EXPECT_FALSE(s->grid()->isVisible());
  EXPECT_EQ(s->nothingFound()->text(), "Nothing found");
}

TEST(EmojiPicker, MultipleModeKeepsDuplicatesAndPushesInOrder) {
  PickerStage st;
  // The mode is read from the store, so it has to be there before the picker opens.
  testing_support::runTask(st.store.setBool("picker.emojiAllowMultiple.v1", true));
  std::optional<std::optional<QStringList>> result;
  QCoro::Task<> run = capture(showEmojiPickerScreenMultiple(st.page, st.deps()), &result);
  st.settle();
  EmojiPickerScreen* s = st.screen();
  EXPECT_TRUE(s->allowMultiple());
  EXPECT_TRUE(s->modeButton()->isVisible());
  EXPECT_EQ(s->pillsBar(), nullptr);  // nothing picked: no bar, no confirm
  // No settle is needed between the taps: each pick changes the selection at once, and the same
  // emoji tapped twice counts twice.
  tapCell(s, 0, 1);
  tapCell(s, 0, 1);
  tapCell(s, 0, 0);
  EXPECT_EQ(s->selection(), QStringList({kFire, kFire, kGrin}));
  ASSERT_NE(s->pillsBar(), nullptr);
  EXPECT_EQ(s->pillsBar()->pills().size(), 3);
  EXPECT_NE(s->pillsBar()->confirm(), nullptr);
  // Picking alone does not touch the recent list; it is written only when the selection is
  // confirmed.
  EXPECT_FALSE(st.store.contains("emoji.recent.v1"));
  s->removeSelectedAt(7);  // outside: ignored
  EXPECT_EQ(s->selection().size(), 3);
  QTest::mouseClick(s->pillsBar()->confirm(), Qt::LeftButton);
  st.settle();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, QStringList({kFire, kFire, kGrin}));
  // The picks are pushed one after another, each to the front and without duplicates: fire gives
  // [fire], fire again changes nothing, and grin gives [grin, fire]. The result above keeps both
  // fires, the recent list only one.
  EXPECT_EQ(st.store.getStringList("emoji.recent.v1"), QStringList({kGrin, kFire}));
}

TEST(EmojiPicker, ModeSwitchClearsTheSelectionAndSurvivesARestart) {
  PickerStage st;
  {
    // The inner block ends the first picker's task and result before the restart, so the second
    // picker has only the store to learn the mode from.
    std::optional<std::optional<QStringList>> result;
    QCoro::Task<> run = capture(showEmojiPickerScreenMultiple(st.page, st.deps()), &result);
    st.settle();
    EmojiPickerScreen* s = st.screen();
    EXPECT_FALSE(s->allowMultiple());  // never stored: single
    s->setAllowMultiple(true);
    tapCell(s, 0, 0);
    EXPECT_EQ(s->selection().size(), 1);
    s->setAllowMultiple(false);
    EXPECT_TRUE(s->selection().isEmpty());
    // Switching back does not bring the earlier pick back; the selection was dropped, not hidden.
    s->setAllowMultiple(true);
    EXPECT_TRUE(s->selection().isEmpty());
    // Gives the store time to receive the last mode, which is the one that counts after the three
    // switches.
    st.settle();
    EXPECT_EQ(st.store.getBool("picker.emojiAllowMultiple.v1"), true);
    QTest::mouseClick(s->closeButton(), Qt::LeftButton);
    st.settle();
  }
  st.restart();
  std::optional<std::optional<QStringList>> result;
  QCoro::Task<> run = capture(showEmojiPickerScreenMultiple(st.page, st.deps()), &result);
  st.settle();
  EXPECT_TRUE(st.screen()->allowMultiple());
}

TEST(EmojiPicker, SinglePickerIgnoresTheStoredModeAndComposerSingleGivesAList) {
  PickerStage st;
  testing_support::runTask(st.store.setBool("picker.emojiAllowMultiple.v1", true));
  std::optional<std::optional<QString>> single;
  QCoro::Task<> run = capture(showEmojiPickerScreen(st.page, st.deps()), &single);
  st.settle();
  EmojiPickerScreen* s = st.screen();
  // The stored flag is true, yet a picker for one emoji neither offers the switch nor follows the
  // flag; otherwise a tap would only collect a pill and never return.
  EXPECT_FALSE(s->modeButton()->isVisible());
  EXPECT_FALSE(s->allowMultiple());
  tapCell(s, 0, 1);
  st.settle();
  EXPECT_EQ(*single, kFire);

  // The flag is now false, so one tap closes the composer's picker. Its result type stays a list,
  // here with a single entry.
  testing_support::runTask(st.store.setBool("picker.emojiAllowMultiple.v1", false));
  st.restart();
  std::optional<std::optional<QStringList>> list;
  QCoro::Task<> run2 = capture(showEmojiPickerScreenMultiple(st.page, st.deps()), &list);
  st.settle();
  tapCell(st.screen(), 1, 0);  // recent now holds the fire: section 1 is smileys
  st.settle();
  EXPECT_EQ(*list, QStringList({kGrin}));
}

TEST(EmojiPicker, ColumnsFollowWidthAndTextScale) {
  struct Case {
    qreal width, scale;
    int columns;
  };
  // The text scale counts against the width: 480 gives 10 columns at scale 1 but 6 at 1.5, and it
  // takes 700 to get 10 again at 1.5. The counts 6 and 14 return below in real pickers 300 and
  // 1000 wide.
  const Case cases[] = {{200, 1, 6}, {480, 1, 10}, {2000, 1, 14}, {480, 1.5, 6}, {700, 1.5, 10}};
  for (const Case& c : cases) EXPECT_EQ(emojiGridColumns(c.width, c.scale), c.columns) << c.width << " " << c.scale;
  PickerStage narrow(false, QSize(300, 600));
  // Two pickers are open at the same time, each on its own stage, so each needs its own result.
  std::optional<std::optional<QString>> ra, rb;
  QCoro::Task<> a = capture(showEmojiPickerScreen(narrow.page, narrow.deps()), &ra);
  narrow.settle();
  EXPECT_EQ(narrow.screen()->grid()->layout().columns(), 6);
  PickerStage wide(false, QSize(1000, 600));
  QCoro::Task<> b = capture(showEmojiPickerScreen(wide.page, wide.deps()), &rb);
  wide.settle();
  EXPECT_EQ(wide.screen()->grid()->layout().columns(), 14);
  // Only the rows in view are painted.
  EXPECT_LE(wide.screen()->grid()->lastPaintedRows(), 5);
}

TEST(EmojiPicker, ToneSheetSetsTheToneAndPicks) {
  PickerStage st;
  std::optional<std::optional<QString>> result;
  QCoro::Task<> run = capture(showEmojiPickerScreen(st.page, st.deps()), &result);
  st.settle();
  EmojiPickerScreen* s = st.screen();
  ASSERT_EQ(cell(s, 0, 2).shown, kThumb);
  // Only an emoji with skin tones answers a long press: the thumb does, the fire does not.
  EXPECT_TRUE(cell(s, 0, 2).longPress);
  EXPECT_FALSE(cell(s, 0, 1).longPress);
  // Press and release are sent separately so that the fake clock can pass the long-press time
  // while the button is down. The release that follows must not count as a tap, or the picker
  // would close with the thumb before the sheet is used.
  QTest::mousePress(s->grid()->viewport(), Qt::LeftButton, {}, s->grid()->cellCenter(0, 2));
  st.clock.advance(std::chrono::milliseconds(EmojiPickerScreen::kLongPressMs));
  QTest::mouseRelease(s->grid()->viewport(), Qt::LeftButton, {}, s->grid()->cellCenter(0, 2));
  st.settle();
  EXPECT_FALSE(result.has_value());  // the long press did not pick
  QWidget* sheet = st.window.findChild<QWidget*>("emojiSkinToneSheet");
  ASSERT_NE(sheet, nullptr);
  auto* medium = sheet->findChild<QAbstractButton*>("skinTone3");
  ASSERT_NE(medium, nullptr);
  QTest::mouseClick(medium, Qt::LeftButton);
  st.settle();
  // One tap on a tone does three things, checked in turn: it changes the shared tone, stores it
  // under its name, and closes the picker with the toned emoji.
  EXPECT_EQ(st.tones->tone(), SkinTone::medium);
  EXPECT_EQ(st.store.getString("emoji.skinTone.v1"), "medium");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, QStringLiteral("👍🏽"));
}

TEST(EmojiPicker, ToneChangesRepaintSkinToneCellsOnly) {
  PickerStage st;
  std::optional<std::optional<QString>> result;
  QCoro::Task<> run = capture(showEmojiPickerScreen(st.page, st.deps()), &result);
  st.settle();
  // The tone is changed through the service while the picker is open, not through its own sheet,
  // so the picker has to notice the change by itself.
  testing_support::runTask(st.tones->set(SkinTone::dark));
  EmojiPickerScreen* s = st.screen();
  // Read after the change, since the cells carry the text to show. The thumb takes the dark form,
  // while the fire, which has no tones, stays the same.
  EXPECT_EQ(cell(s, 0, 2).shown, QStringLiteral("👍🏿"));
  EXPECT_EQ(cell(s, 0, 1).shown, kFire);
}

}  // namespace
}  // namespace app
