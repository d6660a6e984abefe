/*
 * Decides what secret mode shows for a text or an error, and drives a decrypt that may first have
 * to wake the companion. The display helpers only read what the service already holds, so a view
 * can call them while painting; hvWakeAndDecrypt is the one that sends requests. The two error
 * helpers build on each other: the decrypt variant hands link codes to the general one and
 * replaces the rest with a single text.
 */
#include "domain/hv/hv_helpers.h"

#include <QStringList>

#include "app_core_kit/fire_and_forget.h"
#include "models/app_data.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

// Only the header is tested, so a cut-off armoured text passes too; an empty or blank text leaves
// an empty view and fails.
bool hvLooksArmored(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text.at(i).isSpace()) ++i;
  return QStringView(text).mid(i).startsWith(QLatin1String(kHvArmorHeader));
}

bool hvLooksHvfFilename(const QString& fileName) { return fileName.trimmed().toLower().endsWith(QLatin1String(".hvf")); }

QString hvTextAsShown(const HvService* service, const QString& text, bool secretModeOn) {
  if (!secretModeOn || !service || !hvLooksArmored(text) || !service->linked()) return text;
  // The lookup uses the trimmed text, the form under which HvLinkService keys its cache; on a miss
  // the armoured text stays, and no request is started.
  if (const auto cached = service->cachedDecrypt(text.trimmed())) return cached->plaintext;
  return text;
}

bool hvSecretModeOn(const AppData& data, const QString& chatId) { return data.hvEncryptedChatIds.contains(chatId); }

QString hvErrorMessage(const AppLocalizations& l10n, std::exception_ptr error) {
  try {
    // Rethrowing recovers the error's type; the pointer must hold an exception, since rethrowing a
    // null one is undefined.
    std::rethrow_exception(error);
  } catch (const HvIpcError& e) {
    if (e.code() == QLatin1String("unavailable")) return l10n.hvErrorUnavailable();
    if (e.code() == QLatin1String("locked")) {
      // One code covers two cases, told apart by the exact message text.
      return e.message() == QLatin1String("no identity yet") ? l10n.hvErrorNoIdentity() : l10n.hvErrorLocked();
    }
    if (e.code() == QLatin1String("denied")) return l10n.hvErrorDenied();
    if (e.code() == QLatin1String("not_paired")) return l10n.hvErrorNotPaired();
    return e.message();
  } catch (...) {
    return describeException(std::current_exception());
  }
}

QString hvDecryptErrorText(const AppLocalizations& l10n, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const HvIpcError& e) {
    static const QStringList linkCodes{QStringLiteral("unavailable"), QStringLiteral("locked"), QStringLiteral("denied"),
                                       QStringLiteral("not_paired")};
    // For example "denied" gets its link text, while "internal" or an error of another type falls
    // through to the text below.
    if (linkCodes.contains(e.code())) return hvErrorMessage(l10n, error);
  } catch (...) {
  }
  return l10n.hvCannotDecryptMessage();
}

// The clock is held by reference across the waits and must outlive the task; the service is a
// QPointer, tested again after each wait that precedes its use.
QCoro::Task<std::optional<HvDecryptFailure>> hvWakeAndDecrypt(QPointer<HvService> service, Clock& clock, QString armored) {
  using namespace std::chrono_literals;
  // Each flag lets its wake-up step run once; later tries with the same code only wait.
  bool launched = false, windowShown = false;
  for (int attempt = 0; attempt < 30; ++attempt) {
    // The first try runs at once, so 30 tries have at most 29 waits of 1 s.
    if (attempt > 0) {
      Clock::SleepAwaiter waiting = clock.sleep(1s);
      co_await waiting;
    }
    if (!service) co_return std::nullopt;
    QString code;
    // The error is carried out of the handlers because co_await is not allowed inside a catch
    // block.
    std::exception_ptr failure;
    try {
      QCoro::Task<HvDecryptResult> decrypting = service->decrypt(armored);
      co_await decrypting;
      co_return std::nullopt;
    } catch (const HvIpcError& e) {
      code = e.code();
      failure = std::current_exception();
    } catch (...) {
      failure = std::current_exception();
    }
    if (!service) co_return std::nullopt;
    if (code == QLatin1String("unavailable")) {
      if (launched) continue;
      launched = true;
      QCoro::Task<bool> launching = service->launchApp();
      const bool started = co_await launching;
      // The error reported is the "unavailable" of the decrypt, not one of the launch.
      if (!started) co_return HvDecryptFailure{failure};
    } else if (code == QLatin1String("locked")) {
      if (windowShown) continue;
      windowShown = true;
      QCoro::Task<> showing = service->showWindow();
      co_await showing;
    } else {
      co_return HvDecryptFailure{failure};
    }
  }
  co_return std::nullopt;
}

}  // namespace app
