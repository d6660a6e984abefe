#pragma once
// The content of a file message in a bubble, as a painted piece: laid out for
// the width the bubble offers, painted into its box, and asked what a pointer
// at a point does. The view follows the file's name and content type: a
// picture or video thumbnail, a voice bubble, the generic file card, or the
// card of a companion-encrypted container. What the tile remembers and the
// work it starts live in the screen's FileTileHost.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QStringList>
#include <functional>
#include <memory>

#include "models/message_meta.h"
#include "ui/file_tiles/file_tile_rules.h"

class QPainter;

namespace kit {
struct ThemeData;
}

namespace app {

class FileTileHost;

struct FileTileInputs {
  QString key;  // the tile's state key in the host (the message id)
  FileMessageMeta meta;
  QColor textColor;
  bool hvEncryptedChat = false;  // the chat is in secret mode
};

struct FileTileLayout {
  FileTileView view = FileTileView::generic;
  FileMessageMeta meta;  // as shown (a decrypted container's copy)
  QSizeF size;
  // Cards: the name in at most two lines and the size line.
  FileCardIcon icon = FileCardIcon::blank;
  QStringList nameLines;
  QString sizeText;
  QFont nameFont, sizeFont;
  qreal nameLineHeight = 0, sizeLineHeight = 0;
  // Thumbnails.
  bool localFile = false;  // drawn from the local file (fitted), else downloaded (cropped)
  QSize decodeLimit;
  // The voice bubble's parts.
  QRectF button, middle, pill;
  QFont timeFont, pillFont;
  bool busy = false;  // the container card's spinner
};

class FileMessageTile {
 public:
  FileMessageTile(FileTileInputs inputs, FileTileHost* host);

  // Changes whenever the tile's size would change.
  QString revision() const;
  std::shared_ptr<const FileTileLayout> layout(qreal maxWidth, const kit::ThemeData& theme, qreal textScale = 1) const;
  // `box` has the layout's size.
  void paint(QPainter& painter, const QRectF& box, const FileTileLayout& layout, const kit::ThemeData& theme) const;
  // What a tap or a secondary tap at a point of the box runs; empty: nothing.
  std::function<void()> tapAt(const QPointF& local, const FileTileLayout& layout) const;
  std::function<void()> secondaryTapAt(const QPointF& local, const FileTileLayout& layout) const;
  // Whether a spinner turns now (the row asks for frames meanwhile).
  bool animating(const FileTileLayout& layout) const;

  const FileTileInputs& inputs() const { return _in; }

 private:
  void paintCard(QPainter& p, const QRectF& box, const FileTileLayout& l) const;
  void paintImage(QPainter& p, const QRectF& box, const FileTileLayout& l, const kit::ThemeData& theme) const;
  void paintVideo(QPainter& p, const QRectF& box, const FileTileLayout& l, const kit::ThemeData& theme) const;
  void paintAudio(QPainter& p, const QRectF& box, const FileTileLayout& l) const;
  void paintProgress(QPainter& p, const QRectF& box, qint64 uploadId, const kit::ThemeData& theme) const;
  void paintError(QPainter& p, const QRectF& box, const QString& text, const kit::ThemeData& theme) const;
  qreal spinnerPhase() const;

  FileTileInputs _in;
  FileTileHost* _host;
};

}  // namespace app
