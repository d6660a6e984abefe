/*
 * Checks message printing from chat messages to finished PDF bytes. A fixture supplies the app
 * data, file bytes and texts through the print ports, and its present port builds the document at
 * once and records it, so the tests can read text, fonts, links, page counts and sizes back from
 * the PDF. The label, image and start format functions are also called directly. One test replaces
 * the recorder with the system print dialog and reads what a CUPS queue writes. Two tests skip
 * themselves unless an environment variable is set, since they need a fresh process or a print
 * server.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPrintDialog>
#include <QTextLayout>
#include <QTimer>
#include <pwd.h>
#include <qcorotask.h>
#include <unistd.h>

#include "pdf_tools.h"
#include "ui/message_print/message_print.h"

using namespace app;
using namespace app::message_print;
using namespace print::testing;

namespace {

// Fixed to English so that expected texts such as "You" or "Print…" don't depend on the machine's
// locale.
AppLocalizations en() { return lookupAppLocalizations(AppLocale::fromName(u"en")); }

// The pixels are stored as w by h whatever the turn: the orientation is only a tag that a reader
// has to apply. 3000 x 2000 with a quarter turn is therefore still stored wide but is to be shown
// as 2000 x 3000.
QByteArray imageBytes(int w, int h, const char* format,
                      QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor(30, 120, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setTransformation(turn);  // an EXIF orientation in a JPEG
  writer.write(image);
  return bytes;
}

// Asks the reader for the stored size without decoding the pixels. The copy is there because
// QBuffer takes a pointer to a non-const array.
QSize sizeOf(const QByteArray& bytes) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  return QImageReader(&buffer).size();
}

// Runs on through all tests of the process, so no two messages made by message() share an id.
int serial = 0;
// The time is 09:07 on 5 March 2025 plus the given minutes: 3 gives 09:10, and -10 gives 08:57.
// The local flag changes nothing but the id prefix, "local-" in place of "m".
ChatMessage message(const QString& text, bool local = false, qint64 minute = 0) {
  ChatMessageFields f;
  f.id = (local ? QStringLiteral("local-") : QStringLiteral("m")) + QString::number(++serial);
  f.chatId = QStringLiteral("c1");
  f.userId = QStringLiteral("u-ann");
  f.senderName = QStringLiteral("Ann");
  f.text = text;
  f.sentAt = DateTime::fromQDateTime(QDateTime(QDate(2025, 3, 5), QTime(9, 7)).addSecs(60 * minute));
  return ChatMessage(f);
}

// Works on a copy of the fields and wraps it in a new message, so one base message can serve
// several cases. The id is kept unless the change sets another.
ChatMessage withFields(const ChatMessage& m, const std::function<void(ChatMessageFields&)>& change) {
  ChatMessageFields f = *m;
  change(f);
  return ChatMessage(f);
}

// The upload id has to match a key in Fixture::files, or the loader finds no bytes for the
// picture.
QString imageMeta(const char* type, qint64 uploadId = 5) {
  return QStringLiteral(R"({"type":"file","data":{"upload_id":%1,"content_type":"%2","filename":"p.img"}})")
      .arg(uploadId)
      .arg(QLatin1String(type));
}

Chat chatTitled(const QString& title) {
  ChatFields f;
  f.id = QStringLiteral("c1");
  f.title = title;
  return Chat(f);
}

// What a print call handed to the preview, with the document built for the
// first format.
struct Printed {
  // Counted before the document is built, so 0 means that printing stopped before it reached the
  // preview.
  int presented = 0;
  print::PrintRequest request;
  QByteArray pdf;
  // One "message | error" string for each error sheet; an empty error leaves the separator at the
  // end, as in "File is still loading | ".
  QStringList sheets;
};

// Stands in for the preview. It builds the document once, for the format the request starts with,
// and keeps the request for later checks. The out pointer is used across the await, so the Printed
// it points to must outlive the task.
QCoro::Task<bool> recordPresent(Printed* out, print::PrintRequest request) {
  ++out->presented;
  out->request = request;
  QCoro::Task<QByteArray> building = request.build(request.format);
  out->pdf = co_await building;
  co_return false;
}

// Both parameters are taken by value, so the coroutine frame owns them and doesn't depend on the
// caller's objects. An unknown upload id gives nullopt, which is how a test plays a file that
// isn't loaded.
QCoro::Task<std::optional<QByteArray>> bytesFrom(QHash<qint64, QByteArray> files, FileMessageMeta meta) {
  if (!files.contains(meta.uploadId)) co_return std::nullopt;
  co_return files.value(meta.uploadId);
}

// Owns all that the ports reach through captured pointers, so it has to outlive each print call
// made with them.
struct Fixture {
  AppData data;
  QHash<qint64, QByteArray> files;
  Printed printed;
  QWidget screen;

  // The lambdas capture this and read the members when they are called. Changes to data or files
  // made after ports() returned are therefore seen by the next print.
  MessagePrintPorts ports() {
    MessagePrintPorts p;
    p.data = [this]() -> const AppData* { return &data; };
    p.loadFileBytes = [this](FileMessageMeta meta) { return bytesFrom(files, meta); };
    p.present = [this](QWidget*, print::PrintRequest r) { return recordPresent(&printed, std::move(r)); };
    p.errorSheet = [this](QWidget*, QString message, QString error) { printed.sheets << message + " | " + error; };
    p.texts = [](QWidget*) { return en(); };
    return p;
  }
  // Clears the last record first, then blocks until the printing coroutine has finished. The
  // returned copy stays valid when a later print overwrites the member.
  Printed print(QList<ChatMessage> messages, const QString& title = QStringLiteral("Crew")) {
    printed = {};
    QCoro::waitFor(printMessages(&screen, ports(), std::move(messages), chatTitled(title)));
    return printed;
  }
};

}  // namespace

TEST(MessagePrint, SenderLabelsAndStamp) {
  Fixture fx;
  fx.data.accountQrId = QStringLiteral("me-1");
  // The second contact keeps its default fields, so the lookup also has to cope with an entry that
  // was never filled in.
  fx.data.pelorinContacts = {PelorinContact{}, PelorinContact{}};
  fx.data.pelorinContacts[0].id = QStringLiteral("u-bob");
  fx.data.pelorinContacts[0].name = QStringLiteral(" Bob ");
  // Without a sender name the label has to come from the other sources; the cases put back just
  // what they test. The user id stays "u-ann", which is neither the account nor a contact.
  const ChatMessage base = withFields(message("x"), [](ChatMessageFields& f) { f.senderName.clear(); });
  struct Case {
    QString accountName;
    std::function<void(ChatMessageFields&)> change;
    QString label;
  };
  // The cases walk down the order of sources: own messages take the trimmed account name, or "You"
  // when it is empty; then the trimmed sender name; then the user id, where the account's own id
  // (spaces ignored) or a missing id counts as own; then the contact's trimmed name; and a dash
  // when nothing matches.
  const QList<Case> cases = {
      {" Me ", [](ChatMessageFields& f) { f.isMe = true; }, "Me"},
      {"", [](ChatMessageFields& f) { f.isMe = true; }, "You"},
      {"", [](ChatMessageFields& f) { f.senderName = " Carol "; }, "Carol"},
      {"Me", [](ChatMessageFields& f) { f.userId = " me-1 "; }, "Me"},
      {"Me", [](ChatMessageFields& f) { f.userId = std::nullopt; }, "Me"},
      {"", [](ChatMessageFields& f) { f.userId = "u-bob"; }, "Bob"},
      {"", [](ChatMessageFields& f) { f.userId = "u-stranger"; }, "—"},
  };
  for (const Case& c : cases) {
    fx.data.accountName = c.accountName;
    // The labels are built anew for each case because the account name differs between them.
    EXPECT_EQ(MessageSenderLabels(fx.data, en()).labelFor(withFields(base, c.change)), c.label) << c.label.toStdString();
  }
  // Day, month and hour are single digits here, so the zero padding shows.
  EXPECT_EQ(printStamp(DateTime::fromQDateTime(QDateTime(QDate(2025, 3, 5), QTime(9, 7)))), "05.03.2025 09:07");
}

TEST(MessagePrint, ImagesForThePdf) {
  const QByteArray smallJpeg = imageBytes(1000, 800, "JPEG");
  // The content type is matched without regard to case, and 1000 x 800 is below the 2048 limit, so
  // the bytes pass through without being encoded again.
  EXPECT_EQ(imageForPdf(smallJpeg, "IMAGE/JPEG"), smallJpeg);  // byte for byte
  const auto big = imageForPdf(imageBytes(4000, 3000, "PNG"), "image/png");
  ASSERT_TRUE(big);
  // The longer side sets the scale: 2048 / 4000 = 0.512, and 3000 * 0.512 = 1536, so the
  // proportions hold.
  EXPECT_EQ(sizeOf(*big), QSize(2048, 1536));
  EXPECT_TRUE(big->startsWith("\x89PNG"));
  const auto gif = imageForPdf(imageBytes(300, 200, "BMP"), "image/bmp");  // another type: decoded, as PNG
  ASSERT_TRUE(gif);
  EXPECT_TRUE(gif->startsWith("\x89PNG"));
  EXPECT_EQ(sizeOf(*gif), QSize(300, 200));
  // Small JPEG files normally pass through as they are, but the declared type isn't enough: bytes
  // that can't be read as a picture give none.
  EXPECT_FALSE(imageForPdf("not a picture", "image/jpeg"));
  EXPECT_FALSE(imageForPdf("not a picture", "image/webp"));
}

TEST(MessagePrint, SinglePhotoPageAndStartFormat) {
  const QByteArray wide = imageBytes(3000, 2000, "JPEG");
  const QString caption300(300, u'c');
  // The limit is inclusive: 300 characters still count as a caption, while one more sends the
  // photo into the normal flow. A second entry does the same, even one without a picture.
  EXPECT_TRUE(singlePhoto({PrintEntry{{}, {}, caption300, {}, wide}}));
  EXPECT_FALSE(singlePhoto({PrintEntry{{}, {}, caption300 + u'c', {}, wide}}));
  EXPECT_FALSE(singlePhoto({PrintEntry{{}, {}, {}, {}, wide}, PrintEntry{{}, {}, "x", {}, {}}}));
  // The start format follows the picture's shape, 3000 x 2000 lying and 2000 x 3000 standing.
  // Without a single photo it is upright A4.
  EXPECT_TRUE(startFormat({PrintEntry{{}, {}, {}, {}, wide}}).isLandscape());
  EXPECT_FALSE(startFormat({PrintEntry{{}, {}, {}, {}, imageBytes(2000, 3000, "JPEG")}}).isLandscape());
  EXPECT_EQ(startFormat({PrintEntry{{}, {}, "text", {}, {}}}), print::PageFormat::a4());
}

// Messages go in out of order and are expected by time: own at 09:09, tasks at 09:10, forward at
// 09:11, stranger at 09:12. The local one comes last although its time, 08:57, is the earliest,
// and the deleted one is left out.
TEST(MessagePrint, DocumentTextsOrderAndHeaderFooter) {
  Fixture fx;
  fx.data.accountName.clear();
  const ChatMessage own = withFields(message("mine ☑ - [x] a", false, 2), [](ChatMessageFields& f) { f.isMe = true; });
  const ChatMessage local = message("local first in time", true, -10);
  const ChatMessage deleted =
      withFields(message("gone", false, 1), [](ChatMessageFields& f) { f.status = ChatMessageStatus::deleted; });
  const ChatMessage tasks = message("- [x] done\n- [ ] open\n\nheart ❤️ [site](https://example.org/)", false, 3);
  const ChatMessage forwarded = message("forwarded words", false, 0);
  const ChatMessage forward = withFields(message("", false, 4), [&](ChatMessageFields& f) {
    f.type = "forward";
    f.forwardedMessage = std::make_shared<const ChatMessage>(
        withFields(forwarded, [](ChatMessageFields& g) { g.senderName = "Zed"; g.userId = "u-zed"; }));
  });
  const ChatMessage stranger = withFields(message("who wrote this", false, 5), [](ChatMessageFields& f) {
    f.senderName.clear();
    f.userId = "u-stranger";
  });
  const Printed on = fx.print({local, deleted, tasks, own, forward, stranger});
  ASSERT_EQ(on.presented, 1);
  EXPECT_TRUE(on.request.dynamicLayout);
  EXPECT_EQ(on.request.name, "Pelorin Chat");
  EXPECT_EQ(on.request.l10n.print, "Print…");
  const QString text = pdfText(on.pdf);
  // Each search starts where the last piece was found, so the loop checks the order of the pieces
  // and not just that they are there.
  qsizetype at = 0;
  for (const char* raw : {"Crew", "You · 05.03.2025 09:09", "Ann · 05.03.2025 09:10", "☑ done", "◻ open",
                               "site (https://example.org/)", "Ann · 05.03.2025 09:11", "Forwarded from Zed",
                               "forwarded words", "— · 05.03.2025 09:12", "who wrote this", "local first in time", "Pelorin Chat · 1 / 1"}) {
    const QString piece = QString::fromUtf8(raw);
    const qsizetype found = text.indexOf(piece, at);
    ASSERT_GE(found, 0) << piece.toStdString() << " in " << text.toStdString();
    at = found;
  }
  // The heart in the tasks message is followed by the variation selector U+FE0F, which must not
  // reach the page's text.
  EXPECT_FALSE(text.contains(QChar(0xFE0F)));
  EXPECT_FALSE(text.contains("gone"));
  EXPECT_EQ(pdfUris(on.pdf), QStringList{"https://example.org/"});
  EXPECT_TRUE(pdfFonts(on.pdf).filter("Roboto-Bold").size() > 0);
  // A4 in points, rounded: 210 x 297 mm at 72 points to the inch.
  EXPECT_EQ(pdfPageSize(on.pdf), QSizeF(595, 842));

  // Switching this off removes the title and the page footer and also the sender and time line of
  // each message; the message text stays.
  fx.data.printHeaderFooter = false;
  const QString off = pdfText(fx.print({tasks, own}).pdf);
  EXPECT_TRUE(off.contains("done"));
  for (const char* absent : {"Crew", "Pelorin Chat", "Ann ·", "You ·"}) EXPECT_FALSE(off.contains(absent)) << absent;

  // A title of blanks counts as none: the page then begins with the first headline, while the
  // footer is still printed.
  fx.data.printHeaderFooter = true;
  const QString untitled = pdfText(fx.print({tasks}, QStringLiteral("  ")).pdf);
  EXPECT_TRUE(untitled.contains("Pelorin Chat · 1 / 1"));
  EXPECT_TRUE(untitled.startsWith("Ann ·")) << untitled.toStdString();

  EXPECT_EQ(fx.print({deleted}).presented, 0);  // deleted only: nothing, no sheet
  EXPECT_TRUE(fx.printed.sheets.isEmpty());
}

TEST(MessagePrint, RulesAndPageBreaks) {
  Fixture fx;
  struct Case {
    QList<QString> texts;
    int pages;
    // Left empty for cases that stay on one page, which skips the check of the second page.
    QString secondPageStarts;  // text at the top of page 2, under the title
  };
  const QList<Case> cases = {
      {{"---"}, 1, {}},                       // a rule alone prints a line
      {{"one\n\n---\n\ntwo"}, 2, "two"},      // paragraph, break, paragraph
      {{"ends in a rule\n\n---", "next"}, 2, "Ann"},  // the next message starts a page
      {{"---\n\nafter a leading rule", "b"}, 1, {}},  // a break before the first entry is dropped
  };
  for (const Case& c : cases) {
    QList<ChatMessage> messages;
    // The list's size serves as the minute, so the messages are timed in the order they are
    // written and sorting leaves them so.
    for (const QString& t : c.texts) messages << message(t, false, messages.size());
    const Printed p = fx.print(messages);
    EXPECT_EQ(pdfPageCount(p.pdf), c.pages) << c.texts.join("|").toStdString();
    if (!c.secondPageStarts.isEmpty()) {
      // The text is split into pages at form feeds. The chat title is expected again at the top of
      // page 2, with the case's text right below it.
      const QStringList pages = pdfText(p.pdf).split(u'\f');
      ASSERT_GE(pages.size(), 2);
      EXPECT_TRUE(pages[1].trimmed().startsWith("Crew\n" + c.secondPageStarts)) << pages[1].toStdString();
    }
  }
}

TEST(MessagePrint, LongCodeBlockAndTallTablePrint) {
  // Taller than a page: the code block and the table split, the kept
  // headline group is laid out without the rule.
  Fixture fx;
  QStringList code{"```"}, table{"| n | square |", "|--:|:--|"};
  for (int i = 1; i <= 400; ++i) code << QStringLiteral("line %1").arg(i);
  code << "```";
  for (int i = 1; i <= 120; ++i) table << QStringLiteral("| %1 | %2 |").arg(i).arg(i * i);
  const Printed p = fx.print({message(code.join('\n')), message("> " + QStringList(200, "quoted").join("\n> "), false, 1),
                              message(table.join('\n'), false, 2)});
  ASSERT_EQ(p.presented, 1);
  EXPECT_TRUE(p.sheets.isEmpty());
  EXPECT_GE(pdfPageCount(p.pdf), 10);
  const QString text = pdfText(p.pdf);
  EXPECT_TRUE(text.contains("line 400"));
  EXPECT_TRUE(text.contains("14400"));
  pdfPageScreenshot(p.pdf, 2, "code_block_page2");
}

TEST(MessagePrint, PhotosAndScripts) {
  Fixture fx;
  // The keys are the upload ids that the messages' metadata refers to: 5 is wide, 6 is larger than
  // the embedding limit, and 7 is added later for the turned picture.
  fx.files[5] = imageBytes(3000, 2000, "JPEG");
  fx.files[6] = imageBytes(4000, 3000, "PNG");
  const ChatMessage photo =
      withFields(message("a caption"), [](ChatMessageFields& f) { f.type = "file"; f.meta = imageMeta("image/jpeg", 5); });
  const Printed single = fx.print({photo});
  EXPECT_TRUE(single.request.format.isLandscape());
  EXPECT_EQ(pdfPageCount(single.pdf), 1);
  // A4 turned on its side, since a lone wide photo with a short caption gets a page of its own
  // shape.
  EXPECT_EQ(pdfPageSize(single.pdf), QSizeF(842, 595));
  EXPECT_FALSE(pdfText(single.pdf).contains("Ann ·"));  // no headline on the photo page
  EXPECT_TRUE(pdfText(single.pdf).contains("a caption"));

  // The same picture turned a quarter by its EXIF orientation stands upright: a portrait page.
  fx.files[7] = imageBytes(3000, 2000, "JPEG", QImageIOHandler::TransformationRotate90);
  const ChatMessage turned =
      withFields(message(""), [](ChatMessageFields& f) { f.type = "file"; f.meta = imageMeta("image/jpeg", 7); });
  const Printed upright = fx.print({turned});
  // The stored pixels are still wider than high, so this fails if the format is chosen from the
  // stored size without the orientation.
  EXPECT_FALSE(upright.request.format.isLandscape());
  EXPECT_EQ(pdfPageCount(upright.pdf), 1);
  EXPECT_EQ(pdfPageSize(upright.pdf), QSizeF(595, 842));

  // In the flow with another message; the Arabic and Bengali texts shape in their faces.
  const ChatMessage big =
      withFields(message(""), [](ChatMessageFields& f) { f.type = "file"; f.meta = imageMeta("image/png", 6); });
  // The same wide photo no longer turns the page once other messages are printed with it.
  const Printed flow = fx.print({photo, big, message("مرحبا بالعالم — নমস্কার বিশ্ব", false, 3)});
  EXPECT_FALSE(flow.request.format.isLandscape());
  const QStringList fonts = pdfFonts(flow.pdf);
  EXPECT_TRUE(fonts.filter("NotoSansArabic").size() > 0) << fonts.join(' ').toStdString();
  EXPECT_TRUE(fonts.filter("NotoSansBengali").size() > 0);
  pdfPageScreenshot(flow.pdf, 1, "photo_flow_page1");
  pdfPageScreenshot(flow.pdf, pdfPageCount(flow.pdf), "arabic_bengali_last_page");
  pdfPageScreenshot(single.pdf, 1, "single_photo");
}

// Chinese, Japanese and Korean print in the CJK face, and the page's text reads back as written.
TEST(MessagePrint, CjkTextPrintsInItsFaceAndReadsBack) {
  Fixture fx;
  const Printed printed = fx.print({message("你好世界 こんにちは 안녕하세요")});
  const QStringList fonts = pdfFonts(printed.pdf);
  EXPECT_TRUE(fonts.filter("NotoSansCJK").size() > 0) << fonts.join(' ').toStdString();
  const QString text = pdfText(printed.pdf);
  // An embedded face alone doesn't prove that the text can be copied, so each word is looked up as
  // well: Han characters, kana and Hangul each have their own.
  for (const char* word : {"你好世界", "こんにちは", "안녕하세요"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word << " in " << text.toStdString();
  }
  pdfPageScreenshot(printed.pdf, 1, "cjk_page1");
}

// Ligatures and Arabic letter forms read back as the letters that were written,
// so a printed page can be searched and copied; the rewritten file stays valid.
TEST(MessagePrint, LigaturesAndArabicReadBackAsWritten) {
  Fixture fx;
  {
    // Roboto joins "fi" into one glyph: what the text map has to spell out.
    QTextLayout layout(QStringLiteral("fi"), QFont(QStringLiteral("Roboto")));
    // Checks the test's own premise: two letters must come out as one glyph. If the font had no
    // such ligature, the text check below would pass without testing anything.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_EQ(runs.size(), 1);
    ASSERT_EQ(runs[0].glyphIndexes().size(), 1) << "Roboto no longer forms the fi ligature";
  }
  // Joined letters, and lam-alef ligatures ("لا", "الآن").
  const QString arabic = QStringLiteral("لا تنس الاجتماع الآن في المكتب");
  const Printed printed = fx.print({message(QStringLiteral("The office finds the final file.")), message(arabic)});
  EXPECT_EQ(pdfCheckFailure(printed.pdf), QString());
  const QString text = pdfText(printed.pdf);
  EXPECT_TRUE(text.contains(QStringLiteral("The office finds the final file."))) << text.toStdString();
  // Going word by word names the word whose letters came back wrong, which the check of the whole
  // line can't do.
  for (const QString& word : arabic.split(u' '))
    EXPECT_TRUE(text.contains(word)) << word.toStdString() << " in " << text.toStdString();
  // The line reads in its own order, not only word by word.
  EXPECT_TRUE(text.contains(arabic)) << text.toStdString();
}

TEST(MessagePrint, PdfAttachment) {
  Fixture fx;
  FileMessageMeta meta;
  meta.uploadId = 9;
  meta.contentType = "application/pdf";
  meta.filename = "report.PDF";
  QCoro::waitFor(printPdfAttachment(&fx.screen, fx.ports(), meta));
  // With no bytes for upload 9, printing ends with a sheet and the preview isn't opened.
  EXPECT_EQ(fx.printed.presented, 0);
  EXPECT_EQ(fx.printed.sheets, QStringList{"File is still loading | "});

  fx.files[9] = "%PDF-1.4 fake";
  // This test calls printPdfAttachment itself and not Fixture::print, so the record of the first
  // call has to be cleared by hand.
  fx.printed = {};
  QCoro::waitFor(printPdfAttachment(&fx.screen, fx.ports(), meta));
  EXPECT_EQ(fx.printed.presented, 1);
  // An attachment has its pages already, so the preview may not lay it out again for another
  // format. The build step returns the file's bytes unchanged, under the file's own name.
  EXPECT_FALSE(fx.printed.request.dynamicLayout);
  EXPECT_EQ(fx.printed.request.name, "report.PDF");
  EXPECT_EQ(fx.printed.pdf, QByteArray("%PDF-1.4 fake"));
}

TEST(MessagePrint, MissingFontsFailWithTheSheet) {
  // Fonts stay loaded for the process, so this runs alone in a process of
  // its own (the ctest app_message_print_font_failure_tests).
  if (!qEnvironmentVariableIsSet("PRINT_FONTS_FRESH")) GTEST_SKIP() << "needs a fresh process";
  Fixture fx;
  // Must be set before the first print of the process, because the font folder is read then and a
  // successful load is kept.
  qputenv("PELORIN_PRINT_FONTS_DIR", "/nonexistent");
  const Printed p = fx.print({message("x")});
  // The fonts are loaded before the preview is opened, so the failure shows as one sheet and not
  // as an empty preview.
  EXPECT_EQ(p.presented, 0);
  ASSERT_EQ(p.sheets.size(), 1);
  EXPECT_TRUE(p.sheets[0].startsWith("Failed to print | cannot read font"));
}

// The application object has to exist before a test runs, since each Fixture holds a QWidget.
// Tests defined below main run too: they register themselves during static initialisation, before
// main starts.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

namespace {

// The PDF files cups-pdf has written: it puts them into the job owner's ~/PDF.
QDir cupsPdfOutput() {
  // The home folder comes from the user database for the effective user, so a changed HOME has no
  // effect. A user without an entry falls back to the root folder.
  const passwd* owner = getpwuid(geteuid());
  return QDir(QString::fromLocal8Bit(owner ? owner->pw_dir : "/") + QStringLiteral("/PDF"));
}

// Accepts the system print dialog whenever one shows (the default queue is chosen).
struct DialogAccepter {
  // The timer keeps firing while the print dialog waits, because the dialog runs an event loop;
  // without it the test would hang there. Its callback captures this, so the object has to stay in
  // place while prints run.
  QTimer timer;
  int accepted = 0;
  DialogAccepter() {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QPrintDialog*>(w);
        // An accepted dialog is hidden, so the next tick passes over it and the count goes up once
        // for each dialog shown.
        if (dialog && dialog->isVisible()) {
          ++accepted;
          dialog->accept();

        }
      }
    });
    timer.start(50);
  }
};

// Waits for a new file from cups-pdf (not in before) and returns its bytes, removing the file.
QByteArray takeNewCupsPdf(const QStringList& before) {
  // Gives up after a minute and returns empty bytes, which the callers assert against. New files
  // are told by name, so the list in before has to be taken before the job is sent.
  const QDeadlineTimer deadline(60000);
  while (!deadline.hasExpired()) {
    for (const QString& name : cupsPdfOutput().entryList({QStringLiteral("*.pdf")}, QDir::Files)) {
      if (before.contains(name)) continue;
      QFile file(cupsPdfOutput().filePath(name));
      // cups-pdf writes in place: wait until the file ends like a whole PDF.
      if (!file.open(QIODevice::ReadOnly)) continue;
      // The file is read whole on each round and dropped if its end isn't there yet. Trimming
      // allows for a line break after the end marker.
      const QByteArray bytes = file.readAll();
      if (!bytes.trimmed().endsWith("%%EOF")) continue;
      file.remove();
      return bytes;
    }
    // Lets timers and other events of the application run between two looks at the folder.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  }
  return {};
}

}  // namespace

// Through the system dialog and QPrinter to a private cupsd with a cups-pdf
// queue (the ctest app_message_print_cups_tests and its fixture "cups").
TEST(MessagePrint, PrintsThroughCups) {
  if (!qEnvironmentVariableIsSet("CUPS_SERVER")) GTEST_SKIP() << "needs the cups fixture";
  Fixture fx;
  fx.data.accountName.clear();
  MessagePrintPorts ports = fx.ports();
  // Goes straight to the system dialog with the start format, with no preview in between. The
  // other ports stay the fixture's, so error sheets are still recorded, but presented and pdf are
  // not filled in.
  ports.present = [](QWidget* context, print::PrintRequest request) {
    const print::PageFormat format = request.format;
    return print::runPrintDialog(context, request, format);
  };
  // Created before the first print and kept for both, so its count is 1 after the selection and 2
  // after the attachment.
  DialogAccepter accepter;

  const ChatMessage own = withFields(message("my own line", false, 1), [](ChatMessageFields& f) { f.isMe = true; });
  const ChatMessage stranger = withFields(message("from nobody known", false, 2), [](ChatMessageFields& f) {
    f.senderName.clear();
    f.userId = "u-stranger";
  });
  const ChatMessage forward = withFields(message("", false, 3), [](ChatMessageFields& f) {
    f.type = "forward";
    f.forwardedMessage = std::make_shared<const ChatMessage>(withFields(message("passed along"), [](ChatMessageFields& g) {
      g.senderName = "Zed";
      g.userId = "u-zed";
    }));
  });
  QStringList before = cupsPdfOutput().entryList({QStringLiteral("*.pdf")}, QDir::Files);
  QCoro::waitFor(printMessages(&fx.screen, ports, {own, stranger, forward}, chatTitled(QStringLiteral("Crew"))));
  EXPECT_EQ(accepter.accepted, 1);
  ASSERT_TRUE(fx.printed.sheets.isEmpty()) << fx.printed.sheets.join('\n').toStdString();
  const QByteArray selection = takeNewCupsPdf(before);
  ASSERT_FALSE(selection.isEmpty()) << "no PDF from cups-pdf in " << cupsPdfOutput().path().toStdString();
  const QString text = pdfText(selection);
  qsizetype at = 0;
  // Minutes 1 and 2 give the stamps 09:08 and 09:09. The text is read from the queue's output, so
  // it has passed through the printer path and not just the PDF builder.
  for (const char* raw : {"Crew", "You · 05.03.2025 09:08", "my own line", "— · 05.03.2025 09:09", "from nobody known",
                               "Forwarded from Zed", "passed along", "Pelorin Chat · 1 / 1"}) {
    const QString piece = QString::fromUtf8(raw);
    const qsizetype found = text.indexOf(piece, at);
    ASSERT_GE(found, 0) << piece.toStdString() << " in " << text.toStdString();
    at = found;
  }
  EXPECT_EQ(pdfPageSize(selection), QSizeF(595, 842));

  // A PDF attachment goes to the printer as it is: two pages, their texts.
  // (The queue's PostScript step drops ligature glyphs from the text, so these have none.)
  print::PdfDocument attachment;
  print::TextStyle style;
  style.families = {QStringLiteral("Roboto")};
  attachment.content.push_back(print::richText({print::TextRun{QStringLiteral("attached page one"), style, {}}}, style));
  attachment.content.push_back(print::pageBreak());
  attachment.content.push_back(print::richText({print::TextRun{QStringLiteral("attached page two"), style, {}}}, style));
  // The ports were made earlier, but their loader looks into files when it is called, so the
  // attachment added here is found.
  fx.files[9] = print::buildPdf(attachment);
  FileMessageMeta meta;
  meta.uploadId = 9;
  meta.contentType = "application/pdf";
  meta.filename = "report.pdf";
  // Listed again so that the wait below reacts to the attachment's job alone.
  before = cupsPdfOutput().entryList({QStringLiteral("*.pdf")}, QDir::Files);
  QCoro::waitFor(printPdfAttachment(&fx.screen, ports, meta));
  EXPECT_EQ(accepter.accepted, 2);
  const QByteArray printed = takeNewCupsPdf(before);
  ASSERT_FALSE(printed.isEmpty());
  EXPECT_EQ(pdfPageCount(printed), 2);
  const QString pages = pdfText(printed);
  EXPECT_TRUE(pages.contains("attached page one")) << pages.toStdString();
  // A missing second text gives -1 and fails here too, so this covers both its presence and its
  // place after the first.
  EXPECT_GT(pages.indexOf("attached page two"), pages.indexOf("attached page one"));
}
