/*
 * Answers the composer's clipboard requests through a MessageClipboard made anew for each call, so
 * no state stays here between calls; only hasText() asks QClipboard directly. An image result is
 * converted from PastedImage to ClipboardImage, and no image stays none.
 */
#include "ui/chat_detail_screen/attach/composer_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "ui/message_clipboard/message_clipboard.h"

namespace app {

SystemComposerClipboard& SystemComposerClipboard::instance() {
  static SystemComposerClipboard clipboard;
  return clipboard;
}

// Text, images, the image test and clearing are the message clipboard's.
QCoro::Task<std::optional<QString>> SystemComposerClipboard::readTextForMessage(bool plain) {
  // A local of the coroutine, so it lives in the frame until the awaited read has finished.
  MessageClipboard clipboard;
  QCoro::Task<std::optional<QString>> reading = clipboard.readClipboardTextForMessage(plain);
  std::optional<QString> text = co_await std::move(reading);
  co_return text;
}

QCoro::Task<std::optional<ClipboardImage>> SystemComposerClipboard::readImage() {
  MessageClipboard clipboard;
  QCoro::Task<std::optional<PastedImage>> reading = clipboard.readImageFromClipboard();
  const std::optional<PastedImage> image = co_await std::move(reading);
  if (!image) co_return std::nullopt;
  co_return ClipboardImage{image->path, image->mimeType};
}

bool SystemComposerClipboard::hasText() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  // mimeData() can be null, and text can be announced yet empty; both count as no text.
  return data && data->hasText() && !data->text().isEmpty();
}

QCoro::Task<bool> SystemComposerClipboard::hasImage() { co_return MessageClipboard().clipboardHasImage(); }

QCoro::Task<> SystemComposerClipboard::clear() {
  MessageClipboard().clearClipboard();
  co_return;
}

}  // namespace app
