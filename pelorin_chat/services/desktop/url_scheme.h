#pragma once
// Registers the "pelorin" URL scheme for the running executable at every
// start, so links of the scheme start the program or reach the running one.
// Windows: the two entries under the user's "Software\Classes". Linux: a
// desktop entry in $XDG_DATA_HOME/applications made the scheme's default
// handler with xdg-mime (left alone when the same entry is already the default).

#include <QString>
#include <qcorotask.h>

namespace app::desktop {

inline constexpr char kDesktopEntryName[] = "pelorin-chat.desktop";

// One argument of a desktop entry's Exec line, quoted as the desktop entry
// rules ask ("%" doubled; quotes, backquotes, dollars and backslashes escaped).
QString desktopExecArgument(const QString& argument);
// The desktop entry that opens "pelorin:" links with the executable.
QString schemeDesktopEntry(const QString& executablePath);

// Started, not awaited; failures are printed, never raised.
QCoro::Task<> registerWindowsUrlScheme();

}  // namespace app::desktop
