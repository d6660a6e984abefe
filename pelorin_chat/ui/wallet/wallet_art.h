#pragma once
// The three pictures of the wallet's notification tiles (108x108), kept as
// Base64 PNG text (scripts/wallet_art.py draws them) and decoded on first use.

#include <QImage>

namespace app::wallet {

extern const char kInvoicesArt[];
extern const char kIncomeArt[];
extern const char kExpensesArt[];

const QImage& walletInvoicesArt();  // a receipt with a red minus badge
const QImage& walletIncomeArt();    // green bars rising under an upward arrow
const QImage& walletExpensesArt();  // yellow, orange, red bars falling under a downward arrow

}  // namespace app::wallet
