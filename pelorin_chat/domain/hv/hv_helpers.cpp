#include "domain/hv/hv_helpers.h"

#include "app_core_kit/fire_and_forget.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

bool hvLooksArmored(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text.at(i).isSpace()) ++i;
  return QStringView(text).mid(i).startsWith(QLatin1String(kHvArmorHeader));
}

bool hvLooksHvfFilename(const QString& fileName) { return fileName.trimmed().toLower().endsWith(QLatin1String(".hvf")); }

QString hvTextAsShown(const HvService* service, const QString& text, bool secretModeOn) {
  if (!secretModeOn || !service || !hvLooksArmored(text)) return text;
  if (const auto cached = service->cachedDecrypt(text.trimmed())) return cached->plaintext;
  return text;
}

QString hvErrorMessage(const AppLocalizations& l10n, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const HvIpcError& e) {
    if (e.code() == QLatin1String("unavailable")) return l10n.hvErrorUnavailable();
    if (e.code() == QLatin1String("locked")) {
      return e.message() == QLatin1String("no identity yet") ? l10n.hvErrorNoIdentity() : l10n.hvErrorLocked();
    }
    if (e.code() == QLatin1String("denied")) return l10n.hvErrorDenied();
    if (e.code() == QLatin1String("not_paired")) return l10n.hvErrorNotPaired();
    return e.message();
  } catch (...) {
    return describeException(std::current_exception());
  }
}

}  // namespace app
