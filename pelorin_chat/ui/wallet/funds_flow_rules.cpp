/*
 * Turns wallet and chat data into the answers, labels and error texts that the funds form works
 * with. purseOptions runs the balance check and the label choice for each purse up front, so the
 * form can read the stored result without the currency list. The field checks return an error text
 * or nothing, and no function here keeps state between calls.
 */
#include "ui/wallet/funds_flow_rules.h"

#include <cmath>

namespace app::wallet {

// Rounds because 0.29 * 100 lands just below 29 in binary, and cutting off the fraction would give
// 28.
qint64 amountInCents(double amount) { return std::llround(amount * 100.0); }

bool purseCanTransfer(const vcapp::PurseDescExt& purse, const WalletCurrencyMap& currencies) {
  const auto entry = currencies.find(purse.currency);
  if (entry == currencies.end()) return true;
  // With a minimum of 1.00 and a commission of 0.50 the limit is 150 cents: 1.50 passes, 1.49 does
  // not.
  const qint64 smallest = amountInCents(entry->second.minAmountToSend) + amountInCents(entry->second.minCommission);
  return amountInCents(purse.amount) >= smallest;
}

QString pursePickerLabel(const vcapp::PurseDescExt& purse, const WalletCurrencyMap& currencies) {
  const QString name = purse.currencyName.value_or(QString()).trimmed();
  return name.isEmpty() ? currencyLabel(purse.currency, currencies) : name;
}

QList<PurseOption> purseOptions(const WalletState& state) {
  QList<PurseOption> options;
  for (const vcapp::PurseDescExt& purse : state.purses) {
    options << PurseOption{purseCanTransfer(purse, state.currencies), pursePickerLabel(purse, state.currencies), purse};
  }
  return options;
}

std::optional<double> parseAmount(const QString& raw) {
  bool ok = false;
  const double value = raw.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<QString> validateAmount(const QString& raw, const FundsFieldTexts& texts) {
  if (raw.isEmpty()) return texts.required;
  const std::optional<double> value = parseAmount(raw);
  if (!value || *value <= 0) return texts.invalidAmount;
  return std::nullopt;
}

std::optional<QString> validateNote(const QString& note, const FundsFieldTexts& texts) {
  const QString trimmed = note.trimmed();
  if (trimmed.isEmpty()) return texts.required;
  // Counted after trimming, so padding a 4-letter note with spaces does not help.
  if (trimmed.size() < kMinNoteLength) return texts.noteTooShort;
  return std::nullopt;
}

bool isFundsRecipientChat(const Chat& chat, const QString& ownId) {
  if (chat->type != ChatType::personal && chat->type != ChatType::p2P) return false;
  return !chat.isSelfChatFor(ownId);
}

QString fundsRecipientUserId(const Chat& chat, const QString& ownId) {
  for (const QString& id : chat->participantIds) {
    const QString trimmed = id.trimmed();
    if (!trimmed.isEmpty() && trimmed != ownId) return trimmed;
  }
  return QString();
}

}  // namespace app::wallet
