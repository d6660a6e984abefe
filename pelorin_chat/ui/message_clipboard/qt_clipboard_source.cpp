// The clipboard on QClipboard: the text clipboard and the MIME formats the
// clipboard's owner offers (on X11 its TARGETS).
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <stdexcept>

#include "ui/message_clipboard/clipboard_source.h"

namespace app {

namespace {

// QClipboard belongs to the GUI thread, so these methods must be called there.
class QtClipboardSource : public ClipboardSource {
 public:
  std::optional<QString> plainText() override {
    // A null string means no text at all; an empty but non-null one is returned as a text.
    const QString text = clipboard()->text();
    if (text.isNull()) return std::nullopt;
    return text;
  }
  void setPlainText(const QString& text) override { clipboard()->setText(text); }
  bool offers(const QString& mime) override {
    // Fetched anew on each call, since the pointer can become invalid when the clipboard changes.
    const QMimeData* data = clipboard()->mimeData();
    return data && data->hasFormat(mime);
  }
  QByteArray data(const QString& mime) override {
    const QMimeData* data = clipboard()->mimeData();
    return data ? data->data(mime) : QByteArray();
  }
  // The clipboard takes ownership of the new object, which carries no formats.
  void writeNoItems() override { clipboard()->setMimeData(new QMimeData()); }

 private:
  static QClipboard* clipboard() {
    QClipboard* c = QGuiApplication::clipboard();
    // Throwing spares the callers a null check.
    if (!c) throw std::runtime_error("no clipboard");
    return c;
  }
};

}  // namespace

ClipboardSource& systemClipboardSource() {
  static QtClipboardSource source;
  return source;
}

}  // namespace app
