#pragma once
// The chosen chat wallpaper behind a view: the theme's page colour, the
// gradient over the whole area and the picture tiled from the top-left corner
// at its natural size over the tile scale. The composed picture is kept per
// wallpaper, size, pixel ratio and theme, so a paint (every scroll of the
// transparent timeline above it) only copies pixels. The picture is composed
// on a worker; the first paint of a new size or theme shows the plain
// background until it is ready. "none" draws nothing.
// The desktop has no motion source, so the picture never moves (no parallax).

#include <QFutureWatcher>
#include <QImage>
#include <QWidget>

#include "ui/wallpaper/chat_wallpaper.h"

namespace app {

// The composed wallpaper of that size (logical pixels) at that pixel ratio;
// a null image for "none" or a wallpaper without a picture.
QImage renderChatWallpaper(const ChatWallpaper& wallpaper, QSize size, qreal devicePixelRatio, bool dark,
                           const QColor& pageColor);
// The picture of the theme (the dark one when present in a dark theme), or empty.
QString chatWallpaperPicture(const ChatWallpaper& wallpaper, bool dark);
// The tile as drawn: the asset scaled by 1 / tile scale at that pixel ratio.
QImage chatWallpaperTile(const QString& picture, qreal tileScale, qreal devicePixelRatio);

class ChatWallpaperLayer : public QWidget {
 public:
  explicit ChatWallpaperLayer(QWidget* parent = nullptr, ChatWallpaperStore& store = ChatWallpaperStore::instance());
  ~ChatWallpaperLayer() override;

  // The composed picture the next paint copies (null when it draws nothing),
  // composed now on this thread when not kept yet.
  QImage cachedPicture();
  // Whether the picture of the current size and theme is composed; until then a
  // paint shows the page colour and gradient and starts composing on a worker,
  // then repaints once it is ready.
  bool pictureReady();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  ChatWallpaperStore& _store;
  int _selectedListener = 0;
  int _parallaxListener = 0;
  QFutureWatcher<QImage>* _composing = nullptr;
  QString _composingKey;

  void composeOnWorker(const QString& key);
};

// The lock and sign-in background: the theme's page colour with the chosen
// wallpaper over it (its tile decoded now, before the first paint).
QWidget* pelorinPinWallpaper(QWidget* parent = nullptr);

}  // namespace app
