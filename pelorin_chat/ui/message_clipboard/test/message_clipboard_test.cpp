// The clipboard for messages on a real X clipboard (an Xvfb of the test's
// own), filled by another program: xclip for one format, or this binary
// started with --serve for several formats at once.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>

#include "app_log_kit/app_log.h"
#include "app_log_kit/app_logger.h"
#include "app_log_kit/log_store.h"
#include "app_ui_kit/markdown/html_to_markdown.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"
#include "testing/xvfb_server.h"
#include "ui/message_clipboard/clipboard_source.h"
#include "ui/message_clipboard/message_clipboard.h"

namespace app {
namespace {

// Path of this test binary, set in main before the tests run, so that serve can start it a second
// time.
QString g_self;

// Records the formats asked for, then asks the system clipboard.
class WatchedSource : public ClipboardSource {
 public:
  // Holds a format once for each offers call and once for each data call, in order.
  QStringList asked;
  std::optional<QString> plainText() override { return systemClipboardSource().plainText(); }
  void setPlainText(const QString& t) override { systemClipboardSource().setPlainText(t); }
  bool offers(const QString& mime) override {
    asked << mime;
    return systemClipboardSource().offers(mime);
  }
  QByteArray data(const QString& mime) override {
    asked << mime;
    return systemClipboardSource().data(mime);
  }
  void writeNoItems() override { systemClipboardSource().writeNoItems(); }
};

// Runs the real MessageClipboard against the real clipboard, but with a fake clock, a temporary
// folder of its own and a converter that notes its thread.
class MessageClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_temp.isValid());
    clock = std::make_unique<testing_support::FakeClock>();
    MessageClipboard::Deps deps;
    deps.source = &source;
    deps.clock = clock.get();
    deps.tempDir = [this] { return _temp.path(); };
    // Compares the current thread with the application's before doing the real conversion. The
    // flag is atomic because a worker may be the one writing it.
    deps.convert = [this](const QString& html) {
      convertedOnWorker = QThread::currentThread() != QCoreApplication::instance()->thread();
      return kit::htmlToMarkdown(html);
    };
    clipboard = std::make_unique<MessageClipboard>(deps);
    // The log store outlives a single test, so lines of an earlier one would otherwise show up in
    // pasteLog.
    appLogger().store().clear();
  }
  void TearDown() override {
    // A server process left running would still own the clipboard when the next test starts.
    if (_owner.state() != QProcess::NotRunning) {
      _owner.kill();
      _owner.waitForFinished(3000);
    }
  }

  // Waits until this process sees a new clipboard owner.
  void awaitOwnerChange(const std::function<void()>& start) {
    bool changed = false;
    // Connected before start runs, so that a quick change of owner is not missed.
    auto c = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [&] { changed = true; });
    start();
    // Polls for at most 100 times 20 ms, about two seconds, and keeps events running, without
    // which the signal would not arrive.
    for (int i = 0; i < 100 && !changed; ++i) QTest::qWait(20);
    // The lambda refers to a local variable, so the connection must not outlive this call.
    QObject::disconnect(c);
    ASSERT_TRUE(changed) << "the other program did not take the clipboard";
    QTest::qWait(50);
  }

  // xclip owns the clipboard with one format from the bytes.
  void xclip(const QString& mime, const QByteArray& bytes) {
    const QString file = _temp.filePath(QStringLiteral("xclip-input"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closing flushes the bytes, which xclip reads from the file in another process.
    f.close();
    // xclip goes to the background to serve the selection, so execute returns while the clipboard
    // stays owned. A failed assertion in the lambda leaves only the lambda.
    awaitOwnerChange([&] {
      ASSERT_EQ(QProcess::execute(QStringLiteral("xclip"),
                                  {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"), mime,
                                   QStringLiteral("-i"), file}),
                0);
    });
  }

  // This binary, started again, owns the clipboard with several formats.
  void serve(const QList<std::pair<QString, QByteArray>>& formats) {
    // The former server goes first, and its loss of the clipboard gets 100 ms to be noticed, so
    // that it is less likely to be taken for the new owner's arrival.
    if (_owner.state() != QProcess::NotRunning) {
      _owner.kill();
      _owner.waitForFinished(3000);
      QTest::qWait(100);
    }
    QStringList args{QStringLiteral("--serve")};
    int n = 0;
    // Each format travels as a file and an argument such as image/png=<folder>/serve-0. Empty
    // bytes make an empty file, hence a format offered without data.
    for (const auto& [mime, bytes] : formats) {
      const QString file = _temp.filePath(QStringLiteral("serve-%1").arg(n++));
      QFile f(file);
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(bytes);
      f.close();
      args << mime + u'=' + file;
    }
    awaitOwnerChange([&] {
      _owner.start(g_self, args);
      ASSERT_TRUE(_owner.waitForStarted(5000));
    });
  }

  // Only the paste lines count, so that other log entries cannot disturb the exact comparisons.
  QStringList pasteLog() const {
    QStringList lines;
    for (const LogEntry& e : appLogger().store().entries()) {
      if (e.message.startsWith(QLatin1String("[paste]"))) lines << e.message;
    }
    return lines;
  }

  WatchedSource source;
  std::unique_ptr<testing_support::FakeClock> clock;
  std::unique_ptr<MessageClipboard> clipboard;
  std::atomic<bool> convertedOnWorker{false};

 private:
  QTemporaryDir _temp;
  QProcess _owner;
};

// The bytes need not form a whole image, because the clipboard code passes them on without
// decoding them.
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray("png-bytes");
const QByteArray kJpeg = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray("jpeg-bytes");

// A file that cannot be opened reads as empty, which then fails the comparison with the expected
// bytes.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(MessageClipboardTest, ImagesComeInTheTablesOrderAndAnEmptyFormatFallsThrough) {
  // Both files below are expected under this one time, so only their extensions tell them apart.
  const QString prefix = QStringLiteral("tt-paste-%1").arg(clock->nowMicros());

  // JPEG is listed first here, yet PNG must win: the code's table decides, not the owner's order.
  serve({{QStringLiteral("image/jpeg"), kJpeg}, {QStringLiteral("image/png"), kPng}});
  EXPECT_TRUE(clipboard->clipboardHasImage());
  auto png = testing_support::runTask(clipboard->readImageFromClipboard());
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->mimeType, QStringLiteral("image/png"));
  EXPECT_EQ(QFileInfo(png->path).fileName(), prefix + QStringLiteral(".png"));
  EXPECT_EQ(readAll(png->path), kPng);

  // PNG is offered but has no bytes, so the reader must move on to JPEG.
  serve({{QStringLiteral("image/png"), QByteArray()}, {QStringLiteral("image/jpeg"), kJpeg}});
  auto jpeg = testing_support::runTask(clipboard->readImageFromClipboard());
  ASSERT_TRUE(jpeg.has_value());
  EXPECT_EQ(jpeg->mimeType, QStringLiteral("image/jpeg"));
  EXPECT_EQ(QFileInfo(jpeg->path).fileName(), prefix + QStringLiteral(".jpg"));
  EXPECT_EQ(readAll(jpeg->path), kJpeg);

  // The length is given because the data holds a zero byte; without it the array would end after
  // three bytes.
  xclip(QStringLiteral("image/tiff"), QByteArray("II*\0tiff", 8));
  auto tiff = testing_support::runTask(clipboard->readImageFromClipboard());
  ASSERT_TRUE(tiff.has_value());
  EXPECT_EQ(tiff->mimeType, QStringLiteral("image/tiff"));

  xclip(QStringLiteral("text/plain"), QByteArray("just text"));
  EXPECT_FALSE(clipboard->clipboardHasImage());
  EXPECT_FALSE(testing_support::runTask(clipboard->readImageFromClipboard()).has_value());
}

// HTML padded to a length with a comment: the same markdown at any length.
QByteArray paddedHtml(qsizetype length) {
  // Head and tail take 68 bytes, which is the least length allowed; 65,535 leaves 65,467 filler
  // bytes. The text is ASCII, so bytes and characters count alike, as the threshold counts
  // characters.
  const QByteArray head = "<p><b>Bold</b> and plain</p><ul><li>one</li><li>two</li></ul><!--";
  const QByteArray tail = "-->";
  return head + QByteArray(length - head.size() - tail.size(), 'x') + tail;
}

TEST_F(MessageClipboardTest, HtmlBelowTheThresholdConvertsInlineAndFromItOnAWorkerWithTheSameText) {
  // One character below the threshold.
  xclip(QStringLiteral("text/html"), paddedHtml(65535));
  const auto inlineText = testing_support::runTask(clipboard->readClipboardTextForMessage());
  EXPECT_FALSE(convertedOnWorker.load());
  ASSERT_TRUE(inlineText.has_value());
  EXPECT_EQ(*inlineText, QStringLiteral("**Bold** and plain\n\n- one\n- two"));

  // Exactly the threshold, which already belongs to the worker.
  xclip(QStringLiteral("text/html"), paddedHtml(65536));
  const auto workerText = testing_support::runTask(clipboard->readClipboardTextForMessage());
  EXPECT_TRUE(convertedOnWorker.load());
  EXPECT_EQ(workerText, inlineText);
  // The markdown has 31 characters: 18 in the first line, 2 line breaks, 5 for each item and 1
  // break between them. The full list also shows that each paste logs once.
  EXPECT_EQ(pasteLog(), (QStringList{QStringLiteral("[paste] html 65535 chars | markdown 31 chars"),
                                     QStringLiteral("[paste] html 65536 chars | markdown 31 chars")}));
}

TEST_F(MessageClipboardTest, UnformattedHtmlAndPlainPasteTheTextAndPlainReadsNoHtml) {
  // Wholly bold text counts as unformatted for the converter, which returns none, so the plain
  // text is pasted. The HTML is 22 characters long, as the log line says.
  serve({{QStringLiteral("text/html"), QByteArray("<p><b>all bold</b></p>")},
         {QStringLiteral("text/plain"), QByteArray("all bold")}});
  EXPECT_EQ(testing_support::runTask(clipboard->readClipboardTextForMessage()), QStringLiteral("all bold"));
  EXPECT_EQ(pasteLog(), QStringList{QStringLiteral("[paste] html 22 chars | no formatting, plain text")});

  appLogger().store().clear();
  // Forgets the requests of the first paste, so that the check below sees only those of the plain
  // one.
  source.asked.clear();
  EXPECT_EQ(testing_support::runTask(clipboard->readClipboardTextForMessage(true)), QStringLiteral("all bold"));
  EXPECT_FALSE(source.asked.contains(QStringLiteral("text/html")));
  EXPECT_TRUE(pasteLog().isEmpty());

  xclip(QStringLiteral("text/plain"), QByteArray("no html here"));
  EXPECT_EQ(testing_support::runTask(clipboard->readClipboardTextForMessage()), QStringLiteral("no html here"));
  EXPECT_EQ(pasteLog(), QStringList{QStringLiteral("[paste] no html in clipboard, plain text")});
}

TEST_F(MessageClipboardTest, ClearingEmptiesTheTextAndTheRichClipboard) {
  serve({{QStringLiteral("text/plain"), QByteArray("secret")}, {QStringLiteral("image/png"), kPng}});
  ASSERT_TRUE(clipboard->clipboardHasImage());
  clipboard->clearClipboard();
  EXPECT_FALSE(clipboard->clipboardHasImage());
  // After clearing, none and an empty text are equally good.
  EXPECT_EQ(source.plainText().value_or(QString()), QString());
  // The other side sees it too.
  QProcess reader;
  reader.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
  // This process may now be the clipboard's owner and has to answer xclip's request, so the wait
  // that follows keeps the event loop running instead of blocking.
  ASSERT_TRUE(reader.waitForStarted(3000));
  while (reader.state() != QProcess::NotRunning) QTest::qWait(20);
  EXPECT_TRUE(reader.readAllStandardOutput().isEmpty());
}

// --serve mime=file...: owns the clipboard with those formats until another
// program takes it (or 30 s pass).
int serveClipboard(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  auto* data = new QMimeData();
  // Starts at 2, after the program's name and --serve.
  for (int i = 2; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    // Splits at the first equals sign: in image/png=/x/serve-0 it stands at 9, leaving the MIME
    // name before it and the path after it.
    const qsizetype eq = arg.indexOf(u'=');
    data->setData(arg.left(eq), readAll(arg.mid(eq + 1)));
  }
  QGuiApplication::clipboard()->setMimeData(data);
  QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &app, [] {
    // The signal can also come while this process still owns the clipboard, so ownership is
    // checked before quitting.
    if (!QGuiApplication::clipboard()->ownsClipboard()) QCoreApplication::quit();
  });
  // Ends a server whose test run died without killing it.
  QTimer::singleShot(30000, &app, &QCoreApplication::quit);
  return app.exec();
}

}  // namespace
}  // namespace app

int main(int argc, char** argv) {
  // Must be set before any application object exists; standing above the branch, it holds for the
  // serving process too.
  qputenv("QT_QPA_PLATFORM", "xcb");
  // The serving process leaves here, before a second Xvfb would start, and uses the display
  // inherited from the test run.
  if (argc >= 2 && std::string(argv[1]) == "--serve") return app::serveClipboard(argc, argv);
  testing_support::XvfbServer xvfb = testing_support::startXvfbServer("640x480x24");
  if (xvfb.display.empty()) {
    std::fprintf(stderr, "no Xvfb display\n");
    return 1;
  }
  // Set before the application connects to X, and inherited by xclip and the serving process.
  qputenv("DISPLAY", QByteArray::fromStdString(xvfb.display));
  int code = 1;
  {
    // The inner scope destroys the application, and with it the X connection, before the server is
    // stopped below.
    QGuiApplication app(argc, argv);
    // The path is available only once the application object exists.
    app::g_self = QCoreApplication::applicationFilePath();
    ::testing::InitGoogleTest(&argc, argv);
    code = RUN_ALL_TESTS();
  }
  testing_support::stopXvfbServer(xvfb);
  return code;
}
