/*
 * Stacks two wallpapers at the bottom of the chat body and shows one of them at a time, and passes
 * the chat text scale on to the timeline. Both wallpapers are children of the body, which deletes
 * them.
 */
#include "ui/chat_detail_screen/parts/chat_look.h"

#include "app_ui_kit/effects.h"
#include "app_ui_kit/text_scaler.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"
#include "ui/wallpaper/chat_wallpaper_layer.h"
#include "utils/chat_text_scaler.h"

namespace app {

ChatLook::ChatLook(QWidget* screen, QWidget* body, TimelineViewport* viewport)
    : _screen(screen), _body(body), _viewport(viewport) {
  _secret = new kit::MatrixWallpaper(body);
  _secret->setObjectName(QStringLiteral("ChatSecretWallpaper"));
  _secret->setAttribute(Qt::WA_TransparentForMouseEvents);
  _secret->hide();
  _secret->lower();
  _wallpaper = new ChatWallpaperLayer(body);
  _wallpaper->lower();
}

void ChatLook::applyTextScale(const AppData& data) {
  wrapWithChatTextScaler(_screen, data, _body);
  _viewport->setTextScale(kit::textScalerOf(_viewport)->textScaleFactor());
}

void ChatLook::setSecretModeShown(bool shown) {
  // isVisibleTo ignores whether the body itself is on screen, so the comparison also holds before
  // the screen is first shown.
  if (_secret->isVisibleTo(_body) == shown) return;
  _secret->setVisible(shown);
  _wallpaper->setVisible(!shown);
}

void ChatLook::setGeometry(const QRect& rect) {
  _wallpaper->setGeometry(rect);
  _secret->setGeometry(rect);
}

}  // namespace app
