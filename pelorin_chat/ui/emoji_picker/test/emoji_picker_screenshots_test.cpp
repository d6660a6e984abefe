// Screenshots of the emoji picker over the real emoji table (categories,
// search, the tone sheet, multiple mode), light and dark, written to
// $PELORIN_SCREENSHOT_DIR; each also checks what it shows.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "picker_stage.h"
#include "testing/qt_test_support.h"
#include "app_ui_kit/sheet_parts.h"
#include "ui/emoji_picker/emoji_suggest_mode_sheet.h"
#include "ui/emoji_picker/selected_pills_bar.h"

namespace app {
namespace {

using test::PickerStage;

// An ASSERT in a helper leaves only the helper: a failed save marks the test as failed, but the
// caller goes on to its next picture.
void save(QWidget& w, const QString& name, bool dark) {
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + "/emoji_picker_screenshots");
  QDir().mkpath(dir);
  const QString path = dir + "/" + name + (dark ? "_dark" : "_light") + ".png";
  ASSERT_TRUE(w.grab().save(path)) << path.toStdString();
}

// Drops the result, giving the test a plain task to hold while the picker stays open.
QCoro::Task<> ignore(QCoro::Task<std::optional<QStringList>> task) {
  const std::optional<QStringList> r = co_await std::move(task);
  Q_UNUSED(r);
}

TEST(EmojiPickerScreenshots, CategoriesSearchToneSheetAndMultipleMode) {
  for (bool dark : {false, true}) {
    PickerStage st(dark, QSize(480, 640));
    EmojiPickerDeps deps = st.deps();
    // The real table replaces the stage's small one, so the pictures show full categories and
    // search has real names to match.
    deps.dataset = &EmojiDataset::instance();
    // Stored before the picker opens, so that the recent section comes first, as asserted below.
    testing_support::runTask(st.store.setStringList("emoji.recent.v1", {QStringLiteral("🔥"), QStringLiteral("👍")}));
    QCoro::Task<> run = ignore(showEmojiPickerScreenMultiple(st.page, deps));
    st.settle();
    EmojiPickerScreen* s = st.screen();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->shownSections().value(0), EmojiCategory::recent);
    save(st.window, "categories", dark);

    s->searchField()->setText("cat");
    // The debounce runs on the fake clock, so advancing it by the full delay applies the query
    // without real waiting.
    st.clock.advance(std::chrono::milliseconds(EmojiPickerScreen::kDebounceMs));
    ASSERT_EQ(s->shownSections().size(), 1);
    save(st.window, "search", dark);
    s->searchField()->setText("zzzzqq");
    st.clock.advance(std::chrono::milliseconds(EmojiPickerScreen::kDebounceMs));
    ASSERT_TRUE(s->nothingFound()->isVisible());
    save(st.window, "nothing_found", dark);
    // An empty query brings the categories back behind the tone sheet and the multiple mode
    // pictures.
    s->searchField()->clear();
    st.clock.advance(std::chrono::milliseconds(EmojiPickerScreen::kDebounceMs));

    QCoro::Task<> sheet = s->openSkinToneSheet(QStringLiteral("👋"));
    st.settle();
    ASSERT_NE(st.window.findChild<QWidget*>("emojiSkinToneSheet"), nullptr);
    save(st.window, "tone_sheet", dark);
    // The sheet has to be gone before the next picture, which shows the same window.
    kit::closeRoute(st.window.findChild<QWidget*>("emojiSkinToneSheet"));
    st.settle();

    s->setAllowMultiple(true);
    // Seven picks with the fire twice, so the picture includes a repeated pill and enough items to
    // show the bar well filled.
    for (const char* e : {"😀", "🔥", "🔥", "🎉", "👍", "❤️", "🙏"}) s->pick(QString::fromUtf8(e));
    st.settle();
    ASSERT_NE(s->pillsBar(), nullptr);
    save(st.window, "multiple", dark);
  }
}

// The sheet calls setMode without checking that it is set, so the ports need a function even here;
// this one finishes at once and stores nothing.
QCoro::Task<> noSave(QString) { co_return; }

TEST(EmojiPickerScreenshots, SuggestionModeSheet) {
  for (bool dark : {false, true}) {
    PickerStage st(dark, QSize(480, 640));
    EmojiSuggestModePorts ports{.currentMode = [] { return QStringLiteral("always"); }, .setMode = noSave};
    QCoro::Task<> sheet = showEmojiSuggestModeSheet(st.page, ports);
    st.settle();
    auto* body = st.window.findChild<kit::AppBottomSheetBody*>();
    ASSERT_NE(body, nullptr);
    save(st.window, "suggest_mode_sheet", dark);
    // Closing the sheet inside the loop lets its task finish while this round's stage and ports
    // still exist.
    kit::closeRoute(body);
    st.settle();
  }
}

}  // namespace
}  // namespace app
