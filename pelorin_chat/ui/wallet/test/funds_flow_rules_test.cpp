// The funds flow's decisions: the smallest transfer in whole cents, the
// amount and note checks, the purse options and who may receive money.
#include <gtest/gtest.h>

#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/wallet/funds_flow_rules.h"
#include "ui/wallet/wallet_detail_parts.h"

namespace app::wallet {
namespace {

using vcapp::FxCurrencyType;

// Without a name the purse has no label of its own, which lets a test check the fallback to the
// currency's alias.
vcapp::PurseDescExt purse(FxCurrencyType currency, double amount, std::optional<QString> name = std::nullopt) {
  vcapp::PurseDescExt p;
  p.currency = currency;
  p.amount = amount;
  p.currencyName = name;
  p.number = QStringLiteral("P-1");
  return p;
}

// The map holds fxe alone, so a purse in fxz stands for a currency that the list does not know.
WalletCurrencyMap currencies(double minAmountToSend, double minCommission) {
  vcapp::CurrencyDesc d;
  d.type = FxCurrencyType::fxe;
  d.alias = QStringLiteral("FXE");
  d.minAmountToSend = minAmountToSend;
  d.minCommission = minCommission;
  return {{FxCurrencyType::fxe, d}};
}

// The smallest transfer is the minimum amount plus the minimum commission, compared in whole
// cents. With 0.1 and 0.2 the limit is 30 cents: a purse of 0.30 passes although the plain double
// comparison fails, and 0.29 does not.
TEST(PurseCanTransfer, ComparesWholeCentsAtTheBoundary) {
  // 0.1 + 0.2 is 0.30000000000000004 in doubles: a purse of exactly 0.30 must still pass.
  ASSERT_FALSE(0.3 >= 0.1 + 0.2);
  struct Case {
    double amount, minSend, minCommission;
    bool can;
  };
  const Case cases[] = {
      {0.30, 0.1, 0.2, true},   {0.29, 0.1, 0.2, false}, {1.00, 0.7, 0.3, true},
      {12.34, 12.0, 0.34, true}, {12.33, 12.0, 0.34, false}, {0, 0, 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(purseCanTransfer(purse(FxCurrencyType::fxe, c.amount), currencies(c.minSend, c.minCommission)), c.can)
        << c.amount << " vs " << c.minSend << " + " << c.minCommission;
  }
}

// The balance of 0 is far below 10 + 1, yet the purse passes: those limits belong to fxe, and a
// currency without an entry has no limit to miss.
TEST(PurseCanTransfer, ACurrencyMissingFromTheListCanTransfer) {
  EXPECT_TRUE(purseCanTransfer(purse(FxCurrencyType::fxz, 0), currencies(10, 1)));
}

// The limit is 1 + 0.5, or 150 cents, so 1.50 passes and 1.49 fails by one cent. The options keep
// the order of the purses; the first label is the trimmed name, the second the alias of the
// currency.
TEST(PurseOptions, FollowThePursesWithTheirLabelsAndChecks) {
  WalletState state;
  state.currencies = currencies(1, 0.5);
  state.purses = {purse(FxCurrencyType::fxe, 1.5, QStringLiteral("  Euro ")), purse(FxCurrencyType::fxe, 1.49),
                  purse(FxCurrencyType::fxz, 0)};
  const QList<PurseOption> options = purseOptions(state);
  ASSERT_EQ(options.size(), 3);
  EXPECT_EQ(options[0].label, QStringLiteral("Euro"));
  EXPECT_TRUE(options[0].canTransfer);
  EXPECT_EQ(options[1].label, QStringLiteral("FXE"));
  EXPECT_FALSE(options[1].canTransfer);
  EXPECT_TRUE(options[2].canTransfer);
}

TEST(FundsValidation, AmountAndNoteTexts) {
  const FundsFieldTexts texts{QStringLiteral("required"), QStringLiteral("invalid"), QStringLiteral("short")};
  // The notes below reuse this struct, with the note's text in the amount field.
  struct Case {
    QString amount;
    std::optional<QString> error;
  };
  // Only an empty text counts as missing. A lone point or a zero has been typed, so it gets the
  // invalid-amount text instead, and one cent is the smallest value shown to pass.
  const Case amounts[] = {{"", texts.required},   {"0", texts.invalidAmount}, {"0.00", texts.invalidAmount},
                          {".", texts.invalidAmount}, {"0.01", std::nullopt},  {"1234567", std::nullopt}};
  for (const Case& c : amounts) EXPECT_EQ(validateAmount(c.amount, texts), c.error) << c.amount.toStdString();
  EXPECT_EQ(parseAmount(QStringLiteral("1234567")), 1234567.0);
  // Length is counted after trimming: the four letters of "  abcd  " are too short despite the
  // eight characters typed, while the five of " abcde " pass. Blanks alone count as missing.
  const Case notes[] = {{"", texts.required}, {"   ", texts.required}, {"  abcd  ", texts.noteTooShort},
                        {" abcde ", std::nullopt}};
  for (const Case& c : notes) EXPECT_EQ(validateNote(c.amount, texts), c.error) << c.amount.toStdString();
}

Chat chat(const QString& id, ChatType type, QList<QString> users) {
  ChatFields f;
  f.id = id;
  f.type = type;
  f.participantIds = std::move(users);
  return Chat(f);
}

TEST(FundsRecipients, OnlyOneToOneChatsWithSomebodyElse) {
  const QString me = QStringLiteral("me");
  EXPECT_TRUE(isFundsRecipientChat(chat("a", ChatType::personal, {"me", "bob"}), me));
  EXPECT_TRUE(isFundsRecipientChat(chat("b", ChatType::p2P, {"bob", "me"}), me));
  EXPECT_FALSE(isFundsRecipientChat(chat("self", ChatType::personal, {"me"}), me));
  // Neither an empty id nor a repeat of the own id makes a second participant, so counting the
  // list entries would not be enough.
  EXPECT_FALSE(isFundsRecipientChat(chat("self2", ChatType::personal, {"me", "", "me"}), me));
  for (ChatType type : {ChatType::privateGroup, ChatType::publicGroup, ChatType::privateChannel, ChatType::publicChannel}) {
    EXPECT_FALSE(isFundsRecipientChat(chat("g", type, {"me", "bob"}), me));
  }
  // Ids are trimmed before they are compared, so " me " is recognised as the own account, the
  // blank entry is skipped and "bob" comes back without its spaces.
  EXPECT_EQ(fundsRecipientUserId(chat("a", ChatType::personal, {" me ", "  ", " bob "}), me), QStringLiteral("bob"));
  EXPECT_EQ(fundsRecipientUserId(chat("self", ChatType::personal, {"me"}), me), QString());
}

// Comparing titles alone checks which rows exist and in what order, leaving the formatting of the
// values out of it.
QStringList titles(const QList<WalletDetailRow>& rows) {
  QStringList out;
  for (const WalletDetailRow& r : rows) out << r.title;
  return out;
}

TEST(WalletDetailRows, ByTheirConditionsWithTheOperationIdLast) {
  const AppLocalizations t = lookupAppLocalizations(AppLocale::fromName(u"en"));
  vcapp::OperationDescEx bare;
  bare.id = 7;
  EXPECT_EQ(operationDetailRows(bare, "FXE", false, t), (QList<WalletDetailRow>{{"Operation ID", "7"}}));
  vcapp::OperationDescEx full = bare;
  // The blank purseDest must give no row, which is why "To" is missing from the expected titles.
  full.fxidDest = QStringLiteral(" FX1002 ");
  full.purseSrc = QStringLiteral("E1");
  full.purseDest = QStringLiteral("  ");
  full.commission = 0.06;
  EXPECT_EQ(titles(operationDetailRows(full, "FXE", false, t)),
            (QStringList{"FXID", "From", "Commission", "Operation ID"}));
  EXPECT_EQ(operationDetailRows(full, "FXE", false, t)[0].value, QStringLiteral("FX1002"));
  // Row 2 is the commission, after FXID and From. With hidden amounts the mask replaces the number
  // but the currency stays readable.
  EXPECT_EQ(operationDetailRows(full, "FXE", true, t)[2].value, hiddenAmountMask() + QStringLiteral(" FXE"));
  vcapp::InvoiceDescEx invoice;
  invoice.id = 9;
  EXPECT_EQ(invoiceDetailRows(invoice, t), (QList<WalletDetailRow>{{"Operation ID", "9"}}));
  invoice.destFXID = QStringLiteral("FX1002");
  invoice.storePurse = QStringLiteral("E2");
  EXPECT_EQ(titles(invoiceDetailRows(invoice, t)), (QStringList{"FXID", "To", "Operation ID"}));
}

}  // namespace
}  // namespace app::wallet
