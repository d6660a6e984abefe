#include "keyboard_input_source/input_language_switch.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace app {
namespace {

class RecordingSwitcher : public InputLanguageSwitcher {
 public:
  std::vector<int> asked;
  bool fail = false;
  std::string platformName() const override { return "test"; }
  void select(int language, const ConsoleLine&) override {
    if (fail) throw std::runtime_error("access denied");
    asked.push_back(language);
  }
};

TEST(InputLanguageSwitchTest, ScriptsMapToTheirPrimaryLanguageAndOthersWriteALine) {
  RecordingSwitcher switcher;
  std::vector<std::string> lines;
  const ConsoleLine console = [&](const std::string& l) { lines.push_back(l); };
  selectInputLanguage("latin", switcher, console);
  selectInputLanguage("cyrillic", switcher, console);
  selectInputLanguage("greek", switcher, console);
  EXPECT_EQ(switcher.asked, (std::vector<int>{0x09, 0x19}));
  EXPECT_EQ(lines, std::vector<std::string>{"[KeyboardInputSource] no lang mapping for script=greek"});

  switcher.fail = true;
  selectInputLanguage("latin", switcher, console, [] { return std::string("#0 frame"); });
  EXPECT_EQ(lines.back(), "[KeyboardInputSource] test select failed: access denied\n#0 frame");

  EXPECT_EQ(noInstalledLayoutLine(0x19), "[KeyboardInputSource] no installed layout for lang=0x19 \xE2\x80\x94 skip switch");
  EXPECT_EQ(noInstalledLayoutLine(0x09), "[KeyboardInputSource] no installed layout for lang=0x9 \xE2\x80\x94 skip switch");
}

}  // namespace
}  // namespace app
