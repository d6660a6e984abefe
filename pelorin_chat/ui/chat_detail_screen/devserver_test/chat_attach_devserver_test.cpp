// A file dropped on the chat screen on the devserver: a real 2 MB PNG
// dropped from the desktop (a Qt drop of its file URL on the screen), a
// caption typed, Enter: the file send starts with that file and caption
// through the upload tickets, and its optimistic message shows once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "alice_on_devserver.h"
#include "data/file_transfer/file_uploader_service.h"
#include "data/file_transfer/transfer_support.h"
#include "services/media/file_drop_target.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/composer/chat_composer.h"
#include "server_settings.h"

namespace app::test {
namespace {

using devrt::spinUntil;

// A PNG of about 2 MB: noise does not compress.
QString writeNoisePng(const QString& path) {
  QImage image(820, 820, QImage::Format_RGB32);
  quint32 seed = 12345;
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      line[x] = 0xFF000000u | (seed >> 8);
    }
  }
  image.save(path, "PNG");
  return path;
}

class ChatAttachDevserver : public AliceOnDevserver {
 protected:
  void TearDown() override {
    delete screen;
    installComposerFactory({});
    AliceOnDevserver::TearDown();
  }
  QPointer<ChatDetailScreen> screen;
};

TEST_F(ChatAttachDevserver, ADroppedPngAndItsCaptionGoOutAsOneFileMessage) {
  QTemporaryDir dir;
  const QString png = writeNoisePng(dir.filePath("desk.png"));
  ASSERT_GT(QFileInfo(png).size(), 1900 * 1024);
  FileUploaderService uploader(api, *clock, sslTrusting(qEnvironmentVariable("PELORIN_CA_FILE")));
  ASSERT_NO_FATAL_FAILURE(alice.start(api, *clock, server, &uploader));
  ASSERT_TRUE(spinUntil([&] { return !chatIdNamed(QStringLiteral("Dana Dunn")).isEmpty(); }));
  const QString chatId = chatIdNamed(QStringLiteral("Dana Dunn"));
  composer::installChatComposer({.clock = clock.get()});
  screen = new ChatDetailScreen(ChatDetailScreenArgs{.chatId = chatId}, *controller,
                                quiet.ports(*clock, [this](const QString& id) { socket->joinChat(id); }));
  screen->resize(900, 700);
  screen->show();
  ASSERT_TRUE(spinUntil([&] { return !screen->shownMessages().isEmpty(); }));
  auto* composer = qobject_cast<composer::ChatComposer*>(screen->composer());
  ASSERT_TRUE(composer);

  // The drag over the screen shows the hint; the drop attaches the file.
  FileDropTarget* target = screen->fileDropTarget();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(png)});
  const QPoint at(450, 300);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  EXPECT_TRUE(target->hintShown());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  EXPECT_FALSE(target->hintShown());
  ASSERT_TRUE(spinUntil([&] { return screen->fields()._attachFile == png; }));

  composer::ComposerInput* input = composer->view()->input();
  input->setFocus();
  QTest::keyClicks(input, "desk photo");
  QTest::keyClick(input, Qt::Key_Return);

  auto fileMessages = [&] {
    int n = 0;
    for (const ChatMessage& m : screen->shownMessages()) {
      if (m->text.compare(QStringLiteral("desk photo"), Qt::CaseInsensitive) == 0 && m->meta.value_or(QString()).contains("desk.png")) ++n;
    }
    return n;
  };
  ASSERT_TRUE(spinUntil([&] { return fileMessages() >= 1; })) << "the optimistic message shows";
  // The upload runs through its ticket and the server announces the file.
  ASSERT_TRUE(spinUntil([&] {
    for (const ChatMessage& m : screen->shownMessages()) {
      if (m->meta.value_or(QString()).contains("desk.png") && !m->id.startsWith("local-")) return true;
    }
    return false;
  }, 30000)) << "the devserver took the file";
  EXPECT_EQ(fileMessages(), 1) << "the message shows once";
  EXPECT_TRUE(spinUntil([&] { return !screen->fields()._attachFile; })) << "the send took the attachment";
  EXPECT_TRUE(composer->view()->input()->toPlainText().isEmpty());
}

}  // namespace
}  // namespace app::test
