/*
 * Turns the embedded Base64 PNG text into images, each held in a function-local static, so later
 * calls return the same object; undecodable data would give a null image.
 */
#include "ui/wallet/wallet_art.h"

#include <QByteArray>

namespace app::wallet {

namespace {
QImage decode(const char* base64) { return QImage::fromData(QByteArray::fromBase64(QByteArray(base64)), "PNG"); }
}  // namespace

const QImage& walletInvoicesArt() {
  static const QImage image = decode(kInvoicesArt);
  return image;
}

const QImage& walletIncomeArt() {
  static const QImage image = decode(kIncomeArt);
  return image;
}

const QImage& walletExpensesArt() {
  static const QImage image = decode(kExpensesArt);
  return image;
}

}  // namespace app::wallet
