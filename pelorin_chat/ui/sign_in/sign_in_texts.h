#pragma once
// The wording of sign-in failures: passkey failures, and the face password's
// rejections, validators and the effect of each rejection code on its form.

#include <QString>
#include <exception>
#include <optional>

#include "auth/passkey_api.h"
#include "models/app_data.h"

namespace app {

class AppLocalizations;

// The text for a passkey failure; none when nothing is to be shown (cancelled).
std::optional<QString> passkeyFailureMessage(const AppLocalizations& texts, std::exception_ptr error);
// The user name of a new passkey.
QString passkeyUserLabel(const AppData& data);

struct FacePasswordRejectionText {
  QString text;
  std::optional<QString> title;
};
FacePasswordRejectionText facePasswordRejectionText(const AppLocalizations& texts, int code, const QString& message,
                                                    std::optional<FacePasswordLimits> limits, bool atLogin);

enum class FacePasswordFormMode { enter, create, change };

// A rejection kept on a field: its message stays until the user types a different value.
struct FacePasswordFieldRejection {
  bool cleared = false;
  QString message;
  QString value;
};
std::optional<QString> facePasswordRejectionFor(const std::optional<FacePasswordFieldRejection>& rejection,
                                                const QString& value);

// The validators of the form's fields; none when valid.
std::optional<QString> validateFacePasswordCurrent(const AppLocalizations& texts, const QString& value,
                                                   const std::optional<FacePasswordFieldRejection>& rejection);
std::optional<QString> validateFacePassword(const AppLocalizations& texts, FacePasswordFormMode mode,
                                            const QString& value,
                                            const std::optional<FacePasswordFieldRejection>& rejection);
std::optional<QString> validateFacePasswordRepeat(const AppLocalizations& texts, const QString& value,
                                                  const QString& password);

// What a rejected submit does to the form.
struct FacePasswordSubmitEffect {
  bool closeRejected = false;  // the sheet closes with the rejection
  enum class Field { current, password } field = Field::password;
  std::optional<FacePasswordFieldRejection> rejection;
};
FacePasswordSubmitEffect facePasswordSubmitEffect(const AppLocalizations& texts, FacePasswordFormMode mode, int code,
                                                  const QString& serverMessage,
                                                  std::optional<FacePasswordLimits> limits,
                                                  const QString& currentValue, const QString& passwordValue);

}  // namespace app
