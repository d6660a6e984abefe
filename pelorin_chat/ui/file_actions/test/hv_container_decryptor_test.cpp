// Container tiles over the companion link service: a scripted service (link
// state, concealed uploads, decrypted copies, failures) behind the real
// decryptor and file preparation, under a tile host, through the states a
// container in a secret-mode chat goes through.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "app_ui_kit/theme.h"
#include "domain/hv/hv_helpers.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "testing/fake_clock.h"
#include "ui/file_actions/hv_container_decryptor.h"
#include "ui/file_actions/test/fake_downloads.h"
#include "ui/file_tiles/file_message_tile.h"
#include "ui/file_tiles/file_tile_host.h"

namespace app {
namespace {

// Decrypts into `folder`, caches the copy and tells its listeners, as the companion link does.
class ScriptedHv : public UnlinkedHvService {
 public:
  bool isLinked = true, isOffline = false, running = true;
  QSet<QString> concealed;
  QHash<QString, HvDecryptedFile> copies;
  int failuresLeft = 0;  // the next decryptions that fail
  QStringList decrypted;  // the container paths asked for
  int launches = 0;
  QString folder;

  bool linked() const override { return isLinked; }
  bool isRunning() const override { return running; }
  bool offline() const override { return isOffline; }
  bool isFileConcealed(const QString& id) const override { return concealed.contains(id); }
  std::optional<HvDecryptedFile> cachedFileDecrypt(const QString& id) const override {
    return copies.contains(id) ? std::optional(copies.value(id)) : std::nullopt;
  }
  QCoro::Task<HvDecryptedFile> decryptFile(QString path, QString id) override {
    decrypted << path;
    if (failuresLeft > 0) {
      --failuresLeft;
      throw HvIpcError(QStringLiteral("internal"), QStringLiteral("companion failed"));
    }
    const QString out = folder + QStringLiteral("/plan-%1.pdf").arg(id);
    QFile f(out);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(100, 'p'));
    const HvDecryptedFile copy{out, "plan.pdf", "application/pdf", 100};
    copies.insert(id, copy);
    emit changed();
    co_return copy;
  }
  QCoro::Task<bool> launchApp() override {
    ++launches;
    co_return true;
  }
  // Turns the link offline or back online and tells the listeners.
  void setOffline(bool on) {
    isOffline = on;
    emit changed();
  }
};

class HvContainerTiles : public ::testing::Test {
 protected:
  HvContainerTiles() {
    hv.folder = plain.path();
    FilePreparationPorts prep;
    prep.downloads = &downloads;
    prep.clock = &clock;
    prep.snackbar = [this](QWidget*, const QString& text) { snackbars << text; };
    prep.hvErrorText = [](std::exception_ptr error) {
      return hvErrorMessage(lookupAppLocalizations(AppLocale::fromName(u"en")), error);
    };
    decryptor = std::make_unique<HvContainerDecryptor>(&screen, hv, prep);
    FileTilePorts ports;
    ports.downloads = &downloads;
    ports.hv = &hv;
    ports.containers = decryptor.get();
    ports.clock = &clock;
    host = std::make_unique<FileTileHost>(ports);
    host->setWindowMetrics({1280, 800}, 0, 0, 1);
  }
  // The server's copy of upload 9: a container.
  void serverCopy() {
    const QString path = cache.filePath("9.hvf");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray("HVF1") + QByteArray(60, 'c'));
    downloads.set(9, DownloadedFileReady{{}, "application/octet-stream", path, {}, {}});
  }
  FileMessageTile tile(bool secretMode) {
    return FileMessageTile({"m1", metaOf(9, "plan.pdf.hvf", "application/octet-stream"), QColor(Qt::black), secretMode},
                           host.get());
  }
  // Lays out and paints the tile (its first frame), then lets its work run.
  FileTileView show(bool secretMode) {
    const FileMessageTile t = tile(secretMode);
    const auto l = t.layout(360, theme);
    QImage image(l->size.toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    t.paint(p, QRectF(QPointF(0, 0), l->size), *l, theme);
    p.end();
    settle();
    return t.layout(360, theme)->view;
  }
  void settle() {
    // The magic test runs on a worker: wait until no decryption is left running.
    QTest::qWait(20);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !host->decrypting("m1"); }, 5000));
  }
  void tap(bool secretMode) {
    const FileMessageTile t = tile(secretMode);
    const std::function<void()> run = t.tapAt({5, 5}, *t.layout(360, theme));
    ASSERT_TRUE(run);
    run();
    settle();
  }

  QWidget screen;
  testing_support::FakeClock clock;
  FakeDownloads downloads;
  ScriptedHv hv;
  QTemporaryDir cache, plain;
  QStringList snackbars;
  std::unique_ptr<HvContainerDecryptor> decryptor;
  std::unique_ptr<FileTileHost> host;
  kit::ThemeData theme = kit::ThemeData::light();
};

TEST_F(HvContainerTiles, LinkedAndOnlineTheCopyIsDecryptedWithoutATapOrAMessage) {
  serverCopy();
  EXPECT_EQ(show(true), FileTileView::generic);  // the decrypted PDF's card
  EXPECT_EQ(hv.decrypted, QStringList{cache.filePath("9.hvf")});
  EXPECT_EQ(tile(true).layout(360, theme)->meta.filename, "plan.pdf");
  EXPECT_EQ(tile(true).layout(360, theme)->meta.uploadId, 9);
  EXPECT_TRUE(snackbars.isEmpty());
  // Outside secret mode the same message stays the encrypted card, without a tap.
  EXPECT_EQ(show(false), FileTileView::container);
  EXPECT_FALSE(tile(false).tapAt({5, 5}, *tile(false).layout(360, theme)));
}

TEST_F(HvContainerTiles, AFailedAttemptIsNotRepeatedUntilTheLinkIsBackOnline) {
  serverCopy();
  hv.failuresLeft = 1;
  EXPECT_EQ(show(true), FileTileView::container);
  EXPECT_EQ(show(true), FileTileView::container);
  EXPECT_EQ(hv.decrypted.size(), 1);  // failed once: no second automatic attempt
  EXPECT_TRUE(snackbars.isEmpty());   // silently
  hv.setOffline(true);
  settle();
  EXPECT_EQ(hv.decrypted.size(), 1);
  hv.setOffline(false);
  settle();
  EXPECT_EQ(hv.decrypted.size(), 2);
  EXPECT_EQ(tile(true).layout(360, theme)->view, FileTileView::generic);
}

TEST_F(HvContainerTiles, OfflineUnlinkedOrConcealedWaitForATap) {
  serverCopy();
  struct Case {
    const char* name;
    bool linked, offline, concealed;
    int decryptionsAfterTap;
  };
  const Case cases[] = {
      {"offline", true, true, false, 1},
      {"not linked: nothing to decrypt with", false, false, false, 0},
      {"concealed by the user", true, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hv.decrypted.clear();
    hv.copies.clear();
    hv.isLinked = c.linked;
    hv.isOffline = c.offline;
    hv.concealed = c.concealed ? QSet<QString>{"9"} : QSet<QString>{};
    host = std::make_unique<FileTileHost>(FileTilePorts{&downloads, nullptr, nullptr, nullptr, &hv, decryptor.get(), &clock, {}, {}});
    EXPECT_EQ(show(true), FileTileView::container);
    EXPECT_TRUE(hv.decrypted.isEmpty());
    tap(true);
    EXPECT_EQ(hv.decrypted.size(), c.decryptionsAfterTap);
  }
}

TEST_F(HvContainerTiles, ATapStartsTheCompanionAndShowsItsError) {
  serverCopy();
  hv.isOffline = true;  // no automatic attempt
  hv.running = false;
  hv.failuresLeft = 1;
  EXPECT_EQ(show(true), FileTileView::container);
  tap(true);
  EXPECT_EQ(hv.launches, 1);
  EXPECT_EQ(snackbars, QStringList{"companion failed"});
  tap(true);
  EXPECT_EQ(tile(true).layout(360, theme)->view, FileTileView::generic);
}

TEST_F(HvContainerTiles, SecretModeSwitchedOffAndOnForAnOpenChat) {
  serverCopy();
  EXPECT_EQ(show(false), FileTileView::container);
  EXPECT_TRUE(hv.decrypted.isEmpty());
  hv.failuresLeft = 1;
  EXPECT_EQ(show(true), FileTileView::container);  // turned on: tried at once (and failed)
  EXPECT_EQ(show(false), FileTileView::container);
  EXPECT_EQ(show(true), FileTileView::generic);  // on again: tried again without a tap
  EXPECT_EQ(hv.decrypted.size(), 2);
  // Once decrypted, the copy shows whenever secret mode is on, without decrypting again.
  EXPECT_EQ(show(false), FileTileView::container);
  EXPECT_EQ(show(true), FileTileView::generic);
  EXPECT_EQ(hv.decrypted.size(), 2);
}

TEST_F(HvContainerTiles, TheDecryptorListensToTheServiceUntilToldOtherwise) {
  int heard = 0;
  const int id = decryptor->listen([&heard] { ++heard; });
  hv.setOffline(true);
  decryptor->unlisten(id);
  hv.setOffline(false);
  EXPECT_EQ(heard, 1);
  hv.concealed = {"4"};
  EXPECT_TRUE(decryptor->isFileConcealed(4));
  EXPECT_FALSE(decryptor->isFileConcealed(5));
}

}  // namespace
}  // namespace app
