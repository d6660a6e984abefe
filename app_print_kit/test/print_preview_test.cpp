/*
 * Drives the print preview in a real widget window, with the PDF build, the guard and the print
 * dialog replaced by small coroutines that note their calls in a shared Recorder. presentInto()
 * runs detached, so the tests pump the event loop by hand and read its outcome from a bool.
 * Recorder, window and bool are reached through raw pointers and must outlive the presentation.
 * The last test checks the page format helpers without any window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QImageWriter>
#include <QToolButton>
#include <qcorosignal.h>
#include <qcorotask.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_print_kit/print_preview_screen.h"
#include "app_ui_kit/navigator.h"
#include "pdf_tools.h"

using namespace print;

namespace {

// w and h are the stored pixel size. For JPEG the turn is written as orientation metadata and the
// pixels stay as they are, so a reader must apply it to learn the shown shape.
QByteArray jpeg(int w, int h, QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setTransformation(turn);
  writer.write(image);
  return bytes;
}

// fail and printResult are set by the test to steer the fakes; the other fields are filled by
// them. Both switches are read at call time, so a test can flip them between two clicks.
struct Recorder {
  QList<PageFormat> builds;
  QStringList log;
  bool fail = false;
  int guarded = 0;
  bool printResult = false;
  QList<bool> dialogLayouts;
};

QCoro::Task<QByteArray> buildFor(Recorder* r, PageFormat format) {
  // Noted before the possible throw, so failed builds count as well.
  r->builds << format;
  // Thrown inside a coroutine, the error is kept in the task and reaches whoever awaits it.
  if (r->fail) throw PdfBuildError("boom");
  PdfDocument doc;
  doc.format = format;
  TextStyle s;
  s.families = {QStringLiteral("Roboto")};
  // A break follows the last page too, yet the preview is expected to show 3 pages, since a break
  // with nothing after it adds none.
  for (int i = 0; i < 3; ++i) {
    doc.content.push_back(richText({TextRun{QStringLiteral("page %1").arg(i + 1), s, {}}}, s));
    doc.content.push_back(pageBreak());
  }
  co_return buildPdf(doc);
}

// fn is taken by value so that the callable and its captures stay alive in this coroutine's frame
// while the task it started is awaited.
QCoro::Task<bool> guardFor(Recorder* r, std::function<QCoro::Task<bool>()> fn) {
  ++r->guarded;
  QCoro::Task<bool> running = fn();
  const bool result = co_await running;
  co_return result;
}

QCoro::Task<bool> fakeDialog(Recorder* r, bool dynamicLayout) {
  r->dialogLayouts << dynamicLayout;
  co_return r->printResult;
}

PrintRequest requestFor(Recorder* r, bool dynamicLayout) {
  PrintRequest q;
  q.dynamicLayout = dynamicLayout;
  q.format = PageFormat::a4();
  q.l10n = {QStringLiteral("Print…"), QStringLiteral("Failed to print")};
  q.log = [r](const QString& line) { r->log << line; };
  q.name = QStringLiteral("Doc");
  // The lambda is no coroutine itself; it hands r and the format to one as parameters, which are
  // copied into that coroutine's frame and don't depend on the lambda's lifetime.
  q.build = [r](PageFormat f) { return buildFor(r, f); };
  q.guard = [r](std::function<QCoro::Task<bool>()> fn) { return guardFor(r, std::move(fn)); };
  return q;
}

struct Window {
  QWidget window;
  kit::Navigator* navigator;
  QWidget* home;
  Window() {
    window.resize(900, 700);
    navigator = new kit::Navigator(&window);
    navigator->resize(window.size());
    home = new QWidget;
    // The route's builder captures this, so a Window has to stay where it was constructed.
    navigator->push(new kit::PageRoute([this](QWidget*) { return home; }));
    window.show();
  }
  PrintPreviewScreen* preview() const { return navigator->findChild<PrintPreviewScreen*>(); }
};

QCoro::Task<> presentInto(Window* w, Recorder* r, bool* out, bool dynamicLayout = true) {
  QCoro::Task<bool> presenting = presentPrint(w->home, requestFor(r, dynamicLayout));
  *out = co_await presenting;
}

void waitShown(PrintPreviewScreen* screen) {
  // Up to 200 rounds limited to 20 ms each make about 4 seconds of waiting. It returns at once
  // when building() is false, so a rebuild must have started before this is called.
  for (int i = 0; i < 200 && screen->building(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_FALSE(screen->building());
}

}  // namespace

TEST(PrintPreview, RebuildsOnFormatAndOrientation) {
  Recorder r;
  Window w;
  // Starts as true so that the false expected at the end proves that closing the preview really
  // delivered a result.
  bool printed = true;
  app::fireAndForget(presentInto(&w, &r, &printed), QStringLiteral("test"));
  QCoreApplication::processEvents();
  PrintPreviewScreen* screen = w.preview();
  ASSERT_TRUE(screen);
  waitShown(screen);
  EXPECT_EQ(screen->pageCount(), 3);
  EXPECT_EQ(r.log.value(0), "open preview name=Doc");
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR");
  if (!dir.isEmpty()) {
    QDir().mkpath(dir);
    w.window.grab().save(dir + "/print_preview_a4.png");
  }
  screen->formatChooser()->setCurrentIndex(1);
  // setCurrentIndex() doesn't emit activated(), which Qt reserves for a choice by the user, so the
  // test emits it itself.
  emit screen->formatChooser()->activated(1);
  waitShown(screen);
  EXPECT_EQ(r.builds.last(), PageFormat::a5());
  screen->orientationSwitch()->setChecked(true);
  waitShown(screen);
  EXPECT_EQ(r.builds.last(), PageFormat::a5().landscape());
  // One build each for A4, A5 and A5 landscape; a change that triggered two builds would show
  // here.
  EXPECT_EQ(r.builds.size(), 3);
  ASSERT_TRUE(w.navigator->pop());
  QCoreApplication::processEvents();
  EXPECT_FALSE(printed);
}

TEST(PrintPreview, FailureTextAndPrintAction) {
  Recorder r;
  r.fail = true;
  Window w;
  // The seam is shared by the whole process. The fake never calls the BuildPdf it is given, so
  // printing can succeed below although r.fail stays set.
  printSeam().layoutPdf = [&r](QWidget*, bool dynamicLayout, PageFormat, QString, BuildPdf) {
    return fakeDialog(&r, dynamicLayout);
  };
  bool printed = false;
  app::fireAndForget(presentInto(&w, &r, &printed, false), QStringLiteral("test"));
  QCoreApplication::processEvents();
  PrintPreviewScreen* screen = w.preview();
  ASSERT_TRUE(screen);
  waitShown(screen);
  EXPECT_TRUE(screen->showsFailure());
  EXPECT_TRUE(r.log.contains("preview render failed: boom"));
  // Without dynamic layout only the print action is there.
  EXPECT_EQ(screen->formatChooser(), nullptr);
  EXPECT_EQ(screen->orientationSwitch(), nullptr);

  // A cancelled dialog leaves the preview open.
  screen->printButton()->click();
  // A cancelled dialog changes nothing that could be waited for, so a few rounds simply give the
  // coroutines time to finish.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(r.guarded, 1);
  EXPECT_EQ(r.dialogLayouts, QList<bool>{false});
  // The log cuts the size to whole points, 841.89 to 841, whereas the written PDF rounds it to
  // 842.
  EXPECT_TRUE(r.log.contains("preview → layoutPdf name=Doc format=595x841"));
  EXPECT_EQ(r.log.last(), "preview ← layoutPdf printed=false");
  EXPECT_EQ(w.preview(), screen);

  r.printResult = true;
  screen->printButton()->click();
  for (int i = 0; i < 20 && w.navigator->routes().size() > 1; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(w.navigator->routes().size(), 1);
  // The route can be gone before presentInto() has resumed; one more round lets it store the
  // result.
  QCoreApplication::processEvents();
  EXPECT_TRUE(printed);
  // The replacement refers to the local r, so it must be gone before r is destroyed.
  printSeam() = qtPrintSeam();
}

TEST(PrintFormats, PhotoPagesAndMargins) {
  struct Case {
    QByteArray bytes;
    bool landscape;
  };
  // The last three cases have a turn: 90 or 270 degrees swaps the sides, so a stored 3000 x 2000
  // is shown as 2000 x 3000 and gets a portrait page, while 180 keeps landscape. A square picture
  // counts as portrait.
  const Case cases[] = {{jpeg(3000, 2000), true},
                        {jpeg(2000, 3000), false},
                        {jpeg(2000, 2000), false},
                        {jpeg(3000, 2000, QImageIOHandler::TransformationRotate90), false},
                        {jpeg(2000, 3000, QImageIOHandler::TransformationRotate270), true},
                        {jpeg(3000, 2000, QImageIOHandler::TransformationRotate180), true}};
  for (const Case& c : cases) {
    const PageFormat f = printImageInitialFormat(c.bytes);
    EXPECT_EQ(f.isLandscape(), c.landscape) << &c - cases;
    EXPECT_EQ(f.marginLeft, 56.69);
    EXPECT_EQ(f.portrait(), PageFormat::a4());
  }
  // Points per millimetre. 5 mm are about 14.17 points and get raised to the minimum of 28.35,
  // while 25 mm are about 70.87 and stay unchanged.
  const qreal mm = 72 / 25.4;
  const PageFormat small = printImagePageFormat({595.28, 841.89, 5 * mm, 5 * mm, 5 * mm, 5 * mm});
  EXPECT_EQ(small.marginTop, 28.35);
  EXPECT_EQ(small.marginRight, 28.35);
  const PageFormat wide = printImagePageFormat({595.28, 841.89, 25 * mm, 25 * mm, 25 * mm, 25 * mm});
  EXPECT_DOUBLE_EQ(wide.marginBottom, 25 * mm);
  EXPECT_EQ(chooserFormats().size(), 4);
  EXPECT_EQ(chooserFormats()[3].format, (PageFormat{612, 1008, 72, 72, 72, 72}));
}

int main(int argc, char** argv) {
  // Widgets need a QApplication; a QGuiApplication is not enough. It has to exist before the fonts
  // are registered.
  QApplication app(argc, argv);
  print::testing::loadPrintFontsForTests();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
