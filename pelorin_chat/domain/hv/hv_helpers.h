#pragma once
// Pure helpers of secret mode that the chat screens share: the armour test,
// the container file name test, what a text or file looks like in secret
// mode, and the user's text of a companion link error.

#include <QPointer>
#include <QString>
#include <exception>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"

#include "domain/hv/hv_service.h"

namespace app {

class AppLocalizations;
struct AppData;

inline constexpr char kHvArmorHeader[] = "-----BEGIN SECRET MESSAGE V1-----";

// After leading white space, the text starts with the armour header.
bool hvLooksArmored(const QString& text);
// The trimmed, lower-cased name ends with ".hvf".
bool hvLooksHvfFilename(const QString& fileName);
// In secret mode an armoured text shows as its remembered plaintext when the
// service is linked and knows it; else the text unchanged.
QString hvTextAsShown(const HvService* service, const QString& text, bool secretModeOn);
// The chat is in secret mode.
bool hvSecretModeOn(const AppData& data, const QString& chatId);
// The user's text of an error: the localized text of the link's codes, the
// message of another HvIpcError, else the error's text form.
QString hvErrorMessage(const AppLocalizations& l10n, std::exception_ptr error);
// The text of the sheet after a failed manual decrypt: the link's own text
// for "unavailable", "locked", "denied" and "not_paired", else the text that
// the message may be for another companion profile.
QString hvDecryptErrorText(const AppLocalizations& l10n, std::exception_ptr error);

// Decrypts an armoured text, waking the companion: up to 30 tries 1 s apart;
// "unavailable" starts the companion once (its failure to start ends the
// attempt with that error), "locked" brings its window up once, any other
// error ends the attempt with it. None on success or after the last try.
struct HvDecryptFailure {
  std::exception_ptr error;
};
QCoro::Task<std::optional<HvDecryptFailure>> hvWakeAndDecrypt(QPointer<HvService> service, Clock& clock, QString armored);

}  // namespace app
