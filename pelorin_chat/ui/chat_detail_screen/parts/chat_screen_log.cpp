/*
 * Defines the logging category and sets its default threshold at info.
 */
#include "ui/chat_detail_screen/parts/chat_screen_log.h"

Q_LOGGING_CATEGORY(lcChatDetail, "pelorin.chatdetail", QtInfoMsg)
