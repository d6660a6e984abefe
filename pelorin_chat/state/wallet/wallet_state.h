#pragma once
// The wallet's state for the signed-in account: purses, the currency list,
// the purse art, the operation history (newest first, no repeated ids) and
// the unpaid invoices addressed to the user. An immutable value, replaced as
// a whole; the lists are implicitly shared, so a new state copies little.

#include <QList>
#include <QSet>
#include <optional>

#include "app_core_kit/observable.h"
#include "state/wallet/wallet_money_texts.h"

namespace app {

struct WalletState {
  QList<vcapp::PurseDescExt> purses;        // in server order
  WalletCurrencyMap currencies;             // keyed by each entry's Type
  WalletPurseArt purseArt;                  // display attributes per purse currency
  QList<vcapp::OperationDescEx> operations; // sorted by Id, descending
  QList<vcapp::InvoiceDescEx> unpaidInvoices;  // Direction In only
  bool hasReachedEnd = false;               // no older operations on the server
  bool loadingMore = false;                 // an older page is on its way

  // Replaces the operations and the two flags; the rest is carried over.
  WalletState copyWith(std::optional<QList<vcapp::OperationDescEx>> operations,
                       std::optional<bool> hasReachedEnd = std::nullopt,
                       std::optional<bool> loadingMore = std::nullopt) const;

  // Unread operations of the direction In, and of Out, in list order.
  QList<vcapp::OperationDescEx> unreadIncoming() const;
  QList<vcapp::OperationDescEx> unreadOutgoing() const;

  bool operator==(const WalletState&) const = default;
};

// The operations of the list followed by those of the page whose Id is not
// in the list (repeats within the page are kept), sorted by Id descending.
// The list must already be sorted so.
QList<vcapp::OperationDescEx> mergeOperations(const QList<vcapp::OperationDescEx>& sorted,
                                              const QList<vcapp::OperationDescEx>& page);
// The page's operations whose Id is not among the list's.
QList<vcapp::OperationDescEx> unknownOperations(const QList<vcapp::OperationDescEx>& known,
                                                const QList<vcapp::OperationDescEx>& page);

// Values of the process that outlive the wallet's state holder and are never
// cleared, not even at logout.
struct WalletProcessCaches {
  PurseCurrencyNames* purseCurrencyNames = &purseCurrencyNamesCache();
  std::optional<WalletCurrencyMap> currencies;  // the first list obtained
  std::optional<WalletPurseArt> purseArt;       // the first art obtained
  // Records the trimmed CurrencyName of every purse that has one.
  void notePurseNames(const QList<vcapp::PurseDescExt>& purses);
};
WalletProcessCaches& walletProcessCaches();

// True while the home screen shows the wallet tab (its pull-to-refresh then
// refreshes the wallet).
Observable<bool>& walletTabSelected();

}  // namespace app
