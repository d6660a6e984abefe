#pragma once
// Cuts a message text that is longer than the server's limit (10,000 UTF-16
// code units) into parts that fit, at the most natural place near the limit:
// a blank line, else a line end, else a space, else a hard cut that never
// breaks a surrogate pair. A code fence open at a cut is closed at the end of
// the part and opened again, with its opener line, at the start of the next.

#include <QString>
#include <QStringList>

namespace app {

inline constexpr int kMessagePartLimit = 10000;

// A text of at most kMessagePartLimit code units comes back alone (even empty).
QStringList splitMessageText(const QString& text);

}  // namespace app
