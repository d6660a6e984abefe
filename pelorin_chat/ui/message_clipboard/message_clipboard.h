#pragma once
// The clipboard for messages: the text to paste (HTML first, as markdown;
// converted inline below 65,536 characters, else on a one-shot worker thread
// that receives the HTML and returns the markdown), the HTML itself, the first
// image of the five formats saved as a "tt-paste-" file in the temporary
// folder, whether an image is there, and clearing both clipboards.

#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

namespace app {

class Clock;
class ClipboardSource;

struct PastedImage {
  QString path;
  QString mimeType;
};

class MessageClipboard {
 public:
  using Converter = std::function<std::optional<QString>(const QString& html)>;
  // HTML of this many characters or more converts on a worker.
  static constexpr qsizetype kWorkerThreshold = 65536;

  struct Deps {
    ClipboardSource* source = nullptr;  // none: the system's
    Clock* clock = nullptr;             // none: the registry's
    std::function<QString()> tempDir;   // none: the application's temporary folder
    Converter convert;                  // none: htmlToMarkdown
  };
  MessageClipboard();
  explicit MessageClipboard(Deps deps);

  QCoro::Task<std::optional<QString>> readClipboardTextForMessage(bool plain = false);
  std::optional<QString> readHtmlFromClipboard();
  // Errors of the clipboard itself or of writing the file reach the caller.
  QCoro::Task<std::optional<PastedImage>> readImageFromClipboard();
  bool clipboardHasImage();
  void clearClipboard();

 private:
  QCoro::Task<std::optional<QString>> convertHtml(QString html);
  Deps _deps;
};

}  // namespace app
