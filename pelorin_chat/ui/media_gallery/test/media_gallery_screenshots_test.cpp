// Screenshots of the gallery for people to look at (nothing compares
// pixels): a picture with the overlays shown and hidden, an expanded
// caption, a video playing with its seek bar, in the light and dark themes,
// in English and in Arabic (right to left).
#include <QDir>
#include <QVideoSink>

#include "app_core_kit/fire_and_forget.h"
#include "gallery_fixture.h"
#include "services/media/player/video_view.h"
#include "ui/media_viewers/zoomable_image_view.h"

namespace app::test {
namespace {

// Runs its tests once for each mix of light or dark theme and English or Arabic, and writes the
// window to a PNG at chosen moments. SetUp prepares the theme, the texts and the layout direction
// before a test opens its gallery, and TearDown turns the direction back. The tests drive the
// screen into a state, wait until it is reached and call save(), so a failure means a missing
// state or an unwritten file. The steps within a test build on each other: overlays shown for the
// picture are still up when the video page comes.
class MediaGalleryScreenshots : public MediaGalleryScreenTest,
                                public ::testing::WithParamInterface<std::tuple<bool, bool>> {
 protected:
  void SetUp() override {
    setDark(std::get<0>(GetParam()));
    if (std::get<1>(GetParam())) {
      language = lookupAppLocalizations(AppLocale::fromName(u"ar"));
      new AppLocalizationsScope(window.get(), *language);
      // The texts and the mirroring are set separately, so Arabic needs both the language above
      // and this call.
      window->setLayoutDirection(Qt::RightToLeft);
    }
    // The temporary folder is used when the variable is not set. mkpath() also succeeds if the
    // folder already exists, so repeated runs overwrite their own pictures.
    folder = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + "/media_gallery");
    QDir().mkpath(folder);
  }
  void TearDown() override { window->setLayoutDirection(Qt::LeftToRight); }
  void save(const QString& name) {
    settle();
    // Theme and language are part of the name, so the four runs keep apart: "image_overlays" in
    // dark Arabic becomes gallery_image_overlays_dark_ar.png.
    const QString path = folder + "/gallery_" + name + (std::get<0>(GetParam()) ? "_dark" : "_light") +
                         (std::get<1>(GetParam()) ? "_ar" : "_en") + ".png";
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
  }
  QString folder;
};

TEST_P(MediaGalleryScreenshots, ImageVideoOverlaysAndCaption) {
  // The same size as the frame handed over further down, so the picture fits the video area
  // without distortion.
  players.configure = [](FakeMediaPlayer& p) { p.readySize = QSize(640, 360); };
  const QString caption = QStringLiteral(
      "The harbour at dawn, before the ferries start. The light came in low over the water and the "
      "cranes stood dark against it; we waited a long while for the fog to lift.\nSecond line.\nThird "
      "line.\nFourth line, cut while collapsed.\nFifth line.\nSixth line.");
  MediaGalleryScreen* screen =
      open({item(1, false, caption, QStringLiteral("Carol Cole")), item(2, true), item(3, false)}, 0);
  readyPicture(1);
  auto* page = static_cast<GalleryImagePage*>(screen->pageView()->pageAt(0));
  ASSERT_TRUE(QTest::qWaitFor([page] { return page->imageView()->hasImage(); }, 5000));
  save("image_overlays");
  screen->tapBottomBar();
  save("image_caption_expanded");
  screen->tapBottomBar();
  screen->toggleUi();
  // The fade has to be over, or the shot would catch half-transparent bars.
  ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->overlayOpacity() == 0; }, 1000));
  save("image_no_overlays");
  screen->toggleUi();
  ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->overlayOpacity() == 1; }, 1000));

  readyVideo(2);
  key(screen, Qt::Key_Right);
  settle();
  ASSERT_FALSE(players.created.empty());
  FakeMediaPlayer& player = players.last();
  // The fake player decodes nothing; without a frame placed in its sink by hand the video area
  // would stay empty.
  player.videoSink()->setVideoFrame(videoFrameOf(QImage::fromData(testPictureBytes(QSize(640, 360)))));
  player.reportPosition(std::chrono::milliseconds(3'400));
  auto* video = static_cast<GalleryVideoPage*>(screen->pageView()->pageAt(1));
  ASSERT_TRUE(video->playerView());
  ASSERT_TRUE(screen->seekBandShown());
  save("video_overlays");
  screen->toggleUi();
  ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->overlayOpacity() == 0; }, 1000));
  save("video_no_overlays");
  // Paused on the player itself while the overlays are hidden, so the shot shows what a pause
  // alone puts on the screen.
  testing_support::runTask(player.pause());
  save("video_paused");
}

TEST_P(MediaGalleryScreenshots, ReactionChipsAndWhoReacted) {
  const auto reaction = [](const QString& symbol, const QString& user) {
    return *MessageReaction::fromParts(std::nullopt, std::nullopt, symbol, symbol, user, DateTime::utc(0), DateTime::utc(0));
  };
  // Three hearts and one fire make two chips with different counts. u2 is not among the contacts,
  // so the sheet also has a row for an unknown user.
  const ChatMessage message(ChatMessageFields{
      .id = "m1", .chatId = "c",
      .reactions = {reaction("❤️", "u1"), reaction("🔥", "me"), reaction("❤️", "me"), reaction("❤️", "u2")}});
  AppData data;
  data.accountQrId = "me";
  data.accountName = "Alice Adams";
  data.pelorinContacts = {PelorinContact{.id = "u1", .name = "Uma Ortiz"}};
  MediaGalleryReactionPorts r;
  // The same message is returned for any id. The watch and toggle ports stay unset, as nothing
  // here changes the state or taps a chip.
  r.message = [message](const QString&) { return std::optional<ChatMessage>(message); };
  r.data = [&data] { return &data; };
  reactionPorts = r;
  readyPicture(1);
  MediaGalleryScreen* screen = open({item(1, false, QStringLiteral("Lunch at the harbour"), QStringLiteral("Carol Cole"))}, 0);
  save("reaction_chips");
  // Started without waiting for its end, because the sheet must still be open when save() settles
  // and grabs the window.
  fireAndForget(screen->_showReactionUsersSheet(message, "❤️"), "test");
  save("reaction_users_sheet");
}

// Two Bool generators combine into four pairs, read in SetUp as dark first and Arabic second.
INSTANTIATE_TEST_SUITE_P(Themes, MediaGalleryScreenshots,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

}  // namespace
}  // namespace app::test
