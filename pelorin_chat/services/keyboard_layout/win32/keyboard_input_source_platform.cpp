#include "keyboard_input_source/win32_input_language.h"
#include "services/keyboard_layout/keyboard_input_source.h"

namespace app {

// The request goes to the top-level window of the calling screen.
std::unique_ptr<InputLanguageSwitcher> makePlatformInputLanguageSwitcher(QWidget* context) {
  HWND own = context ? reinterpret_cast<HWND>(context->window()->winId()) : nullptr;
  return std::make_unique<Win32InputLanguageSwitcher>(own);
}

}  // namespace app
