// The chat wallpapers: the store on the preference store, the names, the
// picker, what the layer draws for each theme; and their screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QThreadPool>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "ui/wallpaper/chat_wallpaper.h"
#include "ui/wallpaper/chat_wallpaper_layer.h"

using namespace app;
using testing_support::InMemoryPreferenceStore;
using testing_support::runTask;

namespace {

QApplication& ensureApp() {
  static int argc = 1;
  static char name[] = "app_chat_wallpaper_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

struct StoreFixture {
  InMemoryPreferenceStore prefs;
  ChatWallpaperStore store{[this]() -> PreferenceStore& { return prefs; }};
};

QCoro::Task<> runInto(QCoro::Task<> task, bool* done) {
  co_await std::move(task);
  *done = true;
}

// A window whose whole area is a root navigator with a home page.
struct Window {
  testing_support::FakeClock clock;
  QWidget window;
  kit::Navigator* nav = nullptr;
  QWidget* home = nullptr;
  explicit Window(kit::Brightness b = kit::Brightness::light) {
    ensureApp();
    kit::setKitClock(&clock);
    kit::Motion::setReduced(true);
    kit::ThemeData::install(&window, kit::ThemeData::forBrightness(b));
    nav = new kit::Navigator(&window);
    window.resize(480, 720);
    nav->setGeometry(window.rect());
    nav->push(new kit::PageRoute([this](QWidget*) { return home = new QWidget; }));
    window.show();
    QApplication::processEvents();
  }
  ~Window() {
    kit::setKitClock(nullptr);
    kit::Motion::setReduced(false);
  }
};

}  // namespace

TEST(ChatWallpaperStore, LoadSelectAndStore) {
  ensureApp();
  struct Case {
    const char* name;
    std::optional<QString> storedId;
    std::optional<bool> storedParallax;
    QString id;
    bool parallax;
  };
  const Case cases[] = {
      {"fresh installation", std::nullopt, std::nullopt, "set01", true},
      {"stored id", "hello", false, "hello", false},
      {"stored id outside the table", "sunset", std::nullopt, "set01", true},
      {"stored none", "none", true, "none", true},
      {"empty stored id keeps the default", "", std::nullopt, "set01", true},
  };
  for (const Case& c : cases) {
    StoreFixture f;
    if (c.storedId) runTask(f.prefs.setString(ChatWallpaperStore::kIdKey, *c.storedId));
    if (c.storedParallax) runTask(f.prefs.setBool(ChatWallpaperStore::kParallaxKey, *c.storedParallax));
    runTask(f.store.load());
    EXPECT_EQ(f.store.selectedId.value(), c.id) << c.name;
    EXPECT_EQ(f.store.selected().id, c.id) << c.name;
    EXPECT_EQ(f.store.parallaxEnabled.value(), c.parallax) << c.name;
  }

  StoreFixture f;
  runTask(f.store.setSelected("xo"));
  EXPECT_EQ(f.prefs.getString(ChatWallpaperStore::kIdKey), "xo");
  runTask(f.store.setSelected("bogus"));  // an unknown id ends as the default
  EXPECT_EQ(f.store.selectedId.value(), "set01");
  EXPECT_EQ(f.prefs.getString(ChatWallpaperStore::kIdKey), "set01");
  EXPECT_FALSE(f.prefs.contains(ChatWallpaperStore::kParallaxKey));  // only ever read

  // A failed write keeps the choice in memory.
  f.prefs.failAll = true;
  runTask(f.store.setSelected("one_on_one"));
  EXPECT_EQ(f.store.selectedId.value(), "one_on_one");
  EXPECT_EQ(f.prefs.getString(ChatWallpaperStore::kIdKey), "set01");
}

TEST(ChatWallpaperStore, TableAndLabels) {
  ensureApp();
  QStringList ids;
  for (const ChatWallpaper& w : chatWallpapers()) ids << w.id;
  EXPECT_EQ(ids, QStringList({"none", "set01", "xo", "hello", "one_on_one"}));
  EXPECT_EQ(ChatWallpaperStore::byId("nope").id, "set01");
  const QList<QPair<QString, QString>> labels = {{"none", "None"},        {"set01", "Pattern"},
                                                 {"xo", "Tic-tac-toe"},   {"hello", "Hello"},
                                                 {"one_on_one", "One-on-one"}, {"sunset", "Pattern"}};
  for (const auto& [id, label] : labels) EXPECT_EQ(chatWallpaperLabel(nullptr, id), label) << id.toStdString();
}

TEST(ChatWallpaperPicker, APickIsStoredAndACloseChangesNothing) {
  Window win;
  StoreFixture f;
  runTask(f.store.setSelected("hello"));
  for (const std::optional<QString>& pick : {std::optional<QString>("xo"), std::optional<QString>()}) {
    bool done = false;
    QCoro::Task<> running = runInto(showChatWallpaperPicker(win.home, f.store), &done);
    kit::Route* sheet = win.nav->current();
    ASSERT_NE(sheet->view(), nullptr);
    win.nav->pop(pick ? QVariant(*pick) : QVariant());
    QApplication::processEvents();
    ASSERT_TRUE(done);
  }
  EXPECT_EQ(f.store.selectedId.value(), "xo");
  EXPECT_EQ(f.prefs.getString(ChatWallpaperStore::kIdKey), "xo");
}

TEST(ChatWallpaperLayer, WhatEachWallpaperDraws) {
  ensureApp();
  const QColor page(Qt::white);
  // "none" draws nothing: the view behind shows.
  EXPECT_TRUE(renderChatWallpaper(ChatWallpaperStore::byId("none"), {200, 200}, 1, false, page).isNull());
  const ChatWallpaper& set01 = ChatWallpaperStore::byId("set01");
  EXPECT_EQ(chatWallpaperPicture(set01, true), "assets/chat_wallpapers/set01_dark.png");
  EXPECT_EQ(chatWallpaperPicture(set01, false), "assets/chat_wallpapers/set01_light.png");
  // The tile at its natural 480 px over the scale of 1.15, at each pixel ratio.
  EXPECT_EQ(chatWallpaperTile(set01.lightPicture, 1.15, 1).size(), QSize(417, 417));
  EXPECT_EQ(chatWallpaperTile(set01.lightPicture, 1.15, 2).size(), QSize(835, 835));
  // The dark theme draws the dark gradient (opaque dark blues), the light one a pale wash over the page.
  const QImage dark = renderChatWallpaper(set01, {300, 500}, 1, true, QColor(Qt::black));
  const QImage light = renderChatWallpaper(set01, {300, 500}, 1, false, page);
  ASSERT_FALSE(dark.isNull());
  EXPECT_LT(qGray(dark.pixel(2, 2)), 60);
  EXPECT_GT(qGray(light.pixel(2, 2)), 200);
  EXPECT_NE(light.pixel(2, 2), page.rgb());  // the gradient lies over the page colour
  // Past its first stop (0.1731) the light gradient's end colour is reached near the bottom right.
  EXPECT_NE(light.pixel(2, 2), light.pixel(297, 497));
}

TEST(ChatWallpaperLayer, FollowsTheSelectionAndTheTheme) {
  ensureApp();
  StoreFixture f;
  QWidget window;
  kit::ThemeData::install(&window, kit::ThemeData::light());
  auto* layer = new ChatWallpaperLayer(&window, f.store);
  layer->setGeometry(0, 0, 320, 480);
  EXPECT_FALSE(layer->cachedPicture().isNull());
  const QImage lightPicture = layer->cachedPicture();
  kit::ThemeData::install(&window, kit::ThemeData::dark());
  EXPECT_NE(layer->cachedPicture(), lightPicture);
  EXPECT_LT(qGray(layer->cachedPicture().pixel(1, 1)), 60);
  runTask(f.store.setSelected("none"));
  EXPECT_TRUE(layer->cachedPicture().isNull());
}

TEST(ChatWallpaperLayer, PaintsThePlainBackgroundUntilThePictureIsComposedOnAWorker) {
  ensureApp();
  StoreFixture f;
  QWidget window;
  kit::ThemeData::install(&window, kit::ThemeData::light());
  auto* layer = new ChatWallpaperLayer(&window, f.store);
  layer->setGeometry(0, 0, 333, 222);  // a size no other test composes
  ASSERT_FALSE(layer->pictureReady());
  QImage first(layer->size(), QImage::Format_ARGB32_Premultiplied);
  layer->render(&first);
  const QImage composed = renderChatWallpaper(ChatWallpaperStore::byId("set01"), layer->size(), 1, false,
                                              kit::ListColors::background(layer));
  EXPECT_NE(first, composed);  // no tile yet: page colour and gradient only
  ASSERT_TRUE(QTest::qWaitFor([&] { return layer->pictureReady(); }, 5000));
  QImage ready(layer->size(), QImage::Format_ARGB32_Premultiplied);
  layer->render(&ready);
  EXPECT_EQ(ready, composed);

  // A resize composes again on the worker; the layer going meanwhile leaves nothing behind.
  layer->setGeometry(0, 0, 334, 223);
  layer->render(&first);
  EXPECT_FALSE(layer->pictureReady());
  delete layer;
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
}

TEST(ChatWallpaperLayer, ThePinBackgroundIsThePageColourUnderTheWallpaper) {
  ensureApp();
  QWidget window;
  kit::ThemeData::install(&window, kit::ThemeData::dark());
  QWidget* background = pelorinPinWallpaper(&window);
  background->resize(300, 400);
  window.show();
  QApplication::processEvents();
  auto* layer = dynamic_cast<ChatWallpaperLayer*>(background->findChild<QWidget*>("ChatWallpaperLayer"));
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->size(), QSize(300, 400));
  EXPECT_LT(qGray(background->grab().toImage().pixel(1, 1)), 60);  // the dark gradient over the page
}

TEST(ChatWallpaperScreenshots, EveryWallpaperInBothThemes) {
  ensureApp();
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "PELORIN_SCREENSHOT_DIR not set";
  QDir().mkpath(dir);
  for (const ChatWallpaper& w : chatWallpapers()) {
    for (const bool dark : {false, true}) {
      StoreFixture f;
      runTask(f.store.setSelected(w.id));
      QWidget window;
      window.resize(390, 700);
      kit::ThemeData::install(&window, kit::ThemeData::forBrightness(dark ? kit::Brightness::dark : kit::Brightness::light));
      window.setAutoFillBackground(true);
      auto* layer = new ChatWallpaperLayer(&window, f.store);
      layer->setGeometry(window.rect());
      const QString file = QStringLiteral("%1/wallpaper_%2_%3.png").arg(dir, w.id, dark ? "dark" : "light");
      EXPECT_TRUE(window.grab().save(file)) << file.toStdString();
    }
  }
}
