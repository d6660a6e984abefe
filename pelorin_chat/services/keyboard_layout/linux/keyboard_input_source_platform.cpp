#include <QGuiApplication>

#include "keyboard_input_source/x11_input_language.h"
#include "services/keyboard_layout/keyboard_input_source.h"

namespace app {

// The application's X11 display (none on another platform plug-in).
std::unique_ptr<InputLanguageSwitcher> makePlatformInputLanguageSwitcher(QWidget*) {
  Display* display = nullptr;
  if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
    display = x11->display();
  return std::make_unique<X11InputLanguageSwitcher>(display);
}

}  // namespace app
