// Screenshots of the media views, light and dark, written to
// $PELORIN_SCREENSHOT_DIR: avatars of several sizes and states (initials,
// loading, a picture, the online dot, a local picture, a failing URL), the
// location sheet over tiles of a local tile server, and the drop hint over a
// panel.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include "app_core_kit/atomic_file_writer.h"
#include "app_ui_kit/files/avatar_image_cache.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/files/location_map_preview.h"
#include "app_ui_kit/files/map_tile_cache.h"
#include "app_ui_kit/panels.h"
#include "app_ui_kit/theme.h"
#include "https_fixture.h"
#include "map_tiles_fixture.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/location/location_preview.h"

namespace {

using kit_test::waitUntil;

using kit_test::pngBytes;
using kit_test::streetTile;

// A square picture that runs from colour a at the top left to colour b at the bottom right, easy
// to tell from an avatar that shows initials on a plain ground.
QImage gradient(QColor a, QColor b) {
  QImage image(256, 256, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 256, 256);
  g.setColorAt(0, a);
  g.setColorAt(1, b);
  p.fillRect(image.rect(), g);
  return image;
}

// Runs each test against its own HTTPS server and temporary folders. WithApp is a base class, so
// it is constructed before these members and destroyed after them.
class MediaScreenshots : public ::testing::Test, private kit_test::WithApp {
 protected:
  // Points the shared avatar cache and the shared tile loader at this test's folders and server.
  // This has to happen before a test builds its widgets, which use the shared objects and are not
  // handed any settings themselves.
  void SetUp() override {
    dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/media_shots"));
    QDir().mkpath(dir);
    kit::resetAvatarVersionsForTest();
    kit::AvatarImageCache::Options o;
    o.folder = cache.path() + QStringLiteral("/avatar-cache");
    o.ssl = server.clientSsl();
    // The avatar test writes its local picture into this folder, so that path lies inside one the
    // cache is told about.
    o.ownFolders = {own.path()};
    kit::AvatarImageCache::configureShared(o);
    kit::MapTileCache::setFolderForTest(cache.path() + QStringLiteral("/MapTiles"));
    kit::MapTileSettings tiles;
    tiles.urlTemplate = server.url(QStringLiteral("/tiles/{z}/{x}/{y}.png"));
    tiles.ssl = server.clientSsl();
    kit::MapTileLoader::configureShared(tiles);
  }
  // Writes still pending in the shared writer are finished here, while the temporary folders
  // exist; they are removed when the fixture's members are destroyed, after TearDown().
  void TearDown() override { app::AtomicFileWriter::shared().flushAll(); }
  // Pending layout and paint events run first, so the picture shows the final state. A failed
  // assertion here leaves only this helper: the test is marked as failed but carries on with its
  // next step.
  void save(QWidget& w, const QString& name) {
    QApplication::processEvents();
    ASSERT_TRUE(w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
  }
  QString dir;
  QTemporaryDir cache, own;
  kit_test::HttpsFixture server;
};

TEST_F(MediaScreenshots, AvatarsOfSizesAndStates) {
  ASSERT_TRUE(server.ready());
  server.serve(QStringLiteral("/a/dana.png"), pngBytes(gradient(QColor(0xFF5C6BC0), QColor(0xFF26C6DA))));
  server.serve(QStringLiteral("/a/erin.png"), pngBytes(gradient(QColor(0xFF66BB6A), QColor(0xFFD4E157))));
  const QString local = own.filePath(QStringLiteral("crop.png"));
  gradient(QColor(0xFFEC407A), QColor(0xFFFFB74D)).save(local);
  for (const kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
    QWidget panel;
    kit::ThemeData::install(&panel, kit::ThemeData::forBrightness(b));
    // Makes the panel paint its palette's Window colour, which is set just below from the theme;
    // the screenshot's ground then follows the brightness.
    panel.setAutoFillBackground(true);
    QPalette pal = panel.palette();
    pal.setColor(QPalette::Window, kit::ListColors::background(&panel));
    panel.setPalette(pal);
    auto* grid = new QGridLayout(&panel);
    struct State {
      QString label, url, name;
      bool online;
    };
    // One row for each state and one column for each radius, so 9 states and 6 radii give 54
    // avatars. The address in the "failing URL" row is never served, and the last row holds a
    // Windows network path, \\host\share\a.png once the escapes are resolved.
    const QList<State> states = {
        {QStringLiteral("no name"), QString(), QString(), false},
        {QStringLiteral("initials"), QString(), QStringLiteral("Mary Ann Smith"), false},
        {QStringLiteral("online"), QString(), QStringLiteral("madonna"), true},
        {QStringLiteral("loading"), server.url(QStringLiteral("/a/slow.png")), QStringLiteral("Ann"), false},
        {QStringLiteral("picture"), server.url(QStringLiteral("/a/dana.png")), QStringLiteral("Dana Dunn"), false},
        {QStringLiteral("picture, online"), server.url(QStringLiteral("/a/erin.png")), QStringLiteral("Erin"), true},
        {QStringLiteral("local picture"), local, QStringLiteral("Me"), false},
        {QStringLiteral("failing URL"), server.url(QStringLiteral("/a/missing.png")), QStringLiteral("Frank Fischer"), false},
        {QStringLiteral("share path"), QStringLiteral("\\\\host\\share\\a.png"), QStringLiteral("x"), false},
    };
    const QList<qreal> radii = {10, 14, 20, 24, 36, 48};
    QList<kit::AsyncAvatar*> avatars;
    for (int row = 0; row < states.size(); ++row) {
      auto* label = new QLabel(states[row].label);
      label->setStyleSheet(QStringLiteral("color: %1").arg(kit::ThemeData::of(&panel).colors.onSurface.name()));
      grid->addWidget(label, row, 0);
      for (int col = 0; col < radii.size(); ++col) {
        auto* a = kit::buildAsyncAvatar(&panel, states[row].url, states[row].name, radii[col], states[row].online);
        avatars << a;
        // Column 0 holds the row's label, so the avatars start one column further right.
        grid->addWidget(a, row, col + 1, Qt::AlignCenter);
      }
    }
    panel.show();
    // Everything but the "loading" row (never answered) settles first.
    server.hold(QStringLiteral("/a/slow.png"));
    // The grab paints the panel on every try, so avatars that are still loading get repainted
    // until their pictures are in.
    ASSERT_TRUE(waitUntil([&] {
      panel.grab();
      for (kit::AsyncAvatar* a : avatars) {
        // Only the two served pictures count as network ones. The slow address never gets its
        // answer and the missing one never becomes a picture, so waiting for either would run into
        // the timeout.
        const bool network = a->url().startsWith(QStringLiteral("https://")) && !a->url().endsWith(QStringLiteral("slow.png")) &&
                             !a->url().endsWith(QStringLiteral("missing.png"));
        // The local picture has no https address and is matched by its path. Rows without a URL
        // and the share path are not waited for at all.
        if ((network || a->url() == local) && a->shownKind() != kit::AvatarLook::Kind::picture) return false;
      }
      return true;
    }));
    save(panel, b == kit::Brightness::light ? QStringLiteral("avatars_light") : QStringLiteral("avatars_dark"));
  }
}

TEST_F(MediaScreenshots, LocationSheet) {
  ASSERT_TRUE(server.ready());
  // Has both a name and an accuracy above 0, so the sheet shows all its parts; 12.6 appears as 13
  // metres.
  const app::composer::PickedLocation location{52.52, 13.405, 12.6, QStringLiteral("Café am Platz")};
  for (const kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
    QWidget host;
    kit::ThemeData::install(&host, kit::ThemeData::forBrightness(b));
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, kit::ThemeData::of(&host).colors.surface);
    host.setPalette(pal);
    QWidget* body = app::locationPreviewSheetBody(location, &host);
    // Hands the body to the host, which deletes it at the end of each round. It comes before
    // show() because a child added to a window that is already visible stays hidden until shown
    // itself.
    body->setParent(&host);
    host.resize(420, 420);
    body->setGeometry(host.rect());
    host.show();
    auto* map = body->findChild<kit::LocationMapPreview*>();
    ASSERT_NE(map, nullptr);
    // Lets the layout give the map its size first, since the size decides which tiles are visible.
    QApplication::processEvents();
    // Serves exactly the tiles this map asks for, so the list need not be worked out by hand from
    // the coordinates. Each tile is drawn from its own x and y.
    for (const kit::MapTileId& t : map->visibleTiles()) {
      server.serve(QStringLiteral("/tiles/%1/%2/%3.png").arg(t.z).arg(t.x).arg(t.y), pngBytes(streetTile(t.x, t.y)));
    }
    // Repaints until the number of tiles drawn matches the number visible, so no screenshot is
    // saved with holes in the map.
    ASSERT_TRUE(waitUntil([&] {
      host.grab();
      return map->tilesDrawn() == map->visibleTiles().size();
    }));
    save(host, b == kit::Brightness::light ? QStringLiteral("location_sheet_light") : QStringLiteral("location_sheet_dark"));
  }
}

// Needs nothing from the server: the avatar has no URL and falls back to its initials, so there is
// no wait before saving.
TEST_F(MediaScreenshots, DropHintOverAPanel) {
  for (const kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
    QWidget panel;
    kit::ThemeData::install(&panel, kit::ThemeData::forBrightness(b));
    panel.resize(420, 300);
    panel.setAutoFillBackground(true);
    QPalette pal = panel.palette();
    pal.setColor(QPalette::Window, kit::ListColors::background(&panel));
    panel.setPalette(pal);
    auto* text = new QLabel(QStringLiteral("Dana Dunn\nThanks, that was really helpful!\nSee you on Thursday."), &panel);
    text->setStyleSheet(QStringLiteral("color: %1; font-size: 16px").arg(kit::ThemeData::of(&panel).colors.onSurface.name()));
    // The panel has no layout, so the label, the avatar and the hint are placed by hand.
    text->setGeometry(16, 16, 380, 100);
    auto* avatar = kit::buildAsyncAvatar(&panel, QString(), QStringLiteral("Dana Dunn"), 24, true);
    avatar->move(16, 130);
    auto* hint = new kit::FileDropHintOverlay(app::textsFor(&panel).dropFileHint(), kit::Icon::download, 56);
    // Given to the panel after the text and the avatar, the hint lies on top of them, because
    // later siblings are stacked above earlier ones. It takes the panel's full size, so the
    // screenshot shows how the content looks through it.
    hint->setParent(&panel);
    hint->setGeometry(panel.rect());
    panel.show();
    save(panel, b == kit::Brightness::light ? QStringLiteral("drop_hint_light") : QStringLiteral("drop_hint_dark"));
  }
}

}  // namespace
