#pragma once
// The login screen: one "Log in" button that fetches the sign-in providers the
// server offers, lets the user pick one when there are several, and runs its
// way: single sign-on in the embedded browser, the face check or a QR code
// (behind FaceVerification until the face screen exists), a passkey (behind
// the platform's passkey client), or a reviewer code from a login-as link.
// Every way ends alike: the token is exchanged for the activation, the
// account's facts are read, and the signed-in state is committed through the
// state owner, after which the root gate replaces the sign-in flow.

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "auth/sign_in_api.h"
#include "models/app_data.h"
#include "state/app_controller/app_controller.h"
#include "services/session_contracts.h"
#include "ui/sign_in/face_password_ui.h"
#include "vc_app_api/vc_app_replies.h"

class QShortcut;

namespace kit {
class PrimaryButton;
}

namespace app {

class AppLocalizations;

// The facts of a GetAccountInfo reply (none, or a failed call: the fallback
// facts); a payment-system id as the name counts as none.
LoginFacts loginFactsFromAccountInfo(QString authId, const std::optional<vcapp::GetAccountInfoResponse>& reply,
                                     bool passwordResetOffer);
// The agreement text under the button cut into plain text and links: the
// links in the order their labels first appear, each label looked for from
// the end of the one before; a label that is not found is left out.
struct AgreementPiece {
  QString text;
  QUrl url;  // empty for plain text
};
QList<AgreementPiece> agreementPieces(const QString& fullText, QList<AgreementPiece> links);
// The terms of use and privacy policy links on the product web host.
QList<AgreementPiece> agreementLinks(const AppLocalizations& texts, const QString& productWebHost);

// The outcome of the face verification screen.
struct FaceVerificationOutcome {
  enum class Kind { closed, token, needsPassword };
  Kind kind = Kind::closed;
  QString token;   // kind token
  QString taskId;  // kind needsPassword
};
enum class FaceMode { face, qr, hv };

// What the screen reads and calls; fromRegistry() takes the real services.
struct SignInServices {
  std::function<QCoro::Task<SsoProviderList>(QString language)> fetchProviders;
  std::function<QCoro::Task<>(bool enabled)> setLocalAuthEnabled;
  // Installation facts and prepareSsoInitInfo: a new sign-in session for the key.
  std::function<QCoro::Task<SsoInitInfoModel>(QString host, QString language, QString key)> prepareSso;
  std::function<SsoAuthResultModel(QString uri)> parseSsoResult;
  std::function<QCoro::Task<>(QString token, bool newRegistration)> activate;
  std::function<QCoro::Task<std::optional<QString>>()> getAuthId;
  std::function<QCoro::Task<>()> retrieveSession;
  std::function<QCoro::Task<vcapp::GetAccountInfoResponse>()> getAccountInfo;
  // AppController.loginWithAuth.
  std::function<QCoro::Task<>(LoginFacts facts)> loginWithAuth;
  std::function<bool()> isLoggedIn;
  // The connectivity recheck: diagnostics when the application is offline.
  std::function<QCoro::Task<std::optional<kit::OfflineDiagnostics>>()> offlineCheck;
  // SSO_CheckQrAuthCode with a new face-control client.
  std::function<QCoro::Task<CheckQrAuthCodeResponse>(QString code)> checkReviewerCode;
  // The face verification screen; none until it exists.
  std::function<QCoro::Task<FaceVerificationOutcome>(QWidget* context, FaceMode mode, QList<SignInNameAndValue> meta,
                                                     QString title)>
      faceVerification;
  // The face-password sign-in after the face check (or a reviewer code) asked
  // for it: the token, or the key of another way, or nothing.
  std::function<QCoro::Task<std::optional<FacePasswordLoginResult>>(QWidget* context, QList<FacePasswordLoginWay> ways)>
      facePasswordLogin;
  // The passkey way: the sign-in token of the platform's ceremony; none where
  // the platform has no passkey client. cancelPasskey ends a running one.
  std::function<QCoro::Task<QString>()> passkeySignIn;
  std::function<void()> cancelPasskey;

  // The screen's sheets and routes (tests replace them).
  std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QUrl url, QString scheme)> openWebAuth;
  std::function<QCoro::Task<std::optional<int>>(QWidget* context, QList<SsoProvider> providers)> pickProvider;
  std::function<QCoro::Task<>(QWidget* context, kit::ApiErrorSheetRequest request)> showError;
  std::function<QCoro::Task<>(QWidget* context, kit::OfflineDiagnostics diagnostics)> showOffline;
  std::function<void(QWidget* context, QString text)> showSnack;
  // The agreement links open in the system's browser.
  std::function<bool(QUrl url)> openExternally;
  // The information sheet of a passkey failure ("Got it", a red error icon).
  std::function<QCoro::Task<>(QWidget* context, QString text)> showPasskeyFailure;
  // The retry wait after a locked key store; a real clock when none.
  class Clock* clock = nullptr;
  // Console and activation log lines.
  std::function<void(QString line)> print;

  static SignInServices fromRegistry();
  // The kit's sheets and the embedded browser for any of the UI seams left empty.
  void fillDefaultUi();
};

class LoginScreen : public QWidget {
  Q_OBJECT
 public:
  explicit LoginScreen(SignInServices services, QWidget* parent = nullptr);
  ~LoginScreen() override;

  // A login-as link: starts the reviewer sign-in on the mounted screen, else
  // keeps the code for the next screen's first frame.
  static void loginWithReviewerCode(QString code);
  static LoginScreen* current();
  static std::optional<QString> pendingReviewerCode();
  // The pending browser sign-in callback (the external-browser way, which
  // this system does not take): the link handler calls it with the link.
  static inline std::function<void(QString uri)> pendingBrowserCallback;

  bool busy() const { return _busy; }
  kit::PrimaryButton* button() const { return _button; }
  // The language code of the screen's texts: the provider list and the sign-in page are asked for in it.
  QString language() const;

  QCoro::Task<> handleLogin();
  QCoro::Task<> processAuthResult(QString uri);
  QCoro::Task<> loginWithReviewerCodeNow(QString code);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct ProviderList {
    std::optional<QString> host;
    QList<SsoProvider> providers;
  };
  QCoro::Task<ProviderList> ensureSsoProviders();
  QCoro::Task<SsoProviderList> runProviderFetch();
  QCoro::Task<> authenticateWithProvider(SsoProvider provider, QString host);
  QCoro::Task<> authenticateWithFace(QString host, QString key, QList<SignInNameAndValue> meta, QString title,
                                     FaceMode mode);
  QCoro::Task<> authenticateWithPasskey(QString host);
  QCoro::Task<> loginWithoutPassword(QString key, QString host);
  // The other ways the face-password sheet offers, from the cached providers.
  QList<FacePasswordLoginWay> passwordlessWays() const;
  // The face password after the server asked for it: the token it gave, or
  // whether another way was taken instead.
  struct FacePasswordStep {
    std::optional<QString> token;
    bool otherWayTaken = false;
  };
  QCoro::Task<FacePasswordStep> continueWithFacePassword(QString host);
  QCoro::Task<> activateSavingCredentials(QString token, bool newRegistration);
  QCoro::Task<> completeLoginWithToken(QString token);
  QCoro::Task<> finishLogin(QString authId, QString way);
  bool showLoginTailError(std::exception_ptr error);
  void showError(kit::ApiErrorSheetRequest request);
  void showMessage(const QString& message);
  void setBusy(bool on);
  void setPasskeyRunning(bool on);
  void clearBusyUnlessSignedIn();
  QString titleFor(const SsoProvider& provider) const;
  void print(const QString& line) const;

  SignInServices _services;
  QPointer<kit::PrimaryButton> _button;
  QWidget* _body = nullptr;
  bool _busy = false;
  bool _passwordResetOffer = false;
  bool _passkeyRunning = false;  // the platform's passkey ceremony is running
  QShortcut* _stopPasskey = nullptr;
  std::optional<QString> _cachedHost;
  std::optional<QList<SsoProvider>> _cachedProviders;
  struct Fetch;
  std::shared_ptr<Fetch> _fetch;
};

// The known tile of a provider key: its title and whether it has one.
std::optional<QString> knownProviderTitle(const QString& key, const class AppLocalizations& texts);
// The way a provider key signs in.
enum class SignInWay { web, face, qr, hvQr, passkey };
SignInWay signInWayFor(const SsoProvider& provider);

}  // namespace app
