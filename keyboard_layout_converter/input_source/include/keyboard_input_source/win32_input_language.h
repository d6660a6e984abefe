#pragma once
// The Win32 input-language switch: the first installed layout of the wanted
// primary language (GetKeyboardLayoutList) is requested with
// WM_INPUTLANGCHANGEREQUEST, posted to our own top-level window and only
// while it is the foreground window, so another program's language is never
// changed. The user32 calls are injectable for tests.

#include <windows.h>

#include "keyboard_input_source/input_language_switch.h"

namespace app {

inline constexpr UINT kInputLangChangeRequest = 0x0050;

struct User32Calls {
  int(WINAPI* getKeyboardLayoutList)(int, HKL*) = &::GetKeyboardLayoutList;
  HWND(WINAPI* getForegroundWindow)() = &::GetForegroundWindow;
  HWND(WINAPI* getAncestor)(HWND, UINT) = &::GetAncestor;
  BOOL(WINAPI* postMessage)(HWND, UINT, WPARAM, LPARAM) = &::PostMessageW;
};

class Win32InputLanguageSwitcher : public InputLanguageSwitcher {
 public:
  // ownWindow: any window of the application; its top-level window takes the request.
  explicit Win32InputLanguageSwitcher(HWND ownWindow, User32Calls calls = {});
  std::string platformName() const override { return "windows"; }
  void select(int primaryLanguage, const ConsoleLine& console) override;

 private:
  HWND _own;
  User32Calls _calls;
};

}  // namespace app
