// Downloads and the downloaded-file state against the devserver's file
// store: the memory rule, the cache commit, failures as Error entries, the
// progress rule, retries, the stall, one job per id and the sources.
#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QImage>
#include <csignal>
#include <sys/resource.h>

#include "data/file_transfer/downloaded_files_controller.h"
#include "data/file_transfer/file_downloader_service.h"
#include "data/file_transfer/media_persistent_cache.h"
#include "file_transfer_devserver_fixture.h"

namespace app::test {
namespace {

using Json = QJsonObject;

class DownloadTest : public FileStoreTest {
 protected:
  // Uploads the content under the name and gives its upload id.
  qint64 stored(const QString& name, const QByteArray& content) {
    const UploadedFile file = await(uploader.uploadFile(makeFile(name, content), std::nullopt, std::nullopt, {}));
    return file.uploadIdAsInt().value_or(0);
  }
  // Loads and waits for the end of the job.
  DownloadedFileState loaded(DownloadedFilesController& c, qint64 id, const QString& localPath = {},
                             const QString& name = QStringLiteral("file")) {
    c.ensureLoaded(id, localPath, name);
    devtest::spinUntil([&] { return !std::holds_alternative<DownloadedFileLoading>(*c.stateOf(id)); });
    return *c.stateOf(id);
  }
  static QByteArray pattern(qint64 size, int seed = 1) {
    QByteArray out(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) out[i] = char((i * 131 + seed * 7 + i / 4093) % 256);
    return out;
  }
  static QByteArray fileBytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }

  QTemporaryDir cacheDir;
  MediaPersistentCache cache{cacheDir.path() + QStringLiteral("/media-cache")};
  FileDownloaderService downloader{api, *clock, ssl};
  DownloadedFilesController files{cache, downloader};
};

TEST_F(DownloadTest, ABigPdfStaysOnDiskAndABigPictureIsHeldInMemory) {
  const QByteArray pdf = pattern(20 * 1024 * 1024);
  const qint64 pdfId = stored("manual.pdf", pdf);
  const DownloadedFileState pdfState = loaded(files, pdfId, {}, "manual.pdf");
  ASSERT_TRUE(std::holds_alternative<DownloadedFileReady>(pdfState)) << std::get<DownloadedFileError>(pdfState).message.toStdString();
  const auto& readyPdf = std::get<DownloadedFileReady>(pdfState);
  EXPECT_TRUE(readyPdf.bytes.isEmpty());
  EXPECT_EQ(readyPdf.contentType, QString("application/pdf"));
  EXPECT_EQ(readyPdf.file, cache.folder() + QString("/m-%1.pdf").arg(pdfId));
  EXPECT_EQ(fileBytes(*readyPdf.file), pdf);
  EXPECT_TRUE(QDir(cache.folder()).entryList({"*.part"}, QDir::Files).isEmpty());

  // A real JPEG header (64 x 48) followed by padding up to 20 MiB.
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImage(64, 48, QImage::Format_RGB32).save(&buffer, "JPEG");
  jpeg.append(pattern(20 * 1024 * 1024 - jpeg.size()));
  const qint64 jpegId = stored("photo.jpg", jpeg);
  const DownloadedFileReady readyJpeg = std::get<DownloadedFileReady>(loaded(files, jpegId, {}, "photo.jpg"));
  EXPECT_EQ(readyJpeg.bytes, jpeg);
  EXPECT_EQ(readyJpeg.contentType, QString("image/jpeg"));
  EXPECT_EQ(readyJpeg.width, 64);
  EXPECT_EQ(readyJpeg.height, 48);
  EXPECT_EQ(cache.read(jpegId)->width, 64);  // the sidecar has the size
}

TEST_F(DownloadTest, TheMemoryRuleEndsAtExactly16MiB) {
  const qint64 exact = stored("exact.bin", pattern(16777216));
  const qint64 over = stored("over.bin", pattern(16777217));
  EXPECT_EQ(std::get<DownloadedFileReady>(loaded(files, exact)).bytes.size(), 16777216);
  EXPECT_TRUE(std::get<DownloadedFileReady>(loaded(files, over)).bytes.isEmpty());
}

TEST_F(DownloadTest, A404IsAnErrorEntryWithTheFailuresTextForm) {
  const DownloadedFileState state = loaded(files, 999999);
  ASSERT_TRUE(std::holds_alternative<DownloadedFileError>(state));
  EXPECT_EQ(std::get<DownloadedFileError>(state).message,
            QString("FileTransferException(404, Download failed: HTTP 404 Not Found no file 999999)"));
  // Only a later ensureLoaded tries again.
  EXPECT_EQ(calls("FileDownload").size(), 1);
  loaded(files, 999999);
  EXPECT_EQ(calls("FileDownload").size(), 2);
}

TEST_F(DownloadTest, ProgressChangesTheStateOncePerWholePercentAndNotWithoutATotal) {
  const qint64 id = stored("slow.bin", pattern(2 * 1024 * 1024));
  script(Json{{"operation", "FileDownload"}, {"chunkBytes", 16384}, {"chunkDelayMs", 10}});
  QList<DownloadedFileLoading> seen;
  qint64 watched = id;
  const int listener = files.states().listen([&seen, &watched](const DownloadedFilesValue& map) {
    if (auto it = map->constFind(watched); it != map->cend() && std::holds_alternative<DownloadedFileLoading>(*it)) {
      seen << std::get<DownloadedFileLoading>(*it);
    }
  });
  ASSERT_TRUE(std::holds_alternative<DownloadedFileReady>(loaded(files, id)));
  ASSERT_GT(seen.size(), 10);
  EXPECT_EQ(seen.first().total, 0);  // Loading(0, 0) at the start
  for (int i = 2; i < seen.size(); ++i) {
    EXPECT_GT(seen[i].received * 100 / seen[i].total, seen[i - 1].received * 100 / seen[i - 1].total);
  }
  EXPECT_LE(seen.size(), 102);

  // Without a length every report has no total: nothing changes until the end.
  const qint64 unsized = stored("unsized.bin", pattern(512 * 1024));
  script(Json{{"operation", "FileDownload"}, {"noLength", true}, {"chunkBytes", 4096}});
  seen.clear();
  watched = unsized;
  ASSERT_TRUE(std::holds_alternative<DownloadedFileReady>(loaded(files, unsized)));
  files.states().unlisten(listener);
  ASSERT_EQ(seen.size(), 1);  // only the Loading(0, 0) of the start
  EXPECT_EQ(seen[0].total, 0);
}

TEST_F(DownloadTest, A401IsRetriedOnceWithAFreshTicket) {
  const QByteArray content = pattern(1000);
  const qint64 id = stored("a.bin", content);
  script(Json{{"operation", "FileDownload"}, {"status", 401}});
  EXPECT_EQ(std::get<DownloadedFileReady>(loaded(files, id)).bytes, content);
  EXPECT_EQ(calls("CreateDownloadTicket").size(), 2);
  EXPECT_EQ(calls("FileDownload").size(), 2);

  script(Json{{"operation", "FileDownload"}, {"times", 2}, {"status", 401}});
  const qint64 other = stored("b.bin", content);
  EXPECT_TRUE(std::get<DownloadedFileError>(loaded(files, other)).message.startsWith("FileTransferException(401, "));
}

TEST_F(DownloadTest, AStalledDownloadEndsAsAnErrorAfterThirtySeconds) {
  testing_support::FakeClock fake;
  FileDownloaderService stalling(api, fake, ssl);
  DownloadedFilesController c(cache, stalling);
  const qint64 id = stored("stall.bin", pattern(4 * 1024 * 1024));
  script(Json{{"operation", "FileDownload"}, {"stopAfterBytes", 65536}});
  c.ensureLoaded(id, {}, "stall.bin");
  devtest::spinUntil([&] {
    const auto s = c.stateOf(id);
    return std::holds_alternative<DownloadedFileLoading>(*s) && std::get<DownloadedFileLoading>(*s).total > 0;
  });
  // The rest of the first 64 KiB arrives; then nothing more comes.
  QElapsedTimer quiet;
  quiet.start();
  while (quiet.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  fake.advance(std::chrono::milliseconds(29000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(std::holds_alternative<DownloadedFileLoading>(*c.stateOf(id)));
  fake.advance(std::chrono::milliseconds(1000));
  devtest::spinUntil([&] { return std::holds_alternative<DownloadedFileError>(*c.stateOf(id)); });
  EXPECT_EQ(std::get<DownloadedFileError>(*c.stateOf(id)).message,
            QString("FileTransferException(-1, Download network error: stalled: no progress for 30s (received 65536 of 4194304))"));
}

TEST_F(DownloadTest, TwoCallsStartOneJobAndALaterControllerFindsTheCache) {
  const QByteArray content = pattern(300000);
  const qint64 id = stored("report.pdf", content);
  files.ensureLoaded(id, QStringLiteral("/nonexistent/report.pdf"), "report.pdf");
  files.ensureLoaded(id, QStringLiteral("/nonexistent/report.pdf"), "report.pdf");
  devtest::spinUntil([&] { return std::holds_alternative<DownloadedFileReady>(*files.stateOf(id)); });
  EXPECT_EQ(calls("FileDownload").size(), 1);
  EXPECT_EQ(calls("CreateDownloadTicket").size(), 1);

  // A new run: the missing local path falls through to the cache.
  DownloadedFilesController again(cache, downloader);
  const DownloadedFileReady ready = std::get<DownloadedFileReady>(loaded(again, id, QStringLiteral("/nonexistent/report.pdf"), "report.pdf"));
  EXPECT_EQ(ready.bytes, content);
  EXPECT_EQ(ready.file, cache.folder() + QString("/m-%1.pdf").arg(id));
  EXPECT_EQ(calls("FileDownload").size(), 1);
}

// A soft limit on the size of the files this process writes while it lives;
// a write past it fails (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(qint64 bytes) {
    getrlimit(RLIMIT_FSIZE, &_old);
    _oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{rlim_t(bytes), _old.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &_old);
    std::signal(SIGXFSZ, _oldHandler);
  }

 private:
  rlimit _old{};
  void (*_oldHandler)(int) = nullptr;
};

// The disk refuses the last 100 bytes: the download is an error, no sidecar
// names the short file, and the next load fetches it whole.
TEST_F(DownloadTest, AFileTheDiskCutsShortIsAnErrorAndNeverCached) {
  const QByteArray content = pattern(1024 * 1024);
  const qint64 id = stored("cut.pdf", content);
  // Small pieces: the last ones wait in the file's buffer until the close.
  script(Json{{"operation", "FileDownload"}, {"chunkBytes", 4000}, {"chunkDelayMs", 1}});
  DownloadedFileState state;
  {
    FileSizeLimit limit(content.size() - 100);
    state = loaded(files, id, {}, "cut.pdf");
  }
  ASSERT_TRUE(std::holds_alternative<DownloadedFileError>(state));
  EXPECT_TRUE(std::get<DownloadedFileError>(state).message.contains("Download network error")) << std::get<DownloadedFileError>(state).message.toStdString();
  EXPECT_FALSE(cache.read(id).has_value());
  EXPECT_FALSE(QFile::exists(cache.folder() + QString("/m-%1.json").arg(id)));
  DownloadedFilesController nextRun(cache, downloader);
  const DownloadedFileState again = loaded(nextRun, id, {}, "cut.pdf");
  ASSERT_TRUE(std::holds_alternative<DownloadedFileReady>(again));
  EXPECT_EQ(fileBytes(*std::get<DownloadedFileReady>(again).file), content);
}

// An invalidate while a slow download runs, then a new load: the first job
// is dropped (it commits nothing, changes no entry) and the second's file is
// whole, however the two end.
TEST_F(DownloadTest, AnInvalidateDropsTheRunningJobAndTheNextLoadHasItsOwnFile) {
  const QByteArray content = pattern(2 * 1024 * 1024 + 12345);
  const qint64 id = stored("slow.pdf", content);
  script(Json{{"operation", "FileDownload"}, {"chunkBytes", 65536}, {"chunkDelayMs", 20}, {"times", 2}});
  files.ensureLoaded(id, {}, "slow.pdf");
  devtest::spinUntil([&] {
    const auto s = files.stateOf(id);
    return s && std::holds_alternative<DownloadedFileLoading>(*s) && std::get<DownloadedFileLoading>(*s).received > 0;
  });
  await(files.invalidate(id));
  files.ensureLoaded(id, {}, "slow.pdf");
  const auto partsLeft = [&] { return QDir(cache.folder()).entryList({"*.part"}, QDir::Files).size(); };
  devtest::spinUntil([&] {
    const auto s = files.stateOf(id);
    return calls("FileDownload").size() == 2 && partsLeft() == 0 && s && !std::holds_alternative<DownloadedFileLoading>(*s);
  });
  const DownloadedFileState state = *files.stateOf(id);
  ASSERT_TRUE(std::holds_alternative<DownloadedFileReady>(state));
  EXPECT_EQ(fileBytes(*std::get<DownloadedFileReady>(state).file), content);
  // A later run serves the same whole file from the cache.
  DownloadedFilesController nextRun(cache, downloader);
  EXPECT_EQ(fileBytes(*std::get<DownloadedFileReady>(loaded(nextRun, id, {}, "slow.pdf")).file), content);
  EXPECT_EQ(calls("FileDownload").size(), 2);
}

TEST_F(DownloadTest, OnlyAnAbsoluteLocalRegularFileIsReadAsTheLocalSource) {
  const QByteArray content = pattern(5000);
  const QString own = makeFile("own.txt", content);
  const qint64 id = stored("own.txt", content);
  // Paths a message of someone else could carry: none is read, the network serves.
  QFile::link(own, dir.filePath("link.txt"));
  for (const QString& path : {QString("own.txt"), QString("//server/share/own.txt"), QString("\\\\?\\C:\\own.txt"),
                              QString("/dev/zero"), dir.path(), dir.filePath("link.txt")}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_FALSE(DownloadedFilesController::isReadableLocalPath(path));
  }
  const DownloadedFileReady fromNetwork = std::get<DownloadedFileReady>(loaded(files, id, QStringLiteral("/dev/zero"), "own.txt"));
  EXPECT_EQ(fromNetwork.bytes, content);
  EXPECT_EQ(calls("FileDownload").size(), 1);

  DownloadedFilesController fresh(cache, downloader);
  const DownloadedFileReady local = std::get<DownloadedFileReady>(loaded(fresh, id, own, "own.txt"));
  EXPECT_EQ(local.file, own);
  EXPECT_EQ(local.contentType, QString("text/plain"));
  EXPECT_EQ(calls("FileDownload").size(), 1);
}

TEST_F(DownloadTest, SeedsAfterASend) {
  const QByteArray video = pattern(10 * 1024 * 1024);
  const QString videoPath = makeFile("clip.mp4", video);
  const std::optional<QByteArray> held = await(files.seedFromLocalFile(41, videoPath, "video/mp4", 1280, 720, "clip.mp4"));
  ASSERT_TRUE(held);
  EXPECT_EQ(*held, video);
  const DownloadedFileReady ready = std::get<DownloadedFileReady>(*files.stateOf(41));
  EXPECT_EQ(ready.bytes.size(), video.size());
  EXPECT_EQ(ready.width, std::nullopt);  // a video gets no size on this path
  EXPECT_EQ(fileBytes(cache.read(41)->file), video);

  const QString archivePath = makeFile("backup.zip", pattern(10 * 1024 * 1024, 2));
  EXPECT_EQ(await(files.seedFromLocalFile(42, archivePath, "application/zip", std::nullopt, std::nullopt, "backup.zip")), std::nullopt);
  EXPECT_FALSE(files.stateOf(42));
  EXPECT_EQ(cache.read(42)->file, cache.folder() + "/m-42.zip");
  EXPECT_TRUE(std::holds_alternative<DownloadedFileReady>(loaded(files, 42)));  // found in the cache
  EXPECT_TRUE(calls("FileDownload").isEmpty());

  // A ready entry stays unless replaced; without persistence nothing reaches the cache.
  await(files.seedFromLocalBytes(41, "other", "video/mp4", "clip.mp4"));
  EXPECT_EQ(std::get<DownloadedFileReady>(*files.stateOf(41)).bytes.size(), video.size());
  await(files.seedFromLocalBytes(43, "plain", "text/plain", "secret.txt", false, true));
  EXPECT_EQ(std::get<DownloadedFileReady>(*files.stateOf(43)).file, std::nullopt);
  EXPECT_FALSE(cache.read(43));

  files.noteMediaSize(41, 1280, 720);
  EXPECT_EQ(std::get<DownloadedFileReady>(*files.stateOf(41)).width, 1280);
  await(files.invalidate(41));
  EXPECT_FALSE(files.stateOf(41));
  EXPECT_FALSE(cache.read(41));
  await(files.clearAll());
  EXPECT_TRUE(files.map().isEmpty());
  EXPECT_FALSE(cache.read(42));
}

}  // namespace
}  // namespace app::test
