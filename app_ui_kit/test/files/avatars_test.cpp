// Avatars: colours and initials, the dot and decode sizes, cache keys and
// evictions, where a picture may come from, and the network avatar against a
// local HTTPS server (one download per URL, a changed picture after an
// eviction, the disk cache after a restart, a failing URL).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

#include "app_core_kit/atomic_file_writer.h"
#include "app_ui_kit/files/avatar_image_cache.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/name_initials.h"
#include "https_fixture.h"
#include "testing/hostile_pictures.h"
#include "testing/qt_test_support.h"

namespace {

using kit::AsyncAvatar;
using kit::AvatarImageCache;
using kit::AvatarLook;
using kit::AvatarSourceKind;

using kit_test::WithApp;
using kit_test::waitUntil;

// Grabs the widget, which paints it now, and reads one pixel halfway across and a fifth of the way
// down. For a radius of 20 grabbed at a pixel ratio of 1 that is (20, 8). Taking the fractions
// from the image's own size keeps the point inside the circle at higher pixel ratios too.
QRgb centreOf(QWidget& w) {
  const QImage shot = w.grab().toImage();
  // Above the initials text, inside the circle.
  return shot.pixel(shot.width() / 2, shot.height() / 5);
}

// WithApp is a base rather than a member, so it is constructed before the folders and the server
// and destroyed after them. Each test gets fresh folders and a fresh server, while the cache, the
// URL versions and the file writer are shared by the whole process and have to be set again for
// each test.
class AvatarTest : public ::testing::Test, private WithApp {
 protected:
  void SetUp() override {
    // The versions outlive a test. KeysAfterEvictions expects exactly "#v2" after two evictions,
    // so counting has to start from zero here.
    kit::resetAvatarVersionsForTest();
    configure();
  }
  // Pending writes are finished here because TearDown runs before the members are destroyed, and
  // destroying cacheDir deletes the folder those writes go to.
  void TearDown() override { app::AtomicFileWriter::shared().flushAll(); }
  // Also called in the middle of a test to play a restart: the folder stays the same, so files on
  // disk survive, while the shared cache is configured anew.
  void configure() {
    AvatarImageCache::Options o;
    o.folder = cacheDir.path() + QStringLiteral("/avatar-cache");
    o.ssl = server.clientSsl();
    o.ownFolders = {ownDir.path()};
    AvatarImageCache::configureShared(o);
  }
  AvatarImageCache& cache() { return AvatarImageCache::shared(); }
  QTemporaryDir cacheDir, ownDir;
  kit_test::HttpsFixture server;
};

// Pins both derivations from a name. The expected colours fit the sum of the character codes
// modulo 7: "Ann" is 65 + 110 + 110 = 285, which leaves 5, and "x" is 120, which leaves 1.
// Initials come from the first two words, so Smith adds nothing, or from the first two characters
// of a single word.
TEST_F(AvatarTest, ColoursAndInitials) {
  const kit::ColorScheme scheme = kit::ThemeData::light().colors;
  struct Case {
    QString name;
    QColor colour;
    QString initials;
  };
  // One visible character made of several code points. Cutting it at a code unit or a code point
  // would show a different picture or a broken one.
  const QString family = QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
  const QString accented = QStringLiteral("e\u0301mile");
  for (const Case& c : {
           // An empty name has no letters to work from, so it takes the theme's primary colour and
           // a question mark.
           Case{QString(), scheme.primary, QStringLiteral("?")},
           Case{QStringLiteral("Ann"), QColor::fromRgba(0xFF7E57C2), QStringLiteral("AN")},
           // The colour takes the name as given, spaces included (1435 mod 7 = 0).
           Case{QStringLiteral("  Mary   Ann Smith "), QColor::fromRgba(0xFF5C6BC0), QStringLiteral("MA")},
           Case{QStringLiteral("madonna"), QColor::fromRgba(0xFF66BB6A), QStringLiteral("MA")},
           Case{QStringLiteral("x"), QColor::fromRgba(0xFF26A69A), QStringLiteral("X")},
       }) {
    EXPECT_EQ(kit::avatarColor(c.name, scheme), c.colour) << c.name.toStdString();
    EXPECT_EQ(kit::nameInitials(c.name), c.initials) << c.name.toStdString();
  }
  // A leading emoji sequence and a combining accent stay whole characters.
  EXPECT_EQ(kit::nameInitials(family + QStringLiteral(" Home")), family + QStringLiteral("H"));
  // The plain e and its accent count as the first character, so M is the second. In the next check
  // an accent with no letter before it counts as a character of its own, and the x after it is
  // still put in upper case.
  EXPECT_EQ(kit::nameInitials(accented), QStringLiteral("E\u0301M"));
  EXPECT_EQ(kit::nameInitials(QStringLiteral("\u0301x")), QStringLiteral("\u0301X"));
}

// The dot grows more slowly than the avatar: from radius 10 to 40 it only doubles, from 8 to 16.
// The decode widths fit four times the radius held between 96 and 512: 36 gives 144 and 72 gives
// 288, while 14 would give 56 and is raised to 96, and 200 would give 800 and is cut to 512.
TEST_F(AvatarTest, DotAndDecodeSizes) {
  EXPECT_EQ(kit::onlineDotDiameter(10), 8);
  EXPECT_EQ(kit::onlineDotDiameter(20), 12);
  EXPECT_EQ(kit::onlineDotDiameter(40), 16);
  EXPECT_EQ(kit::avatarDecodeWidth(14), 96);
  EXPECT_EQ(kit::avatarDecodeWidth(36), 144);
  EXPECT_EQ(kit::avatarDecodeWidth(72), 288);
  EXPECT_EQ(kit::avatarDecodeWidth(200), 512);
  // The widget stays 2 × radius with its dot.
  AsyncAvatar avatar(QString(), QStringLiteral("Ann"), 20, true);
  EXPECT_EQ(avatar.size(), QSize(40, 40));
}

// The initials and the dot are copied from pictures drawn once; a copy must
// show what drawing them directly shows (a painter off the GUI thread draws
// directly), at a whole-pixel offset and at a device pixel ratio of 2.
TEST_F(AvatarTest, CopiedInitialsAndDotMatchADirectPaint) {
  const kit::ColorScheme scheme = kit::ThemeData::light().colors;
  // The ratio is set on the image before the painter is opened, so the same logical coordinates
  // serve both ratios and only the number of pixels changes. The background is filled first
  // because a new QImage holds undefined pixels and the smooth edges blend with what lies beneath.
  const auto paint = [&](qreal dpr, bool online) {
    QImage image(QSize(48, 48) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(scheme.surface);
    QPainter p(&image);
    kit::paintAvatar(p, QPointF(3, 5), {QString(), QStringLiteral("Mary Ann"), 18, online, {}, 0}, scheme);
    return image;
  };
  for (const qreal dpr : {1.0, 2.0}) {
    for (const bool online : {false, true}) {
      QImage direct;
      // Joining at once makes the thread run to its end before anything reads direct, so the
      // lambda can capture by reference without a race.
      std::thread([&] { direct = paint(dpr, online); }).join();
      for (int round = 0; round < 2; ++round) {  // drawn into the picture, then copied from it
        const QImage copied = paint(dpr, online);
        int worst = 0;
        for (int y = 0; y < copied.height(); ++y) {
          for (int x = 0; x < copied.width(); ++x) {
            const QRgb a = direct.pixel(x, y), b = copied.pixel(x, y);
            // Keeps the largest difference of any colour channel over the whole picture, so one
            // wrong pixel is enough to fail and is not averaged away.
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
          }
        }
        // Two steps out of 255 are allowed, because blending by way of an intermediate picture can
        // round differently from painting straight onto the background.
        EXPECT_LE(worst, 2) << "dpr " << dpr << " online " << online << " round " << round;
      }
    }
  }
}

// Going on or off line repaints the dot's square alone.
TEST_F(AvatarTest, APresenceChangeRepaintsOnlyTheDot) {
  QWidget window;
  AsyncAvatar* avatar = kit::buildAsyncAvatar(&window, QString(), QStringLiteral("Ann"), 18);
  window.resize(60, 60);
  window.show();
  // The first full paint has to be over before the filter is installed, or its rectangle would be
  // recorded along with the one under test.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QApplication::processEvents();
  QList<QRect> painted;
  // Notes the rectangle of each paint event and returns false, so the avatar still receives the
  // event and paints as usual.
  struct Watch : QObject {
    QList<QRect>* painted;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) painted->append(static_cast<QPaintEvent*>(e)->rect());
      return false;
    }
  } watch;
  watch.painted = &painted;
  avatar->installEventFilter(&watch);
  avatar->set(QString(), QStringLiteral("Ann"), true);
  QApplication::processEvents();
  ASSERT_FALSE(painted.isEmpty());
  // The dot's rectangle is rounded outwards to whole pixels, then cut to the widget, since a paint
  // event's rectangle cannot reach beyond the widget it belongs to.
  const QRect dot = kit::onlineDotRect(18).toAlignedRect() & avatar->rect();
  EXPECT_EQ(painted.last(), dot);
  painted.clear();
  // The online state stays true, so the name is the only change. "Anna" has the same initials as
  // "Ann", yet the circle's colour depends on the whole name, so repainting the letters or the dot
  // would not be enough.
  avatar->set(QString(), QStringLiteral("Anna"), true);
  QApplication::processEvents();
  ASSERT_FALSE(painted.isEmpty());
  EXPECT_EQ(painted.last(), avatar->rect()) << "a new name repaints the whole avatar";
}

TEST_F(AvatarTest, KeysAfterEvictions) {
  const QString url = QStringLiteral("https://h/a.png");
  EXPECT_EQ(kit::avatarCacheKeyFor(url), url);
  // The epoch is read first and compared as a difference, so the test holds whatever value earlier
  // tests left behind.
  const int epoch = kit::avatarCacheEpoch().value();
  // The spaces around the URL are trimmed before counting, so this eviction and the next one add
  // up to version 2 of a single URL.
  testing_support::runTask(kit::evictAvatarUrlFromCaches(QStringLiteral("  ") + url + QStringLiteral(" ")));
  testing_support::runTask(kit::evictAvatarUrlFromCaches(url));
  EXPECT_EQ(kit::avatarCacheKeyFor(url), url + QStringLiteral("#v2"));
  EXPECT_EQ(kit::avatarCacheKeyFor(QStringLiteral(" ") + url), url + QStringLiteral("#v2"));
  EXPECT_EQ(kit::avatarCacheEpoch().value(), epoch + 2);
  // Anything but http(s) changes nothing.
  for (const QString& other : {QStringLiteral("ftp://h/a.png"), QStringLiteral("/tmp/a.png"), QString(),
                               QStringLiteral("HTTPS://h/a.png")}) {
    testing_support::runTask(kit::evictAvatarUrlFromCaches(other));
    EXPECT_EQ(kit::avatarUrlVersion(other), 0) << other.toStdString();
  }
  EXPECT_EQ(kit::avatarCacheEpoch().value(), epoch + 2);
}

TEST_F(AvatarTest, EvictionRemovesTheStoredFileAndSurvivesAFailure) {
  const QString url = QStringLiteral("https://h/b.png");
  QDir().mkpath(cache().options().folder);
  // The URL has not been evicted yet, so its cache key is the URL itself and this is the file that
  // the first eviction has to remove.
  const QString file = cache().fileFor(url);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
  f.close();
  testing_support::runTask(kit::evictAvatarUrlFromCaches(url));
  EXPECT_FALSE(QFile::exists(file));
  // A key whose file cannot be removed (a folder in its place): the versions still advance.
  QDir().mkpath(cache().fileFor(url + QStringLiteral("#v1")) + QStringLiteral("/inside"));
  // The version is 1 by now, so this eviction goes for the "#v1" path. A folder with something in
  // it stands there and cannot be removed as a file, but the task must still finish and count to
  // 2.
  testing_support::runTask(kit::evictAvatarUrlFromCaches(url));
  EXPECT_EQ(kit::avatarUrlVersion(url), 2);
}

TEST_F(AvatarTest, WhereThePictureComesFrom) {
  const QString own = ownDir.path();
  struct Case {
    QString url;
    AvatarSourceKind kind;
  };
  // Just two forms get past the initials: an address in lower case http or https, with outer
  // spaces trimmed, and a plain absolute path below an own folder. Parent steps, device names,
  // stream suffixes, share paths and relative paths are turned down on every platform. The
  // accepted crops/a.png is never created, so the choice rests on the text of the path and not on
  // a file being there.
  for (const Case& c : {
           Case{QStringLiteral("  https://h/a.png "), AvatarSourceKind::network},
           Case{QStringLiteral("http://h/a.png"), AvatarSourceKind::network},
           Case{QStringLiteral("HTTPS://h/a.png"), AvatarSourceKind::initials},
           Case{QStringLiteral("ftp://h/a.png"), AvatarSourceKind::initials},
           Case{QStringLiteral("file:///") + own + QStringLiteral("/a.png"), AvatarSourceKind::initials},
           Case{QStringLiteral("C:\\Users\\me\\a.png"), AvatarSourceKind::initials},
           Case{QStringLiteral("\\\\host\\share\\a.png"), AvatarSourceKind::initials},
           Case{QStringLiteral("//host/share/a.png"), AvatarSourceKind::initials},
           Case{QStringLiteral("\\\\?\\C:\\a.png"), AvatarSourceKind::initials},
           Case{QStringLiteral("\\\\.\\pipe\\x"), AvatarSourceKind::initials},
           Case{QStringLiteral("/etc/passwd"), AvatarSourceKind::initials},
           Case{own + QStringLiteral("/../etc/passwd"), AvatarSourceKind::initials},
           Case{own + QStringLiteral("/NUL.png"), AvatarSourceKind::initials},
           Case{own + QStringLiteral("/crop.png:stream"), AvatarSourceKind::initials},
           Case{QStringLiteral("a.png"), AvatarSourceKind::initials},
           Case{own + QStringLiteral("/crops/a.png"), AvatarSourceKind::localFile},
       }) {
    EXPECT_EQ(kit::avatarSourceFor(c.url, {own}).kind, c.kind) << c.url.toStdString();
  }
}

TEST_F(AvatarTest, LocalPicturesOnlyFromOwnFolders) {
  const QString own = ownDir.path() + QStringLiteral("/crop.png");
  QFile f(own);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(kit_test::solidPng(Qt::red));
  f.close();
  QTemporaryDir outside;
  const QString foreign = outside.path() + QStringLiteral("/a.png");
  // The foreign file is a copy of a picture that does load, so if it shows initials the reason is
  // its place and not its contents.
  QFile::copy(own, foreign);
  // A link inside the own folder to a file outside it is not followed.
  QFile::link(foreign, ownDir.path() + QStringLiteral("/link.png"));

  AsyncAvatar good(own, QStringLiteral("Ann"), 20);
  good.show();
  // Each poll grabs first, because the grab paints the avatar and shownKind() is then read from a
  // fresh paint.
  ASSERT_TRUE(waitUntil([&] {
    good.grab();
    return good.shownKind() == AvatarLook::Kind::picture;
  }));
  EXPECT_EQ(QColor(centreOf(good)), QColor(Qt::red));
  // The polling above may have painted many times, yet the file is opened once: repaints use the
  // picture already loaded.
  EXPECT_EQ(cache().localFileOpens(), 1);

  for (const QString& url : {QStringLiteral("\\\\host\\share\\a.png"), QStringLiteral("//host/share/a.png"),
                             foreign, ownDir.path() + QStringLiteral("/link.png"),
                             ownDir.path() + QStringLiteral("/missing.png")}) {
    AsyncAvatar avatar(url, QStringLiteral("Ann"), 20);
    avatar.grab();
    QApplication::processEvents();
    // The result of the wait is left unused on purpose of the checks below, which fail with the
    // URL in their message if the initials never appear.
    waitUntil([&] {
      avatar.grab();
      return avatar.shownKind() == AvatarLook::Kind::initials;
    });
    EXPECT_EQ(avatar.shownKind(), AvatarLook::Kind::initials) << url.toStdString();
    EXPECT_EQ(QColor(centreOf(avatar)).rgba(), 0xFF7E57C2) << url.toStdString();  // the initials' colour
  }
  EXPECT_EQ(cache().localFileOpens(), 1);  // none of them was opened
  // The share paths must not be taken for addresses either, so the request counter stays at zero.
  EXPECT_EQ(cache().networkRequests(), 0);
}

TEST_F(AvatarTest, NetworkPictureChangedUnderTheSameUrl) {
  ASSERT_TRUE(server.ready());
  server.serve(QStringLiteral("/u/dana.png"), kit_test::solidPng(Qt::red));
  const QString url = server.url(QStringLiteral("/u/dana.png"));
  QWidget screen;
  auto* small = kit::buildAsyncAvatar(&screen, url, QStringLiteral("Dana"), 20, true);
  auto* large = kit::buildAsyncAvatar(&screen, url, QStringLiteral("Dana"), 36);
  // Moved clear of the small avatar, which is 40 wide, so that each can be grabbed and compared on
  // its own.
  large->move(60, 0);
  screen.resize(200, 100);
  screen.show();
  // The first frame shows the placeholder; one download serves both sizes.
  small->grab();
  EXPECT_EQ(small->shownKind(), AvatarLook::Kind::loading);
  ASSERT_TRUE(waitUntil([&] {
    small->grab();
    large->grab();
    return small->shownKind() == AvatarLook::Kind::picture && large->shownKind() == AvatarLook::Kind::picture;
  }));
  EXPECT_EQ(server.requests(QStringLiteral("/u/dana.png")), 1);
  EXPECT_EQ(QColor(centreOf(*large)), QColor(Qt::red));

  server.serve(QStringLiteral("/u/dana.png"), kit_test::solidPng(Qt::blue));
  // Neither widget is given its URL again: the eviction alone has to make both of them load the
  // new picture.
  testing_support::runTask(kit::evictAvatarUrlFromCaches(url));
  // Until the new key has loaded the old picture stays (no placeholder).
  small->grab();
  EXPECT_EQ(small->shownKind(), AvatarLook::Kind::picture);
  // Waits for the colour and not for the kind, which is already picture while the old red one is
  // still showing and would end the wait too early.
  ASSERT_TRUE(waitUntil([&] { return QColor(centreOf(*small)) == QColor(Qt::blue) && QColor(centreOf(*large)) == QColor(Qt::blue); }));
  // Both downloads count under the same path, since the version belongs to the cache key and the
  // server's address for the picture does not change.
  EXPECT_EQ(server.requests(QStringLiteral("/u/dana.png")), 2);
}

TEST_F(AvatarTest, RestartReadsTheDiskCacheWithoutARequest) {
  ASSERT_TRUE(server.ready());
  server.serve(QStringLiteral("/u/erin.png"), kit_test::solidPng(Qt::green));
  const QString url = server.url(QStringLiteral("/u/erin.png"));
  {
    // This avatar lives in an inner scope, so it is gone before the cache is configured again and
    // cannot pass its picture on to the second one.
    AsyncAvatar avatar(url, QStringLiteral("Erin"), 24);
    ASSERT_TRUE(waitUntil([&] {
      avatar.grab();
      return avatar.shownKind() == AvatarLook::Kind::picture;
    }));
  }
  // The picture can be on screen before its file is written. Without the flush the check for the
  // file would depend on timing.
  app::AtomicFileWriter::shared().flushAll();
  EXPECT_TRUE(QFile::exists(cache().fileFor(url)));
  // A new run: a new cache over the same folder, nothing in memory.
  kit::resetAvatarVersionsForTest();
  configure();
  AsyncAvatar again(url, QStringLiteral("Erin"), 24);
  ASSERT_TRUE(waitUntil([&] {
    again.grab();
    return again.shownKind() == AvatarLook::Kind::picture;
  }));
  EXPECT_EQ(QColor(centreOf(again)), QColor(Qt::green));
  // This counter belongs to the new cache and shows that it made no request. The server's count of
  // 1 below is the download from before the restart.
  EXPECT_EQ(cache().networkRequests(), 0);
  EXPECT_EQ(server.requests(QStringLiteral("/u/erin.png")), 1);
}

TEST_F(AvatarTest, FailingUrlsShowTheInitials) {
  ASSERT_TRUE(server.ready());
  // Served with status 200, so this case must fail on its content, while missing.png was never
  // given to the server at all.
  server.serve(QStringLiteral("/u/text.png"), "not a picture", 200, "text/plain");
  for (const QString& path : {QStringLiteral("/u/missing.png"), QStringLiteral("/u/text.png")}) {
    AsyncAvatar avatar(server.url(path), QStringLiteral("Ann"), 20);
    ASSERT_TRUE(waitUntil([&] {
      avatar.grab();
      return avatar.shownKind() == AvatarLook::Kind::initials;
    })) << path.toStdString();
    EXPECT_EQ(QColor(centreOf(avatar)).rgba(), 0xFF7E57C2);
    // A failed load leaves no file behind, so a later run cannot read the bad answer from disk as
    // if it were a picture.
    EXPECT_FALSE(QFile::exists(cache().fileFor(server.url(path))));
  }
  // A failed URL is not asked for again on every repaint.
  const int asked = server.totalRequests();
  // A new widget with the same URL asks nothing either, so the failure is remembered outside the
  // avatar that first met it.
  AsyncAvatar again(server.url(QStringLiteral("/u/missing.png")), QStringLiteral("Ann"), 20);
  again.grab();
  QApplication::processEvents();
  EXPECT_EQ(server.totalRequests(), asked);
}

}  // namespace

namespace {

using kit_test::pngBytes;

constexpr qint64 kMiB = 1 << 20;

// The decode in a child with 1 GiB of address space to spare: "refused",
// "decoded WxH", or what went wrong, and how far the resident memory grew.
std::string decodeInChild(const QByteArray& bytes, int width) {
  // The decode runs in a child process, so a picture that exhausts the memory ends the child and
  // not the test run. No report then comes back, which turns into "the child died" below.
  const std::optional<std::string> report = testing_support::runUnderAddressSpaceLimit(1024 * kMiB, [&] {
    testing_support::RssGrowth growth;
    const QImage image = AvatarImageCache::decodeCircle(bytes, width);
    std::string out = image.isNull() ? "refused" : QStringLiteral("decoded %1x%2").arg(image.width()).arg(image.height()).toStdString();
    // Growth is measured while the image still exists. Above 64 MiB it is added to the text, so a
    // refusal that first took 200 MiB reads "refused after 200 MiB" and fails a comparison with
    // plain "refused".
    if (growth.bytes() > 64 * kMiB) out += " after " + std::to_string(growth.bytes() / kMiB) + " MiB";
    return out;
  });
  return report.value_or("the child died");
}

}  // namespace

TEST(AvatarPictures, HostilePicturesAreRefusedWithoutTheirMemory) {
  if (!testing_support::kAddressSpaceLimitWorks) GTEST_SKIP() << "no address-space limit under the sanitizer";
  WithApp app;
  for (const auto& [name, bytes] : testing_support::hostileJpegs())
    for (int width : {96, 288}) EXPECT_EQ(decodeInChild(bytes, width), "refused") << name << " at " << width;
}

TEST(AvatarPictures, ATallOrWidePictureIsCutToItsMiddleSquareBeforeScaling) {
  if (!testing_support::kAddressSpaceLimitWorks) GTEST_SKIP() << "no address-space limit under the sanitizer";
  WithApp app;
  QImage tall(1, 30000, QImage::Format_Grayscale8);
  tall.fill(0);
  // Scaled to 96 wide it would be 96 x 2,880,000 (1 GiB).
  EXPECT_EQ(decodeInChild(pngBytes(tall), 96), "decoded 96x96");
  EXPECT_EQ(decodeInChild(pngBytes(tall.transformed(QTransform().rotate(90))), 288), "decoded 288x288");
  // Past the side limit it is not decoded at all.
  QImage taller(1, 65000, QImage::Format_Grayscale8);
  taller.fill(0);
  // Together with the 30000 case this places the side limit somewhere from 30000 up to, but not
  // including, 65000.
  EXPECT_EQ(decodeInChild(pngBytes(taller), 96), "refused");
}

TEST(AvatarPictures, TheMiddleSquareFillsTheCircle) {
  WithApp app;
  // A wide picture: red in the middle third, blue on both sides.
  QImage wide(300, 100, QImage::Format_RGB32);
  wide.fill(Qt::blue);
  // The painter is a temporary that ends with this statement, so the image is no longer being
  // painted on when pngBytes reads it.
  QPainter(&wide).fillRect(100, 0, 100, 100, Qt::red);
  const QImage avatar = AvatarImageCache::decodeCircle(pngBytes(wide), 64);
  ASSERT_EQ(avatar.size(), QSize(64, 64));
  EXPECT_EQ(QColor(avatar.pixel(32, 32)), QColor(Qt::red));
  // Tells cutting from squeezing. The middle square covers x from 100 to 199 and is all red,
  // whereas squeezing all 300 pixels into 64 would put about x = 37 here, which is blue. The point
  // lies 24 pixels from the centre, inside the radius of 32, while the corner checked next lies
  // outside and must be transparent.
  EXPECT_EQ(QColor(avatar.pixel(8, 32)), QColor(Qt::red));
  EXPECT_EQ(qAlpha(avatar.pixel(0, 0)), 0);
}
