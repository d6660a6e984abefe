#pragma once
// Exact equality of two texts, for the id scans of the store: the lengths
// first, then the last character, then all characters compared as memory
// (QString's operator== goes through the general comparison routine each time).

#include <QString>
#include <cstring>

namespace app {

inline bool sameText(const QString& a, const QString& b) noexcept {
  const qsizetype n = a.size();
  if (n != b.size()) return false;
  const QChar* pa = a.constData();
  const QChar* pb = b.constData();
  if (pa == pb || n == 0) return true;
  // Ids of one kind mostly differ in their last characters.
  if (pa[n - 1] != pb[n - 1]) return false;
  return std::memcmp(pa, pb, size_t(n) * sizeof(QChar)) == 0;
}

}  // namespace app
