#pragma once
// The compiled form of one language of the catalogue, as the generator writes
// it: every text is a run of pieces (literal text, an argument, a plural choice
// or a configured web site), so a plain text is one constant read and a text
// with arguments one join. Only the generated sources and the formatter use it.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace app::l10n_detail {

// Plural categories of the Unicode CLDR plural rules.
enum class PluralCategory : std::uint8_t { zero, one, two, few, many, other };

// Web sites whose address a text may end with; the hosts are configuration.
enum class WebSite : std::uint8_t { product, companion };

enum class PieceKind : std::uint8_t { literal, argument, plural, site };

struct Piece {
  PieceKind kind;
  std::uint8_t index;       // argument index (argument, plural) or WebSite (site)
  std::uint16_t formFirst;  // plural: first form in LanguageData::forms
  std::uint16_t formCount;  // plural: number of forms
  std::u16string_view text; // literal
};

// One form of a plural choice: a run of literal, argument and site pieces.
struct PluralForm {
  PluralCategory category;
  std::uint16_t first;
  std::uint16_t count;
};

// The pieces of one key; count 0 marks a key the language data does not hold.
struct TextEntry {
  std::uint16_t first;
  std::uint16_t count;
};

struct LanguageData {
  std::u16string_view code;  // bare language code, also the locale of the plural rules
  const Piece* pieces;
  const PluralForm* forms;
  const TextEntry* texts;
  int textCount;
};

constexpr Piece lit(std::u16string_view text) { return {PieceKind::literal, 0, 0, 0, text}; }
constexpr Piece arg(std::uint8_t index) { return {PieceKind::argument, index, 0, 0, {}}; }
constexpr Piece plural(std::uint8_t index, std::uint16_t formFirst, std::uint16_t formCount) {
  return {PieceKind::plural, index, formFirst, formCount, {}};
}
constexpr Piece site(WebSite which) { return {PieceKind::site, static_cast<std::uint8_t>(which), 0, 0, {}}; }

// An argument of a text: a whole number (written in ASCII digits in every
// language) or a text inserted unchanged.
class Arg {
 public:
  Arg(int number) : _number(number), _isNumber(true) {}
  Arg(const QString& text) : _text(text) {}

  bool isNumber() const { return _isNumber; }
  int number() const { return _number; }
  QStringView text() const { return _text; }

 private:
  QStringView _text;
  int _number = 0;
  bool _isNumber = false;
};

// Joins the pieces of a key with its arguments; plural choices follow the
// plural rules of the language's code.
QString formatText(const LanguageData& language, int key, std::initializer_list<Arg> args);

// The category that the CLDR plural rules of a language code give a count.
PluralCategory pluralCategory(std::u16string_view languageCode, int count);

// Which of the forms a text holds takes a count: exactly 1 and exactly 2 go
// to the one and two forms where the text has them; otherwise the category
// decides (two falls back to few), and a missing form means other.
// `available` holds one bit per PluralCategory.
PluralCategory chooseForm(int count, PluralCategory category, unsigned available);

}  // namespace app::l10n_detail
