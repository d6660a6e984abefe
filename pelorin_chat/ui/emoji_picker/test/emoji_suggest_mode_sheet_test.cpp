// The suggestion mode's labels (unknown modes read as after a colon), the
// sheet's options, and what a choice and a dismissal do.
#include <gtest/gtest.h>

#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "picker_stage.h"
#include "ui/emoji_picker/emoji_suggest_mode_sheet.h"

namespace app {
namespace {

using test::PickerStage;

// The english object gets no localization scope, so its rows pin the labels used when none is
// installed, while french gets one as a child object that dies with it.
TEST(EmojiSuggestMode, LabelsByModeAndLanguage) {
  test::ensureWidgetsApp();
  QObject english;
  QObject french;
  new AppLocalizationsScope(&french, lookupAppLocalizations(AppLocale::fromName(u"fr")));
  struct Case {
    const QObject* context;
    const char* mode;
    const char* label;
  };
  // The row with a capital A shows that matching is case-sensitive: it reads as the colon mode,
  // not as the always mode.
  const Case cases[] = {
      {&english, "after_colon", "After “:”"}, {&english, "always", "Always"},      {&english, "never", "Never"},
      {&english, "", "After “:”"},            {&english, "Always", "After “:”"},    {&english, "sometimes", "After “:”"},
      {&french, "always", "Toujours"},        {&french, "never", "Jamais"},         {&french, "x", "Après «\u00a0:\u00a0»"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(emojiSuggestModeLabel(c.context, QString::fromUtf8(c.mode)), QString::fromUtf8(c.label)) << c.mode;
  }
  const QList<kit::ChoiceItem> choices = emojiSuggestModeChoices(&english);
  ASSERT_EQ(choices.size(), 3);
  const char* order[][2] = {{"after_colon", "After “:”"}, {"always", "Always"}, {"never", "Never"}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(choices[i].value.toString(), QString::fromUtf8(order[i][0]));
    EXPECT_EQ(choices[i].title, QString::fromUtf8(order[i][1]));
  }
}

// Stands for a store that finishes at once; the co_return is what makes it a coroutine and not a
// plain function without a result.
QCoro::Task<> stored() { co_return; }

TEST(EmojiSuggestMode, AChoiceIsStoredBeforeOnChangedAndADismissalDoesNothing) {
  PickerStage st;
  QStringList log;
  EmojiSuggestModePorts ports{
      .currentMode = [] { return QStringLiteral("after_colon"); },
      .setMode = [&log](QString mode) { log << "set " + mode; return stored(); },
  };
  // The open sheet (a closed one may linger until its deferred deletion).
  auto sheet = [&st]() -> kit::AppBottomSheetBody* {
    // A sheet counts only while its route is active, so null means that none is open even if a
    // closed body still exists.
    for (auto* body : st.window.findChildren<kit::AppBottomSheetBody*>()) {
      if (kit::Route* r = kit::Route::of(body); r && r->isActive()) return body;
    }
    return nullptr;
  };

  // A QCoro task starts running at the call, so the sheet opens without an await here and the test
  // can drive it from outside.
  QCoro::Task<> chosen = showEmojiSuggestModeSheet(st.page, ports, [&log] { log << "changed"; });
  st.settle();
  ASSERT_NE(sheet(), nullptr);
  // Closing the route with a value plays the part of a tap on that option.
  kit::closeRoute(sheet(), QStringLiteral("never"));
  st.settle();
  // The order in the log matters: a listener that reads the mode again in its callback must find
  // the new one already set.
  EXPECT_EQ(log, QStringList({"set never", "changed"}));

  // The current mode chosen again still goes to the controller, which keeps it as it is.
  log.clear();
  // The callback is left out here, so the log can hold nothing but the store call.
  QCoro::Task<> same = showEmojiSuggestModeSheet(st.page, ports);
  st.settle();
  ASSERT_NE(sheet(), nullptr);
  kit::closeRoute(sheet(), QStringLiteral("after_colon"));
  st.settle();
  EXPECT_EQ(log, QStringList({"set after_colon"}));

  log.clear();
  QCoro::Task<> dismissed = showEmojiSuggestModeSheet(st.page, ports, [&log] { log << "changed"; });
  st.settle();
  ASSERT_NE(sheet(), nullptr);
  // Closing without a value is the dismissal: neither setMode nor the callback may run.
  kit::closeRoute(sheet());
  st.settle();
  EXPECT_TRUE(log.isEmpty());
  EXPECT_EQ(sheet(), nullptr);
}

}  // namespace
}  // namespace app
