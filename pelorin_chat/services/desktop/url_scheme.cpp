/*
 * Builds the text of the desktop entry that hands pelorin links to the program, with the
 * executable's path quoted as one argument.
 */
#include "services/desktop/url_scheme.h"

namespace app::desktop {

QString desktopExecArgument(const QString& argument) {
  QString escaped;
  for (const QChar c : argument) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') escaped += u'\\';
    escaped += c;
  }
  escaped.replace(QStringLiteral("%"), QStringLiteral("%%"));
  return u'"' + escaped + u'"';
}

QString schemeDesktopEntry(const QString& executablePath) {
  // QString::arg replaces %1 only; %u stays for the desktop to fill in with the link.
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Pelorin Chat\n"
             "Comment=Messenger\n"
             "Exec=%1 %u\n"
             "Terminal=false\n"
             "NoDisplay=true\n"
             "MimeType=x-scheme-handler/pelorin;\n")
      .arg(desktopExecArgument(executablePath));
}

}  // namespace app::desktop
