// The chat section offscreen: the value texts of its rows, the chats' own
// size row only while the switch is on, the switches and the dictionary going
// to their setters, a sheet's pick stored and shown, and the rows kept while
// a state change leaves what they show alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "testing/in_memory_preference_store.h"
#include "ui/lock/test/lock_test_support.h"
#include "ui/settings/chat_section.h"
#include "ui/settings/settings_services.h"
#include "ui/wallpaper/chat_wallpaper.h"
#include "utils/storage/test/foundation_fixture.h"

namespace {

using app::settings::ChatSection;
using app::settings::SettingsServices;
using app::test::waitFor;

class ChatSectionTest : public app::test::FoundationTest {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "chat_section_test";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
    kit::Motion::setReduced(true);
  }
  ChatSectionTest() {
    SettingsServices& s = SettingsServices::installed();
    s = SettingsServices{};
    s.state = [this] { return app::AppState::initial().copyWith({.data = data}); };
    s.onStateChanged = [this](QObject* receiver, std::function<void()> changed) {
      QObject::connect(&stateChanges, &QObject::objectNameChanged, receiver, std::move(changed));
    };
    s.wallpapers = &wallpapers;
    const auto record = [this](const char* name) {
      return [this, name](bool on) { calls << QStringLiteral("%1 %2").arg(QLatin1String(name), on ? "on" : "off"); };
    };
    s.chat.autoCapitalize = record("autoCapitalize");
    s.chat.pasteBar = record("pasteBar");
    s.chat.spellAutocorrect = record("spellAutocorrect");
    s.textScale.setUseCustomChatTextScale = record("customChatTextScale");
    s.chat.removeSpellCustomWord = [this](QString word) { calls << "remove " + word; };
    s.chat.unreadFilterMode = [this](QString mode) -> QCoro::Task<> {
      data.unreadFilterMode = mode;
      publish();
      co_return;
    };
    window.resize(500, 900);
    navigator = new kit::Navigator(&window);
    navigator->resize(window.size());
    navigator->push(new kit::PageRoute([](QWidget* c) { return new QWidget(c); }));
    window.show();
  }
  ~ChatSectionTest() override { SettingsServices::installed() = SettingsServices{}; }

  // Tells the open sections that the application state changed.
  void publish() { stateChanges.setObjectName(stateChanges.objectName() + QLatin1Char('.')); }
  static QString value(const ChatSection& section, const char* row) {
    auto* r = qobject_cast<kit::SettingsListRow*>(section.rowNamed(QString::fromLatin1(row)));
    return r ? r->options().trailingText : QStringLiteral("(no row)");
  }
  QWidget* page() { return navigator->current()->view(); }

  app::AppData data;
  QObject stateChanges;
  testing_support::InMemoryPreferenceStore preferences;
  app::ChatWallpaperStore wallpapers{[this]() -> app::PreferenceStore& { return preferences; }};
  QStringList calls;
  QWidget window;
  kit::Navigator* navigator = nullptr;
};

TEST_F(ChatSectionTest, RowValues) {
  struct Case {
    QString wallpaper, emoji, unread;
    std::optional<QString> listMode;
    const char *wallpaperText, *emojiText, *unreadText, *listText;
  };
  const Case cases[] = {
      {"set01", "after_colon", "always", std::nullopt, "Pattern", "After “:”", "Always", "Three-line"},
      {"none", "always", "auto", QStringLiteral("twoLine"), "None", "Always", "Automatically", "Two-line"},
      {"xo", "never", "sometimes", QStringLiteral("threeLine"), "Tic-tac-toe", "Never", "Always", "Three-line"},
      {"one_on_one", "sometimes", "auto", QStringLiteral("fourLine"), "One-on-one", "After “:”", "Automatically",
       "Three-line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wallpaper.toStdString());
    wallpapers.selectedId.set(c.wallpaper);
    data.emojiSuggestMode = c.emoji;
    data.unreadFilterMode = c.unread;
    data.chatListItemMode = c.listMode;
    ChatSection section;
    EXPECT_EQ(value(section, "ChatRow_wallpaper"), QString::fromUtf8(c.wallpaperText));
    EXPECT_EQ(value(section, "ChatRow_emojiSuggestMode"), QString::fromUtf8(c.emojiText));
    EXPECT_EQ(value(section, "ChatRow_unreadFilterMode"), QString::fromUtf8(c.unreadText));
    EXPECT_EQ(value(section, "ChatRow_chatListItemMode"), QString::fromUtf8(c.listText));
  }
}

TEST_F(ChatSectionTest, TheChatTextSizeRowShowsOnlyWithTheCustomSize) {
  data.chatTextScale = 1.2;
  ChatSection section;
  EXPECT_EQ(section.rowNamed(QStringLiteral("ChatRow_chatTextSize")), nullptr);
  data.useCustomChatTextScale = true;
  publish();
  EXPECT_EQ(value(section, "ChatRow_chatTextSize"), QStringLiteral("x1.20"));
  data.useCustomChatTextScale = false;
  publish();
  EXPECT_EQ(section.rowNamed(QStringLiteral("ChatRow_chatTextSize")), nullptr);
}

TEST_F(ChatSectionTest, SwitchesAndTheDictionaryGoToTheirSetters) {
  data.chatAutoCapitalizeEnabled = true;
  data.chatPasteBarEnabled = false;
  data.spellAutocorrectEnabled = true;
  ChatSection section;
  section.resize(480, 1200);
  section.show();
  EXPECT_NE(section.rowNamed(QStringLiteral("ChatSection_dictionaryEmpty")), nullptr);
  for (const char* row : {"ChatRow_autoCapitalize_switch", "ChatRow_pasteBar_switch", "ChatRow_customTextSize_switch",
                          "ChatRow_spellAutocorrect_switch"}) {
    auto* toggle = qobject_cast<QAbstractButton*>(section.rowNamed(QString::fromLatin1(row)));
    ASSERT_NE(toggle, nullptr) << row;
    toggle->click();
  }
  EXPECT_EQ(calls, (QStringList{"autoCapitalize off", "pasteBar on", "customChatTextScale on", "spellAutocorrect off"}));

  // The words in their stored order, each with its delete button.
  calls.clear();
  data.spellCustomWords = {QStringLiteral("Pelorin"), QStringLiteral("siskin")};
  publish();
  QApplication::processEvents();
  EXPECT_EQ(section.rowNamed(QStringLiteral("ChatSection_dictionaryEmpty")), nullptr);
  const QList<kit::SettingsListRow*> words = section.findChildren<kit::SettingsListRow*>(
      QRegularExpression(QStringLiteral("^ChatSection_word_")));
  ASSERT_EQ(words.size(), 2);
  EXPECT_LT(words[0]->mapTo(&section, QPoint()).y(), words[1]->mapTo(&section, QPoint()).y());
  EXPECT_EQ(words[0]->options().title, QStringLiteral("Pelorin"));
  auto* remove = qobject_cast<QAbstractButton*>(section.rowNamed(QStringLiteral("ChatSection_removeWord_siskin")));
  ASSERT_NE(remove, nullptr);
  EXPECT_EQ(remove->toolTip(), QStringLiteral("Delete"));
  remove->click();
  EXPECT_EQ(calls, QStringList{"remove siskin"});
}

TEST_F(ChatSectionTest, ASheetsPickIsStoredAndShownAndOtherChangesKeepTheRows) {
  auto* section = new ChatSection;
  section->setParent(page());
  section->show();
  QWidget* before = section->rowNamed(QStringLiteral("ChatRow_unreadFilterMode"));
  data.textScale = 1.3;  // not shown here
  publish();
  EXPECT_EQ(section->rowNamed(QStringLiteral("ChatRow_unreadFilterMode")), before);

  qobject_cast<kit::SettingsListRow*>(before)->options().onTap();
  ASSERT_TRUE(waitFor([this] { return navigator->routes().size() == 2; }));
  navigator->pop(QVariant(QStringLiteral("auto")));
  ASSERT_TRUE(waitFor([&] { return value(*section, "ChatRow_unreadFilterMode") == QStringLiteral("Automatically"); }));
  EXPECT_EQ(data.unreadFilterMode, QStringLiteral("auto"));

  // The wallpaper's choice lives outside the state: its change rebuilds the row.
  wallpapers.selectedId.set(QStringLiteral("hello"));
  EXPECT_EQ(value(*section, "ChatRow_wallpaper"), QStringLiteral("Hello"));
}

}  // namespace
