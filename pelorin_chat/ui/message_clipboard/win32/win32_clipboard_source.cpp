// The clipboard on Windows: text through QClipboard, HTML and images through
// the Win32 reader (registered formats, CF_TIFF, the "HTML Format" fragment).
#include <QClipboard>
#include <QGuiApplication>
#include <stdexcept>

#include "ui/message_clipboard/clipboard_source.h"
#include "win32_clipboard.h"

namespace app {

namespace {

class Win32ClipboardSource : public ClipboardSource {
 public:
  std::optional<QString> plainText() override {
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isNull()) return std::nullopt;
    return text;
  }
  void setPlainText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
  bool offers(const QString& mime) override { return win32clipboard::Offers(mime.toStdString()); }
  QByteArray data(const QString& mime) override {
    const auto bytes = win32clipboard::Read(mime.toStdString());
    if (!bytes) return {};
    return QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()));
  }
  void writeNoItems() override {
    if (!win32clipboard::Clear()) throw std::runtime_error("the clipboard could not be opened");
  }
};

}  // namespace

ClipboardSource& systemClipboardSource() {
  static Win32ClipboardSource source;
  return source;
}

}  // namespace app
