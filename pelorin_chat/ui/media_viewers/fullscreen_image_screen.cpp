/*
 * Shows one picture in growing sharpness. A ready download state leads downloadsChanged() to start
 * decode(), which gets the encoded bytes, decodes a preview bounded by the view's pixel size, and
 * then adds sharper levels to the same view. The free functions touch no widget and can run on
 * worker threads, while the coroutine itself updates the view and spinner between awaits. The
 * fields _decoding, _decodeStarted and _decodedBytes decide whether a repeated state starts new
 * work.
 */
#include "ui/media_viewers/fullscreen_image_screen.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/files/picture_guard.h"
#include "ui/media_viewers/viewer_chrome.h"
#include "ui/media_viewers/zoomable_image_view.h"

namespace app {

QImage decodePicture(const QByteArray& bytes, QSize maxSize, QSize* fullSize) {
  // Nothing of a picture past the fixed limits is decoded.
  if (!kit::pictureRefusal(bytes).isEmpty()) return {};
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // read() applies the orientation, but size() and setScaledSize() still speak of the stored,
  // unturned picture, so the sides are swapped by hand around them.
  reader.setAutoTransform(true);
  QSize size = reader.size();
  // A quarter or half turn swaps the sides.
  if (size.isValid() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) size.transpose();
  if (fullSize) *fullSize = size;
  if (maxSize.isValid() && size.isValid() && (size.width() > maxSize.width() || size.height() > maxSize.height())) {
    QSize scaled = size.scaled(maxSize, Qt::KeepAspectRatio);
    // The reader scales before it turns. A stored 4000x3000 picture with a quarter turn counts as
    // 3000x4000, fits 1920x1080 as 810x1080, and is asked for as 1080x810.
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) scaled.transpose();
    reader.setScaledSize(scaled);
  }
  QImage image = reader.read();
  if (image.isNull()) return image;
  // Some formats tell no size before decoding. Nothing was scaled in that case, so the decoded
  // size is the full size.
  if (fullSize && !fullSize->isValid()) *fullSize = image.size();
  const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  return image.format() == format ? image : image.convertToFormat(format);
}

// The full size travels inside the result, because a pointer to the caller's variable could dangle
// while a worker still runs.
DecodedPicture decodePictureTo(QByteArray bytes, QSize maxSize) {
  DecodedPicture out;
  out.image = decodePicture(bytes, maxSize, &out.fullSize);
  return out;
}

QByteArray readFileBytes(QString path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

QCoro::Task<QByteArray> encodedPictureOf(QByteArray bytes, std::optional<QString> file) {
  if (!bytes.isEmpty() || !file) co_return bytes;
  QFuture<QByteArray> reading = QtConcurrent::run(readFileBytes, *file);
  QByteArray read = co_await reading;
  co_return read;
}

FullscreenImageScreen::FullscreenImageScreen(FileMessageMeta meta, std::optional<ChatMessageActions> actions,
                                             MediaViewerPorts ports, QWidget* parent)
    : FullscreenViewer(std::move(meta), std::move(actions), std::move(ports), parent) {
  setObjectName(QStringLiteral("fullscreenImageScreen"));
  _view = new ZoomableImageView(this);
  // The predicate can be asked after the view is gone; the guarded pointer then makes it answer
  // false.
  QPointer<ZoomableImageView> view(_view);
  setBody(_view, [view] { return view && view->atInitialScale(); });
  _spinner = new ViewerSpinner(_view);
  placeSpinner();
}

FullscreenImageScreen::~FullscreenImageScreen() = default;

// isVisibleTo() reports the spinner's own state even while the screen itself is not shown.
bool FullscreenImageScreen::spinnerShown() const { return _spinner->isVisibleTo(this); }

bool FullscreenImageScreen::swipeBackActive() const { return _view->atInitialScale(); }

void FullscreenImageScreen::resizeEvent(QResizeEvent* event) {
  FullscreenViewer::resizeEvent(event);
  placeSpinner();
}

void FullscreenImageScreen::placeSpinner() {
  _spinner->move((_view->width() - _spinner->width()) / 2, (_view->height() - _spinner->height()) / 2);
  _spinner->setVisible(!_view->hasImage());
  _spinner->raise();
}

void FullscreenImageScreen::downloadsChanged() {
  const std::optional<DownloadedFileState> state = downloadState();
  const auto* ready = state ? std::get_if<DownloadedFileReady>(&*state) : nullptr;
  if (!ready) {
    placeSpinner();
    return;
  }
  // Compares the shared buffer, not the contents, which stays cheap for large pictures. States
  // that carry just a file have empty bytes and count as the same.
  const bool sameBytes = ready->bytes.isSharedWith(_decodedBytes) || (ready->bytes.isEmpty() && _decodedBytes.isEmpty());
  // _decodedBytes starts out empty, so without _decodeStarted a first state with just a file would
  // look already decoded.
  if (_decoding || (_decodeStarted && sameBytes)) return;
  _decodeStarted = true;
  // Device pixels, not widget units: an 800x600 view at ratio 2 asks for 1600x1200.
  QSize target = _view->size() * _view->devicePixelRatioF();
  if (target.isEmpty()) target = QSize(1920, 1080);
  fireAndForget(decode(ready->bytes, ready->file, target), QStringLiteral("FullscreenImageScreen/decode"));
}

QCoro::Task<> FullscreenImageScreen::decode(QByteArray bytes, std::optional<QString> file, QSize target) {
  // The screen can be closed during any await below, so members are touched after one just when
  // this pointer is still set.
  QPointer<FullscreenImageScreen> self(this);
  _decoding = true;
  _decodedBytes = bytes;
  auto reading = encodedPictureOf(bytes, file);
  const QByteArray encoded = co_await reading;
  if (!self) co_return;
  QFuture<DecodedPicture> previewing = QtConcurrent::run(decodePictureTo, encoded, target);
  const DecodedPicture preview = co_await previewing;
  if (!self) co_return;
  if (preview.image.isNull()) {
    _decoding = false;
    co_return;
  }
  _view->setPreview(preview.image, preview.fullSize);
  placeSpinner();
  qInfo().noquote() << QStringLiteral("[media] image viewer | shown uploadId=%1 size=%2x%3")
                           .arg(_meta.uploadId)
                           .arg(preview.fullSize.width())
                           .arg(preview.fullSize.height());
  emit previewShown();
  // A picture much larger than the view gets a middle decode at half its
  // size first (libjpeg halves while decoding), then the full one.
  const QSize full = preview.fullSize;
  // With a preview 1920 wide, a picture 8000 wide passes (7680 <= 8000) and gets a level 4000 wide
  // first; one 6000 wide goes straight to the full decode.
  if (preview.image.width() * 4 <= full.width()) {
    QFuture<DecodedPicture> halving = QtConcurrent::run(decodePictureTo, encoded, full / 2);
    const DecodedPicture half = co_await halving;
    if (!self) co_return;
    _view->addLevel(half.image);
  }
  // A small picture was not scaled for the preview, so it needs no second decode, yet
  // fullImageShown() is still emitted.
  if (preview.image.size() != full) {
    QFuture<DecodedPicture> decoding = QtConcurrent::run(decodePictureTo, encoded, QSize());
    const DecodedPicture whole = co_await decoding;
    if (!self) co_return;
    _view->addLevel(whole.image);
  }
  _decoding = false;
  emit fullImageShown();
}

QCoro::Task<> FullscreenImageScreen::share() { return shareReadyFile(std::nullopt); }

}  // namespace app
