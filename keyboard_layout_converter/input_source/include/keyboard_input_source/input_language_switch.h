#pragma once
// Switching the system's input language to a layout's script after a layout
// conversion, written once over a small platform interface: Win32 (the
// installed layouts and the input-language change request to our own window)
// and X11 (the XKB group of the display). Qt-free, so the Win32 side is
// cross-built and tested under Wine. Failures only write console lines.

#include <functional>
#include <string>
#include <string_view>

namespace app {

using ConsoleLine = std::function<void(const std::string&)>;

inline constexpr int kLanguageEnglish = 0x09;
inline constexpr int kLanguageRussian = 0x19;

// The primary language of a script: "latin" 0x09, "cyrillic" 0x19; 0 for any other.
int primaryLanguageOfScript(std::string_view script);

// "[KeyboardInputSource] no installed layout for lang=0x19 — skip switch"
std::string noInstalledLayoutLine(int primaryLanguage);

class InputLanguageSwitcher {
 public:
  virtual ~InputLanguageSwitcher() = default;
  // The platform's name in the failure line ("windows", "x11").
  virtual std::string platformName() const = 0;
  // Switches to an installed layout of the primary language; writes
  // noInstalledLayoutLine when there is none.
  virtual void select(int primaryLanguage, const ConsoleLine& console) = 0;
};

// Maps the script, then switches. An unmapped script writes
// "[KeyboardInputSource] no lang mapping for script=<script>"; a failure
// writes "[KeyboardInputSource] <platform> select failed: <error>" and the
// stack's first frames (stackFrames, when given).
void selectInputLanguage(const std::string& script, InputLanguageSwitcher& switcher, const ConsoleLine& console,
                         const std::function<std::string()>& stackFrames = {});

}  // namespace app
