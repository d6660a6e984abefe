#pragma once
// The X11 input-language switch: locks the XKB group of the display to the
// first group of the current keymap whose name is of the wanted language
// ("English (US)" for 0x09, "Russian" for 0x19).

#include "keyboard_input_source/input_language_switch.h"

typedef struct _XDisplay Display;

namespace app {

class X11InputLanguageSwitcher : public InputLanguageSwitcher {
 public:
  explicit X11InputLanguageSwitcher(Display* display) : _display(display) {}
  std::string platformName() const override { return "x11"; }
  void select(int primaryLanguage, const ConsoleLine& console) override;

 private:
  Display* _display;
};

// The display's locked XKB group (0 is the first), or -1.
int currentXkbGroup(Display* display);

}  // namespace app
