#pragma once
// The clipboard as the composer reads it: the text for a message, the first
// image in one of the five known formats saved to a temporary file, whether
// text or an image is there, and clearing it. The system's is QClipboard;
// tests hand in their own.

#include <QString>
#include <optional>
#include <qcorotask.h>

namespace app {

struct ClipboardImage {
  QString path;
  QString mimeType;
};

class ComposerClipboard {
 public:
  virtual ~ComposerClipboard() = default;
  // The clipboard text for a message (formatted text as markdown unless
  // plain), none when there is none.
  virtual QCoro::Task<std::optional<QString>> readTextForMessage(bool plain) = 0;
  // PNG, JPEG, GIF, WebP, TIFF in this order: the first with data, written to
  // a temporary file; none when no format has data. Errors pass to the caller.
  virtual QCoro::Task<std::optional<ClipboardImage>> readImage() = 0;
  virtual bool hasText() = 0;
  virtual QCoro::Task<bool> hasImage() = 0;
  virtual QCoro::Task<> clear() = 0;
};

// QClipboard of the application.
class SystemComposerClipboard : public ComposerClipboard {
 public:
  QCoro::Task<std::optional<QString>> readTextForMessage(bool plain) override;
  QCoro::Task<std::optional<ClipboardImage>> readImage() override;
  bool hasText() override;
  QCoro::Task<bool> hasImage() override;
  QCoro::Task<> clear() override;
  static SystemComposerClipboard& instance();
};

}  // namespace app
