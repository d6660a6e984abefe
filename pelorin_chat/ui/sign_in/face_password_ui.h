#pragma once
// The face password: the form sheet (enter, create or change the password)
// whose server rejections stay on their fields, the rejection sheet, the
// "Forgot password?" sheet of other ways with the explanation of how to reset
// the password, the sign-in flow that chains them after the face check (or a
// reviewer code) asked for the account's password, and setting or changing
// the password of the signed-in account, its recovery with the owner's face
// check, and the two offers.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_ui_kit/paint.h"
#include "auth/passkey_api.h"
#include "errors/api_error.h"
#include "ui/sign_in/face_password_account.h"
#include "ui/sign_in/sign_in_texts.h"

class QLineEdit;
class QLabel;

namespace kit {
class AppForm;
class AppFormController;
class AppFormField;
}  // namespace kit

namespace app {

// What the form hands to its submit: the current password (change mode only)
// and the password typed in the password field.
struct FacePasswordInput {
  std::optional<QString> current;
  QString password;
};

// How a form sheet ended; a dismissed sheet gives none.
struct FacePasswordFormResult {
  enum class Kind { done, rejected, forgot };
  Kind kind = Kind::done;
  QString value;                            // done: what the submit returned
  std::optional<BusinessApiError> error;    // rejected: the rejection that ended the form
};

struct FacePasswordFormOptions {
  FacePasswordFormMode mode = FacePasswordFormMode::enter;
  QString title;
  std::optional<QString> description;
  std::optional<QString> newPasswordLabel;
  bool showForgot = false;
  std::function<QCoro::Task<QString>(FacePasswordInput)> submit;
};

// The form: the fields of its mode with one shared show/hide switch, the
// "Forgot?" link, and the submit whose wrong-password, rules and refused
// answers become messages on a field until that field's text changes.
class FacePasswordForm : public QWidget {
  Q_OBJECT
 public:
  explicit FacePasswordForm(FacePasswordFormOptions options, QWidget* parent = nullptr);
  ~FacePasswordForm() override;

  QLineEdit* currentEdit() const;  // change mode only
  QLineEdit* passwordEdit() const;
  QLineEdit* repeatEdit() const;   // not in enter mode
  QLabel* forgotLink() const { return _forgot; }
  kit::AppForm* form() const { return _form; }
  bool obscured() const { return _obscured; }
  void setObscured(bool obscured);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<> submit();
  void closeWith(FacePasswordFormResult result);

  FacePasswordFormOptions _o;
  std::unique_ptr<kit::AppFormController> _controller;
  kit::AppForm* _form = nullptr;
  kit::AppFormField* _current = nullptr;
  kit::AppFormField* _password = nullptr;
  kit::AppFormField* _repeat = nullptr;
  QLabel* _forgot = nullptr;
  QList<QWidget*> _eyes;
  bool _obscured = true;
  bool _closing = false;
  std::optional<FacePasswordFieldRejection> _currentRejection;
  std::optional<FacePasswordFieldRejection> _passwordRejection;
};

QCoro::Task<std::optional<FacePasswordFormResult>> showFacePasswordForm(QWidget* context, FacePasswordFormOptions options);

// The information sheet of a rejection ("Got it", a red error icon).
QCoro::Task<> showFacePasswordRejection(QWidget* context, BusinessApiError error, bool atLogin = false);
// The "How to reset the password" sheet.
QCoro::Task<> showFacePasswordResetHowTo(QWidget* context);

// Another way to sign in that the "Forgot password?" sheet offers.
struct FacePasswordLoginWay {
  QString value;  // the provider key
  kit::Icon icon = kit::Icon::none;
  QString title;
  QString subtitle;
};

// The end of a face-password sign-in: the sign-on token, or the other way chosen.
struct FacePasswordLoginResult {
  std::optional<QString> token;
  std::optional<QString> otherWay;
};

// The sign-in after the face check asked for the password: the password
// form, "Forgot?" with the other ways, or a new account with a new password.
// None when the user gave up (a sheet dismissed, a rejection shown).
QCoro::Task<std::optional<FacePasswordLoginResult>> runFacePasswordLogin(QWidget* context,
                                                                         QList<FacePasswordLoginWay> ways,
                                                                         FacePasswordApi& api);

// The signed-in account's flows; each is true only when a password was saved
// ("Password saved" shown). A rejection that ends a form is shown in its sheet.
QCoro::Task<bool> runFacePasswordSetup(QWidget* context, FacePasswordAccount account, bool showDescription = true);
// "Forgot?" under the current password starts the recovery with its intro.
QCoro::Task<bool> runFacePasswordChange(QWidget* context, FacePasswordAccount account);
// The reset check, the owner's face check, the check again with its task,
// then a new password saved with that task.
QCoro::Task<bool> runFacePasswordRecovery(QWidget* context, FacePasswordAccount account, bool showIntro = true);
// Runs a reset check: true when it passed; a refusal shows its rejection
// sheet, any other failure the common error sheet.
QCoro::Task<bool> checkFacePasswordReset(QWidget* context, std::function<QCoro::Task<>()> check);
// The offer to set a password, and the offer to set a new one after a
// sign-in without it (through the recovery, without its intro).
QCoro::Task<bool> runFacePasswordOffer(QWidget* context, FacePasswordAccount account);
QCoro::Task<bool> runFacePasswordResetOffer(QWidget* context, FacePasswordAccount account);

}  // namespace app

Q_DECLARE_METATYPE(app::FacePasswordFormResult)
