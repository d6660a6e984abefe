#pragma once
// One picture of a chat message on the whole window: fitted, zoomed and
// panned, with the top bar, the message menu, sharing and the viewer keys.
// The picture is decoded from the bytes the downloaded-file state holds,
// on a worker: a preview at the view's size first, then the full picture
// for zooming.

#include "ui/media_viewers/fullscreen_viewer.h"

namespace app {

class ViewerSpinner;
class ZoomableImageView;

class FullscreenImageScreen : public FullscreenViewer {
  Q_OBJECT
 public:
  FullscreenImageScreen(FileMessageMeta meta, std::optional<ChatMessageActions> actions, MediaViewerPorts ports,
                        QWidget* parent = nullptr);
  ~FullscreenImageScreen() override;

  ZoomableImageView* imageView() const { return _view; }
  bool spinnerShown() const;
  // Whether the swipe-back gesture is on (only at the initial scale).
  bool swipeBackActive() const;
  QCoro::Task<> share() override;

 signals:
  // The preview, then the full picture, is on screen.
  void previewShown();
  void fullImageShown();

 protected:
  void downloadsChanged() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> decode(QByteArray bytes, std::optional<QString> file, QSize target);
  void placeSpinner();

  ZoomableImageView* _view = nullptr;
  ViewerSpinner* _spinner = nullptr;
  // The bytes being (or already) shown, so a repeated ready state decodes nothing again.
  QByteArray _decodedBytes;
  bool _decoding = false;
  bool _decodeStarted = false;
};

// Decodes encoded picture bytes (turned as their orientation tag says); with a
// valid maxSize a larger picture comes scaled to fit it (libjpeg scales while
// decoding). Null when the bytes are no picture.
QImage decodePicture(const QByteArray& bytes, QSize maxSize, QSize* fullSize = nullptr);

// A decoded picture with the size of the whole picture, for the decodes the
// viewers run on workers.
struct DecodedPicture {
  QImage image;
  QSize fullSize;
};
DecodedPicture decodePictureTo(QByteArray bytes, QSize maxSize);
// The bytes of a local file; empty when it cannot be read.
QByteArray readFileBytes(QString path);
// The encoded picture of a ready state: its bytes, else (a file too large to
// be kept in memory) its disk copy read once on a worker.
QCoro::Task<QByteArray> encodedPictureOf(QByteArray bytes, std::optional<QString> file);

}  // namespace app
