// The location sheet's lines and body, and the web map link it opens.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>

#include "app_ui_kit/files/location_map_preview.h"
#include "app_ui_kit/files/map_tile_cache.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "testing/qt_test_support.h"
#include "ui/location/location_preview.h"

namespace {

using app::composer::PickedLocation;

// The shared tile loader goes before the process exits: its network manager
// runs connections on a thread of its own, and one that outlived the test
// program (the application object is never deleted here) opened its socket
// while the exit handlers were tearing Qt down, and crashed the process.
class ReleaseTileLoader : public ::testing::Environment {
 public:
  void TearDown() override {
    if (QCoreApplication::instance()) delete &kit::MapTileLoader::shared();
  }
};
[[maybe_unused]] const ::testing::Environment* const releaseTiles = ::testing::AddGlobalTestEnvironment(new ReleaseTileLoader);

QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "app_location_views_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = [] {
    auto* app = new QApplication(argc, argv);
    // The map's tiles from a loopback address where nothing listens, into a
    // cache of the test's own: no request leaves the machine, and none is
    // still in flight when the process ends.
    static QTemporaryDir cache;
    kit::MapTileCache::setFolderForTest(cache.path() + QStringLiteral("/MapTiles"));
    kit::MapTileSettings tiles;
    tiles.urlTemplate = QStringLiteral("https://127.0.0.1:9/tiles/{z}/{x}/{y}.png");
    kit::MapTileLoader::configureShared(tiles);
    return app;
  }();
  return *instance;
}

TEST(LocationSheet, LinesByAccuracyAndName) {
  qtApp();
  const app::AppLocalizations texts = app::textsFor(nullptr);
  struct Case {
    PickedLocation location;
    std::optional<QString> name, accuracy;
  };
  for (const Case& c : {
           Case{{52.52, 13.405, 12.6, QStringLiteral("  Café am Platz ")}, QStringLiteral("Café am Platz"),
                texts.locationAccuracyMeters(QStringLiteral("13"))},
           Case{{52.52, 13.405, 0, QStringLiteral("   ")}, std::nullopt, std::nullopt},
           Case{{52.52, 13.405, 0.4, std::nullopt}, std::nullopt, texts.locationAccuracyMeters(QStringLiteral("0"))},
       }) {
    const app::LocationSheetLines lines = app::locationSheetLines(c.location, texts);
    EXPECT_EQ(lines.title, QStringLiteral("Sending location"));
    EXPECT_EQ(lines.name, c.name);
    EXPECT_EQ(lines.accuracy, c.accuracy);
  }
  EXPECT_TRUE(app::locationSheetLines({1, 2, 12.6, {}}, texts).accuracy->contains(QStringLiteral("13")));
}

TEST(LocationSheet, BodyWithOnlyTheTitleAndTheMap) {
  qtApp();
  QWidget host;
  std::unique_ptr<QWidget> body(app::locationPreviewSheetBody({52.52, 13.405, 0, QString()}, &host));
  EXPECT_NE(body->findChild<QLabel*>(QStringLiteral("LocationSheetTitle")), nullptr);
  EXPECT_NE(body->findChild<kit::LocationMapPreview*>(), nullptr);
  EXPECT_EQ(body->findChild<QLabel*>(QStringLiteral("LocationSheetName")), nullptr);
  EXPECT_EQ(body->findChild<QLabel*>(QStringLiteral("LocationSheetAccuracy")), nullptr);
  // The map keeps 1.6 : 1 under its width.
  body->resize(400, 600);
  body->show();
  QApplication::processEvents();
  auto* map = body->findChild<kit::LocationMapPreview*>();
  EXPECT_NEAR(double(map->width()) / map->height(), 1.6, 0.02) << map->width() << "x" << map->height();
  EXPECT_EQ(map->zoom(), 15);
}

TEST(LocationSheet, OpensTheExactWebMapLink) {
  qtApp();
  QList<QUrl> opened;
  app::LocationMessageMeta location;
  location.latitude = 52.52;
  location.longitude = 13.405;
  testing_support::runTask(app::openLocationInExternalMaps(location, [&](const QUrl& u) {
    opened << u;
    return false;  // a failure is not reported
  }));
  location.latitude = 55;
  location.longitude = 37;
  testing_support::runTask(app::openLocationInExternalMaps(location, [&](const QUrl& u) {
    opened << u;
    return true;
  }));
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[0].toString(), QStringLiteral("https://www.openstreetmap.org/?mlat=52.52&mlon=13.405#map=16/52.52/13.405"));
  EXPECT_EQ(opened[1].toString(), QStringLiteral("https://www.openstreetmap.org/?mlat=55.0&mlon=37.0#map=16/55.0/37.0"));
}

}  // namespace
