/*
 * Paints a chip's thumbnail and keeps an image in step with its file. The constructor settles by
 * content kind what is shown; only an image goes on to refresh(), which picks the source and has
 * it decoded, and showPicture() takes the result. For an uploaded image, the first show event asks
 * for the file to be loaded, and each notice from the download states runs refresh() again.
 * paintEvent() chooses what to draw from _shows, _glyph and _image, which those steps set.
 */
#include "ui/message_lines/message_chip_thumb.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include "app_ui_kit/files/location_map_preview.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

ChipThumbFiles ChipThumbFiles::of(DownloadedFilesController& controller) {
  ChipThumbFiles f;
  // Both callbacks hold a guarded pointer, so once the controller is gone they find no state and
  // load nothing. changes is a plain pointer that a listening thumbnail uses up to its destructor,
  // so the controller has to outlive it.
  QPointer<DownloadedFilesController> c(&controller);
  f.stateOf = [c](qint64 id) { return c ? c->stateOf(id) : std::nullopt; };
  f.changes = &controller.states();
  f.ensureLoaded = [c](qint64 id, const QString& path, const QString& name) {
    if (c) c->ensureLoaded(id, path, name);
  };
  return f;
}

ChipThumbFiles ChipThumbFiles::ofProgram() {
  // All three members stay empty here, and the thumbnail tests each one before use.
  if (!LegacyServiceLocator::isRegistered<DownloadedFilesController>()) return {};
  return of(downloadedFilesProvider());
}

kit::Icon chipGlyphIcon(MessageChipGlyph glyph) {
  switch (glyph) {
    case MessageChipGlyph::missedCall: return kit::Icon::phone;
    case MessageChipGlyph::photo: return kit::Icon::image;
    case MessageChipGlyph::movie: return kit::Icon::videocam;
    case MessageChipGlyph::playArrow:
    case MessageChipGlyph::playCircle: return kit::Icon::play;
    case MessageChipGlyph::file:
    case MessageChipGlyph::pdf:
    case MessageChipGlyph::textDocument: return kit::Icon::file;
    case MessageChipGlyph::place: return kit::Icon::map;
    case MessageChipGlyph::person: return kit::Icon::person;
  }
  return kit::Icon::file;
}

MessageChipPlayBadge::MessageChipPlayBadge(int size, QWidget* parent) : QWidget(parent) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MessageChipPlayBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 153));
  p.drawEllipse(rect());
  // The play arrow at 0.8 of the size, a little right of centre as the glyph sits.
  const qreal s = width() * 0.8;
  // For the 18 px badge the box is 14.4 wide and starts at 1.8, so the arrow spans x from about
  // 7.0 to 12.7 and y from 5.4 to 12.6.
  const QRectF box(QPointF((width() - s) / 2, (height() - s) / 2), QSizeF(s, s));
  QPainterPath arrow;
  arrow.moveTo(box.left() + s * 0.36, box.top() + s * 0.25);
  arrow.lineTo(box.left() + s * 0.36, box.top() + s * 0.75);
  arrow.lineTo(box.left() + s * 0.76, box.top() + s * 0.5);
  arrow.closeSubpath();
  p.setBrush(Qt::white);
  p.drawPath(arrow);
}

MessageChipThumb::MessageChipThumb(MessageChipThumbSpec spec, ChipThumbFiles files, QWidget* parent)
    : QWidget(parent), _spec(std::move(spec)), _files(std::move(files)) {
  setFixedSize(kSize, kSize);
  using Kind = MessageChipThumbSpec::Kind;
  if (_spec.kind == Kind::video) {
    _glyph = kit::Icon::videocam;
    auto* badge = new MessageChipPlayBadge(18, this);
    badge->move((kSize - 18) / 2, (kSize - 18) / 2);
  } else if (_spec.kind == Kind::location && _spec.location) {
    _shows = Shows::map;
    auto* map = new kit::LocationMapPreview(_spec.location->latitude, _spec.location->longitude, 15, false, 18, 18, this);
    map->setGeometry(rect());
    map->setCornerRadius(6);
  } else if (_spec.kind == Kind::image && _spec.file) {
    // The callback ignores the value it is given: a notice about any upload runs refresh(), which
    // looks up the state of its own upload again.
    if (_files.changes && _spec.file->uploadId > 0) {
      _listener = _files.changes->listen([this](const DownloadedFilesValue&) { refresh(); });
    }
    refresh();
  } else {
    _glyph = chipGlyphIcon(_spec.icon);
  }
}

MessageChipThumb::~MessageChipThumb() {
  // The callback holds a bare this, so it has to be removed before the widget goes; a _listener of
  // 0 means none was set.
  if (_files.changes && _listener) _files.changes->unlisten(_listener);
}

void MessageChipThumb::showPicture(const QImage& image) {
  if (image.isNull()) {
    _shows = Shows::brokenImage;
    _glyph = kit::Icon::errorOutline;
    _image = QImage();
  } else {
    _shows = Shows::image;
    _glyph.reset();
    _image = image;
  }
  update();
}

// Starts over from the image glyph, which stays while there is no ready file or its decode is
// under way. Clearing _decoding disowns an earlier decode, so its late result is dropped.
void MessageChipThumb::refresh() {
  const FileMessageMeta& file = *_spec.file;
  _shows = Shows::glyph;
  _glyph = kit::Icon::image;
  _image = QImage();
  _decoding.clear();
  // Decoded on the tiles' workers at twice the chip's size, its shorter side
  // limited when the meta tells which one it is.
  const QSize limit = file.width > file.height && file.height > 0 ? QSize(0, kSize * 2) : QSize(kSize * 2, 0);
  ThumbDecodeRequest request;
  // A 1600 x 900 picture gives QSize(0, 72) and a 900 x 1600 one QSize(72, 0), as does one whose
  // size is unknown.
  request.limit = limit;
  QString key;
  if (file.uploadId == 0 && !file.localPath.isEmpty()) {
    request.path = file.localPath;
    key = thumbKeyOfFile(file.localPath, limit);
  } else if (file.uploadId > 0 && _files.stateOf) {
    if (const std::optional<DownloadedFileState> state = _files.stateOf(file.uploadId)) {
      if (const auto* ready = std::get_if<DownloadedFileReady>(&*state)) {
        // Bytes in memory win over the file on disk. A ready state with neither leaves the request
        // empty and ends in the broken-image box below.
        request.bytes = ready->bytes;
        if (request.bytes.isEmpty() && ready->file) request.path = *ready->file;
        key = thumbKeyOfUpload(file.uploadId, limit);
      } else if (std::holds_alternative<DownloadedFileError>(*state)) {
        showPicture(QImage());
      }
    }
  }
  if (!key.isEmpty()) {
    if (request.bytes.isEmpty() && request.path.isEmpty()) {
      showPicture(QImage());
      return;
    }
    _decoding = key;
    QPointer<MessageChipThumb> self(this);
    ThumbDecodeQueue::instance().request(key, std::move(request), this, [self, key](const ThumbDecodeResult& result) {
      // The widget may be gone, or a later refresh() may await another picture. Of two answers
      // under the same key the first clears _decoding and the second is dropped.
      if (!self || self->_decoding != key) return;
      self->_decoding.clear();
      self->showPicture(result.image);
    });
  }
  update();
}

void MessageChipThumb::showEvent(QShowEvent*) {
  if (_asked || _spec.kind != MessageChipThumbSpec::Kind::image || !_spec.file || _spec.file->uploadId < 1) return;
  // Set before the timer fires, so that a further show event does not queue a second load.
  _asked = true;
  // After the first frame, and only while still shown.
  QPointer<MessageChipThumb> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->isVisible() || !self->_files.ensureLoaded) return;
    ++self->_loadRequests;
    const FileMessageMeta& f = *self->_spec.file;
    self->_files.ensureLoaded(f.uploadId, f.localPath, f.filename);
  });
}

void MessageChipThumb::paintEvent(QPaintEvent*) {
  if (_shows == Shows::map) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 6, 6);
  p.setClipPath(clip);
  if (_shows == Shows::image) {
    const QRectF target(rect());
    // Fills the square and leaves the excess to the clip: a 96 x 72 picture scales to 48 x 36 and
    // is drawn from x = -6, losing 6 px at each side.
    const QSizeF scaled = QSizeF(_image.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(target.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), _image);
    return;
  }
  const kit::ThemeData theme = kit::ThemeData::of(this);
  p.fillRect(rect(), theme.colors.surfaceContainerHighest);
  if (_glyph) kit::paintIcon(p, *_glyph, QRectF(9, 9, 18, 18), theme.colors.onSurfaceVariant);
}

}  // namespace app
