/*
 * Remembers the dark or light choice and passes it to an X11 window manager as a window property.
 * The desktop's setting and the application's override both end in Apply, so the last call wins,
 * while the override is kept for ApplyOverride to use again.
 */
#include "title_bar_theme.h"

#include <QDir>
#include <QGuiApplication>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace host {
namespace {

// The 0 lets the server create a name it does not know yet. Waits for the server's reply; without
// one the result is XCB_ATOM_NONE, and free accepts the null pointer.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  free(reply);
  return atom;
}

void SetX11ThemeVariant(QWidget* window, bool dark) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;  // Wayland, offscreen: the compositor decides
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return;
  const auto id = static_cast<xcb_window_t>(window->winId());  // creates the native window when still hidden
  const xcb_atom_t variant = Atom(connection, "_GTK_THEME_VARIANT");
  const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
  if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
  const char* value = dark ? "dark" : "light";
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, variant, utf8, 8,
                      static_cast<uint32_t>(strlen(value)), value);
  // xcb only queues requests, so without this the change could wait in the buffer.
  xcb_flush(connection);
}

}  // namespace

void TitleBarTheme::SetDarkOverride(bool dark) {
  _darkOverride = dark;
  Apply(dark);
}

void TitleBarTheme::ApplySystemTheme() { Apply(DesktopPrefersDark()); }

void TitleBarTheme::ApplyOverride() {
  if (_darkOverride) Apply(*_darkOverride);
}

void TitleBarTheme::Apply(bool dark) {
  // Recorded even when there is no window or the platform is not X11.
  _applied = dark;
  if (_window) SetX11ThemeVariant(_window, dark);
}

}  // namespace host
