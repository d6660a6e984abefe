#pragma once
// The chat screen's console lines (paging, read marks): a debug category,
// off unless QT_LOGGING_RULES turns "pelorin.chatdetail.debug" on.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcChatDetail)
