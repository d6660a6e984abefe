/*
 * Filters, merges and copies the wallet's operation lists and holds the process-wide wallet
 * objects. mergeOperations relies on unknownOperations to drop known ids and on newerFirst for the
 * order. The list functions leave their arguments untouched and return new lists, while the two
 * accessors at the end hand out one shared object each.
 */
#include "state/wallet/wallet_state.h"

#include <algorithm>

namespace app {

namespace {

using vcapp::OperationDescEx;

QList<OperationDescEx> unreadOf(const QList<OperationDescEx>& operations, vcapp::OperationDirection direction) {
  QList<OperationDescEx> out;
  for (const OperationDescEx& operation : operations) {
    if (operation.unread && operation.direction == direction) out.append(operation);
  }
  return out;
}

// The comparison is strict, as the standard sort and merge require; equal ids count as equivalent
// and keep their order.
bool newerFirst(const OperationDescEx& a, const OperationDescEx& b) { return a.id > b.id; }

}  // namespace

WalletState WalletState::copyWith(std::optional<QList<OperationDescEx>> operations_,
                                  std::optional<bool> hasReachedEnd_, std::optional<bool> loadingMore_) const {
  // An absent argument keeps the old value, so passing false clears a flag while passing nothing
  // leaves it alone.
  WalletState next = *this;
  if (operations_) next.operations = std::move(*operations_);
  if (hasReachedEnd_) next.hasReachedEnd = *hasReachedEnd_;
  if (loadingMore_) next.loadingMore = *loadingMore_;
  return next;
}

QList<OperationDescEx> WalletState::unreadIncoming() const {
  return unreadOf(operations, vcapp::OperationDirection::in);
}

QList<OperationDescEx> WalletState::unreadOutgoing() const {
  return unreadOf(operations, vcapp::OperationDirection::out);
}

QList<OperationDescEx> unknownOperations(const QList<OperationDescEx>& known, const QList<OperationDescEx>& page) {
  QSet<qint64> ids;
  ids.reserve(known.size());
  for (const OperationDescEx& operation : known) ids.insert(operation.id);
  QList<OperationDescEx> out;
  for (const OperationDescEx& operation : page) {
    // Ids taken from the page are not added to the set: known 9, 7 with page 7, 5, 5 gives 5, 5.
    if (!ids.contains(operation.id)) out.append(operation);
  }
  return out;
}

QList<OperationDescEx> mergeOperations(const QList<OperationDescEx>& sorted, const QList<OperationDescEx>& page) {
  QList<OperationDescEx> fresh = unknownOperations(sorted, page);
  if (fresh.isEmpty()) return sorted;
  // For the list 9, 7, 4 and the page 7, 3, 5, fresh becomes 5, 3 here and the merge gives 9, 7,
  // 5, 4, 3.
  std::stable_sort(fresh.begin(), fresh.end(), newerFirst);
  QList<OperationDescEx> out;
  out.reserve(sorted.size() + fresh.size());
  // Both runs are sorted: an older page usually just goes behind the list.
  std::merge(sorted.cbegin(), sorted.cend(), fresh.cbegin(), fresh.cend(), std::back_inserter(out), newerFirst);
  // A list that was not sorted after all (an edited cache) is sorted whole.
  if (!std::is_sorted(out.cbegin(), out.cend(), newerFirst)) std::stable_sort(out.begin(), out.end(), newerFirst);
  return out;
}

void WalletProcessCaches::notePurseNames(const QList<vcapp::PurseDescExt>& purses) {
  for (const vcapp::PurseDescExt& purse : purses) {
    const QString name = purse.currencyName ? purse.currencyName->trimmed() : QString();
    // A blank name never replaces a recorded one; of two purses with the same currency the later
    // name stays.
    if (!name.isEmpty()) (*purseCurrencyNames)[purse.currency] = name;
  }
}

WalletProcessCaches& walletProcessCaches() {
  static WalletProcessCaches caches;
  return caches;
}

Observable<bool>& walletTabSelected() {
  static Observable<bool> selected{false};
  return selected;
}

}  // namespace app
