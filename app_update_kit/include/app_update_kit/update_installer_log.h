#pragma once
// Where the installer's lines go: the debug console as "[UpdateInstaller] " +
// text, or a sink given here (tests read the lines; empty restores the console).

#include <QString>
#include <functional>

namespace app {

void setUpdateInstallerLog(std::function<void(const QString& text)> sink);

}  // namespace app
