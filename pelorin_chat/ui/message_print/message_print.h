#pragma once
// Printing chat messages: a selection as a PDF of entries (sender and time
// line, forward line, text from message markdown, picture), or one photo as a
// single page, or a PDF attachment as it stands, handed to the print kit's
// preview.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>
#include <vector>

#include "app_print_kit/print_preview.h"
#include "app_ui_kit/markdown/markdown_pdf.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "models/app_data.h"
#include "models/chat.h"
#include "models/chat_message.h"
#include "models/message_meta.h"

namespace app::message_print {

struct PrintEntry {
  QString headline;
  QString forwardLine;
  QString text;
  QString fallback;
  std::optional<QByteArray> image;
};

struct PrintFonts {
  print::TextStyle baseStyle;
  print::TextStyle monoStyle;
  // Read once per process from the font folder; a failing read throws and
  // the next call tries again.
  static QCoro::Task<PrintFonts> load();
  // The folder of the font files: PELORIN_PRINT_FONTS_DIR, else the assets.
  static QString fontsDir();
};

// "dd.MM.yyyy HH:mm" in local time.
QString printStamp(const DateTime& time);

class MessageSenderLabels {
 public:
  MessageSenderLabels(const AppData& data, const AppLocalizations& texts);
  QString labelFor(const ChatMessage& message) const;

 private:
  QString _ownId;
  QString _ownLabel;
  QHash<QString, QString> _contacts;
};

// JPEG or PNG bytes to embed: small JPEG and PNG files as they are, others
// and larger ones decoded, scaled to at most 2048 px a side and written as
// PNG; none when unreadable (logged).
std::optional<QByteArray> imageForPdf(const QByteArray& bytes, const QString& contentType);

// The single photo entry: exactly one entry, with an image, and at most 300
// characters of text.
const PrintEntry* singlePhoto(const std::vector<PrintEntry>& entries);
print::PageFormat startFormat(const std::vector<PrintEntry>& entries);

kit::MarkdownPdfTheme markdownTheme(const PrintFonts& fonts);
// The document's PDF bytes for a page format; throws print::PdfBuildError.
QByteArray buildDocument(const print::PageFormat& format, const PrintFonts& fonts,
                         const std::vector<PrintEntry>& entries, bool headerFooter, const QString& title);

struct MessagePrintPorts {
  std::function<const AppData*()> data;
  std::function<QCoro::Task<std::optional<QByteArray>>(FileMessageMeta)> loadFileBytes;
  // presentPrint of the print kit, or a fake.
  std::function<QCoro::Task<bool>(QWidget*, print::PrintRequest)> present;
  std::function<void(QWidget*, QString message, QString error)> errorSheet;
  std::function<AppLocalizations(QWidget*)> texts;
};

QCoro::Task<> printMessages(QPointer<QWidget> context, MessagePrintPorts ports, QList<ChatMessage> messages, Chat chat);
QCoro::Task<> printPdfAttachment(QPointer<QWidget> context, MessagePrintPorts ports, FileMessageMeta meta);

}  // namespace app::message_print
