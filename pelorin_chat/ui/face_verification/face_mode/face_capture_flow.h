#pragma once
// The back half of the face verification screen: once the liveness part hands
// over, the final identity check, the still with the optional final flash
// (black cover, maximised window, 500 ms pause), its normalisation on a
// worker, the upload into the face-control task that every camera start
// creates, the polling for the verdict, and the result (a token, or the
// face-password request of result 270) after the 600 ms done state. Dry runs
// sign nobody in: a "face-auth-tester" still sends the photo for real and
// reads the user id back, and every dry run ends with its summary sheet. The
// camera label's picker and the no-stream log copy live here too.
// UI thread only; every wait goes through the face mode's Clock, and after
// every wait an operation first checks that the screen still exists.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "auth/face_control_api.h"
#include "state/app_controller/face_auth_photo.h"
#include "ui/face_verification/face_mode/face_mode_state.h"
#include "ui/face_verification/face_mode/liveness_diagnostic_filter.h"
#include "ui/face_verification/face_verification_result.h"
#include "utils/face_photo_normalize.h"

class QWidget;

namespace app {

class AppLocalizations;

// The face-control operations the flow calls (FaceControlApi in the program).
struct FaceControlPort {
  std::function<QCoro::Task<CreateFaceControlTaskResponse>()> createTask;
  std::function<QCoro::Task<QString>(QString uploadUri, QByteArray bytes)> uploadPhoto;
  std::function<QCoro::Task<SendFaceControlDataListResponse>(QList<FaceControlTaskActionDataItem>, QString taskId)>
      sendDataList;
  std::function<QCoro::Task<CheckFaceControlTaskResponse>(QString taskId)> checkTask;
  std::function<QCoro::Task<GetUserIdResponse>(QString token)> getUserId;
  static FaceControlPort of(std::shared_ptr<FaceControlApi> api);
};

// The host window's maximise state for the final flash.
struct FaceCaptureWindow {
  std::function<bool()> isMaximized;
  std::function<void()> maximize;
  std::function<void()> unmaximize;
};

struct FaceCaptureServices {
  FaceControlPort faceControl;
  // The signed-in account's roles and id, read once when needed.
  std::function<bool(const QString& role)> hasRole;  // null: no roles
  std::function<QString()> accountId;                // null: none
  // The notes report of the photo slot (not awaited).
  std::function<void(bool dryRun, QStringList lines, std::optional<QString> mismatch)> sendPhotoToNotes;
  // Closes the screen with the result, or without one.
  std::function<void(std::optional<FaceVerificationResult>)> close;
  // The sheets; null: the kit's sheets above the view. The summary answers
  // true for "Повторить".
  std::function<QCoro::Task<>(QString message)> showErrorSheet;
  std::function<QCoro::Task<bool>(QString text, std::optional<QString> mismatch)> showSummarySheet;
  // The camera picker's sheet: the chosen device id or none; null: the kit's menu.
  std::function<QCoro::Task<std::optional<QString>>(QList<WindowsCameraDevice> devices, std::optional<QString> current)>
      pickCamera;
  // The black cover of the final flash; null: an entry of the root overlay.
  std::function<void(bool shown)> blackout;
  FaceCaptureWindow window;  // null parts: the view's top-level window
  // Copies text to the clipboard and shows the snack bar; null: the platform's.
  std::function<void(QString text)> copyToClipboard;
  std::function<void(const QString& text, const QString& details)> activationLog;  // null: the app log
  // The diagnostic filter screen for the pool, the selection and the repeats; null: the kit's screen.
  std::function<QCoro::Task<std::optional<LivenessDiagnosticFilterAnswer>>(std::vector<LivenessStep> pool,
                                                                            QSet<QString> selected, int repeats)>
      openFilter;
};

// The face screen's error sheet above the context (an error icon, the
// message, the close button); completes when it closes. None outside a navigator.
QCoro::Task<> showFaceErrorSheet(QPointer<QWidget> context, QString message);

// The summary's identity and planarity lines.
QString identitySummaryLine(bool identityAvailable, const FaceIdentityTracker& identity);
QString planaritySummaryLine(const PlanarityResult& planarity);

// The dry-run summary sheet's body (the lines, the bold mismatch, "Повторить"
// answering true and the close button false) and the camera picker's menu
// (a radio row per camera, answering its id).
QWidget* buildDryRunSummaryBody(const QString& text, const std::optional<QString>& mismatch, const AppLocalizations& t);
QWidget* buildCameraPickerMenu(const QList<WindowsCameraDevice>& devices, const std::optional<QString>& current,
                               const QString& title);

// The slot's record of one photo: the bytes as uploaded and what the
// normalisation measured (the stated defaults without a result).
FaceAuthPhoto faceAuthPhotoOf(const QByteArray& bytes, const std::optional<FacePhotoNormalizeResult>& result,
                              const std::optional<QString>& note);

class FaceCaptureFlow : public QObject {
  Q_OBJECT
 public:
  static constexpr int kIdentityAttempts = 3;
  static constexpr std::chrono::milliseconds kIdentityWait{1500};
  static constexpr std::chrono::milliseconds kFlashPause{500};
  static constexpr std::chrono::milliseconds kPollInterval{500};
  static constexpr int kPollAttempts = 10;
  static constexpr std::chrono::milliseconds kDoneHold{600};

  // `view` is where the sheets open and whose window the flash maximises.
  FaceCaptureFlow(FaceModeState& state, FaceCaptureServices services, QWidget* view, QObject* parent = nullptr);
  ~FaceCaptureFlow() override;

  // What FaceModeState reports: a camera start (ok or not) and a hand-over.
  void onCameraStarted(bool started);
  void onHandOver(FaceHandOver handOver);

  // The error view's retry.
  void retryFromErrorView();
  // The camera label's tap and the no-stream notice's copy.
  QCoro::Task<> showCameraPicker();
  QCoro::Task<> copyCameraLog(std::optional<QString> effectiveDeviceId);
  QCoro::Task<> loadCameraName(std::optional<QString> deviceId);
  // The filter button of diagnostic runs: the chosen steps and repeats go to
  // the debug switches and, when they changed, the challenge starts anew.
  QCoro::Task<> openDiagnosticFilter();
  static bool diagFilterActive();

  // What tests and the summary read.
  const std::optional<CreateFaceControlTaskResponse>& task() const { return _task; }
  const QStringList& sendReport() const { return _sendReport; }
  const std::optional<QString>& fxidMismatch() const { return _fxidMismatch; }
  const std::optional<FacePhotoNormalizeResult>& normalizeResult() const { return _normalizeResult; }
  bool blackoutShown() const { return _blackoutShown; }
  bool testerRealSend() const;
  // The summary's lines, with "now" taken once.
  QStringList dryRunSummaryLines() const;

 private:
  QCoro::Task<> createTask();
  QCoro::Task<> afterChallenge(FaceHandOver handOver);
  QCoro::Task<bool> verifyIdentityBeforePhoto();
  QCoro::Task<> capturePhoto();
  QCoro::Task<> dimScreenForCapture();
  void undimScreenAfterCapture();
  QCoro::Task<std::optional<QByteArray>> takePictureBytes();
  QCoro::Task<> stopImageStream();
  QCoro::Task<std::optional<QString>> uploadAndVerify();
  QCoro::Task<> submitPhoto();
  QCoro::Task<> runTesterRealSend();
  QCoro::Task<> showDryRunSummary();
  QCoro::Task<> showErrorSheet(QString message);
  QCoro::Task<> showErrorSheetThenRestart(QString message);
  QCoro::Task<> tail(FaceHandOver handOver);
  void restartFlow();
  void print(const QString& line) const;
  bool alive() const;

  FaceModeState& _state;
  FaceCaptureServices _services;
  QPointer<QWidget> _view;
  std::optional<CreateFaceControlTaskResponse> _task;
  std::optional<QString> _photoSource;
  std::optional<FacePhotoNormalizeResult> _normalizeResult;
  bool _blackoutShown = false;
  QPointer<QWidget> _blackoutEntry;
  bool _maximizedForCapture = false;
  QPointer<QWidget> _maximizedWindow;
  QStringList _sendReport;
  std::optional<QString> _fxidMismatch;
};

}  // namespace app
