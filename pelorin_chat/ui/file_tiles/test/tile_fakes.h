/*
 * Stands in for the media ports behind a file tile, so a test can set what each port answers and
 * then read which calls arrived. The port answers come from public fields the test fills in. The
 * coroutines here finish without suspending, so no event loop turn is needed for their results.
 * State changes reach a tile through registered listeners or the observable voice state. One
 * struct at the end owns all the fakes and hands out ports that point into it.
 */
#pragma once
// Fakes of the media ports for the file tile tests, screenshots and bench:
// downloads held in a map, a poster cache, a video player that shows a given
// frame, the shared voice player, and a companion link service that may hold
// a decrypted copy. Each records the calls it got.

#include <QImage>
#include <QSet>
#include <QStringList>

#include <QTemporaryDir>

#include "domain/hv/hv_service.h"
#include "testing/fake_clock.h"
#include "ui/file_tiles/file_tile_host.h"
#include "ui/file_tiles/file_tile_ports.h"
#include "ui/file_tiles/file_tile_rules.h"

namespace app::test {

// The defaults describe a sent file: upload 5, 2048 bytes, no local copy. Pass a local path for a
// file that is on this device.
inline FileMessageMeta fileMeta(const QString& name, const QString& type, qint64 uploadId = 5, const QString& localPath = {},
                                qint64 size = 2048) {
  FileMessageMeta m;
  m.filename = name;
  m.contentType = type;
  m.uploadId = uploadId;
  m.localPath = localPath;
  m.filesize = size;
  return m;
}

// Nothing is fetched here: a download moves on from loading when the test calls set() with the
// next state.
class FakeDownloads : public TileDownloads {
 public:
  QHash<qint64, DownloadedFileState> states;
  QList<qint64> loads, invalidated, noted;
  std::optional<DownloadedFileState> stateOf(qint64 id) const override {
    const auto it = states.constFind(id);
    return it == states.constEnd() ? std::nullopt : std::optional(*it);
  }
  void ensureLoaded(qint64 id, const QString&, const QString&) override {
    // Repeated calls are recorded too, so a test can count how often a tile asked.
    loads.append(id);
    // An unknown or failed id starts loading; one that is loading or done keeps its state. After
    // set(5, error), a call for 5 goes back to loading and tells the listeners.
    if (!states.contains(id) || std::holds_alternative<DownloadedFileError>(states[id])) set(id, DownloadedFileLoading{});
  }
  QCoro::Task<> invalidate(qint64 id) override {
    invalidated.append(id);
    // The id becomes unknown again, so the next ensureLoaded() starts it afresh. Listeners are not
    // told of the removal.
    states.remove(id);
    co_return;
  }
  void noteMediaSize(qint64 id, int, int) override { noted.append(id); }
  int listen(std::function<void()> f) override {
    // Ids start at 1 and are not reused, so 0 never names a listener.
    _listeners.insert(++_next, std::move(f));
    return _next;
  }
  void unlisten(int id) override { _listeners.remove(id); }
  void set(qint64 id, DownloadedFileState s) {
    // The state is stored before the listeners run, because they read it back through stateOf().
    states.insert(id, std::move(s));
    for (const auto& l : _listeners) l();
  }

 private:
  QHash<int, std::function<void()>> _listeners;
  int _next = 0;
};

class FakePosters : public VideoPosterCache {
 public:
  // `cached` answers a lookup and `made` answers a request to make a poster. They are independent:
  // making one does not fill `cached`.
  std::optional<VideoPoster> cached, made;
  qint64 cachedOnlyFor = 0;  // non-zero: the cached poster belongs to this upload only
  QList<qint64> reads, makes;
  QList<QByteArray> saved;
  QString saveFolder;
  QCoro::Task<std::optional<VideoPoster>> readCached(qint64 id) override {
    reads.append(id);
    // With cachedOnlyFor at 7, upload 7 gets the cached poster and upload 5 gets none; at 0 any
    // upload gets it.
    std::optional<VideoPoster> out = cachedOnlyFor == 0 || cachedOnlyFor == id ? cached : std::nullopt;
    co_return out;
  }
  QCoro::Task<std::optional<VideoPoster>> ensurePoster(qint64 id, QString) override {
    makes.append(id);
    std::optional<VideoPoster> out = made;
    co_return out;
  }
  // Really decodes the bytes and writes a PNG, so the returned path can be loaded by the thumbnail
  // code. Upload 5 is saved as poster-5.png in saveFolder, which must be set first. The poster's
  // size is that of the decoded image.
  QCoro::Task<std::optional<VideoPoster>> savePosterBytes(QByteArray bytes, qint64 id) override {
    saved.append(bytes);
    const QImage image = QImage::fromData(bytes);
    const QString file = saveFolder + QStringLiteral("/poster-%1.png").arg(id);
    image.save(file);
    std::optional<VideoPoster> out = VideoPoster{file, image.width(), image.height()};
    co_return out;
  }
};

class FakePlayer : public VideoThumbPlayer {
 public:
  explicit FakePlayer(QImage frame) : _frame(std::move(frame)) {}
  QSize naturalSize() const override { return _frame.size(); }
  // A null frame gives 0 instead of dividing by its zero height; a 64x36 frame gives about 1.78.
  qreal aspectRatio() const override { return _frame.isNull() ? 0 : qreal(_frame.width()) / _frame.height(); }
  void setLooping(bool) override {}
  QCoro::Task<> renderFirstFrame() override { co_return; }
  QImage currentFrame() const override { return _frame; }

 private:
  QImage _frame;
};

class FakePlayers : public VideoPlayerFactory {
 public:
  QImage frame;
  QString unsupported;  // non-empty: the player refuses the file
  QStringList files;
  // Weak on purpose: it adds no owner, so a test can see it expire once the tile has let go of its
  // player.
  std::weak_ptr<VideoThumbPlayer> last;
  QCoro::Task<VideoThumbInitResult> initVideoController(QString file) override {
    files.append(file);
    VideoThumbInitResult r;
    // A refusal leaves the player null and gives the reason instead; the two are never both set
    // here.
    if (unsupported.isEmpty()) {
      r.player = std::make_shared<FakePlayer>(frame);
      last = r.player;
    } else {
      r.unsupportedReason = unsupported;
    }
    co_return r;
  }
};

// Keeps one playback state for all voice tiles, as a shared player does, so starting one file
// takes the state over from another.
class FakeVoice : public VoicePlayer {
 public:
  Observable<VoicePlaybackState> s;
  QList<QPair<QString, qint64>> played, probed;
  int pauses = 0;
  Observable<VoicePlaybackState>& state() override { return s; }
  QCoro::Task<> playFile(QString path, qint64 key) override {
    played.append({path, key});
    VoicePlaybackState next = s.value();
    // Another key starts at position 0 with its duration unknown. The same key keeps both, so
    // playing after a pause resumes where it stood.
    if (next.currentKey != key) {
      next.currentKey = key;
      next.position = std::chrono::milliseconds(0);
      next.duration.reset();
    }
    next.playing = true;
    s.set(next);
    co_return;
  }
  void pause() override {
    ++pauses;
    VoicePlaybackState next = s.value();
    // The key and position stay, which is what lets playFile() resume.
    next.playing = false;
    s.set(next);
  }
  void cycleSpeed() override {
    VoicePlaybackState next = s.value();
    next.speed = nextVoiceSpeed(next.speed);
    s.set(next);
  }
  // Records the probe but leaves the duration unset; a test that needs one puts it into `s`.
  void ensureDurationProbed(const QString& path, qint64 key) override { probed.append({path, key}); }
};

// A companion link that may hold decrypted copies by upload id.
class FakeHv : public UnlinkedHvService {
 public:
  using UnlinkedHvService::UnlinkedHvService;
  // Keyed by the upload id as text, unlike the numeric keys of FakeContainers::copies.
  QHash<QString, HvDecryptedFile> copies;
  std::optional<HvDecryptedFile> cachedFileDecrypt(const QString& id) const override {
    const auto it = copies.constFind(id);
    return it == copies.constEnd() ? std::nullopt : std::optional(*it);
  }
};

// The companion link's file calls: decryptions answer with `result` (none: no copy).
class FakeContainers : public ContainerDecryptor {
 public:
  bool isLinked = true, isOffline = false;
  QSet<qint64> concealed;
  QHash<qint64, HvDecryptedFile> copies;
  std::optional<HvDecryptedFile> result;
  int autoCalls = 0, tapCalls = 0;
  bool linked() const override { return isLinked; }
  bool offline() const override { return isOffline; }
  bool isFileConcealed(qint64 id) const override { return concealed.contains(id); }
  std::optional<HvDecryptedFile> cachedFileDecrypt(qint64 id) const override {
    const auto it = copies.constFind(id);
    return it == copies.constEnd() ? std::nullopt : std::optional(*it);
  }
  QCoro::Task<std::optional<HvDecryptedFile>> ensureDecrypted(FileMessageMeta meta) override {
    ++autoCalls;
    // The copy is stored before the answer, so cachedFileDecrypt() finds it from then on. Without
    // a result an earlier copy stays. Listeners hear nothing until the test calls notify().
    if (result) copies.insert(meta.uploadId, *result);
    std::optional<HvDecryptedFile> out = result;
    co_return out;
  }
  QCoro::Task<> decryptTap(FileMessageMeta meta) override {
    ++tapCalls;
    if (result) copies.insert(meta.uploadId, *result);
    co_return;
  }
  int listen(std::function<void()> f) override {
    _listeners.insert(++_next, std::move(f));
    return _next;
  }
  void unlisten(int id) override { _listeners.remove(id); }
  void notify() {
    // Iterates over a copy, so a listener may add or remove listeners while it is being called.
    const auto listeners = _listeners;
    for (const auto& l : listeners) l();
  }
  // Lets a test check that a destroyed tile has removed its listener.
  int listenerCount() const { return int(_listeners.size()); }

 private:
  QHash<int, std::function<void()>> _listeners;
  int _next = 0;
};

// Every fake at once, with the ports over them (posters saved into a temporary folder).
struct FakeTileServices {
  testing_support::FakeClock clock;
  FakeDownloads downloads;
  FakePosters posters;
  FakePlayers players;
  FakeVoice voice;
  FakeHv hv;
  FakeContainers containers;
  QTemporaryDir posterDir;

  FakeTileServices() { posters.saveFolder = posterDir.path(); }
  // The ports hold plain pointers into this struct, so it must outlive whatever uses them. withHv
  // switches both companion services together; a port that is switched off is null.
  FileTilePorts ports(bool withHv, bool withPosters = true) {
    return {&downloads, withPosters ? &posters : nullptr, &players, &voice, withHv ? &hv : nullptr,
            withHv ? &containers : nullptr, &clock, {}, {}};
  }
};

}  // namespace app::test
