/*
 * Lets the user choose an avatar image, crop it and hand the cropped file to a callback.
 * pickAvatarSource shows the menu and starts the file or camera flow; both end in cropAndDeliver,
 * which opens the crop screen and waits for its path. Inside the screen, readBytes loads the
 * image, buildCropper shows it, onApply asks for the crop and onCropped writes it and closes the
 * route. The flags _loading, _cropReady and _saving, with _bytes, decide what is enabled, and
 * refresh carries them to the widgets. Coroutines check a QPointer after a wait before they touch
 * a widget again.
 */
#include "ui/avatar_crop/avatar_crop_screen.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>
#include <stdexcept>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/files/file_helpers.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/media/camera/camera_component.h"
#include "ui/avatar_crop/avatar_cropper.h"
#include "ui/avatar_crop/avatar_normalize.h"
#include "ui/camera_capture/capture_chrome.h"
#include "utils/security/pin_guard.h"

namespace app {

using namespace std::chrono_literals;

namespace {

// Runs on a worker thread with its own copy of the path; a failure travels as an exception to the
// waiting readBytes, which shows its text.
QByteArray readWholeFile(QString path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
  return file.readAll();
}

QString writeCrop(QByteArray bytes, QString path) {
  QFile file(path);
  // A short write counts as a failure, and the flush brings out errors that buffering would
  // otherwise hide until the file closes.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
    throw std::runtime_error(file.errorString().toStdString());
  return path;
}

// Gives at most the first four bytes in hex for the log: bytes 0x0A 0xFF become "0a ff". The cast
// to quint8 keeps bytes above 0x7F from turning negative.
QString headOf(const QByteArray& bytes) {
  QStringList hex;
  for (qsizetype i = 0; i < std::min<qsizetype>(4, bytes.size()); ++i)
    hex << QStringLiteral("%1").arg(quint8(bytes[i]), 2, 16, QLatin1Char('0'));
  return hex.join(QLatin1Char(' '));
}

}  // namespace

AvatarCropScreen::AvatarCropScreen(QString sourcePath, AvatarCropDeps deps, QWidget* parent)
    : QWidget(parent), _source(std::move(sourcePath)), _deps(std::move(deps)) {
  setObjectName(QStringLiteral("AvatarCropScreen"));
  // Qt does not clear the background of an opaque widget, so paintEvent has to fill the whole
  // rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  const AppLocalizations t = textsFor(this);
  _spinner = new CaptureSpinner(36, 3, this);
  _bar = new CaptureTopBar(t.cropAvatarTitle(), t.cancel(), this);
  connect(_bar, &CaptureTopBar::closePressed, this, [this] {
    // Closing is ignored during a save, because onCropped closes the route itself with the result.
    if (!_saving) kit::closeRoute(this);
  });
  _apply = new CapturePanelButton(this);
  _apply->setObjectName(QStringLiteral("CropApply"));
  _apply->setText(t.cropAvatarApply());
  connect(_apply, &QAbstractButton::clicked, this, &AvatarCropScreen::onApply);
  refresh();
  // Reading starts once the screen is in its route: a read that ends at once
  // (a small or missing file) would otherwise close, or show its error from,
  // a screen that no navigator holds yet.
  QMetaObject::invokeMethod(
      this, [this] { fireAndForget(readBytes(), QStringLiteral("AvatarCropScreen/read")); }, Qt::QueuedConnection);
}

// The timer's callback captures this, so it must not outlive the screen.
AvatarCropScreen::~AvatarCropScreen() { _deps.clock->cancelTimer(std::exchange(_resizeTimer, 0)); }

// Derives colours, visibility and enabled states afresh from the theme and the flags; call it
// after changing a flag, or the widgets keep showing the old state.
void AvatarCropScreen::refresh() {
  const kit::ThemeData theme = kit::ThemeData::of(this);
  const bool dark = theme.isDark();
  QColor bar = dark ? QColor(0, 0, 0, 138) : theme.colors.surface;
  if (!dark) bar.setAlphaF(0.85);
  _bar->setColors(bar, dark ? QColor(Qt::white) : theme.colors.onSurface);
  _bar->closeButton()->setEnabled(!_saving);
  static_cast<CaptureSpinner*>(_spinner)->setColor(dark ? QColor(Qt::white) : theme.colors.onSurface);
  // The spinner covers only the reading phase; a failed read clears _loading and so hides it too.
  _spinner->setVisible(!_bytes && _loading);
  _apply->setBusy(_saving);
  _apply->setEnabled(_bytes && _cropReady && !_saving);
  update();
}

void AvatarCropScreen::paintEvent(QPaintEvent*) {
  const kit::ThemeData theme = kit::ThemeData::of(this);
  QPainter(this).fillRect(rect(), theme.isDark() ? QColor(Qt::black) : theme.colors.surface);
}

void AvatarCropScreen::showEvent(QShowEvent*) {
  refresh();
  // Sizes are ignored while the screen is hidden, so the first one is recorded here.
  onSizeChanged();
}

void AvatarCropScreen::resizeEvent(QResizeEvent*) {
  _bar->setGeometry(0, 0, width(), 56);
  _apply->setGeometry(12, height() - 12 - 48, width() - 24, 48);
  _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
  // The 72 at the bottom is the button's 48 plus 12 above and below it. At height 800 the cropper
  // gets 800 - 56 - 72 = 672. buildCropper repeats these numbers, so change both together.
  if (_cropper) _cropper->setGeometry(0, 56, width(), std::max(0, height() - 56 - 72));
  onSizeChanged();
}

void AvatarCropScreen::onSizeChanged() {
  if (!isVisible()) return;
  // The first visible size is only the baseline; no cropper has to be replaced for it.
  if (!_lastSize) {
    _lastSize = size();
    return;
  }
  if (*_lastSize == size()) return;
  // Each further change restarts the wait, so dragging a window edge does not rebuild at every
  // step: changes at 0, 100 and 200 ms lead to one rebuild at 450 ms.
  _deps.clock->cancelTimer(std::exchange(_resizeTimer, 0));
  _resizeTimer = _deps.clock->startTimer(250ms, [this] {
    _resizeTimer = 0;
    // During a save the cropper has to stay, since its signal delivers the result.
    if (_saving) return;
    _lastSize = size();
    // Apply stays disabled until the new cropper reports ready.
    _cropReady = false;
    // The cropper is built for a size: a new size gets a new cropper (it reports ready again).
    buildCropper();
    refresh();
  });
}

// Replaces the cropper with a new one for the current bytes, theme and size; does nothing before
// the image is read. The user's adjustments in the old cropper are not carried over.
void AvatarCropScreen::buildCropper() {
  if (!_bytes) return;
  // Deleting the old cropper also ends its connections. On the first call the pointer is null,
  // which delete accepts.
  delete _cropper;
  const kit::ThemeData theme = kit::ThemeData::of(this);
  const bool dark = theme.isDark();
  AvatarCropperStyle style;
  style.base = dark ? QColor(Qt::black) : theme.colors.surface;
  // The alpha is out of 255: 153 dims by 60 percent on the dark theme, 89 by about 35 percent on
  // the light one.
  style.mask = QColor(0, 0, 0, dark ? 153 : 89);
  style.handle = theme.colors.primary;
  style.spinner = dark ? QColor(Qt::white) : theme.colors.onSurface;
  _cropper = new AvatarCropper(*_bytes, style, this);
  _cropper->setGeometry(0, 56, width(), std::max(0, height() - 56 - 72));
  // A new child is stacked on top of its siblings, so it is lowered beneath the bar, the button
  // and the spinner. It also needs an explicit show, as the parent may already be visible.
  _cropper->lower();
  _cropper->show();
  connect(_cropper, &AvatarCropper::ready, this, [this] {
    if (_saving) return;
    _cropReady = true;
    refresh();
  });
  connect(_cropper, &AvatarCropper::cropped, this, [this](const QByteArray& bytes) {
    fireAndForget(onCropped(bytes), QStringLiteral("AvatarCropScreen/save"));
  });
  connect(_cropper, &AvatarCropper::cropFailed, this, [this](const QString& text) {
    // _cropReady is still set, so clearing _saving enables Apply again and the user can retry.
    _saving = false;
    refresh();
    showError(text);
  });
}

void AvatarCropScreen::showError(const QString& text) {
  const AppLocalizations t = textsFor(this);
  fireAndForget(kit::showApiErrorBottomSheet(this, kit::ApiErrorSheetRequest{.message = text, .title = t.avatarSaveFailed()}),
                QStringLiteral("AvatarCropScreen/error"));
}

QCoro::Task<> AvatarCropScreen::readBytes() {
  QPointer<AvatarCropScreen> self(this);
  const AppLocalizations t = textsFor(this);
  // Copied into the coroutine's frame, so the undecodable image can be logged even when the screen
  // is already gone.
  const auto log = _deps.log;
  try {
    QFuture<QByteArray> reading = QtConcurrent::run(readWholeFile, _source);
    const QByteArray source = co_await reading;
    // Normalising runs on a worker thread as well, which keeps the interface responsive for large
    // images.
    QFuture<AvatarNormalization> normalising = QtConcurrent::run(normalizeAvatarBytesForCrop, source);
    const AvatarNormalization result = co_await normalising;
    if (!result.bytes) {
      if (log)
        log(QStringLiteral("avatar crop: image is not decodable"),
            QStringLiteral("size=%1 head=%2 failure=%3").arg(source.size()).arg(headOf(source), result.failure.value_or(QString())));
      if (!self) co_return;
      _loading = false;
      refresh();
      // An image that cannot be decoded closes the screen with the error, unlike the exceptions
      // below, which leave it open.
      QCoro::Task<> closing = kit::dismissScreenWithErrorBottomSheet(this, t.avatarImageUnsupported());
      co_await closing;
      co_return;
    }
    if (!self) co_return;
    // The bytes must be set before buildCropper, which returns at once without them.
    _bytes = result.bytes;
    _loading = false;
    buildCropper();
    refresh();
  } catch (const std::exception& e) {
    if (!self) co_return;
    // After a failed read there are no bytes, so Apply stays disabled and the close button is the
    // way out.
    _loading = false;
    refresh();
    showError(QString::fromUtf8(e.what()));
  }
}

void AvatarCropScreen::onApply() {
  if (!_bytes || !_cropReady || _saving || !_cropper) return;
  // Set before the crop starts, so a second click stops at the check above.
  _saving = true;
  refresh();
  _cropper->crop();
}

// Takes the bytes by value: the signal's reference need not last beyond the first wait. On success
// _saving stays set until the screen closes; on failure it is cleared so that the user can try
// again.
QCoro::Task<> AvatarCropScreen::onCropped(QByteArray bytes) {
  QPointer<AvatarCropScreen> self(this);
  try {
    const QString folder = _deps.tempDir ? _deps.tempDir() : QDir::tempPath();
    QDir().mkpath(folder);
    // The time in microseconds keeps the names of successive crops apart, and the extension
    // follows from the content, not from the source file's name.
    const QString path = QDir(folder).filePath(QStringLiteral("avatar_") + QString::number(_deps.clock->nowMicros()) +
                                               avatarExtensionForBytes(bytes));
    QFuture<QString> writing = QtConcurrent::run(writeCrop, bytes, path);
    const QString written = co_await writing;
    if (!self) co_return;
    // The result is a QString because showAvatarCropScreen awaits the route as that type.
    kit::closeRoute(this, written);
  } catch (const std::exception& e) {
    if (!self) co_return;
    _saving = false;
    refresh();
    showError(QString::fromUtf8(e.what()));
  }
}

// Opens the crop screen and waits for its route to close. The context is used only before the
// wait, so it may disappear meanwhile.
QCoro::Task<std::optional<QString>> showAvatarCropScreen(QWidget* context, QString sourcePath, AvatarCropDeps deps) {
  kit::Route* route = kit::openAppScreen(
      context, [sourcePath, deps](QWidget*) -> QWidget* { return new AvatarCropScreen(sourcePath, deps); },
      kit::ScreenPresentation::popup, QStringLiteral("AvatarCropScreen"));
  QCoro::Task<std::optional<QString>> closing = kit::awaitRouteAs<QString>(route);
  const std::optional<QString> file = co_await closing;
  co_return file;
}

namespace {

QCoro::Task<std::optional<QString>> systemAvatarFileDialog(QWidget* context) {
  return kit::pickExistingFile(context, QStringLiteral("AvatarFileDialog"),
                               QStringLiteral("Images (*.jpg *.jpeg *.png *.heic *.heif *.webp *.gif)"));
}

QCoro::Task<> cropAndDeliver(QPointer<QWidget> context, QString file, std::function<QCoro::Task<>(QString)> onPicked,
                             AvatarCropDeps deps) {
  QCoro::Task<std::optional<QString>> cropping = showAvatarCropScreen(context, file, deps);
  const std::optional<QString> cropped = co_await cropping;
  // No path means there is nothing to deliver, and no file to remove.
  if (!cropped) co_return;
  // The crop is a temporary file of ours: it goes once it was delivered (or
  // could not be, its screen gone).
  struct RemoveCrop {
    QString path;
    // Runs on every way out from here, including an exception from onPicked.
    ~RemoveCrop() { QFile::remove(path); }
  } removeCrop{*cropped};
  if (!context) co_return;
  QCoro::Task<> delivering = onPicked(*cropped);
  // Waiting here keeps the file in place during the delivery. onPicked must be done with it when
  // its task ends, because the removal follows at once.
  co_await delivering;
}

QCoro::Task<> pickFromFile(QPointer<QWidget> context, std::function<QCoro::Task<>(QString)> onPicked, AvatarCropDeps deps) {
  const AppLocalizations t = textsFor(context);
  const AvatarFilePick open = deps.openFile ? deps.openFile : AvatarFilePick(systemAvatarFileDialog);
  std::optional<QString> chosen;
  // A catch block cannot contain co_await, so the text is carried out of it and the error sheet is
  // awaited below.
  std::optional<QString> failure;
  try {
    std::function<QCoro::Task<std::optional<QString>>()> run = [open, context] { return open(context); };
    QCoro::Task<std::optional<QString>> gated = BiometricPromptGate::run(run);
    chosen = co_await gated;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (failure) {
    if (!context) co_return;
    QCoro::Task<> sheet =
        kit::showApiErrorBottomSheet(context, kit::ApiErrorSheetRequest{.message = *failure, .title = t.avatarSaveFailed()});
    co_await sheet;
    co_return;
  }
  // Ends quietly when the user cancelled or the calling widget is gone.
  if (!chosen || !context) co_return;
  QCoro::Task<> delivering = cropAndDeliver(context, *chosen, onPicked, deps);
  co_await delivering;
}

QCoro::Task<> pickFromCamera(QPointer<QWidget> context, std::function<QCoro::Task<>(QString)> onPicked, AvatarCropDeps deps) {
  const AppLocalizations t = textsFor(context);
  std::optional<QString> photo;
  std::optional<QString> failure;
  try {
    // Without a capture function the camera choice ends without a message.
    if (!deps.capturePhoto) co_return;
    QCoro::Task<std::optional<QString>> capturing = deps.capturePhoto(context);
    photo = co_await capturing;
  } catch (const CameraException& e) {
    // Only a CameraException becomes a sheet here; other exceptions leave through this task.
    failure = e.text();
  }
  if (failure) {
    if (!context) co_return;
    QCoro::Task<> sheet =
        kit::showApiErrorBottomSheet(context, kit::ApiErrorSheetRequest{.message = *failure, .title = t.cameraOpenFailed()});
    co_await sheet;
    co_return;
  }
  if (!photo || !context) co_return;
  QCoro::Task<> delivering = cropAndDeliver(context, *photo, onPicked, deps);
  co_await delivering;
}

// The menu rows close their route with these values as int, and pickAvatarSource compares the
// result with them.
enum AvatarSource { fromFile = 1, fromCamera = 2, toDelete = 3 };

}  // namespace

// Returns once the chosen flow has been started, not when it ends: a caller that awaits this
// learns of a new avatar only through onPicked. The delete row appears only when onDelete is
// given.
QCoro::Task<> pickAvatarSource(QWidget* context, std::function<QCoro::Task<>(QString)> onPicked,
                               std::function<QCoro::Task<>()> onDelete, AvatarCropDeps deps) {
  // The menu may outlive the widget that opened it, so the flows get this guarded pointer and not
  // the raw one.
  QPointer<QWidget> caller(context);
  const AppLocalizations t = textsFor(context);
  QList<kit::MenuEntry> entries{
      kit::AppBottomSheetMenuItem(kit::Icon::image, t.selectImage(), [](QWidget* row) { kit::closeRoute(row, int(fromFile)); }),
      kit::AppBottomSheetMenuItem(kit::Icon::camera, t.takePhoto(), [](QWidget* row) { kit::closeRoute(row, int(fromCamera)); })};
  if (onDelete) {
    entries << kit::AppBottomSheetMenuItem(kit::Icon::deleteIcon, t.delete_(), [](QWidget* row) { kit::closeRoute(row, int(toDelete)); },
                                           true);
  }
  const QString title = t.changeAvatar();
  QCoro::Task<std::optional<int>> menu = kit::showAppBottomSheet<int>(
      context, [entries, title](QWidget*) -> QWidget* { return new kit::AppBottomSheetMenu(entries, title); },
      kit::AppSheetOptions{});
  const std::optional<int> choice = co_await menu;
  if (!choice || !caller) co_return;
  // The flows run after the menu's future completed, with the caller's context.
  if (*choice == fromFile) fireAndForget(pickFromFile(caller, onPicked, deps), QStringLiteral("Avatar/pickFile"));
  if (*choice == fromCamera) fireAndForget(pickFromCamera(caller, onPicked, deps), QStringLiteral("Avatar/pickCamera"));
  if (*choice == toDelete && onDelete) fireAndForget(onDelete(), QStringLiteral("Avatar/delete"));
}

}  // namespace app
