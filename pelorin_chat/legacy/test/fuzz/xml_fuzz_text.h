#pragma once
// Fuzz target support: whether a text survives the body builder and the
// reader unchanged.

#include <QChar>
#include <QStringView>

namespace app::fuzz {

// XML's characters without the carriage return (read back as a line feed)
// and without unpaired surrogates.
inline bool roundTrips(QStringView text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < 0x20 && c != u'\t' && c != u'\n') return false;
    if (c == 0xFFFE || c == 0xFFFF) return false;
    if (QChar::isHighSurrogate(c)) {
      if (i + 1 == text.size() || !QChar::isLowSurrogate(text[i + 1].unicode())) return false;
      ++i;
    } else if (QChar::isLowSurrogate(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace app::fuzz
