/*
 * Runs the input language switch against a live X server: setxkbmap sets the layouts, the XKB
 * group read back shows which one is active, and the collected console lines show when a switch
 * was refused.
 */
#include "xvfb_display.h"

#include "keyboard_input_source/x11_input_language.h"

namespace app {
namespace {

using xvfb_test::XvfbDisplay;

TEST_F(XvfbDisplay, TheGroupSwitchesToRussianAndBackAndWithoutOneTheLangLineIsWritten) {
  ASSERT_EQ(layouts("us,ru"), 0);
  std::vector<std::string> lines;
  const ConsoleLine console = [&](const std::string& l) { lines.push_back(l); };
  X11InputLanguageSwitcher switcher(display);
  ASSERT_EQ(currentXkbGroup(display), 0);
  selectInputLanguage("cyrillic", switcher, console);
  EXPECT_EQ(currentXkbGroup(display), 1);
  selectInputLanguage("latin", switcher, console);
  EXPECT_EQ(currentXkbGroup(display), 0);
  EXPECT_TRUE(lines.empty());

  // With "us" alone there is no group for Cyrillic to go to, so the group stays 0 and exactly one
  // line is expected.
  ASSERT_EQ(layouts("us"), 0);
  selectInputLanguage("cyrillic", switcher, console);
  EXPECT_EQ(currentXkbGroup(display), 0);
  EXPECT_EQ(lines, std::vector<std::string>{"[KeyboardInputSource] no installed layout for lang=0x19 \xE2\x80\x94 skip switch"});

  X11InputLanguageSwitcher none(nullptr);
  selectInputLanguage("latin", none, console);
  EXPECT_EQ(lines.back(), "[KeyboardInputSource] x11 select failed: no X11 display");
}

}  // namespace
}  // namespace app
