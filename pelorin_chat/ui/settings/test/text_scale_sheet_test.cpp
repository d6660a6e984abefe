// The text size sheet over a fake application state: the steps and the
// slider within 0.9 to 1.4, values stored as computed, and the chat switch
// moving the sheet to the chats' own size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSlider>

#include "app_ui_kit/buttons.h"
#include "ui/settings/text_scale_sheet.h"

namespace app {
namespace {

class TextScaleSheetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "text_scale_sheet_test";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
  }
  TextScaleSheetTest() {
    ports.data = [this] { return data; };
    ports.onChanged = [this](QObject* receiver, std::function<void()> changed) {
      QObject::connect(&notifier, &QObject::objectNameChanged, receiver, std::move(changed));
    };
    ports.setTextScale = [this](double v) { store([&] { data.textScale = v; }, "app"); };
    ports.setChatTextScale = [this](double v) { store([&] { data.chatTextScale = v; }, "chat"); };
    // As the controller does: switching on with a chat size of exactly 1.0 starts from the app size.
    ports.setUseCustomChatTextScale = [this](bool on) {
      store([&] {
        if (on && data.chatTextScale == 1.0) data.chatTextScale = data.textScale;
        data.useCustomChatTextScale = on;
      }, "switch");
    };
  }
  void store(const std::function<void()>& change, const char* what) {
    change();
    writes << QString::fromLatin1(what);
    notifier.setObjectName(QString::number(writes.size()));
  }
  AppData data;
  QStringList writes;
  QObject notifier;
  TextScalePorts ports;
};

TEST_F(TextScaleSheetTest, StepsClampToTheRangeAndStoreTheComputedValue) {
  struct Case {
    double stored;
    int direction;
    std::optional<double> written;  // none: nothing stored
    int sliderStop;                 // before the step
  };
  const Case cases[] = {
      {1.4, +1, std::nullopt, 10},
      {0.9, -1, std::nullopt, 0},
      {1.1, +1, 1.1 + 0.05, 4},  // not rounded to 1.15
      {1.5, +1, 1.4, 10},        // out of range: the slider at the end, a step brings it in
      {0.5, -1, 0.9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    data.textScale = c.stored;
    writes.clear();
    TextScaleSheet sheet(ports, {});
    EXPECT_EQ(sheet.valueText(), textScaleValueText(c.stored));
    EXPECT_EQ(sheet.slider()->value(), c.sliderStop);
    sheet.step(c.direction);
    if (!c.written) {
      EXPECT_TRUE(writes.isEmpty());
      continue;
    }
    EXPECT_EQ(writes, QStringList{"app"});
    EXPECT_EQ(data.textScale, *c.written);
  }
  EXPECT_EQ(textScaleValueText(1.1 + 0.05), QStringLiteral("x1.15"));
  EXPECT_EQ(textScaleValueText(1.0), QStringLiteral("x1.00"));
}

TEST_F(TextScaleSheetTest, TheSliderAndTheChatScopeEditTheChatSize) {
  data.textScale = 1.3;
  TextScaleSheet sheet(ports, {.chatScope = true});
  EXPECT_EQ(sheet.titleText(), QStringLiteral("Chat text size"));
  EXPECT_EQ(sheet.valueText(), QStringLiteral("x1.00"));
  sheet.slider()->setValue(10);
  EXPECT_EQ(data.chatTextScale, 1.4);
  EXPECT_EQ(data.textScale, 1.3);
  EXPECT_EQ(sheet.valueText(), QStringLiteral("x1.40"));
  EXPECT_EQ(writes, QStringList{"chat"});
}

TEST_F(TextScaleSheetTest, TheChatSwitchMovesTheSheetToTheChatSize) {
  data.textScale = 1.2;
  TextScaleSheet sheet(ports, {.chatScope = true, .showChatToggle = true});
  ASSERT_TRUE(sheet.chatSwitch());
  // With the switch shown, its position decides, not the chat scope.
  EXPECT_EQ(sheet.titleText(), QStringLiteral("Text size"));
  EXPECT_FALSE(sheet.chatSwitch()->isChecked());
  sheet.chatSwitch()->click();
  EXPECT_TRUE(data.useCustomChatTextScale);
  EXPECT_EQ(sheet.titleText(), QStringLiteral("Chat text size"));
  EXPECT_EQ(sheet.valueText(), QStringLiteral("x1.20"));
  sheet.step(-1);
  EXPECT_EQ(data.chatTextScale, 1.2 - 0.05);
  EXPECT_EQ(data.textScale, 1.2);
  sheet.chatSwitch()->click();
  EXPECT_FALSE(data.useCustomChatTextScale);
  EXPECT_EQ(sheet.titleText(), QStringLiteral("Text size"));
  EXPECT_EQ(writes, (QStringList{"switch", "chat", "switch"}));
}

}  // namespace
}  // namespace app
