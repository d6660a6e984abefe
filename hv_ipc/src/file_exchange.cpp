#include "hv_ipc/file_exchange.h"

namespace app {

bool HvIpcFileExchange::isContentUri(const QString& uri) { return uri.startsWith(QStringLiteral("content://")); }

}  // namespace app
