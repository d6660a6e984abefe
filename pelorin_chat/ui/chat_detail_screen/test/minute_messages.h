#pragma once
// Server messages of the screen tests' long chats: one-line texts (rows of
// one height), read, from "u1", one a minute from 2026-01-15T08:00Z.

#include <QString>

#include "vc_app_api/vc_app_chat_records.h"

namespace app::test {

inline constexpr qint64 kMinuteBaseMicros = 1768464000000000LL;  // 2026-01-15T08:00:00Z
inline constexpr qint64 kMinuteMicros = 60'000'000LL;

// "<prefix>00042" for message 42.
inline QString minuteId(QChar prefix, int i) { return prefix + QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')); }

inline vcapp::ChatMessage minuteMessage(QChar prefix, int i, const QString& text) {
  vcapp::ChatMessage m;
  m.id = minuteId(prefix, i);
  m.text = text;
  m.userId = QStringLiteral("u1");
  m.created = ApiDateTime::utc(kMinuteBaseMicros + i * kMinuteMicros);
  m.updated = m.created;
  m.state = ChatMessageState::read;
  return m;
}

}  // namespace app::test
