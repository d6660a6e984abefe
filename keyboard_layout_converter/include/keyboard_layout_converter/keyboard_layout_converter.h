#pragma once
// Re-types text as if another keyboard layout had been active ("Ghbdtn" ->
// "Привет"): US English and the two Russian ЙЦУКЕН variants, mapped key by
// key. autoConvert works out the layout the text was typed in; text mixing
// Latin and Cyrillic letters is flipped run by run. Texts are walked by code
// point; offsets never matter here.

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace app {

class KeyboardLayout {
 public:
  // keys and shiftKeys: the 47 keys of the four rows, in key order.
  KeyboardLayout(QString id, QString name, QString script, std::u32string_view keys,
                 std::u32string_view shiftKeys);

  QString id;
  QString name;
  QString script;  // "latin" or "cyrillic"
  std::vector<char32_t> keys;
  std::vector<char32_t> shiftKeys;

  // First position of the character in keys / shiftKeys, or -1.
  int keyIndex(char32_t c) const { return lookup(c).key; }
  int shiftIndex(char32_t c) const { return lookup(c).shift; }

 private:
  struct Slot {
    int16_t key = -1;
    int16_t shift = -1;
  };
  // Direct table for everything below U+0530 (ASCII, Latin-1, Cyrillic); the
  // few characters above it ("№") are looked up in a short list.
  static constexpr char32_t kDirect = 0x530;
  Slot lookup(char32_t c) const;
  std::vector<Slot> direct_;
  std::vector<std::pair<char32_t, Slot>> others_;
};

// The three layouts every caller uses, in the order that decides ties.
const KeyboardLayout& englishUsLayout();     // "en"
const KeyboardLayout& russianAppleLayout();  // "ru-mac"
const KeyboardLayout& russianPcLayout();     // "ru"

struct KeyboardLayoutConversion {
  QString text;
  const KeyboardLayout* source = nullptr;
  const KeyboardLayout* target = nullptr;
};

bool isLatinLetter(char32_t c);
bool isCyrillicLetter(char32_t c);

class KeyboardLayoutConverter {
 public:
  // The standard three layouts.
  KeyboardLayoutConverter();
  explicit KeyboardLayoutConverter(std::vector<const KeyboardLayout*> layouts);

  const std::vector<const KeyboardLayout*>& layouts() const { return layouts_; }

  std::optional<KeyboardLayoutConversion> autoConvert(const QString& text) const;
  // The key-position mapping alone.
  QString convert(const QString& text, const KeyboardLayout& from, const KeyboardLayout& to) const;

 private:
  std::vector<int> scores(const std::u32string& text) const;
  bool isDistinctiveShiftSymbol(size_t layout, char32_t c) const;
  std::optional<KeyboardLayoutConversion> invertMixed(const std::u32string& text,
                                                      const std::vector<int>& scores) const;
  const KeyboardLayout* bestOfScript(const QString& script, const std::vector<int>& scores) const;
  std::u32string convertCodePoints(std::u32string_view text, const KeyboardLayout& from,
                                   const KeyboardLayout& to) const;

  std::vector<const KeyboardLayout*> layouts_;
  // Per layout: the shifted symbols no other layout of its script has on Shift.
  std::vector<std::vector<char32_t>> distinctiveShift_;
};

}  // namespace app
