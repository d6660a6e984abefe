/*
 * Formats amounts, labels and colours for the wallet's screens. Amounts and the hidden mask share
 * one cached ICU format, which follows the locale name of the current catalogue, so both use the
 * same decimal symbol. Labels go through a chain of names and take the first that is not blank,
 * ending at the currency code. The overloads without a names argument read the process-wide purse
 * names and pass them to the full versions.
 */
#include "state/wallet/wallet_money_texts.h"

#include <cctype>
#include <memory>
#include <unicode/decimfmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

namespace {

using vcapp::FxCurrencyType;

// Passes the length because the ICU buffer need not end in a zero; QString copies the characters,
// so the result may outlive the ICU string.
QString fromIcu(const icu::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The amount format of one locale, rebuilt only when the catalogue's locale
// name changes (UI thread only).
struct AmountFormat {
  QString localeName;
  std::unique_ptr<icu::DecimalFormat> format;
  QString decimalSymbol;
};

// The reference points at the one static format, whose content a later call may replace after a
// change of locale; use it at once and do not keep it.
AmountFormat& amountFormat() {
  static AmountFormat current;
  const std::optional<AppLocalizations> texts = globalL10n();
  const QString name = texts ? texts->localeName() : QString();
  // The name alone is not enough: before the first build it is empty, just as it is without a
  // catalogue. Testing format as well forces that first build.
  if (current.format && current.localeName == name) return current;
  const icu::Locale locale =
      name.isEmpty() ? icu::Locale::getDefault() : icu::Locale(name.toStdString().c_str());
  UErrorCode status = U_ZERO_ERROR;
  auto symbols = std::make_unique<icu::DecimalFormatSymbols>(locale, status);
  // A locale whose symbols cannot be loaded falls back to ICU's root locale, with the status reset
  // first because ICU calls do nothing on a failed status.
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    symbols = std::make_unique<icu::DecimalFormatSymbols>(icu::Locale::getRoot(), status);
  }
  // Read before the next statement, because release() hands the symbols to the DecimalFormat,
  // which owns them from then on.
  const icu::UnicodeString decimal = symbols->getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
  auto format = std::make_unique<icu::DecimalFormat>(icu::UnicodeString(u"#,##0.00"), symbols.release(), status);
  if (U_FAILURE(status)) format.reset();
  current = AmountFormat{name, std::move(format), fromIcu(decimal)};
  return current;
}

QString trimmedOrEmpty(const std::optional<QString>& text) { return text ? text->trimmed() : QString(); }

}  // namespace

PurseCurrencyNames& purseCurrencyNamesCache() {
  static PurseCurrencyNames names;
  return names;
}

QString currencyCode(FxCurrencyType currency) { return vcapp::choiceText(currency).toString(); }

FxCurrencyType currencyFromCode(QStringView code) { return vcapp::choiceFromText<FxCurrencyType>(code); }

QString formatAmount(double amount) {
  AmountFormat& current = amountFormat();
  // Without a usable ICU format the amount still shows two decimals, but no grouping: 1234.5 gives
  // "1234.50".
  if (!current.format) return QString::number(amount, 'f', 2);
  icu::UnicodeString out;
  current.format->format(amount, out);
  return fromIcu(out);
}

QString hiddenAmountMask() {
  return QStringLiteral("\u2022\u2022\u2022") + amountFormat().decimalSymbol + QStringLiteral("\u2022\u2022");
}

QString displayAmount(bool hidden, double amount) { return hidden ? hiddenAmountMask() : formatAmount(amount); }

// The mask is returned before a sign is chosen, so a hidden amount does not reveal the direction
// either. With English texts an outgoing 12.5 gives "-12.50".
QString signedOperationAmount(const vcapp::OperationDescEx& operation, bool hidden) {
  if (hidden) return hiddenAmountMask();
  QString sign;
  if (operation.direction == vcapp::OperationDirection::out) sign = QStringLiteral("-");
  if (operation.direction == vcapp::OperationDirection::in) sign = QStringLiteral("+");
  return sign + formatAmount(operation.amount);
}

// A name or alias that is blank after trimming counts as absent and falls through to the next
// source. With neither, fxe gives "FXE".
QString currencyLabel(FxCurrencyType currency, const WalletCurrencyMap& currencies,
                      const PurseCurrencyNames& purseNames) {
  if (const auto name = purseNames.find(currency); name != purseNames.end()) {
    const QString trimmed = name->second.trimmed();
    if (!trimmed.isEmpty()) return trimmed;
  }
  if (const auto entry = currencies.find(currency); entry != currencies.end()) {
    const QString alias = trimmedOrEmpty(entry->second.alias);
    if (!alias.isEmpty()) return alias;
  }
  return currencyCode(currency).toUpper();
}

QString currencyLabel(FxCurrencyType currency, const WalletCurrencyMap& currencies) {
  return currencyLabel(currency, currencies, purseCurrencyNamesCache());
}

// The purse's own name comes before the names seen earlier for its currency.
QString purseCurrencyLabel(const vcapp::PurseDescExt& purse, const WalletCurrencyMap& currencies,
                           const PurseCurrencyNames& purseNames) {
  const QString own = trimmedOrEmpty(purse.currencyName);
  return own.isEmpty() ? currencyLabel(purse.currency, currencies, purseNames) : own;
}

QString purseCurrencyLabel(const vcapp::PurseDescExt& purse, const WalletCurrencyMap& currencies) {
  return purseCurrencyLabel(purse, currencies, purseCurrencyNamesCache());
}

// "#326AFB" loses the '#', becomes "FF326AFB" and reads as 0xFF326AFB, which is opaque. "fff" is
// not widened and gives 0x00000FFF, with alpha 0.
std::optional<WalletColor> colorFromHex(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QString digits = text->trimmed();
  digits.remove(u'#');
  if (digits.isEmpty()) return std::nullopt;
  if (digits.size() == 6) digits.prepend(QStringLiteral("FF"));
  // Hex digits only (toULongLong would also take a sign, blanks or "0x").
  for (const QChar c : digits) {
    // isxdigit takes values of the unsigned char range, so a character outside ASCII is replaced
    // by 'g', which is no hex digit and rejects the text.
    if (!isxdigit(c.unicode() < 128 ? c.toLatin1() : 'g')) return std::nullopt;
  }
  bool ok = false;
  const qulonglong value = digits.toULongLong(&ok, 16);
  // Reached by hex texts too large for 64 bits, which give no colour. Up to that size the mask
  // below applies: "12345678AA" gives 0x345678AA.
  if (!ok) return std::nullopt;
  // Longer texts keep their lowest 32 bits, as a colour value does.
  return WalletColor(value & 0xFFFFFFFFu);
}

// A currency without art, art without the attribute and an unreadable colour all give none, so
// callers need one fallback.
std::optional<WalletColor> purseBackgroundColor(FxCurrencyType currency, const WalletPurseArt& art) {
  const auto entry = art.find(currency);
  if (entry == art.end()) return std::nullopt;
  const auto color = entry->second.find(QStringLiteral("bg-color"));
  if (color == entry->second.end()) return std::nullopt;
  return colorFromHex(color->second);
}

}  // namespace app
