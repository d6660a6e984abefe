#pragma once
// How the wallet shows money: amounts as "#,##0.00" in the catalogue's
// locale, the bullet mask for hidden balances, signed operation amounts,
// currency labels, purse card colours and the currency code texts.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <map>
#include <optional>

#include "vc_app_api/vc_app_wallet_records.h"

namespace app {

using WalletCurrencyMap = std::map<vcapp::FxCurrencyType, vcapp::CurrencyDesc>;
using WalletAttributes = std::map<QString, QString>;
using WalletPurseArt = std::map<vcapp::FxCurrencyType, WalletAttributes>;
// The latest non-empty trimmed purse currency name seen per currency.
using PurseCurrencyNames = std::map<vcapp::FxCurrencyType, QString>;
// The process-wide names, never cleared (not even at logout).
PurseCurrencyNames& purseCurrencyNamesCache();

// The code text of a currency ("fxe", "TRY", "Unknown"); reading compares
// exactly and gives unknown for any other text.
QString currencyCode(vcapp::FxCurrencyType currency);
vcapp::FxCurrencyType currencyFromCode(QStringView code);

// 1234.5 gives "1,234.50" in English. The locale is the catalogue's
// (globalL10n), else the formatter's default.
QString formatAmount(double amount);
// "•••", the locale's decimal symbol, "••".
QString hiddenAmountMask();
QString displayAmount(bool hidden, double amount);
// "-" for Out, "+" for In, nothing for Undefined, then the amount; the mask
// (without a sign) when hidden.
QString signedOperationAmount(const vcapp::OperationDescEx& operation, bool hidden);

// The purse name seen for the currency, else the currency's alias, else the
// upper-case code (all trimmed, blanks skipped).
QString currencyLabel(vcapp::FxCurrencyType currency, const WalletCurrencyMap& currencies,
                      const PurseCurrencyNames& purseNames);
QString currencyLabel(vcapp::FxCurrencyType currency, const WalletCurrencyMap& currencies);
QString purseCurrencyLabel(const vcapp::PurseDescExt& purse, const WalletCurrencyMap& currencies,
                           const PurseCurrencyNames& purseNames);
QString purseCurrencyLabel(const vcapp::PurseDescExt& purse, const WalletCurrencyMap& currencies);

// A colour as ARGB (alpha in bits 24 to 31).
using WalletColor = std::uint32_t;
// "#326AFB" and "326afb" give opaque colours, 8 digits give alpha first,
// shorter texts keep alpha 0; none for no text, blanks or non-hex text.
std::optional<WalletColor> colorFromHex(const std::optional<QString>& text);
// The "bg-color" attribute of the currency's art.
std::optional<WalletColor> purseBackgroundColor(vcapp::FxCurrencyType currency, const WalletPurseArt& art);

}  // namespace app
