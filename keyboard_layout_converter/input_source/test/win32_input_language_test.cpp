#include "keyboard_input_source/win32_input_language.h"

#include <gtest/gtest.h>

#include <vector>

namespace app {
namespace {

// A scripted user32: the installed layouts, the foreground window, the
// windows' top-level ancestors and the posted messages.
struct Script {
  std::vector<HKL> layouts;
  HWND foreground = nullptr;
  HWND root = nullptr;
  struct Post {
    HWND window;
    UINT message;
    WPARAM w;
    LPARAM l;
  };
  std::vector<Post> posts;
} script;

int WINAPI fakeList(int n, HKL* out) {
  if (n == 0 || !out) return int(script.layouts.size());
  int i = 0;
  for (; i < n && i < int(script.layouts.size()); ++i) out[i] = script.layouts[size_t(i)];
  return i;
}
HWND WINAPI fakeForeground() { return script.foreground; }
HWND WINAPI fakeAncestor(HWND, UINT flags) { return flags == GA_ROOT ? script.root : nullptr; }
BOOL WINAPI fakePost(HWND h, UINT m, WPARAM w, LPARAM l) {
  script.posts.push_back({h, m, w, l});
  return TRUE;
}

HKL layout(uintptr_t value) { return reinterpret_cast<HKL>(value); }
HWND window(uintptr_t value) { return reinterpret_cast<HWND>(value); }

TEST(Win32InputLanguageTest, TheRequestGoesToOurOwnTopLevelWindowOnlyWhileItIsInFront) {
  const User32Calls fake{&fakeList, &fakeForeground, &fakeAncestor, &fakePost};
  std::vector<std::string> lines;
  const ConsoleLine console = [&](const std::string& l) { lines.push_back(l); };
  script = {};
  script.layouts = {layout(0x04090409), layout(0xF0A80419), layout(0x04190419)};
  script.root = window(0x100);
  Win32InputLanguageSwitcher switcher(window(0x123), fake);  // a child of 0x100

  // Another program is in front: its language is left alone.
  script.foreground = window(0x999);
  switcher.select(kLanguageRussian, console);
  EXPECT_TRUE(script.posts.empty());

  script.foreground = window(0x100);
  switcher.select(kLanguageRussian, console);
  ASSERT_EQ(script.posts.size(), 1u);
  EXPECT_EQ(script.posts[0].window, window(0x100));
  EXPECT_EQ(script.posts[0].message, 0x0050u);
  EXPECT_EQ(script.posts[0].w, 0u);
  EXPECT_EQ(script.posts[0].l, LPARAM(0xF0A80419));  // the first Russian layout of the list
  EXPECT_TRUE(lines.empty());

  script.layouts = {layout(0x04090409)};
  switcher.select(kLanguageRussian, console);
  EXPECT_EQ(lines, std::vector<std::string>{noInstalledLayoutLine(0x19)});
  EXPECT_EQ(script.posts.size(), 1u);
  script.layouts.clear();
  switcher.select(kLanguageEnglish, console);  // no layouts at all: nothing
  EXPECT_EQ(lines.size(), 1u);
}

TEST(Win32InputLanguageTest, WithoutARussianLayoutTheRealSystemWritesTheLangLine) {
  HKL installed[64];
  const int n = GetKeyboardLayoutList(64, installed);
  ASSERT_GT(n, 0);
  for (int i = 0; i < n; ++i) {
    ASSERT_NE(reinterpret_cast<uintptr_t>(installed[i]) & 0x3FF, 0x19u) << "this system has a Russian layout";
  }
  HWND own = CreateWindowExW(0, L"STATIC", L"input language test", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(own);
  std::vector<std::string> lines;
  Win32InputLanguageSwitcher switcher(own);
  selectInputLanguage("cyrillic", switcher, [&](const std::string& l) { lines.push_back(l); });
  EXPECT_EQ(lines, std::vector<std::string>{"[KeyboardInputSource] no installed layout for lang=0x19 \xE2\x80\x94 skip switch"});
  lines.clear();
  selectInputLanguage("latin", switcher, [&](const std::string& l) { lines.push_back(l); });
  EXPECT_TRUE(lines.empty());
  DestroyWindow(own);
}

}  // namespace
}  // namespace app
