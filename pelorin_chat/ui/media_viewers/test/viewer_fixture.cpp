/*
 * Puts an image or video viewer on a navigator in a real window and records what the viewer asks
 * for through its ports. The constructor pushes a base page, openImage and openVideo push a viewer
 * above it, and settle() then runs the queued events so that the viewer has started when the test
 * looks at it. The port callbacks append to the fixture's own lists and counters, so a test acts
 * on the screen, settles, and reads those members. Ports and actions hold a pointer to the fixture
 * and must not be used after it is gone.
 */
#include "viewer_fixture.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QVideoFrameFormat>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/text_exception.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/theme.h"

namespace app::test {

// Halves round down and the right and bottom quadrants take the remainder, so a width of 101
// splits into 50 and 51 and the fills cover the whole uninitialised image.
QByteArray testPictureBytes(QSize size, const char* format) {
  QImage image(size, QImage::Format_RGB32);
  QPainter p(&image);
  const int w = size.width() / 2;
  const int h = size.height() / 2;
  p.fillRect(0, 0, w, h, QColor(0xE5, 0x39, 0x35));
  p.fillRect(w, 0, size.width() - w, h, QColor(0x43, 0xA0, 0x47));
  p.fillRect(0, h, w, size.height() - h, QColor(0x1E, 0x88, 0xE5));
  p.fillRect(w, h, size.width() - w, size.height() - h, QColor(0xFD, 0xD8, 0x35));
  p.setPen(QPen(Qt::white, std::max(2, size.width() / 100)));
  p.drawEllipse(QRect(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 2));
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, 90);
  return bytes;
}

QVideoFrame videoFrameOf(const QImage& picture) {
  // On a little-endian machine an ARGB32 pixel lies in memory as B, G, R, A, which matches the
  // frame's BGRA8888 without swapping channels.
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_BGRA8888));
  frame.map(QVideoFrame::WriteOnly);
  // Rows are copied one by one because the frame's stride may be wider than 4 bytes per pixel
  // times the width.
  for (int y = 0; y < image.height(); ++y)
    memcpy(frame.bits(0) + y * frame.bytesPerLine(0), image.constScanLine(y), size_t(image.width()) * 4);
  frame.unmap();
  return frame;
}

namespace {

QCoro::Task<QString> writeTemp(QString folder, QByteArray bytes, qint64 uploadId) {
  // The exception is kept in the returned task and surfaces where the caller awaits it, so empty
  // bytes are a way to make the temp-file port fail.
  if (bytes.isEmpty()) throw TextError(QStringLiteral("the file holds no bytes"));
  const QString path = folder + QStringLiteral("/tt-%1.bin").arg(uploadId);
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  // Leaving the coroutine destroys the QFile, which flushes and closes it before the caller gets
  // the path.
  co_return path;
}

QCoro::Task<> recordSave(QList<FileMessageMeta>* saves, FileMessageMeta meta) {
  saves->append(meta);
  co_return;
}

QCoro::Task<> recordMenu(QList<ChatMessageActions>* menus, ChatMessageActions actions) {
  menus->append(actions);
  co_return;
}

QCoro::Task<> recordError(QStringList* errors, QWidget* context, QString message) {
  errors->append(message);
  kit::closeRoute(context);
  co_return;
}

QCoro::Task<bool> recordDelete(int* deletes) {
  ++*deletes;
  co_return true;
}

}  // namespace

void ViewerFixture::SetUpTestSuite() {
  // QApplication keeps references to argc and argv for its whole life, hence the statics. The qApp
  // check lets several suites in one process share one application.
  static int argc = 1;
  static char name[] = "media_viewers_test";
  static char* argv[] = {name, nullptr};
  if (!qApp) new QApplication(argc, argv);
  kit::Motion::setReduced(true);
}

ViewerFixture::ViewerFixture() {
  window = std::make_unique<QWidget>();
  window->resize(800, 600);
  navigator = new kit::Navigator(window.get());
  navigator->setGeometry(0, 0, 800, 600);
  // The base route counts as one, which is why viewerOpen() tests for more than one route.
  navigator->push(new kit::PageRoute([](QWidget* parent) {
    auto* base = new QWidget(parent);
    base->setObjectName(QStringLiteral("BasePage"));
    return base;
  }));
  kit::ThemeData::install(window.get(), kit::ThemeData::light());
  kit::setKitClock(&clock);
  window->show();
  settle();
}

ViewerFixture::~ViewerFixture() {
  // The window goes first, while the clock, lists and ports it may still use are alive; settle()
  // then runs the pending deletions. The clock is unset last, just before the member it points to
  // is destroyed.
  window.reset();
  settle();
  kit::setKitClock(nullptr);
}

void ViewerFixture::setDark(bool dark) {
  kit::ThemeData::install(window.get(), dark ? kit::ThemeData::dark() : kit::ThemeData::light());
}

void ViewerFixture::settle(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::processEvents();
    // processEvents() leaves deferred deletions that were posted outside an event loop, so they
    // are sent explicitly. Several rounds are run because handling one event may post another.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

MediaViewerPorts ViewerFixture::ports() {
  MediaViewerPorts p;
  p.downloads = &downloads;
  p.clock = &clock;
  p.writeBytesToTemp = [this](QByteArray bytes, QString, QString, qint64 id) {
    // The id is noted before the write, so an attempt that fails on empty bytes is recorded too.
    tempWrites.append(id);
    return writeTemp(temp.path(), std::move(bytes), id);
  };
  p.share = [this](QWidget*, ShareRequest request) { shares.append(request); };
  p.saveAs = [this](QWidget*, FileMessageMeta meta, bool) { return recordSave(&saves, std::move(meta)); };
  p.openFile = [this](QWidget*, FileMessageMeta meta) {
    opens.append(meta);
    return nothingToDo();
  };
  p.showMessageMenu = [this](QWidget*, ChatMessageActions actions) { return recordMenu(&menus, std::move(actions)); };
  p.dismissWithError = [this](QWidget* context, QString message) {
    return recordError(&errors, context, std::move(message));
  };
  p.showSnackBar = [this](QWidget*, QString text) { snacks.append(text); };
  return p;
}

std::optional<ChatMessageActions> ViewerFixture::actionsRecord() {
  ChatMessageFields fields;
  fields.id = QStringLiteral("m1");
  fields.chatId = QStringLiteral("c1");
  fields.type = QStringLiteral("file");
  fields.text = QStringLiteral("caption of the file");
  ChatMessageActions a{.message = ChatMessage(fields)};
  a.onDelete = [this] { return recordDelete(&deletes); };
  a.onPrint = [this] { ++prints; };
  a.onReply = [] {};
  return a;
}

FullscreenImageScreen* ViewerFixture::openImage(const FileMessageMeta& meta, std::optional<ChatMessageActions> actions) {
  FullscreenImageScreen* screen = nullptr;
  // meta and actions are copied into the page builder, but screen is captured by reference to fill
  // the local above, so the builder must not run after this method returns.
  navigator->push(new kit::PageRoute([&, meta, actions](QWidget* parent) -> QWidget* {
    screen = new FullscreenImageScreen(meta, actions, ports(), parent);
    return screen;
  }));
  settle();
  return screen;
}

FullscreenVideoScreen* ViewerFixture::openVideo(const FileMessageMeta& meta, std::optional<ChatMessageActions> actions) {
  FullscreenVideoScreen* screen = nullptr;
  navigator->push(new kit::PageRoute([&, meta, actions](QWidget* parent) -> QWidget* {
    screen = new FullscreenVideoScreen(meta, actions, ports(), parent);
    return screen;
  }));
  settle();
  return screen;
}

}  // namespace app::test
