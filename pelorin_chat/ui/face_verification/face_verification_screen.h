#pragma once
// The face verification screen: the host of its input modes and the QR
// sign-in page. The face camera with its liveness check (face_mode/) and the
// reviewer QR scanner plug in through FaceCameraModes; without them the
// screen offers only the QR sign-in.
//
// The screen ends with a FaceVerificationResult (a sign-in token, with no task
// id for a QR sign-in, or the face-password request of a recognised face) or
// with nothing when it is closed.

#include <QList>
#include <QPointer>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "auth/sign_in_api.h"
#include "ui/face_verification/face_verification_result.h"
#include "ui/face_verification/qr_login_page.h"
#include "ui/sign_in/login_screen.h"

namespace app {

enum class FaceInputMode { face, qr, qrLogin };

struct FaceVerificationOptions;

// The camera modes (face and reviewer scanner) of a platform that has them.
class FaceCameraModes {
 public:
  virtual ~FaceCameraModes() = default;
  // The body of the mode, for the screen's options; it ends the screen through the callback.
  virtual QWidget* buildBody(FaceInputMode mode, const FaceVerificationOptions& options,
                             std::function<void(FaceVerificationResult)> done, QWidget* parent) = 0;
  // Before the screen drops a body: its camera stopped (after a pending
  // start) and released. None by default.
  virtual QCoro::Task<> teardownBody(FaceInputMode mode, QWidget* body);
  // The face flow is processing or done: the mode stays.
  virtual bool holdsMode(FaceInputMode mode, QWidget* body) const;
};

// The program's camera modes (set at start-up where the host has a camera); none: the face mode is not available.
void setProgramFaceCameraModes(FaceCameraModes* modes);
FaceCameraModes* programFaceCameraModes();

struct FaceVerificationOptions {
  // The face provider's meta items; none when the provider list failed or has no face provider.
  std::optional<QList<SignInNameAndValue>> meta;
  // A test run (the face test of the settings): the photo signs nobody in.
  bool dryRun = false;
  bool startInQrLogin = false;
  bool startInHvLogin = false;
  // With a title: a compact app bar with a close button; without one, a
  // close button at the bottom.
  std::optional<QString> appBarTitle;
  FaceCameraModes* cameraModes = nullptr;
  QrLoginPageServices qrLoginServices;  // tests replace them
};

class FaceVerificationScreen : public QWidget {
  Q_OBJECT
 public:
  explicit FaceVerificationScreen(FaceVerificationOptions options, QWidget* parent = nullptr);

  FaceInputMode inputMode() const { return _inputMode; }
  bool dryRun() const { return _options.dryRun; }
  QrLoginPage* qrLoginPage() const { return _qrLoginPage; }
  // The current mode's body (none while a switch tears the old one down).
  QWidget* body() const { return _body; }
  // Face becomes the reviewer scanner, any other mode the face (a long press
  // on the camera view).
  void toggleInputMode();
  // Tears the old mode down (its camera stopped) before the new one starts;
  // nothing while the face flow is processing or done. Switches made while
  // one runs end in the last mode asked for.
  QCoro::Task<> setInputMode(FaceInputMode mode);
  // Completes when no switch runs.
  QCoro::Task<> settled();
  // Tests: the result hand-off when the screen is not in a route.
  std::function<void(FaceVerificationResult)> onResult;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void onQrLoginToken(const QString& token);
  void finish(FaceVerificationResult result);
  int qrPageVerticalInset() const;
  void buildBodyFor(FaceInputMode mode);

  FaceVerificationOptions _options;
  FaceInputMode _inputMode = FaceInputMode::face;
  QPointer<QrLoginPage> _qrLoginPage;
  bool _qrLoginDone = false;
  QVBoxLayout* _bodySlot = nullptr;
  QPointer<QWidget> _body;
  FaceInputMode _bodyMode = FaceInputMode::face;
  bool _switching = false;

 signals:
  void switchSettled();
};

// Opens the screen as a full page route above the context and waits for it:
// what the login screen's face and QR ways call. The face mode needs the
// program's camera modes.
QCoro::Task<FaceVerificationOutcome> showFaceVerificationScreen(QWidget* context, FaceMode mode,
                                                                QList<SignInNameAndValue> meta, QString title);

// The account owner's face check (the face-password recovery, the settings'
// face test as a dry run): the screen in face mode with the face provider's
// meta (none when the list fails), under a compact app bar when a title is
// given; its result, or none when it was closed. After a run that was not a
// dry run the photo slot is emptied: an owner's photo never goes to the
// notes report. Without the program's camera modes the screen has nothing to
// check, so it can only be closed.
QCoro::Task<std::optional<FaceVerificationResult>> openOwnerFaceVerification(QWidget* context,
                                                                              std::optional<QString> appBarTitle,
                                                                              bool dryRun = false);

// The outcome the sign-in screen reads for a face screen's result.
FaceVerificationOutcome faceVerificationOutcomeOf(const std::optional<FaceVerificationResult>& result);

}  // namespace app
