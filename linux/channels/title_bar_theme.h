#pragma once
// The main window's title bar theme on Linux. The desktop's own setting
// (GTK_THEME's theme name, else GTK's settings.ini) applies at
// creation and on every theme change; the application's "setDark" choice
// replaces it until the next change and is applied again at the first frame.
// On X11 the choice reaches the window manager as the window's
// _GTK_THEME_VARIANT property, which decorates dark or light frames.

#include <QPointer>
#include <QWidget>
#include <optional>

#include "desktop_theme/desktop_theme.h"
#include "host_common/window_theme_channel.h"

namespace host {

class TitleBarTheme : public WindowThemeHost {
 public:
  explicit TitleBarTheme(QWidget* window) : _window(window) {}

  void SetDarkOverride(bool dark) override;
  void ApplySystemTheme();
  void ApplyOverride();  // at the first frame

  std::optional<bool> darkOverride() const { return _darkOverride; }
  // What the window was last given (for the host and tests).
  std::optional<bool> appliedDark() const { return _applied; }

 private:
  void Apply(bool dark);
  QPointer<QWidget> _window;
  std::optional<bool> _darkOverride;
  std::optional<bool> _applied;
};

}  // namespace host
