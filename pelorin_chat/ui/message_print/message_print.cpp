/*
 * Turns chat messages or a PDF attachment into a print job. For messages, it loads the fonts,
 * prepares one entry per message including its image bytes, and hands the print screen a function
 * that lays out those entries on a worker for whatever page format it is given. An attachment
 * skips the layout and passes its bytes on. Both paths go through present, and an exception in
 * either ends in reportFailure. The screen may close during a wait, so the widget is held by a
 * QPointer and tested again before later steps. Loaded fonts stay in one slot for the process.
 */
#include "ui/message_print/message_print.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QPdfWriter>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

#include "app_log_kit/app_log.h"
#include "ui/message_actions/forward_preview.h"
#include "ui/message_lines/message_chip_summary.h"
#include "utils/security/pin_guard.h"

namespace app::message_print {

namespace {

// In points: 18 / 25.4 * 72 = 51.02.
constexpr qreal kMinMessageMargin = 51.02;  // 18 mm
constexpr int kMaxImageSide = 2048;
constexpr int kMaxPhotoCaption = 300;
// Counted in UTF-16 units of the message's source text, before it is rendered.
constexpr int kMaxGroupedText = 1500;
const QString kAppName = QStringLiteral("Pelorin Chat");

void logPrint(LogLabel label, const QString& line) { appLog(label, QStringLiteral("print"), line); }

// The order matters: PrintFonts::load picks families by position (0 Roboto, 4 Arabic, 5 Bengali, 6
// emoji, 7 mono). Moving or inserting a file means changing those indices too. The CJK file is
// found by its name instead.
const QStringList kFontFiles = {
    QStringLiteral("Roboto-Regular.ttf"),     QStringLiteral("Roboto-Bold.ttf"),
    QStringLiteral("Roboto-Italic.ttf"),      QStringLiteral("Roboto-BoldItalic.ttf"),
    QStringLiteral("NotoSansArabic-Regular.ttf"), QStringLiteral("NotoSansBengali-Regular.ttf"),
    QStringLiteral("NotoEmoji-Regular.ttf"),  QStringLiteral("RobotoMono-Regular.ttf"),
    QStringLiteral("NotoSansCJK-Regular.ttc")};

// Filled by PrintFonts::load as its last step. A load that fails leaves it empty, so the next call
// tries again.
std::optional<PrintFonts>& fontSlot() {
  static std::optional<PrintFonts> slot;
  return slot;
}

// The files' bytes, or the error (a worker's exception would lose its text).
struct FontFiles {
  // In the order of kFontFiles, which the loader relies on to match bytes with names.
  QList<QByteArray> bytes;
  QString error;
};

// Runs on a worker thread, so the directory comes by value. The first file that cannot be opened
// ends the reading, and the bytes read so far are dropped.
FontFiles readFontFiles(QString dir) {
  FontFiles out;
  for (const QString& name : kFontFiles) {
    QFile file(dir + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly)) return {{}, QStringLiteral("cannot read font ") + file.fileName()};
    out.bytes << file.readAll();
  }
  return out;
}

print::TextStyle withSize(print::TextStyle s, qreal size) {
  s.size = size;
  return s;
}

print::BlockPtr line(const QString& text, const print::TextStyle& style, print::Align align = print::Align::left) {
  return print::richText({print::TextRun{text, style, {}}}, style, align);
}

print::TextStyle metaStyle(const PrintFonts& fonts) {
  print::TextStyle s = withSize(fonts.baseStyle, 9);
  s.color = QColor(97, 97, 97);
  return s;
}

// Gives a null image when the bytes cannot be decoded. The callers test for that: the photo page
// throws, the message list leaves the picture out.
QImage decodeImage(const QByteArray& bytes) { return QImage::fromData(bytes); }

// Rendered text blocks, with a break at the head or tail taken off and told.
struct RenderedText {
  // No longer includes a break that stood at the head or tail. The two flags carry it, so that the
  // caller can merge it with the gap between messages.
  std::vector<print::BlockPtr> blocks;
  bool breakBefore = false;
  bool breakAfter = false;
};

RenderedText renderText(const QString& text, const kit::MarkdownPdfTheme& theme) {
  RenderedText out;
  out.blocks = kit::MarkdownPdf::render(text, theme, true);
  // all_of is also true for an empty list. Such a text returns below, so front() and back() are
  // never called on an empty vector.
  const bool onlyBreaks = std::all_of(out.blocks.begin(), out.blocks.end(), print::isPageBreak);
  if (onlyBreaks) {
    // A message made of nothing but breaks would print empty pages. Rendering it with breaks
    // turned off gives ordinary blocks instead, and both flags stay false.
    out.blocks = kit::MarkdownPdf::render(text, theme, false);
    return out;
  }
  if (print::isPageBreak(out.blocks.front())) {
    out.blocks.erase(out.blocks.begin());
    out.breakBefore = true;
  }
  // Some block is not a break, or the function would have returned above. The list therefore still
  // has an element after the erase.
  if (print::isPageBreak(out.blocks.back())) {
    out.blocks.pop_back();
    out.breakAfter = true;
  }
  return out;
}

print::PdfDocument documentShell(const print::PageFormat& format, const QString& title) {
  print::PdfDocument doc;
  doc.title = title.isEmpty() ? kAppName : title;
  doc.format = format;
  return doc;
}

// The caption is laid out and measured first, and the picture gets the height that remains. Unlike
// the message list, this page has no headline, header or footer.
QByteArray buildPhotoDocument(const print::PageFormat& given, const PrintFonts& fonts, const PrintEntry& entry,
                              const QString& title) {
  const print::PageFormat format = print::printImagePageFormat(given);
  print::PdfDocument doc = documentShell(format, title);
  const qreal width = format.width - format.marginLeft - format.marginRight;
  const qreal height = format.height - format.marginTop - format.marginBottom;
  std::vector<print::BlockPtr> caption;
  if (!entry.text.isEmpty()) {
    caption.push_back(print::spacer(8));
    for (auto& b : kit::MarkdownPdf::render(entry.text, markdownTheme(fonts), false)) caption.push_back(b);
  }
  qreal captionHeight = 0;
  if (!caption.empty()) {
    // Measuring text needs a paint device. This writer serves just for that, and its output buffer
    // is thrown away.
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QPdfWriter measuring(&sink);
    // At 72 dots per inch one device unit is one point, the unit of the page format, so the
    // measured height can be subtracted directly.
    measuring.setResolution(72);
    captionHeight = print::measure(print::column(caption), width, &measuring);
  }
  const QImage image = decodeImage(*entry.image);
  // The photo is the point of this document, so a failed decode is an error here and not a gap on
  // the page.
  if (image.isNull()) throw print::PdfBuildError("the photo cannot be decoded");
  // The picture fills what the caption leaves, fitted inside.
  const qreal boxH = std::max<qreal>(1, height - captionHeight - 1);
  doc.content.push_back(print::picture(image, width, boxH, true));
  for (auto& b : caption) doc.content.push_back(b);
  return print::buildPdf(doc);
}

}  // namespace

// The environment variable wins over the directory set at build time. An empty value counts as not
// set.
QString PrintFonts::fontsDir() {
  const QString env = qEnvironmentVariable("PELORIN_PRINT_FONTS_DIR");
  return env.isEmpty() ? QStringLiteral(PELORIN_PRINT_FONTS_DIR) : env;
}

// The files are read on a worker and registered after the wait. Failures are thrown as
// runtime_error with the file's name, and callers are expected to catch them.
QCoro::Task<PrintFonts> PrintFonts::load() {
  if (fontSlot()) {
    PrintFonts cached = *fontSlot();
    co_return cached;
  }
  // The directory is worked out before the worker starts, and the worker receives its own copy.
  QFuture<FontFiles> reading = QtConcurrent::run(readFontFiles, fontsDir());
  const FontFiles read = co_await reading;
  if (!read.error.isEmpty()) throw std::runtime_error(read.error.toStdString());
  const QList<QByteArray>& files = read.bytes;
  QStringList families;
  QString cjk;
  for (int i = 0; i < files.size(); ++i) {
    const int id = QFontDatabase::addApplicationFontFromData(files[i]);
    // Qt returns -1 for data that it cannot use as a font.
    if (id < 0) throw std::runtime_error(("cannot load font " + kFontFiles[i]).toStdString());
    const QStringList inFile = QFontDatabase::applicationFontFamilies(id);
    // One entry is added per file, empty if the file names no family, so positions keep matching
    // kFontFiles.
    families << inFile.value(0);
    // The CJK collection holds a family per region, each with every unified
    // ideograph: the simplified Chinese one, else the first.
    if (kFontFiles[i].contains(QLatin1String("CJK"))) {
      cjk = inFile.contains(QStringLiteral("Noto Sans CJK SC")) ? QStringLiteral("Noto Sans CJK SC") : inFile.value(0);
    }
  }
  // Regular, bold, italic and bold italic share one family.
  const QString roboto = families[0], arabic = families[4], bengali = families[5], emoji = families[6],
                mono = families[7];
  PrintFonts fonts;
  // The order is the fallback order: Roboto is tried first, and a character it lacks is looked for
  // in the next families. The mono list puts its own font in front and then follows the same
  // chain.
  fonts.baseStyle.families = {roboto, arabic, bengali, cjk, emoji};
  fonts.baseStyle.size = 11;
  fonts.baseStyle.lineSpacing = 1.5;
  fonts.monoStyle.families = {mono, roboto, arabic, bengali, cjk, emoji};
  fonts.monoStyle.size = 9.5;
  // Reached only after all files were registered, so a later call never gets a half-filled set.
  fontSlot() = fonts;
  co_return fonts;
}

// Gives local time in a fixed form that does not follow the interface language: 5 March 2024, 9:07
// becomes "05.03.2024 09:07".
QString printStamp(const DateTime& time) {
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(time.millisecondsSinceEpoch(), Qt::LocalTime);
  auto pad2 = [](int v) { return v > 9 ? QString::number(v) : QStringLiteral("0") + QString::number(v); };
  return pad2(local.date().day()) + u'.' + pad2(local.date().month()) + u'.' + QString::number(local.date().year()) +
         u' ' + pad2(local.time().hour()) + u':' + pad2(local.time().minute());
}

// Copies the names it needs, so the labels do not depend on the app data staying alive.
MessageSenderLabels::MessageSenderLabels(const AppData& data, const AppLocalizations& texts)
    : _ownId(data.accountQrId),
      _ownLabel(data.accountName.trimmed().isEmpty() ? texts.selfDisplayName() : data.accountName.trimmed()) {
  // When an id occurs twice, the later contact replaces the earlier one.
  for (const PelorinContact& c : data.pelorinContacts)
    if (!c.id.isEmpty()) _contacts.insert(c.id, c.name);
}

// The first source that has an answer wins: own message, the name sent with the message, own id,
// the contact's name, and at last a dash, so that the headline never starts empty.
QString MessageSenderLabels::labelFor(const ChatMessage& m) const {
  if (m->isMe) return _ownLabel;
  const QString sender = m->senderName.trimmed();
  if (!sender.isEmpty()) return sender;
  const QString id = m->userId.value_or(QString()).trimmed();
  // A message with neither a sender name nor a user id is labelled as the user's own.
  if (id.isEmpty() || id == _ownId) return _ownLabel;
  const QString contact = _contacts.value(id).trimmed();
  return contact.isEmpty() ? QStringLiteral("—") : contact;
}

// JPEG and PNG files within the size limit pass through byte for byte after a look at the header.
// Other types and larger pictures are decoded, shrunk if needed and written as PNG. nullopt means
// that the picture cannot be read, which is logged and not thrown.
std::optional<QByteArray> imageForPdf(const QByteArray& bytes, const QString& contentType) {
  const QString type = contentType.toLower();
  if (type == u"image/jpeg" || type == u"image/jpg" || type == u"image/png") {
    // QBuffer takes a pointer to a byte array that it may change, so the const input needs a copy.
    // The copy shares its data until someone writes to it.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader header(&buffer);
    const QSize size = header.size();
    if (!size.isValid()) {
      logPrint(LogLabel::media, QStringLiteral("image descriptor failed: ") + header.errorString());
      return std::nullopt;
    }
    // Only the header was read up to here. Damaged picture data can still pass, which is why the
    // document builders check the decoded image again.
    if (size.width() <= kMaxImageSide && size.height() <= kMaxImageSide) return bytes;
  }
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  // The scaled size has to be set before read(). A 4096 by 3072 picture is fitted into the 2048
  // square as 2048 by 1536.
  if (size.isValid() && (size.width() > kMaxImageSide || size.height() > kMaxImageSide))
    reader.setScaledSize(size.scaled(kMaxImageSide, kMaxImageSide, Qt::KeepAspectRatio));
  const QImage image = reader.read();
  if (image.isNull()) {
    logPrint(LogLabel::media,
             QStringLiteral("image decode failed (%1): %2").arg(contentType, reader.errorString()));
    return std::nullopt;
  }
  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  image.save(&out, "PNG");
  return png;
}

// Decides whether the print is a photo page: exactly one entry, with an image and a caption of at
// most 300 characters. The pointer refers into the vector and is valid while that is unchanged.
const PrintEntry* singlePhoto(const std::vector<PrintEntry>& entries) {
  if (entries.size() != 1 || !entries.front().image || entries.front().text.size() > kMaxPhotoCaption) return nullptr;
  return &entries.front();
}

// Uses the same test as buildDocument, so the first page format offered and the layout chosen
// later agree on whether this is a photo page.
print::PageFormat startFormat(const std::vector<PrintEntry>& entries) {
  if (const PrintEntry* photo = singlePhoto(entries)) return print::printImageInitialFormat(*photo->image);
  return print::PageFormat::a4();
}

kit::MarkdownPdfTheme markdownTheme(const PrintFonts& fonts) {
  kit::MarkdownPdfTheme t;
  t.baseStyle = fonts.baseStyle;
  t.monoStyle = fonts.monoStyle;
  t.linkColor = QColor(25, 118, 210);
  t.quoteTextColor = QColor(66, 66, 66);
  t.quoteBarColor = QColor(158, 158, 158);
  t.quoteBackground = QColor(245, 245, 245);
  t.codeBackground = QColor(238, 238, 238);
  t.ruleColor = QColor(189, 189, 189);
  t.blockSpacing = 6;
  t.bullets = {QStringLiteral("•"), QStringLiteral("–"), QStringLiteral("·")};
  t.tickedBox = QStringLiteral("☑");
  t.emptyBox = QStringLiteral("◻");
  return t;
}

// Called anew for each page format, possibly on a worker, so it works from its arguments and
// changes none of them. A single photo ignores headerFooter.
QByteArray buildDocument(const print::PageFormat& given, const PrintFonts& fonts, const std::vector<PrintEntry>& entries,
                         bool headerFooter, const QString& title) {
  if (const PrintEntry* photo = singlePhoto(entries)) return buildPhotoDocument(given, fonts, *photo, title);
  // Margins are raised to the minimum where the chosen format has less. The content sizes below
  // must come from this adjusted format and not from the given one.
  const print::PageFormat format = given.withMinimumMargins(kMinMessageMargin);
  const qreal contentWidth = format.width - format.marginLeft - format.marginRight;
  const qreal contentHeight = format.height - format.marginTop - format.marginBottom;
  const print::TextStyle meta = metaStyle(fonts);
  print::TextStyle headlineStyle = withSize(fonts.baseStyle, 9.5);
  headlineStyle.bold = true;
  headlineStyle.color = QColor(66, 66, 66);
  print::TextStyle forwardStyle = meta;
  forwardStyle.italic = true;
  const kit::MarkdownPdfTheme theme = markdownTheme(fonts);

  print::PdfDocument doc = documentShell(format, title);
  bool previousBreakAfter = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const PrintEntry& entry = entries[i];
    RenderedText rendered;
    // Without text the default value stays, so an entry holding just a picture asks for no page
    // break.
    if (!entry.text.isEmpty()) rendered = renderText(entry.text, theme);
    std::vector<print::BlockPtr> body;
    if (entry.image) {
      const QImage image = decodeImage(*entry.image);
      if (!image.isNull()) {
        // A picture takes at most 62 percent of the content height: on 740 points that is about
        // 459, which leaves room for the headline and the start of the text.
        body.push_back(print::picture(image, contentWidth, contentHeight * 0.62));
        if (!entry.text.isEmpty()) body.push_back(print::spacer(4));
      }
    }
    if (!entry.text.isEmpty()) {
      for (auto& b : rendered.blocks) body.push_back(b);
    } else if (!entry.fallback.isEmpty()) {
      body.push_back(line(entry.fallback, meta));
    }
    // One separator stands between two entries. If the earlier text ends with a break and the next
    // begins with one, a single page break results, so no empty page appears. A break before the
    // first entry or after the last is dropped.
    if (i > 0) doc.content.push_back(rendered.breakBefore || previousBreakAfter ? print::pageBreak() : print::spacer(14));
    previousBreakAfter = rendered.breakAfter;
    if (headerFooter) {
      std::vector<print::BlockPtr> group{line(entry.headline, headlineStyle)};
      if (!entry.forwardLine.isEmpty()) {
        group.push_back(print::spacer(1));
        group.push_back(line(entry.forwardLine, forwardStyle));
      }
      group.push_back(print::spacer(4));
      size_t from = 0;
      // The headline is kept with the first body block so that it does not end a page alone. The
      // first block of a text over 1500 characters without a picture stays outside the group and
      // can run over several pages.
      if (!body.empty() && (entry.image || entry.text.size() <= kMaxGroupedText)) {
        group.push_back(body.front());
        from = 1;
      }
      doc.content.push_back(print::keepTogether(std::move(group)));
      // Starts at 1 when the first block already went into the group, which would otherwise be
      // printed twice.
      for (size_t k = from; k < body.size(); ++k) doc.content.push_back(body[k]);
    } else {
      for (auto& b : body) doc.content.push_back(b);
    }
  }
  // The header needs a title, while the footer with the page numbers appears without one too.
  if (headerFooter && !title.isEmpty()) {
    print::TextStyle titleStyle = withSize(fonts.baseStyle, 12);
    titleStyle.bold = true;
    doc.header = [title, titleStyle](int, int) {
      return print::column({line(title, titleStyle), print::spacer(6),
                            print::horizontalRule(0.5, 0.5, QColor(189, 189, 189)), print::spacer(10)});
    };
  }
  if (headerFooter) {
    // Page and count are known only during layout, so the line is built per page, such as "Pelorin
    // Chat · 2 / 5".
    doc.footer = [meta](int page, int count) {
      return print::column(
          {print::spacer(10), line(kAppName + QStringLiteral(" · %1 / %2").arg(page).arg(count), meta, print::Align::right)});
    };
  }
  return print::buildPdf(doc);
}

namespace {

// Logged with the entry point's name, and shown once while the screen exists.
void reportFailure(const QPointer<QWidget>& context, const MessagePrintPorts& ports, const AppLocalizations& texts,
                   const QString& entryPoint, std::exception_ptr failure) {
  QString error = QStringLiteral("unknown error");
  try {
    // Rethrowing is the way to read the text out of an exception_ptr. Something that is not a
    // std::exception keeps the text "unknown error".
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  } catch (...) {
  }
  logPrint(LogLabel::app, entryPoint + QStringLiteral(" failed: ") + error + u'\n');
  // The pointer is null once the widget is destroyed. The failure is then in the log alone.
  if (context && ports.errorSheet) ports.errorSheet(context, texts.printFailed(), error);
}

// A PDF attachment is the same document whatever the format.
QCoro::Task<QByteArray> givenBytes(QByteArray pdf) { co_return pdf; }

// The reference parameters must outlive the task. printMessages keeps them in its own frame and
// waits for the task to end before it goes on.
QCoro::Task<PrintEntry> prepareEntry(QPointer<QWidget> context, const MessagePrintPorts& ports, const AppData& data,
                                     const AppLocalizations& texts, const MessageSenderLabels& labels,
                                     ChatMessage message) {
  PrintEntry entry;
  entry.headline = labels.labelFor(message) + QStringLiteral(" · ") + printStamp(message->sentAt);
  // A message of type "forward" that carries no forwarded message is treated like an ordinary one.
  const ChatMessage* forwarded = message->type.value_or(QString()) == u"forward" ? message.forwarded() : nullptr;
  if (forwarded) {
    const QString name = resolveForwardSenderName(data, texts, *forwarded).trimmed();
    entry.forwardLine = name.isEmpty() ? texts.forwardedMessage() : texts.forwardedFrom(name);
  }
  // The sender's own text wins. The forwarded text is used when the own text is blank, so a
  // forward with a remark prints the remark.
  if (!message->text.trimmed().isEmpty())
    entry.text = message->text;
  else if (forwarded)
    entry.text = (*forwarded)->text.trimmed();
  const std::optional<FileMessageMeta> file = effectiveFileMeta(forwarded ? *forwarded : message);
  // Upload id 0 means that there is nothing on the server to fetch. Such an image, like a file of
  // another type, ends up with its text or the fallback line.
  if (file && file->contentType.startsWith(QLatin1String("image/")) && file->uploadId != 0 && ports.loadFileBytes) {
    QCoro::Task<std::optional<QByteArray>> loading = ports.loadFileBytes(*file);
    const std::optional<QByteArray> bytes = co_await loading;
    // Bytes that cannot be read as a picture leave the image empty, so the fallback below can
    // still describe the message.
    if (bytes) entry.image = imageForPdf(*bytes, file->contentType);
  }
  // The context is tested again because the screen may have closed while the bytes were loading. A
  // PDF without a caption gets its file name here, for example.
  if (!entry.image && entry.text.isEmpty() && context)
    entry.fallback = summarizeMessageForChip(texts, forwarded ? forwarded : &message, std::nullopt).text;
  co_return entry;
}

// Common last step of both entry points: fills in the request and waits for the print screen.
// Exceptions are not handled here and reach the caller.
QCoro::Task<bool> present(QPointer<QWidget> context, const MessagePrintPorts& ports, const AppLocalizations& texts,
                          bool dynamicLayout, QString name, print::BuildPdf build, print::PageFormat format) {
  print::PrintRequest request;
  // True for messages, whose pages depend on the format, and false for an attachment, whose bytes
  // are fixed.
  request.dynamicLayout = dynamicLayout;
  request.format = format;
  request.l10n = {texts.print(), texts.printFailed()};
  request.log = [](const QString& line) { logPrint(LogLabel::app, line); };
  request.name = std::move(name);
  request.build = std::move(build);
  request.guard = [](std::function<QCoro::Task<bool>()> fn) { return BiometricPromptGate::run<bool>(std::move(fn)); };
  QCoro::Task<bool> showing = ports.present(context, std::move(request));
  const bool printed = co_await showing;
  co_return printed;
}

}  // namespace

// The arguments come by value because the coroutine outlives the call: its frame must own them
// across the waits.
QCoro::Task<> printMessages(QPointer<QWidget> context, MessagePrintPorts ports, QList<ChatMessage> messages, Chat chat) {
  // Deleted messages go first, so a selection made up of them alone ends quietly below, before any
  // font is loaded.
  messages.removeIf([](const ChatMessage& m) { return m->status == ChatMessageStatus::deleted; });
  // A stable sort keeps the given order for messages that the timeline order treats as equal.
  std::stable_sort(messages.begin(), messages.end(), ChatMessage::timelineLess);
  if (messages.isEmpty()) co_return;
  const AppLocalizations texts = ports.texts(context);
  std::exception_ptr failure;
  try {
    QCoro::Task<PrintFonts> loadingFonts = PrintFonts::load();
    const PrintFonts fonts = co_await loadingFonts;
    const AppData* data = ports.data();
    if (!data) co_return;
    // The pointer may not stay valid during the waits that follow. Working from a copy also means
    // that all entries use the same names.
    const AppData snapshot = *data;
    const MessageSenderLabels labels(snapshot, texts);
    // Shared by this coroutine, the build function and the worker calls. It is filled here and not
    // changed once the build function exists, so workers can read it without a lock.
    auto entries = std::make_shared<std::vector<PrintEntry>>();
    for (const ChatMessage& m : messages) {
      // Messages are prepared one after another, which keeps their order and stops further loading
      // once the screen is closed.
      if (!context) co_return;
      QCoro::Task<PrintEntry> preparing = prepareEntry(context, ports, snapshot, texts, labels, m);
      PrintEntry entry = co_await preparing;
      entries->push_back(std::move(entry));
    }
    if (!context) co_return;
    const QString title = chat->title.trimmed();
    // Asked for again so that the header setting is the current one and not the one from before
    // the images were loaded. Without data it defaults to on.
    const AppData* current = ports.data();
    const bool headerFooter = current ? current->printHeaderFooter : true;
    const print::PageFormat first = startFormat(*entries);
    // Everything is captured by value, here and in the inner function, so a build can still run
    // after this coroutine's locals are gone.
    print::BuildPdf build = [fonts, entries, headerFooter, title](print::PageFormat format) {
      return print::buildOnWorker(
          [format, fonts, entries, headerFooter, title] { return buildDocument(format, fonts, *entries, headerFooter, title); });
    };
    QCoro::Task<bool> presenting = present(context, ports, texts, true, kAppName, std::move(build), first);
    co_await presenting;
  } catch (...) {
    // Covers the fonts, the preparation and the print screen alike. The report follows after the
    // try block.
    failure = std::current_exception();
  }
  if (failure) reportFailure(context, ports, texts, QStringLiteral("printMessages"), failure);
}

QCoro::Task<> printPdfAttachment(QPointer<QWidget> context, MessagePrintPorts ports, FileMessageMeta meta) {
  const AppLocalizations texts = ports.texts(context);
  std::exception_ptr failure;
  try {
    QCoro::Task<std::optional<QByteArray>> loading = ports.loadFileBytes(meta);
    const std::optional<QByteArray> bytes = co_await loading;
    // A file that has not arrived is an expected case: the user is told that it is not ready, and
    // it is not logged as a failure.
    if (!bytes) {
      if (context && ports.errorSheet) ports.errorSheet(context, texts.fileNotReadyForShare(), QString());
      co_return;
    }
    if (!context) co_return;
    const QByteArray pdf = *bytes;
    // The format is ignored, so the A4 passed below is a starting value and does not change the
    // document.
    print::BuildPdf build = [pdf](print::PageFormat) { return givenBytes(pdf); };
    // An attachment without a file name is printed under the app's name.
    const QString name = meta.filename.isEmpty() ? kAppName : meta.filename;
    QCoro::Task<bool> presenting = present(context, ports, texts, false, name, std::move(build), print::PageFormat::a4());
    co_await presenting;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) reportFailure(context, ports, texts, QStringLiteral("printPdfAttachment"), failure);
}

}  // namespace app::message_print
