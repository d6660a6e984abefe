#pragma once
// The system clipboard as the message clipboard reads it: the text clipboard,
// and the rich clipboard's formats (MIME names) with their data. QClipboard
// here; on Windows the registered formats through the Win32 reader.

#include <QByteArray>
#include <QString>
#include <optional>

namespace app {

class ClipboardSource {
 public:
  virtual ~ClipboardSource() = default;
  // The text clipboard's text, none when it holds no text.
  virtual std::optional<QString> plainText() = 0;
  virtual void setPlainText(const QString& text) = 0;
  // Whether some clipboard item offers the format ("text/html", "image/png" ...).
  // Throws when the rich clipboard cannot be read.
  virtual bool offers(const QString& mime) = 0;
  // The format's data (HTML as UTF-8); empty when it yields none. Throws on a read failure.
  virtual QByteArray data(const QString& mime) = 0;
  // Writes an empty list of items. Throws when that fails.
  virtual void writeNoItems() = 0;
};

// The application's clipboard (QClipboard, or the Win32 reader on Windows).
ClipboardSource& systemClipboardSource();

}  // namespace app
