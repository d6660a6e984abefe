#include "utils/jumbo_emoji.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace app {

namespace {

struct Range {
  char32_t first, last;
};

// Tested in this order; the list overlaps on purpose (dingbats twice).
constexpr Range kEmojiRanges[] = {
    {0x1F300, 0x1FAFF}, {0x2600, 0x27BF}, {0x1F1E6, 0x1F1FF}, {0x2700, 0x27BF}, {0x2300, 0x23FF}, {0x2B00, 0x2BFF},
    {0x2900, 0x297F},   {0x25A0, 0x25FF}, {0x2122, 0x2122},   {0x2139, 0x2139}, {0x231A, 0x231B}, {0x2934, 0x2935},
    {0x3030, 0x3030},   {0x303D, 0x303D}, {0x3297, 0x3297},   {0x3299, 0x3299}, {0x1F000, 0x1F02F}, {0x1F0A0, 0x1F0FF},
};

bool ignored(char32_t c) { return c == 0xFE0F || c == 0x200D || (c >= 0xE0020 && c <= 0xE007F); }

bool inEmojiRange(char32_t c) {
  for (const Range& r : kEmojiRanges)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

bool blank(const QString& cluster) {
  for (const QChar c : cluster)
    if (!c.isSpace()) return false;
  return true;
}

}  // namespace

bool isEmojiGrapheme(const QString& cluster) {
  bool seen = false;
  for (qsizetype i = 0; i < cluster.size(); ++i) {
    char32_t c = cluster.at(i).unicode();
    // A high surrogate followed by a low one is one code point; any other unit stands alone.
    if (QChar::isHighSurrogate(c) && i + 1 < cluster.size() && cluster.at(i + 1).isLowSurrogate()) {
      c = QChar::surrogateToUcs4(cluster.at(i), cluster.at(i + 1));
      ++i;
    }
    if (ignored(c)) continue;
    if (!inEmojiRange(c)) return false;
    seen = true;
  }
  return seen;
}

QVector<QPair<int, int>> graphemeClusterBounds(const QString& text) {
  QVector<QPair<int, int>> out;
  if (text.isEmpty()) return out;
  UErrorCode status = U_ZERO_ERROR;
  static thread_local std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (!it) return out;
  const icu::UnicodeString u(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
  it->setText(u);
  int32_t start = it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) out.append({start, end});
  return out;
}

bool isJumboEmojiText(const QString& text) {
  // Every emoji block lies at U+2122 or above: a text without such a unit (or
  // a surrogate) skips the cluster walk, which most message texts do.
  const bool mayHoldEmoji = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
    return c.unicode() >= 0x2122 && (c.unicode() <= 0x3299 || c.isSurrogate());
  });
  if (!mayHoldEmoji) return false;
  const QString trimmed = text.trimmed();
  int count = 0;
  for (const auto& [start, end] : graphemeClusterBounds(trimmed)) {
    const QString cluster = trimmed.mid(start, end - start);
    if (blank(cluster)) continue;
    if (!isEmojiGrapheme(cluster) || ++count > 3) return false;
  }
  return count > 0;
}

}  // namespace app
