#pragma once
// The chat screen's console lines (paging, read marks): a debug category,
// off unless QT_LOGGING_RULES turns "pelorin.chatdetail.debug" on.

#include <QLoggingCategory>
#include <QString>
#include <optional>

#include "models/date_time.h"

Q_DECLARE_LOGGING_CATEGORY(lcChatDetail)

namespace app {

// A time in a console line: its ISO form, "null" when there is none.
inline QString isoOrNull(const std::optional<DateTime>& at) { return at ? at->toIso8601() : QStringLiteral("null"); }

}  // namespace app
