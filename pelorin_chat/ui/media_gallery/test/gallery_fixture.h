/*
 * Tests make entries with item(), store their downloads under the same upload ids, and call open()
 * to push the screen and get a pointer to it. open() builds the ports from the fixture's fields
 * when it runs, so withActions, reactionPorts and language must be set before it. The port
 * callbacks capture the fixture, which therefore has to outlive the screen. After that, key()
 * drives the pages, while shownPage(), playersAlive() and userSheets show the outcome.
 */
#pragma once
// The gallery on the viewers' root navigator offscreen, with its items made
// from upload ids, the fake player and ports that record the user sheets.

#include <QTest>

#include "services/media/player/test/fake_media_player.h"
#include "ui/media_gallery/media_gallery_screen.h"
#include "ui/media_viewers/test/viewer_fixture.h"

namespace app::test {

using testing_support::FakeMediaPlayer;
using testing_support::FakeMediaPlayers;

inline MediaGalleryItem item(qint64 uploadId, bool video, QString caption = {}, QString sender = QStringLiteral("Bo"),
                      bool isMe = false) {
  MediaGalleryItem i;
  // The id runs through the names: item(7, true) has the file clip7.mp4 and the message id m7.
  i.meta = fileMeta(video ? QStringLiteral("clip%1.mp4").arg(uploadId) : QStringLiteral("pic%1.png").arg(uploadId),
                    video ? QStringLiteral("video/mp4") : QStringLiteral("image/png"), uploadId);
  i.messageId = QStringLiteral("m%1").arg(uploadId);
  i.senderName = std::move(sender);
  i.senderUserId = isMe ? QStringLiteral("u-me") : QStringLiteral("u-bo");
  i.isMe = isMe;
  i.sentAt = DateTime::utc(1'700'000'000'000'000);
  i.caption = std::move(caption);
  return i;
}

class MediaGalleryScreenTest : public ViewerFixture {
 protected:
  FakeMediaPlayers players;
  QStringList userSheets;
  bool withActions = true;
  std::optional<MediaGalleryReactionPorts> reactionPorts;  // the live reactions, when given
  std::optional<AppLocalizations> language;                 // the texts, when not the built-in English ones

  MediaGalleryScreen* open(QList<MediaGalleryItem> items, int initialIndex) {
    MediaGalleryPorts p;
    p.viewer = ports();
    p.openUserSheet = [this](QWidget*, QString id) { userSheets.append(id); };
    if (withActions) {
      // The same record is returned whatever file is asked about; with withActions false the port
      // stays empty, as in a read-only chat.
      p.actionsFor = [this](const FileMessageMeta&) { return actionsRecord(); };
    }
    if (reactionPorts) p.reactions = *reactionPorts;
    if (language) {
      p.texts = mediaGalleryTextsOf(*language);
      // The viewer ports carry texts of their own, so both sets have to change language together.
      p.viewer.texts = mediaViewerTextsOf(*language);
    }
    MediaGalleryScreen* screen = nullptr;
    // The builder hands the screen out through the local pointer, which is read only after
    // settle().
    navigator->push(new kit::PageRoute([&](QWidget* parent) -> QWidget* {
      screen = new MediaGalleryScreen(items, initialIndex, p, parent);
      return screen;
    }));
    settle();
    return screen;
  }
  void readyPicture(qint64 id) {
    downloads.set(id, DownloadedFileReady{testPictureBytes(QSize(400, 300)), QStringLiteral("image/png"),
                                          std::nullopt, {}, {}});
  }
  void readyVideo(qint64 id) {
    // A video is given by its path with empty bytes, while a picture is given by its bytes.
    downloads.set(id, DownloadedFileReady{{}, QStringLiteral("video/mp4"), QStringLiteral("/media/%1.mp4").arg(id),
                                          {}, {}});
  }
  static void key(MediaGalleryScreen* screen, Qt::Key k) {
    QTest::keyClick(screen, k);
    (void)QTest::qWaitFor([screen] { return !screen->pageView()->animating(); }, 2000);
    settle();
  }
  int playersAlive() const {
    int alive = 0;
    for (const auto& player : players.created) alive += player->disposed() ? 0 : 1;
    return alive;
  }
  static QString shownPage(MediaGalleryScreen* screen) {
    GalleryPage* page = screen->pageView()->pageAt(screen->currentIndex());
    return page ? page->objectName() : QString();
  }
};

}  // namespace app::test
