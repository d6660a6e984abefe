#pragma once
// After a layout conversion, the system's input language follows the target
// layout's script for the window of the calling screen (Win32: the
// input-language change request to our own window while it is in front;
// X11: the XKB group of the display). Failures only write console lines.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <qcorotask.h>

#include "keyboard_input_source/input_language_switch.h"
#include "keyboard_layout_converter/keyboard_layout_converter.h"

namespace app {

class KeyboardInputSource {
 public:
  static QCoro::Task<> select(const KeyboardLayout& layout, QPointer<QWidget> context = {});
};

// The platform's switch for the context's window.
std::unique_ptr<InputLanguageSwitcher> makePlatformInputLanguageSwitcher(QWidget* context);

}  // namespace app
