#pragma once
// The decisions of the funds flow without widgets: which purse can pay the
// smallest transfer, the amount and note checks, the purse options of the
// wallet state, and who may receive money from the recipient picker.

#include <QList>
#include <QString>
#include <optional>

#include "models/chat.h"
#include "state/wallet/wallet_state.h"

namespace app::wallet {

// The choice of the money actions menu, in menu order.
enum class MoneyAction { transfer, invoice };

// The other side of a flow. The flow goes on only with a user id; the chat
// id is empty when the flow was started without a chat.
struct FundsTarget {
  QString userId;
  QString chatId;
  std::optional<QString> name;
  std::optional<QString> avatarUrl;
};

struct PurseOption {
  bool canTransfer = true;
  QString label;
  vcapp::PurseDescExt purse;
};

// An amount in whole cents, rounded to the nearest cent, so that sums such as
// 0.1 + 0.2 compare as the user reads them.
qint64 amountInCents(double amount);
// True when the currency list has no entry for the purse's currency, else
// when its amount covers the smallest transfer plus the smallest commission.
bool purseCanTransfer(const vcapp::PurseDescExt& purse, const WalletCurrencyMap& currencies);
// The trimmed purse currency name, else the currency's label.
QString pursePickerLabel(const vcapp::PurseDescExt& purse, const WalletCurrencyMap& currencies);
QList<PurseOption> purseOptions(const WalletState& state);

// The amount as a decimal number; none for text that is no number.
std::optional<double> parseAmount(const QString& raw);
// The error texts of the two fields; none when valid.
struct FundsFieldTexts {
  QString required;       // "Fill in this field"
  QString invalidAmount;  // "Enter a valid amount"
  QString noteTooShort;   // "At least 5 characters"
};
std::optional<QString> validateAmount(const QString& raw, const FundsFieldTexts& texts);
std::optional<QString> validateNote(const QString& note, const FundsFieldTexts& texts);
inline constexpr int kMinNoteLength = 5;

// Only one-to-one chats that are not the own self chat can receive money.
bool isFundsRecipientChat(const Chat& chat, const QString& ownId);
// The first trimmed participant that is not empty and not the own id; empty when none.
QString fundsRecipientUserId(const Chat& chat, const QString& ownId);

}  // namespace app::wallet
