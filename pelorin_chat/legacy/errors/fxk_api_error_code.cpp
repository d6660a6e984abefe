/*
 * Converts between result codes and enum members and finds their texts in two tables that are each
 * built once, on first use. Names and members come from one macro list, so a member's position
 * also indexes kNames.
 */
#include "errors/fxk_api_error_code.h"

#include <array>

#include "localization/localization_provider.h"

namespace app {

namespace fxk_texts {
extern const char* const kEnglish[kTextCount + 1];
extern const char* const kRussian[kTextCount + 1];
}  // namespace fxk_texts

namespace {

constexpr const char* kNames[] = {
#define PELORIN_FXK_NAME(name) #name,
    PELORIN_FXK_API_ERROR_CODES(PELORIN_FXK_NAME)
#undef PELORIN_FXK_NAME
};
// Stops the build when the list changes but the count does not.
static_assert(std::size(kNames) == kFxkApiErrorCodeCount);

constexpr int kLastCode = 219;

using TextTable = std::array<QString, fxk_texts::kTextCount + 1>;

TextTable buildTable(const char* const* source) {
  TextTable table;
  // Index 0 stays a null QString, so a code indexes its text directly.
  for (int code = 1; code <= fxk_texts::kTextCount; ++code) table[code] = QString::fromUtf8(source[code]);
  return table;
}

const TextTable& table(Language language) {
  static const TextTable english = buildTable(fxk_texts::kEnglish);
  static const TextTable russian = buildTable(fxk_texts::kRussian);
  return language == Language::russian ? russian : english;
}

}  // namespace

int fxkCode(FxkApiErrorCode member) {
  const int position = static_cast<int>(member);
  return position == kFxkApiErrorCodeCount - 1 ? kLastCode : position;
}

QString fxkName(FxkApiErrorCode member) {
  return QString::fromLatin1(kNames[static_cast<int>(member)]);
}

// Reverses fxkCode: 201 gives the member at position 201, 219 gives the last one, and 202 to 218
// give none.
std::optional<FxkApiErrorCode> fxkFromErrorCode(int code) {
  if (code >= 0 && code < kFxkApiErrorCodeCount - 1) return static_cast<FxkApiErrorCode>(code);
  if (code == kLastCode) return FxkApiErrorCode::unregisteredDeviceError;
  return std::nullopt;
}

// Needs no member for the code: 210 has an entry here although fxkFromErrorCode(210) is empty.
std::optional<QString> fxkDictionaryText(Language language, int code) {
  if (code < 1 || code > fxk_texts::kTextCount) return std::nullopt;
  return table(language)[code];
}

QString fxkToString(FxkApiErrorCode member, Language language) {
  const int code = fxkCode(member);
  if (auto text = fxkDictionaryText(language, code)) return *text;
  return QStringLiteral("Florinex error no. %1!").arg(code);
}

QString fxkToString(FxkApiErrorCode member) {
  return fxkToString(member, currentUiLanguage());
}

}  // namespace app
