#pragma once
// The full-screen QR page: "Scan" reads product links from the camera (or an
// image file), "Show" shows the own calling-card code. Swiping alternates
// the two pages without end; the camera runs on both, but codes count only
// on the scan page. A calling card goes to the caller (the screen stays
// open), a login request closes the screen and starts its confirmation.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "ui/people/qr_camera.h"

class QLabel;
class QScrollArea;

namespace kit {
class PillSegmentedSwitcher;
class Route;
class SecondaryButton;
}  // namespace kit

namespace app {
class AppController;
class CaptureSpinner;
class CameraComponent;
class PreferenceStore;
}  // namespace app

namespace app::people {

// What the QR screen works with; the program fills `qrScreenDeps()` at start.
struct QrScreenDeps {
  CameraComponent* camera = nullptr;
  Clock* clock = nullptr;
  PreferenceStore* preferences = nullptr;
  // The account (its QR id, id and name; watched through stateChanged).
  AppController* controller = nullptr;
  // Starts the confirmation of a scanned login request with a context that outlives the screen.
  std::function<void(QWidget* context, QString link)> confirmLoginRequest;
  // The image file dialog (none: cancelled); default: the system's, counted as a system prompt.
  std::function<QCoro::Task<std::optional<QString>>(QWidget* parent, QString label)> pickImageFile;
  // The context of the root navigator, for what follows a closed screen.
  std::function<QWidget*()> rootContext;
  // The screen's short notices; default: the kit's toast.
  std::function<void(QWidget* context, QString text)> showToast;
};
QrScreenDeps& qrScreenDeps();

// The bottom actions of a scan screen: open an image file (disabled while busy) and close.
class QrScanActions : public QWidget {
  Q_OBJECT
 public:
  QrScanActions(QString imageLabel, QString closeLabel, QWidget* parent = nullptr);
  void setBusy(bool busy);
  bool busy() const { return _busy; }
  kit::SecondaryButton* imageButton() const { return _image; }
  kit::SecondaryButton* closeButton() const { return _close; }

 signals:
  void imagePressed();
  void closePressed();

 private:
  kit::SecondaryButton* _image;
  kit::SecondaryButton* _close;
  bool _busy = false;
};

enum class QrMode { scan, show };

class QrScreen : public QWidget {
  Q_OBJECT
 public:
  QrScreen(std::function<void(QString userId)> onCallingCard, QrScreenDeps deps, QWidget* parent = nullptr);
  ~QrScreen() override;

  QrMode mode() const { return _mode; }
  bool scanLocked() const { return _scanLock; }
  bool picking() const { return _picking; }
  bool failed() const { return _failed; }
  bool noStream() const { return _noStream; }
  bool streamSeen() const { return _streamSeen; }
  int textureId() const { return _textureId; }
  QSize frameSize() const { return _frameSize; }
  int cameraCount() const { return _cameraCount; }
  QString cameraName() const { return _cameraName; }
  int page() const { return _page; }
  QrCameraScanner* scanner() const { return _scanner; }
  QrScanWindow sentScanWindow() const { return _sentWindow; }
  int scanWindowSends() const { return _windowSends; }

  // The own calling-card link and the drawn code's size.
  QString ownLink() const { return _ownLink; }
  int ownCodeSize() const { return _codeSize; }

  kit::PillSegmentedSwitcher* switcher() const { return _switcher; }
  QrScanActions* actions() const { return _actions; }
  QWidget* noStreamNotice() const { return _notice; }
  QWidget* cameraLabel() const { return _cameraButton; }
  QWidget* spinner() const;
  QWidget* showPage() const { return _showPage; }

  // The mode switch's choice.
  void chooseMode(QrMode mode);
  // A swipe that ends on that page.
  void settleOnPage(int page);
  // A code from the camera.
  void handleCameraCode(const QString& text);
  // The image-file button.
  QCoro::Task<> openImageFile();
  // The camera label: the choice of camera.
  QCoro::Task<> chooseCamera();
  // Changing to that camera (as the choice does).
  QCoro::Task<> switchCamera(QString id);
  // The notice's button.
  QCoro::Task<> copyCameraLog();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QCoro::Task<> startCamera();
  QCoro::Task<> lookUpCameraNames(std::optional<QString> id);
  QCoro::Task<> acceptPayload(int kind, QString raw, QString userId);
  void handleText(const QString& text, bool fromCamera);
  void showUnknownNotice();
  void setMode(QrMode mode);
  void placePages();
  void relayout();
  void refreshAccount();
  void refreshChrome();
  void sendScanWindow();
  void shareOwnLink();
  void toast(const QString& text);

  std::function<void(QString)> _onCallingCard;
  QrScreenDeps _deps;
  QrMode _mode = QrMode::scan;
  bool _scanLock = false;
  bool _done = false;
  bool _picking = false;
  std::optional<qint64> _lastNoticeMs;
  double _switcherHeight = 0;
  double _actionsHeight = 0;
  int _page = 5000;
  double _pagePos = 5000;
  std::optional<QPoint> _dragFrom;
  double _dragStartPos = 0;
  bool _dragging = false;
  QrCameraScanner* _scanner = nullptr;
  int _textureId = -1;
  QSize _frameSize;
  bool _failed = false;
  bool _noStream = false;
  bool _streamSeen = false;
  QString _cameraName;
  int _cameraCount = 0;
  QrScanWindow _sentWindow;
  int _windowSends = 0;
  QString _ownLink;
  QString _ownName;
  int _codeSize = 0;
  ScopedTimer _unlock;

  QWidget* _scanPage;
  QLabel* _hint;
  QWidget* _showPage;
  QScrollArea* _showScroll;
  QLabel* _nameLabel;
  QLabel* _code;
  QWidget* _codeCard;
  QLabel* _showHint;
  QWidget* _shareButton;
  kit::PillSegmentedSwitcher* _switcher;
  QrScanActions* _actions;
  CaptureSpinner* _spinner;
  QWidget* _notice;
  QWidget* _cameraButton;
  QLabel* _cameraButtonText;
};

// Opens the screen over the whole window with the program's dependencies; its route.
kit::Route* openQrScreen(QWidget* context, std::function<void(QString userId)> onCallingCard);
// A screen callback that closes the QR screen (not finding it is no reason to
// stop), then, while `context` is still shown, calls the handler with the id.
std::function<void(QString)> closeQrScreenThen(QWidget* context, std::function<void(QWidget* context, QString userId)> handler);
// The callback for the home: closes the QR screen, then opens the user sheet of the id.
std::function<void(QString)> closeThenOpenUserSheet(QWidget* context);

}  // namespace app::people
