// Each banner of the composer over the bottom input, light and dark, written
// to $PELORIN_SCREENSHOT_DIR; checks that each shows the banner it chose.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include "app_ui_kit/motion.h"
#include "map_tiles_fixture.h"
#include "app_ui_kit/theme.h"
#include "models/message_meta.h"
#include "testing/fake_clock.h"
#include "ui/chat_detail_screen/composer/composer_bottom_input.h"
#include "app_ui_kit/files/avatar_image_cache.h"
#include "ui/message_lines/message_chip_thumb.h"
#include "app_ui_kit/files/avatars.h"

namespace app::composer {
namespace {

// Builds one composer state per table entry, turns it into a banner, and grabs a 480 by 220 page
// holding it into a PNG. The helpers make the messages, chats and pictures those states refer to.
// Each state goes into a fresh ComposerTargets, which chooseComposerBanner reduces to a choice;
// that choice drives both the banner that is built and the object name it is checked against. Temp
// folder, app data and thumbnail store are shared by all pages. Pictures load asynchronously, so
// the page must be shown and repainted until they are in before it is saved.
ChatMessage msg(const QString& id, const QString& sender, const QString& text) {
  return ChatMessage(ChatMessageFields{.id = id, .chatId = "c9", .senderName = sender, .text = text});
}
Chat chat(const QString& id, const QString& title) {
  ChatFields f;
  f.id = id;
  f.title = title;
  return Chat(f);
}
QString picture(const QTemporaryDir& dir, const QString& name, QColor color) {
  QImage image(320, 240, QImage::Format_RGB32);
  image.fill(color);
  QPainter p(&image);
  p.setBrush(Qt::white);
  p.drawEllipse(QPoint(160, 120), 60, 60);
  // The painter has to let go of the image before it is saved, otherwise the file could be written
  // while painting is still active.
  p.end();
  const QString path = dir.filePath(name);
  // With no format given, Qt picks the encoder from the suffix, so beach.png and forest.jpg end up
  // in different formats.
  image.save(path);
  return path;
}

TEST(ComposerScreenshots, EveryBannerLightAndDark) {
  kit::Motion::setReduced(true);
  QTemporaryDir dir;
  const QString photo = picture(dir, "beach.png", QColor(0x2a, 0x8f, 0xd6));
  const QString second = picture(dir, "forest.jpg", QColor(0x3c, 0x9a, 0x4a));
  // The tiles are seeded around the same point as the "location" entry below. Change one pair of
  // coordinates without the other and the wait for drawn tiles there can run out.
  kit_test::seedMapTiles(dir.filePath("MapTiles"), 52.52, 13.405);
  kit::AvatarImageCache::Options avatars;
  avatars.folder = dir.filePath("avatar-cache");
  avatars.ownFolders = {dir.path()};
  kit::AvatarImageCache::configureShared(avatars);
  const AppLocalizations en = lookupAppLocalizations(AppLocale::fromName(u"en"));
  AppData data;
  // This id is the one mentioned after the @ in the "forward_one" text, so the two must stay equal
  // for the mention to match a contact.
  data.pelorinContacts = {PelorinContact{.id = "AnnAnnAnnAnnAnnAnnAn01", .name = "Ann Lee"}};
  data.chats = {chat("c1", "Design team"), chat("c2", "Dana Whitfield"), chat("c3", "Weekend trip")};
  // Copies the fields out of the finished chat, sets the icon and wraps them again, which leaves
  // the id c2 and the title as they were.
  data.chats[1] = Chat([&] {
    ChatFields f = *data.chats[1];
    f.iconUrl = photo;
    return f;
  }());

  const struct {
    const char* name;
    std::function<void(ComposerTargets&)> set;
    QString text;
  } variants[] = {
      {"edit", [](ComposerTargets& t) { t.editingMessageId = "m1"; }, "Corrected text"},
      {"reply", [](ComposerTargets& t) { t.replyTo = msg("m2", "Dana Whitfield", "Can you send the slides?"); },
       "Sure"},
      {"share_files",
       [&](ComposerTargets& t) { t.shareSource = ShareSource{{photo, second}, QStringList{"c2", "c3"}, {}}; },
       "Photos from Saturday"},
      {"share_text",
       [](ComposerTargets& t) {
         t.shareSource = ShareSource{{}, QStringList{"c1", "c2"}, QString("https://example.org/article")};
       },
       ""},
      {"reply_photo",
       [&](ComposerTargets& t) {
         // The local_path in the meta points at the generated photo, so the quoted message refers
         // to a picture that exists on disk.
         ChatMessageFields f{.id = "m3", .chatId = "c9", .type = QString("file"), .senderName = "Dana Whitfield"};
         f.meta = QStringLiteral(R"({"type":"file","data":{"upload_id":0,"content_type":"image/png","filename":"IMG_0042.png","local_path":"%1"}})")
                      .arg(photo);
         t.replyTo = ChatMessage(f);
       },
       "Nice"},
      {"contact",
       [&](ComposerTargets& t) { t.shareContact = PelorinContact{.id = "u7", .name = "Carol Mendes", .avatarUrl = second}; },
       ""},
      {"file_image", [&](ComposerTargets& t) { t.attachFile = photo; }, "Look"},
      {"file_pdf", [&](ComposerTargets& t) { t.attachFile = dir.filePath("quarterly-report.pdf"); }, ""},
      {"location",
       [](ComposerTargets& t) { t.attachLocation = PickedLocation{52.52, 13.405, 12.6, QString("Café am Platz")}; },
       ""},
      {"forward_many",
       [](ComposerTargets& t) {
         t.forwardSource = ForwardSource{{msg("a", "Ann", "one"), msg("b", "Bob", "two"), msg("c", "Cy", "three")},
                                         QStringList{"c2", "c3"}};
       },
       ""},
      {"forward_one",
       [](ComposerTargets& t) {
         t.forwardSource = ForwardSource{{msg("a", "Ann", "The **venue** is booked @AnnAnnAnnAnnAnnAnnAn01")}, {}};
       },
       "fyi"},
  };
  // The variable overrides the folder; without it the images go below the system temp path,
  // outside the QTemporaryDir, and so outlive the test.
  const QString out = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + "/composer_screenshots");
  QDir().mkpath(out);
  testing_support::FakeClock clock;
  AttachThumbnails thumbnails;
  for (const bool dark : {false, true}) {
    for (const auto& v : variants) {
      QWidget page;
      page.resize(480, 220);
      kit::ThemeData::install(&page, dark ? kit::ThemeData::dark() : kit::ThemeData::light());
      page.setAutoFillBackground(true);
      QPalette pal = page.palette();
      pal.setColor(QPalette::Window, dark ? QColor(0x12, 0x12, 0x14) : QColor(0xf2, 0xf3, 0xf7));
      page.setPalette(pal);
      auto* view = new ComposerBottomInput(clock, &page);
      ComposerTargets t;
      v.set(t);
      const BannerChoice choice = chooseComposerBanner(t);
      BannerInputs inputs{&t, &data, &en, BannerPorts::over(data, en), "Design team", &thumbnails};
      view->bannerArea()->setBanner(choice.identity, buildComposerBanner(choice, inputs, {}, view->bannerArea()));
      view->input()->setPlainText(v.text);
      view->input()->setPlaceholder(en.writeMessage());
      // Entries with empty text, such as "contact" or "location", count as having content only
      // through hasSendableTarget().
      view->apply({.hasContent = !v.text.isEmpty() || t.hasSendableTarget(), .editing = t.editing(),
                   .hasBanner = t.hasBanner()});
      page.show();
      // Decoded thumbnails arrive from the worker.
      EXPECT_TRUE(QTest::qWaitFor([&] { return thumbnails.thumbnail(photo).has_value(); }, 5000));
      QTest::qWait(50);
      const int h = view->sizeHint().height();
      // Pins the input to the bottom edge at its own preferred height: a hint of 150 puts it at y
      // = 70 on the 220 high page.
      view->setGeometry(0, page.height() - h, page.width(), h);
      QCoreApplication::processEvents();
      // Summary thumbnails, avatars and map tiles are asked for when painted and arrive later.
      const auto painted = [&](const std::function<bool()>& ready) {
        return QTest::qWaitFor([&] {
          page.grab();
          return ready();
        }, 5000);
      };
      for (auto* thumb : page.findChildren<MessageChipThumb*>()) {
        EXPECT_TRUE(painted([&] { return thumb->shows() == MessageChipThumb::Shows::image; })) << v.name;
      }
      for (auto* avatar : page.findChildren<kit::AsyncAvatar*>()) {
        if (avatar->url().isEmpty()) continue;  // initials
        EXPECT_TRUE(painted([&] { return avatar->shownKind() == kit::AvatarLook::Kind::picture; })) << v.name;
      }
      for (auto* map : page.findChildren<kit::LocationMapPreview*>()) {
        EXPECT_TRUE(painted([&] { return map->tilesDrawn() > 0; })) << v.name;
      }
      // Fatal on purpose, since the next check dereferences the current banner.
      ASSERT_TRUE(view->bannerArea()->current()) << v.name;
      EXPECT_EQ(view->bannerArea()->current()->objectName(), "banner-" + choice.identity) << v.name;
      EXPECT_GT(view->bannerArea()->height(), 40) << v.name;
      // Gives names like banner_edit_dark.png; eleven entries in two themes make 22 files.
      const QString file = QStringLiteral("%1/banner_%2_%3.png").arg(out, v.name, dark ? "dark" : "light");
      // The result of mkpath is not looked at above, so a folder that could not be created shows
      // up here as a failed save.
      EXPECT_TRUE(page.grab().save(file)) << file.toStdString();
    }
  }
}

}  // namespace
}  // namespace app::composer
