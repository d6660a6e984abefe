#pragma once
// The wallet's last known state as one XML text in the preference store
// under "wallet_cache_v1", so that the wallet shows at once after a start.
// Records keep the element names of the service's replies, so its record
// readers read them back; at most the 100 newest operations are kept, and an
// operation's protection code is never written.

#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "state/wallet/wallet_state.h"

namespace app {

class PreferenceStore;

inline constexpr int kWalletCacheOperationLimit = 100;
QString walletCacheKey();

// The document text of a state (byte for byte as the cache keeps it).
QString writeWalletCacheDocument(const WalletState& state);
// The state a document holds; none when it has neither purses nor
// operations. Throws for text that is not well-formed XML, a required element
// missing or a value that does not read.
std::optional<WalletState> readWalletCacheDocument(const QString& text);

// Where the cache's diagnostics go (the debug console).
using WalletConsole = std::function<void(const QString& line)>;
void writeToDebugConsole(const QString& line);

// Builds the text on a worker and stores it; never fails towards its caller
// (a failure is a console line and the previous text stays).
QCoro::Task<> saveWalletCache(PreferenceStore& preferences, WalletState state,
                              WalletConsole console = writeToDebugConsole);
// The cached state, or none when there is none or it does not read (a
// console line).
QCoro::Task<std::optional<WalletState>> loadWalletCache(PreferenceStore& preferences,
                                                        WalletConsole console = writeToDebugConsole);
// Removes the document (logout).
QCoro::Task<> clearWalletCache(PreferenceStore& preferences);

}  // namespace app
