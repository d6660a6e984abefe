#include "keyboard_input_source/input_language_switch.h"

#include <cstdio>
#include <exception>

namespace app {

int primaryLanguageOfScript(std::string_view script) {
  if (script == "latin") return kLanguageEnglish;
  if (script == "cyrillic") return kLanguageRussian;
  return 0;
}

std::string noInstalledLayoutLine(int primaryLanguage) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", unsigned(primaryLanguage));
  return std::string("[KeyboardInputSource] no installed layout for lang=0x") + hex + " \xE2\x80\x94 skip switch";
}

void selectInputLanguage(const std::string& script, InputLanguageSwitcher& switcher, const ConsoleLine& console,
                         const std::function<std::string()>& stackFrames) {
  const int language = primaryLanguageOfScript(script);
  if (!language) {
    console("[KeyboardInputSource] no lang mapping for script=" + script);
    return;
  }
  std::string failure;
  try {
    switcher.select(language, console);
    return;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown error";
  }
  std::string line = "[KeyboardInputSource] " + switcher.platformName() + " select failed: " + failure;
  if (stackFrames) line += "\n" + stackFrames();
  console(line);
}

}  // namespace app
