/*
 * Turns sign-in errors, server limits and typed values into localised texts and form effects; it
 * keeps no state and touches no widget. After a refused submit, facePasswordSubmitEffect either
 * ties a rejection to one field or asks for the sheet to close. The password validators that take
 * such a rejection let its message win over their own checks while the field's value still matches
 * it. facePasswordRejectionText supplies the text and title for a refusal told outside a field,
 * including how long to wait.
 */
#include "ui/sign_in/sign_in_texts.h"

#include <cmath>

#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

std::optional<QString> passkeyFailureMessage(const AppLocalizations& texts, std::exception_ptr error) {
  try {
    // Rethrowing lets the handlers below sort the error by its type; error must therefore not be
    // null.
    std::rethrow_exception(error);
  } catch (const PasskeyClientException& e) {
    switch (e.kind) {
      case PasskeyFailure::cancelled: return std::nullopt;
      case PasskeyFailure::noCredential: return texts.passkeyErrorNoCredential();
      case PasskeyFailure::noProvider: return texts.passkeyErrorNoProvider();
      case PasskeyFailure::notSupported: return texts.passkeyErrorNotSupported();
      case PasskeyFailure::pinBlocked: return texts.passkeyErrorPinBlocked();
      case PasskeyFailure::domainNotAssociated:
      case PasskeyFailure::failed: return texts.passkeyErrorGeneric();
    }
    return texts.passkeyErrorGeneric();
  } catch (const PasskeyApiException& e) {
    switch (e.result) {
      case 265: return texts.passkeyErrorExpired();
      case 267: return texts.passkeyErrorNotLinked();
      case 268: return texts.passkeyErrorAlreadyExists();
      default: return e.text.isEmpty() ? texts.passkeyErrorGeneric() : e.text;
    }
  } catch (...) {
    return texts.passkeyErrorGeneric();
  }
}

QString passkeyUserLabel(const AppData& data) {
  const QString name = data.accountName.trimmed();
  // Both conditions guard the name: an assigned name of blanks only is empty after trimming and
  // gives the fixed label.
  return data.accountNameAssigned && !name.isEmpty() ? name : QStringLiteral("Pelorin Chat");
}

FacePasswordRejectionText facePasswordRejectionText(const AppLocalizations& texts, int code, const QString& message,
                                                    std::optional<FacePasswordLimits> limits, bool atLogin) {
  const FacePasswordRejectionText fallback{message.isEmpty() ? texts.facePasswordErrorGeneric() : message, std::nullopt};
  if (!limits) return fallback;
  std::optional<QString> wait;
  if (limits->retryAfterSec >= 1) {
    // Both divisions round up, so the wait told is not shorter than the real one: 61 s gives 2
    // minutes, 3540 s gives 59 minutes, 3541 s gives 60 and so 1 hour, 3601 s gives 61 and so 2
    // hours.
    const qint64 minutes = (limits->retryAfterSec + 59) / 60;
    wait = minutes > 59 ? texts.nHours(int((minutes + 59) / 60)) : texts.nMinutes(int(minutes));
  }
  if (code == 271 || code == 272) {
    if (wait) return {texts.facePasswordRetryIn(*wait), texts.facePasswordAttemptsExhaustedTitle()};
    // Without a wait, 272 at login points back to the face check; 271 has no such advice and takes
    // the fallback.
    if (atLogin && code == 272) return {texts.facePasswordRetryFaceCheck(), texts.facePasswordAttemptsExhaustedTitle()};
    return fallback;
  }
  if (code == 274) {
    if (wait) return {texts.facePasswordRetryIn(*wait), texts.facePasswordUnavailableTitle()};
    if (atLogin) return {texts.facePasswordAccountsLimit(), std::nullopt};
    return fallback;
  }
  return fallback;
}

std::optional<QString> facePasswordRejectionFor(const std::optional<FacePasswordFieldRejection>& rejection,
                                                const QString& value) {
  if (!rejection) return std::nullopt;
  // A field emptied by the rejection must still match, or the message would vanish at once and the
  // "required" text would take its place. Typing the rejected value again brings the message back.
  if (value == rejection->value || (rejection->cleared && value.isEmpty())) return rejection->message;
  return std::nullopt;
}

std::optional<QString> validateFacePasswordCurrent(const AppLocalizations& texts, const QString& value,
                                                   const std::optional<FacePasswordFieldRejection>& rejection) {
  if (auto message = facePasswordRejectionFor(rejection, value)) return message;
  if (value.isEmpty()) return texts.fieldRequired();
  return std::nullopt;
}

std::optional<QString> validateFacePassword(const AppLocalizations& texts, FacePasswordFormMode mode,
                                            const QString& value,
                                            const std::optional<FacePasswordFieldRejection>& rejection) {
  if (auto message = facePasswordRejectionFor(rejection, value)) return message;
  if (value.isEmpty()) return texts.fieldRequired();
  // Entering an existing password skips the rules, so "12345" goes to the server, while create and
  // change hold a new one to them.
  if (mode != FacePasswordFormMode::enter && !facePasswordMeetsRules(value)) return texts.facePasswordRules();
  return std::nullopt;
}

std::optional<QString> validateFacePasswordRepeat(const AppLocalizations& texts, const QString& value,
                                                  const QString& password) {
  if (value.isEmpty()) return texts.fieldRequired();
  if (value != password) return texts.facePasswordMismatch();
  return std::nullopt;
}

FacePasswordSubmitEffect facePasswordSubmitEffect(const AppLocalizations& texts, FacePasswordFormMode mode, int code,
                                                  const QString& serverMessage,
                                                  std::optional<FacePasswordLimits> limits,
                                                  const QString& currentValue, const QString& passwordValue) {
  FacePasswordSubmitEffect effect;
  switch (code) {
    case 271: {
      // Missing limits do not count as zero attempts: the form then stays open with the plain
      // wrong-password text.
      if (limits && limits->attemptsLeft == 0) {
        effect.closeRejected = true;
        return effect;
      }
      const QString message =
          limits ? texts.facePasswordWrongAttempts(int(limits->attemptsLeft)) : texts.facePasswordWrong();
      // In the change form the wrong password is the current one, so the message goes to that
      // field and not to the new password.
      if (mode == FacePasswordFormMode::change) {
        effect.field = FacePasswordSubmitEffect::Field::current;
        effect.rejection = FacePasswordFieldRejection{true, message, currentValue};
      } else {
        effect.rejection = FacePasswordFieldRejection{mode == FacePasswordFormMode::enter, message, passwordValue};
      }
      return effect;
    }
    case 275:
      // cleared is false, so the message holds for this value only and not for an emptied field.
      effect.rejection = FacePasswordFieldRejection{false, texts.facePasswordRules(), passwordValue};
      return effect;
    case 276:
      effect.rejection = FacePasswordFieldRejection{
          false, serverMessage.isEmpty() ? texts.facePasswordErrorGeneric() : serverMessage, passwordValue};
      return effect;
    default:
      effect.closeRejected = true;
      return effect;
  }
}

}  // namespace app
