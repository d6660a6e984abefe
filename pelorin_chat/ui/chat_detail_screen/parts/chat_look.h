#pragma once
// The look of the chat's content: the wallpaper behind the list (the
// secret-mode wallpaper while secret mode shows, else the chosen chat
// wallpaper) and the chat text scale, which the content's scaler carries to
// the timeline's rows.

#include <QRect>

class QWidget;
namespace kit {
class MatrixWallpaper;
}

namespace app {

struct AppData;
class ChatWallpaperLayer;
class TimelineViewport;

class ChatLook {
 public:
  // The wallpapers go to the bottom of `body`; `screen` is the scope the
  // chat scale is taken over.
  ChatLook(QWidget* screen, QWidget* body, TimelineViewport* viewport);

  // Puts the chat text scale on the body (or takes it away) and gives the
  // timeline the factor in force for it.
  void applyTextScale(const AppData& data);
  void setSecretModeShown(bool shown);
  void setGeometry(const QRect& rect);

  ChatWallpaperLayer* wallpaper() const { return _wallpaper; }
  kit::MatrixWallpaper* secretWallpaper() const { return _secret; }

 private:
  QWidget* _screen;
  QWidget* _body;
  TimelineViewport* _viewport;
  ChatWallpaperLayer* _wallpaper;
  kit::MatrixWallpaper* _secret;
};

}  // namespace app
