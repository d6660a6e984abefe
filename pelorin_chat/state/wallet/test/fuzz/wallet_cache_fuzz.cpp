// The cached wallet document's reader. A refusal is an XmlReadError,
// StateError or FormatError; a document read is written again, and that text
// must read back to a state that writes the same.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "errors/api_error.h"
#include "fuzz_check.h"
#include "state/wallet/wallet_cache.h"
#include "xml_fuzz_text.h"

using namespace app;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  std::optional<WalletState> state;
  try {
    state = readWalletCacheDocument(text);
  } catch (const XmlReadError&) {
    return 0;
  } catch (const StateError&) {
    return 0;
  } catch (const FormatError&) {
    return 0;
  }
  if (!state) return 0;
  const QString written = writeWalletCacheDocument(*state);
  if (!fuzz::roundTrips(written)) return 0;
  const std::optional<WalletState> again = readWalletCacheDocument(written);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(writeWalletCacheDocument(*again) == written);
  return 0;
}
