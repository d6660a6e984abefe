/*
 * Looks for an installed layout of the wanted language and asks the host's own top-level window to
 * change to it with a posted message.
 */
#include "keyboard_input_source/win32_input_language.h"

#include <vector>

namespace app {

Win32InputLanguageSwitcher::Win32InputLanguageSwitcher(HWND ownWindow, User32Calls calls)
    : _own(ownWindow), _calls(calls) {}

void Win32InputLanguageSwitcher::select(int primaryLanguage, const ConsoleLine& console) {
  const int count = _calls.getKeyboardLayoutList(0, nullptr);
  if (count <= 0) return;
  std::vector<HKL> layouts(static_cast<size_t>(count));
  // The list can change between the two calls, so the loop is bounded by both counts.
  const int got = _calls.getKeyboardLayoutList(count, layouts.data());
  HKL wanted = nullptr;
  for (int i = 0; i < got && i < count; ++i) {
    const auto languageId = static_cast<unsigned>(reinterpret_cast<uintptr_t>(layouts[i]) & 0xFFFF);
    // The low ten bits are the primary language, so a sublanguage does not matter: 0x0419 & 0x3FF
    // is 0x19. The first match wins.
    if ((languageId & 0x3FF) == static_cast<unsigned>(primaryLanguage)) {
      wanted = layouts[i];
      break;
    }
  }
  if (!wanted) {
    console(noInstalledLayoutLine(primaryLanguage));
    return;
  }
  // Only our own top-level window, and only while the user has it in front.
  HWND top = _own ? _calls.getAncestor(_own, GA_ROOT) : nullptr;
  if (!top || _calls.getForegroundWindow() != top) return;
  _calls.postMessage(top, kInputLangChangeRequest, 0, reinterpret_cast<LPARAM>(wanted));
}

}  // namespace app
