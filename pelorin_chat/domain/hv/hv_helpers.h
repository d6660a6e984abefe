#pragma once
// Pure helpers of secret mode that the chat screens share: the armour test,
// the container file name test, what a text or file looks like in secret
// mode, and the user's text of a companion link error.

#include <QString>
#include <exception>

#include "domain/hv/hv_service.h"

namespace app {

class AppLocalizations;

inline constexpr char kHvArmorHeader[] = "-----BEGIN SECRET MESSAGE V1-----";

// After leading white space, the text starts with the armour header.
bool hvLooksArmored(const QString& text);
// The trimmed, lower-cased name ends with ".hvf".
bool hvLooksHvfFilename(const QString& fileName);
// In secret mode an armoured text shows as its remembered plaintext when the
// service knows it; else the text unchanged.
QString hvTextAsShown(const HvService* service, const QString& text, bool secretModeOn);
// The user's text of an error: the localized text of the link's codes, the
// message of another HvIpcError, else the error's text form.
QString hvErrorMessage(const AppLocalizations& l10n, std::exception_ptr error);

}  // namespace app
