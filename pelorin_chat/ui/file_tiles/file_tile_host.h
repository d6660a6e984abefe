#pragma once
// The state and work of a screen's file tiles. Tiles are painted pieces that
// are made afresh with every row, so what a tile remembers (the aspect of a
// picture, a video's poster or player, a voice note's playable file and
// duration) lives here by tile key, and so do the jobs a tile starts after
// its first frame (downloads, decodes, posters, players, temporary copies)
// and its taps. Every job checks when it resumes that the host still exists;
// a video player is released once its tile is no longer shown.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app_core_kit/clock.h"
#include "ui/file_tiles/file_tile_ports.h"
#include "ui/file_tiles/file_tile_rules.h"

namespace app {

class HvService;

struct FileTilePorts {
  TileDownloads* downloads = nullptr;
  VideoPosterCache* posters = nullptr;
  VideoPlayerFactory* players = nullptr;
  VoicePlayer* voice = nullptr;
  HvService* hv = nullptr;  // the companion link service when registered
  ContainerDecryptor* containers = nullptr;  // its file calls, when the link has them
  Clock* clock = nullptr;
  FileTileActions actions;
  FileTileTexts texts;
};

// What a voice bubble shows now.
struct AudioBubbleView {
  bool loading = false;
  bool playing = false;
  bool tappable = false;
  qreal bar = 0;
  QString timeText;
  QString speedLabel;
};

class FileTileHost : public QObject {
 public:
  static constexpr std::chrono::milliseconds kLiveCaptureDelay{400};

  explicit FileTileHost(FileTilePorts ports, QObject* parent = nullptr);
  ~FileTileHost() override;
  // A host without any port (tiles drawn outside a screen).
  static FileTileHost& inert();

  // The window the tiles are shown in: its size and insets give the tallest
  // thumbnail; its pixel ratio the decode size. Resizes are followed.
  void followWindowOf(QWidget* widget);
  void setWindowMetrics(QSizeF windowSize, qreal topInset, qreal bottomInset, qreal devicePixelRatio);
  QSizeF windowSize() const { return _window; }
  qreal maxMediaHeight() const { return app::maxMediaHeight(_window.height(), _topInset, _bottomInset); }
  qreal devicePixelRatio() const { return _dpr; }

  // Told when tiles look different (repaint) or change size (relayout).
  std::function<void()> repaint;
  std::function<void()> relayout;
  // Whether the tile of a key is still shown (a built row); empty: always.
  std::function<bool(const QString& key)> isShown;

  const FileTilePorts& ports() const { return _ports; }
  const FileTileTexts& texts() const { return _ports.texts; }
  std::optional<DownloadedFileState> downloadOf(qint64 uploadId) const;

  // The meta a tile shows: a container in secret mode whose decrypted copy is
  // cached shows as that copy; otherwise the meta itself.
  FileMessageMeta shownMeta(const FileMessageMeta& meta, bool secretMode) const;
  FileTileView viewOf(const FileMessageMeta& meta, bool secretMode) const;

  // A tile was painted: its loading starts once, after this frame, and the
  // work its view needs now follows.
  void painted(const QString& key, const FileMessageMeta& meta, bool secretMode);

  // Pictures: the aspect (remembered, meta, ready state; none yet).
  std::optional<qreal> imageAspect(const QString& key, const FileMessageMeta& meta);
  // Whether the local file existed when the tile's layout was made.
  bool localFileExists(const QString& key, const FileMessageMeta& meta);
  // The picture to paint for a cache key, starting its decode when missing;
  // while it decodes, the tile's previous picture. `failed` tells a failed decode.
  const QImage* pictureFor(const QString& key, const QString& cacheKey, const QString& path, const QByteArray& bytes,
                           QSize limit, bool* failed);

  // Videos.
  struct VideoView {
    std::optional<QString> posterFile;
    std::shared_ptr<VideoThumbPlayer> player;
    std::optional<QString> playerError;
    bool unsupported = false;
  };
  VideoView videoOf(const QString& key) const;
  std::optional<qreal> videoAspect(const QString& key, const FileMessageMeta& meta) const;
  int liveCaptures() const { return _liveCaptures; }

  // Voice notes.
  AudioBubbleView audioOf(const QString& key, const FileMessageMeta& meta);

  // Containers: a decryption runs for the tile.
  bool decrypting(const QString& key) const;

  // The download-error handler: for a failed download shows its text in the
  // error sheet ("File is still loading" when empty), drops the state and
  // loads again; true when it acted.
  bool handleDownloadErrorIfAny(const FileMessageMeta& meta);
  // Taps.
  void genericTap(const FileMessageMeta& meta);
  void imageTap(const FileMessageMeta& meta);
  void imageSecondaryTap(const FileMessageMeta& meta);
  void videoTap(const QString& key, const FileMessageMeta& meta);
  void audioTap(const QString& key, const FileMessageMeta& meta);
  void speedTap();
  void decryptTap(const QString& key, const FileMessageMeta& meta);
  // Whether a container's card takes the decrypt tap (secret mode, not busy).
  bool containerTappable(const QString& key, bool secretMode) const;

 private:
  struct ImageState {
    std::optional<qreal> aspect;
    qint64 resolvedUploadId = -1;
    bool resolving = false;
    QString shownKey;  // the picture painted last
  };
  struct VideoState {
    std::shared_ptr<VideoThumbPlayer> player;
    std::optional<QString> playerError;
    bool starting = false;
    bool unsupported = false;
    std::optional<QString> posterFile;
    std::optional<qreal> posterAspect;
    bool readingPoster = false;
    bool makingPoster = false;
    bool posterReadDone = false;
    std::optional<QString> posterFailure;
    bool captureTried = false;
  };
  struct AudioState {
    std::optional<QString> playable;
    bool writing = false;
    std::optional<std::chrono::milliseconds> known;
    std::optional<QString> copyError;
    bool probeAsked = false;
  };
  struct ContainerState {
    bool decrypting = false;
    bool autoFailed = false;
    std::optional<bool> lastSecret;
    FileMessageMeta meta;
  };
  struct TileState {
    bool loadStarted = false;
    ContainerState container;
    std::optional<bool> localExists;
    ImageState image;
    VideoState video;
    AudioState audio;
  };

  bool shown(const QString& key) const { return !isShown || isShown(key); }
  void changed() const { post(false); }
  void resized() const { post(true); }
  void post(bool layout) const;
  void startLoading(const QString& key, const FileMessageMeta& meta, FileTileView view);
  void imageWork(const QString& key, const FileMessageMeta& meta);
  void videoWork(const QString& key, const FileMessageMeta& meta);
  void audioWork(const QString& key, const FileMessageMeta& meta);
  void releaseHiddenPlayers();
  void containerWork(const QString& key, const FileMessageMeta& meta, bool secretMode);
  void onLinkChanged();
  QCoro::Task<> autoDecrypt(QString key, FileMessageMeta meta);
  QCoro::Task<> tappedDecrypt(QString key, FileMessageMeta meta);

  QCoro::Task<> loadAfterPosterRead(QString key, FileMessageMeta meta);
  QCoro::Task<> reloadAfterInvalidate(FileMessageMeta meta);
  QCoro::Task<> ensurePoster(QString key, FileMessageMeta meta, QString localFile, std::optional<DownloadedFileReady> ready);
  QCoro::Task<> startPlayer(QString key, FileMessageMeta meta, QString localFile, std::optional<DownloadedFileReady> ready);
  QCoro::Task<> capturePosterFromLive(QString key, FileMessageMeta meta);
  QCoro::Task<> ensureTmpFile(QString key, FileMessageMeta meta, DownloadedFileReady ready);
  QCoro::Task<> playOrPause(QString key, QString path, qint64 voiceKey, bool pause);
  QCoro::Task<QString> videoFileOf(FileMessageMeta meta, QString localFile, std::optional<DownloadedFileReady> ready);

  FileTilePorts _ports;
  QHash<QString, TileState> _tiles;
  QSizeF _window{1280, 800};
  qreal _topInset = 0, _bottomInset = 0, _dpr = 1;
  QPointer<QWidget> _watched;
  int _downloadListener = 0;
  int _voiceListener = 0;
  int _linkListener = 0;
  bool _linkWasOffline = false;
  int _liveCaptures = 0;
  mutable bool _pendingRepaint = false;
  mutable bool _pendingRelayout = false;
  std::unique_ptr<ScopedTimer> _playerSweep;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace app
