#include "keyboard_input_source/x11_input_language.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <stdexcept>

namespace app {

namespace {

const char* languageNamePrefix(int primaryLanguage) {
  switch (primaryLanguage) {
    case kLanguageEnglish: return "English";
    case kLanguageRussian: return "Russian";
    default: return nullptr;
  }
}

}  // namespace

void X11InputLanguageSwitcher::select(int primaryLanguage, const ConsoleLine& console) {
  if (!_display) throw std::runtime_error("no X11 display");
  const char* prefix = languageNamePrefix(primaryLanguage);
  XkbDescPtr keyboard = XkbAllocKeyboard();
  if (!keyboard) throw std::runtime_error("XkbAllocKeyboard failed");
  int group = -1;
  if (prefix && XkbGetNames(_display, XkbGroupNamesMask, keyboard) == Success && keyboard->names) {
    const std::string wanted(prefix);
    for (int i = 0; i < XkbNumKbdGroups && group < 0; ++i) {
      const Atom atom = keyboard->names->groups[i];
      if (atom == None) continue;
      char* name = XGetAtomName(_display, atom);
      if (name && std::string(name).rfind(wanted, 0) == 0) group = i;
      if (name) XFree(name);
    }
  }
  XkbFreeKeyboard(keyboard, 0, True);
  if (group < 0) {
    console(noInstalledLayoutLine(primaryLanguage));
    return;
  }
  if (!XkbLockGroup(_display, XkbUseCoreKbd, unsigned(group))) throw std::runtime_error("XkbLockGroup failed");
  XSync(_display, False);
}

int currentXkbGroup(Display* display) {
  XkbStateRec state;
  if (!display || XkbGetState(display, XkbUseCoreKbd, &state) != Success) return -1;
  return state.locked_group;
}

}  // namespace app
