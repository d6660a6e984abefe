#pragma once
// The viewers on a root navigator in an offscreen window, with the
// download state in a map, the fake player and clock, and ports that record
// what the viewers ask of the program.

#include <gtest/gtest.h>

#include <QImage>
#include <QList>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <memory>
#include <ostream>

#include "app_ui_kit/navigator.h"
#include "services/media/player/test/fake_media_player.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"
#include "ui/file_tiles/test/tile_fakes.h"
#include "ui/media_viewers/fullscreen_image_screen.h"
#include "ui/media_viewers/fullscreen_video_screen.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
QT_END_NAMESPACE

namespace app::test {

// Encoded picture bytes of a test card (quadrants in four colours).
QByteArray testPictureBytes(QSize size, const char* format = "PNG");
// A video frame of a picture, for a player's sink.
QVideoFrame videoFrameOf(const QImage& picture);

class ViewerFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  ViewerFixture();
  ~ViewerFixture() override;

  // The ports, recording into the lists below.
  MediaViewerPorts ports();
  std::optional<ChatMessageActions> actionsRecord();

  FullscreenImageScreen* openImage(const FileMessageMeta& meta, std::optional<ChatMessageActions> actions);
  FullscreenVideoScreen* openVideo(const FileMessageMeta& meta, std::optional<ChatMessageActions> actions);
  // Runs posted events (the viewers start after their first frame).
  static void settle(int rounds = 4);
  bool viewerOpen() const { return navigator->routes().size() > 1; }
  void setDark(bool dark);

  std::unique_ptr<QWidget> window;
  kit::Navigator* navigator = nullptr;
  FakeDownloads downloads;
  testing_support::FakeClock clock;
  QTemporaryDir temp;

  QList<ShareRequest> shares;
  QList<FileMessageMeta> saves;
  QList<FileMessageMeta> opens;
  QList<ChatMessageActions> menus;
  QStringList errors;
  QStringList snacks;
  QList<qint64> tempWrites;
  int deletes = 0;
  int prints = 0;
};

}  // namespace app::test
