#pragma once
// File hand-over with the companion: here only the test for the content URIs
// of other platforms, which no Windows path passes.

#include <QString>

namespace app {

struct HvIpcFileExchange {
  // The text begins with "content://".
  static bool isContentUri(const QString& uri);
};

}  // namespace app
