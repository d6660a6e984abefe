#pragma once
// Typers' names by internal user id for the typing labels of the home and the
// chat screen: the user info once known, else empty while it is looked up
// (once per id); `arrived` runs when a look-up ends, so the caller redraws.

#include <QPointer>
#include <QString>
#include <functional>

namespace app {

class AppController;

using TyperNameLookup = std::function<QString(qint64 internalId, std::function<void()> arrived)>;

TyperNameLookup typerNameLookup(QPointer<AppController> owner);

}  // namespace app
