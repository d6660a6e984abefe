/*
 * Repairs text typed under the wrong keyboard layout by mapping each character through its key
 * position. Every layout lists its plain and its Shift characters in one common key order, so an
 * index found in one layout names the same key in another. autoConvert scores the layouts against
 * the text, then either inverts a text of both scripts run by run or converts all of it from the
 * best layout to the best one of another script. The work is done on code points; QString appears
 * only at the edges.
 */
#include "keyboard_layout_converter/keyboard_layout_converter.h"

#include <QChar>
#include <algorithm>

namespace app {
namespace {

// Code points of a UTF-16 text; a lone surrogate stays as its own unit so
// that converting and joining gives the same units back.
std::u32string codePoints(const QString& text) {
  std::u32string out;
  out.reserve(size_t(text.size()));
  const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = p[i];
    if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
      out.push_back(QChar::surrogateToUcs4(u, p[i + 1]));
      ++i;
    } else {
      out.push_back(u);
    }
  }
  return out;
}

QString fromCodePoints(const std::u32string& cps) {
  QString out;
  out.reserve(qsizetype(cps.size()));
  for (char32_t c : cps) {
    // A lone surrogate such as 0xD83D is below 0x10000 and takes the other branch, so it comes
    // back as the single unit it was.
    if (QChar::requiresSurrogates(c)) {
      out.append(QChar(QChar::highSurrogate(c)));
      out.append(QChar(QChar::lowSurrogate(c)));
    } else {
      out.append(QChar(char16_t(c)));
    }
  }
  return out;
}

bool isLetter(char32_t c) { return isLatinLetter(c) || isCyrillicLetter(c); }

bool isWhitespace(char32_t c) { return QChar::isSpace(c); }

constexpr char32_t kTableSize = 0x530;

}  // namespace

bool isLatinLetter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }
bool isCyrillicLetter(char32_t c) { return c >= 0x0400 && c <= 0x052F; }

KeyboardLayout::KeyboardLayout(QString id_, QString name_, QString script_, std::u32string_view keys_,
                               std::u32string_view shiftKeys_)
    : id(std::move(id_)),
      name(std::move(name_)),
      script(std::move(script_)),
      keys(keys_.begin(), keys_.end()),
      shiftKeys(shiftKeys_.begin(), shiftKeys_.end()),
      direct_(kDirect) {
  // Finds or creates the slot of a character: a direct index for low code points, a linear search
  // for the rest. The returned reference may dangle after the next push_back, so it has to be used
  // before slotFor is called again.
  auto slotFor = [this](char32_t c) -> Slot& {
    if (c < kDirect) return direct_[c];
    for (auto& [k, s] : others_)
      if (k == c) return s;
    others_.push_back({c, Slot{}});
    return others_.back().second;
  };
  for (size_t i = 0; i < keys.size(); ++i) {
    Slot& s = slotFor(keys[i]);
    // A negative index means "not on this row", and the first position wins for a character that
    // occurs twice.
    if (s.key < 0) s.key = int16_t(i);
  }
  for (size_t i = 0; i < shiftKeys.size(); ++i) {
    Slot& s = slotFor(shiftKeys[i]);
    // The Apple layout has "," on Shift at index 6 and again on the last key. Index 6 is kept, so
    // a typed "," turns into the English "^" and not "?".
    if (s.shift < 0) s.shift = int16_t(i);
  }
}

KeyboardLayout::Slot KeyboardLayout::lookup(char32_t c) const {
  if (c < kDirect) return direct_[c];
  for (const auto& [k, s] : others_)
    if (k == c) return s;
  return {};
}

const KeyboardLayout& englishUsLayout() {
  // Both rows must hold the keys in the same order as the other layouts' rows; one character added
  // or dropped shifts every later key. The object is static because layouts are handed around by
  // pointer and compared by address.
  static const KeyboardLayout layout(
      QStringLiteral("en"), QStringLiteral("English (US)"), QStringLiteral("latin"),
      U"`1234567890-=" U"qwertyuiop[]\\" U"asdfghjkl;'" U"zxcvbnm,./",
      U"~!@#$%^&*()_+" U"QWERTYUIOP{}|" U"ASDFGHJKL:\"" U"ZXCVBNM<>?");
  return layout;
}

const KeyboardLayout& russianAppleLayout() {
  static const KeyboardLayout layout(
      QStringLiteral("ru-mac"), QStringLiteral("Russian (ЙЦУКЕН, Apple)"), QStringLiteral("cyrillic"),
      U"ё1234567890-=" U"йцукенгшщзхъ\\" U"фывапролджэ" U"ячсмитьбю.",
      U"Ё!\"№%:,.;()_+" U"ЙЦУКЕНГШЩЗХЪ/" U"ФЫВАПРОЛДЖЭ" U"ЯЧСМИТЬБЮ,");
  return layout;
}

const KeyboardLayout& russianPcLayout() {
  // Differs from the Apple layout only in the Shift characters of the keys 4 to 8.
  static const KeyboardLayout layout(
      QStringLiteral("ru"), QStringLiteral("Russian (ЙЦУКЕН, Windows-PC)"), QStringLiteral("cyrillic"),
      U"ё1234567890-=" U"йцукенгшщзхъ\\" U"фывапролджэ" U"ячсмитьбю.",
      U"Ё!\"№;%:?*()_+" U"ЙЦУКЕНГШЩЗХЪ/" U"ФЫВАПРОЛДЖЭ" U"ЯЧСМИТЬБЮ,");
  return layout;
}

KeyboardLayoutConverter::KeyboardLayoutConverter()
    : KeyboardLayoutConverter({&englishUsLayout(), &russianAppleLayout(), &russianPcLayout()}) {}

// Only pointers are kept, so the layouts must outlive the converter. Their order matters too,
// since a tie in score goes to the earlier one.
KeyboardLayoutConverter::KeyboardLayoutConverter(std::vector<const KeyboardLayout*> layouts)
    : layouts_(std::move(layouts)), distinctiveShift_(layouts_.size()) {
  for (size_t i = 0; i < layouts_.size(); ++i) {
    // Collects the Shift characters that no other layout of the same script has on Shift. With the
    // default layouts that is "." for Apple and "?" and "*" for PC, while English, the only Latin
    // layout, keeps its whole row.
    for (char32_t c : layouts_[i]->shiftKeys) {
      bool shared = false;
      for (size_t j = 0; j < layouts_.size() && !shared; ++j)
        shared = j != i && layouts_[j]->script == layouts_[i]->script && layouts_[j]->shiftIndex(c) >= 0;
      if (!shared) distinctiveShift_[i].push_back(c);
    }
  }
}

bool KeyboardLayoutConverter::isDistinctiveShiftSymbol(size_t layout, char32_t c) const {
  const auto& list = distinctiveShift_[layout];
  return std::find(list.begin(), list.end(), c) != list.end();
}

// A letter counts for each layout that can type it, any other character only where it is
// distinctive. "ghbdtn? vbh" gives English 10 (nine letters and "?"), PC Russian 1 for the "?" and
// Apple Russian 0, which later makes PC the target.
std::vector<int> KeyboardLayoutConverter::scores(const std::u32string& text) const {
  const size_t n = layouts_.size();
  std::vector<int> score(n, 0);
  for (char32_t c : text) {
    if (isLetter(c)) {
      for (size_t i = 0; i < n; ++i)
        if (layouts_[i]->keyIndex(c) >= 0 || layouts_[i]->shiftIndex(c) >= 0) ++score[i];
    } else {
      // Cheap first test: a character on nobody's Shift row cannot score.
      for (size_t i = 0; i < n; ++i)
        if (layouts_[i]->shiftIndex(c) >= 0 && isDistinctiveShiftSymbol(i, c)) ++score[i];
    }
  }
  return score;
}

const KeyboardLayout* KeyboardLayoutConverter::bestOfScript(const QString& script,
                                                            const std::vector<int>& score) const {
  const KeyboardLayout* best = nullptr;
  // Starting below zero lets a layout with score 0 be chosen; null is returned only when no layout
  // has the script.
  int bestScore = -1;
  for (size_t i = 0; i < layouts_.size(); ++i) {
    if (layouts_[i]->script != script) continue;
    if (score[i] > bestScore) {
      best = layouts_[i];
      bestScore = score[i];
    }
  }
  return best;
}

// Cuts the text into alternating Latin and Cyrillic runs and converts each one to the other
// script. Returns nothing when a script has no layout or the result equals the input, and
// autoConvert then tries the whole text in one direction.
std::optional<KeyboardLayoutConversion> KeyboardLayoutConverter::invertMixed(
    const std::u32string& text, const std::vector<int>& score) const {
  const KeyboardLayout* latin = bestOfScript(QStringLiteral("latin"), score);
  const KeyboardLayout* cyrillic = bestOfScript(QStringLiteral("cyrillic"), score);
  if (!latin || !cyrillic) return std::nullopt;

  struct Run {
    bool isLatin;
    std::u32string text;
  };
  std::vector<Run> runs;
  std::u32string lead;
  // Non-letters seen since the last letter; which run they belong to is known only when the next
  // letter arrives.
  std::u32string pending;
  for (char32_t c : text) {
    const bool lat = isLatinLetter(c);
    if (!lat && !isCyrillicLetter(c)) {
      (runs.empty() ? lead : pending).push_back(c);
      continue;
    }
    if (!runs.empty() && runs.back().isLatin == lat) {
      runs.back().text += pending;
      pending.clear();
      runs.back().text.push_back(c);
      continue;
    }
    Run next{lat, {}};
    if (runs.empty()) {
      next.text = std::move(lead);
      lead.clear();
    } else if (!pending.empty()) {
      // Whitespace and characters the current run's layout can type stay with
      // it; from the first other character on, the rest opens the new run.
      const KeyboardLayout& current = runs.back().isLatin ? *latin : *cyrillic;
      // In "Ghbdtn, мир" the pending ", " can be typed in English, so cut is 2 and the comma
      // becomes "б". In "abc №1 мир" cut stops at 1, before "№", and "№1 " opens the Cyrillic run.
      size_t cut = 0;
      while (cut < pending.size() &&
             (isWhitespace(pending[cut]) || current.keyIndex(pending[cut]) >= 0 ||
              current.shiftIndex(pending[cut]) >= 0))
        ++cut;
      runs.back().text.append(pending, 0, cut);
      next.text.assign(pending, cut);
      pending.clear();
    }
    next.text.push_back(c);
    runs.push_back(std::move(next));
  }
  if (runs.empty()) return std::nullopt;
  // Non-letters after the last letter have no next run to go to.
  runs.back().text += pending;

  std::u32string joined;
  joined.reserve(text.size());
  for (const Run& run : runs) {
    if (run.isLatin)
      joined += convertCodePoints(run.text, *latin, *cyrillic);
    else
      joined += convertCodePoints(run.text, *cyrillic, *latin);
  }
  if (joined == text) return std::nullopt;
  // The result can name only one direction, so it reports that of the last run: "Ghbdtn, мир"
  // gives Russian to English.
  const bool lastLatin = runs.back().isLatin;
  return KeyboardLayoutConversion{fromCodePoints(joined), lastLatin ? latin : cyrillic,
                                  lastLatin ? cyrillic : latin};
}

std::optional<KeyboardLayoutConversion> KeyboardLayoutConverter::autoConvert(const QString& input) const {
  if (input.isEmpty() || layouts_.size() < 2) return std::nullopt;
  const std::u32string text = codePoints(input);
  const std::vector<int> score = scores(text);

  bool hasLatin = false;
  bool hasCyrillic = false;
  for (char32_t c : text) {
    hasLatin = hasLatin || isLatinLetter(c);
    hasCyrillic = hasCyrillic || isCyrillicLetter(c);
    if (hasLatin && hasCyrillic) break;
  }
  if (hasLatin && hasCyrillic) {
    if (auto mixed = invertMixed(text, score)) return mixed;
  }

  size_t source = 0;
  // The strict comparison leaves a tie with the earlier layout.
  for (size_t i = 1; i < layouts_.size(); ++i)
    if (score[i] > score[source]) source = i;
  if (score[source] == 0) return std::nullopt;

  std::optional<size_t> target;
  for (size_t i = 0; i < layouts_.size(); ++i) {
    if (layouts_[i]->script == layouts_[source]->script) continue;
    // The target is scored as well, because a symbol may already tell two layouts of one script
    // apart; without such a symbol the first one stays.
    if (!target || score[i] > score[*target]) target = i;
  }
  if (!target) return std::nullopt;

  const std::u32string converted = convertCodePoints(text, *layouts_[source], *layouts_[*target]);
  // "1!" scores for English through "!", yet Russian has the same characters on those keys, so
  // there is nothing to offer.
  if (converted == text) return std::nullopt;
  return KeyboardLayoutConversion{fromCodePoints(converted), layouts_[source], layouts_[*target]};
}

std::u32string KeyboardLayoutConverter::convertCodePoints(std::u32string_view text, const KeyboardLayout& from,
                                                          const KeyboardLayout& to) const {
  if (&from == &to) return std::u32string(text);
  std::u32string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    bool shifted = false;
    int pos = from.keyIndex(c);
    // The plain row is asked first. "." on the Apple layout lies on both rows and is therefore
    // taken as the unshifted last key.
    if (pos < 0) {
      pos = from.shiftIndex(c);
      shifted = pos >= 0;
    }
    const auto& row = shifted ? to.shiftKeys : to.keys;
    // Rows may differ in length, so a key that the target row lacks leaves the character as it is.
    if (pos >= 0 && size_t(pos) < row.size()) {
      const char32_t mapped = row[size_t(pos)];
      // Digits, "-", "=", backslash and "/" against "." keep what was typed.
      out.push_back(shifted || isLetter(c) || isLetter(mapped) ? mapped : c);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

QString KeyboardLayoutConverter::convert(const QString& text, const KeyboardLayout& from,
                                         const KeyboardLayout& to) const {
  if (&from == &to || text.isEmpty()) return text;
  return fromCodePoints(convertCodePoints(codePoints(text), from, to));
}

}  // namespace app
