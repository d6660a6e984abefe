#pragma once
// Starting the downloaded installer detached from the application: no
// console, no waiting, no inherited handles or descriptors. The platform's
// form lives under src/linux (a new session by posix_spawn) or src/win32.

#include <QString>
#include <QStringList>
#include <optional>

namespace app {

struct DetachedStart {
  QString program;
  QStringList arguments;
};

// Starts the process and returns at once; throws TextError when it cannot start.
void startDetachedProcess(const DetachedStart& start);

// Why the installer's signature is refused, or none: on Windows its
// Authenticode signature must be trusted and name the publisher; this
// platform's stand-in has no such signatures, so none is asked there.
std::optional<QString> installerSignatureProblem(const QString& path, const QString& publisher);

// The folder installers are downloaded to, made when missing: one only the
// user can write (on Linux a private subfolder of the shared temporary
// folder, refused when it is a link or belongs to someone else). Throws
// TextError when no such folder can be had.
QString updateDownloadFolder();

}  // namespace app
