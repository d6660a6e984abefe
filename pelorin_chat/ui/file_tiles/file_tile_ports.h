#pragma once
// What the file tiles use of the media and file areas: the downloaded-file
// state, the video poster cache, a video player with its first frame, the one
// voice player of the app, temporary copies, and the file opens and error
// sheet of the screen. The program fills them from the service registry; an
// area that does not exist yet is left empty and its tiles show their plain
// or error states. Tests hand in fakes.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/observable.h"
#include "data/file_transfer/downloaded_files_controller.h"
#include "domain/hv/hv_service.h"
#include "models/message_meta.h"

namespace app {

// The downloaded-file state by upload id, as the tiles use it.
class TileDownloads {
 public:
  virtual ~TileDownloads() = default;
  virtual std::optional<DownloadedFileState> stateOf(qint64 uploadId) const = 0;
  virtual void ensureLoaded(qint64 uploadId, const QString& localPath, const QString& fileName) = 0;
  virtual QCoro::Task<> invalidate(qint64 uploadId) = 0;
  virtual void noteMediaSize(qint64 uploadId, int width, int height) = 0;
  // Told on every change of any state; returns a listener id.
  virtual int listen(std::function<void()> changed) = 0;
  virtual void unlisten(int id) = 0;
};

// The app-wide controller as tile downloads.
class ControllerTileDownloads : public TileDownloads {
 public:
  explicit ControllerTileDownloads(DownloadedFilesController& controller) : _c(controller) {}
  std::optional<DownloadedFileState> stateOf(qint64 uploadId) const override { return _c.stateOf(uploadId); }
  void ensureLoaded(qint64 uploadId, const QString& localPath, const QString& fileName) override {
    _c.ensureLoaded(uploadId, localPath, fileName);
  }
  QCoro::Task<> invalidate(qint64 uploadId) override { return _c.invalidate(uploadId); }
  void noteMediaSize(qint64 uploadId, int width, int height) override { _c.noteMediaSize(uploadId, width, height); }
  int listen(std::function<void()> changed) override {
    return _c.states().listen([changed = std::move(changed)](const DownloadedFilesValue&) { changed(); });
  }
  void unlisten(int id) override { _c.states().unlisten(id); }

 private:
  DownloadedFilesController& _c;
};

// A poster file and its probed pixel size (0 when probing failed).
struct VideoPoster {
  QString file;
  int width = 0;
  int height = 0;
};

class VideoPosterCache {
 public:
  virtual ~VideoPosterCache() = default;
  // None for upload id 0, a missing poster or a failure.
  virtual QCoro::Task<std::optional<VideoPoster>> readCached(qint64 uploadId) = 0;
  // Made once through the host's poster service; none when no frame could be taken.
  virtual QCoro::Task<std::optional<VideoPoster>> ensurePoster(qint64 uploadId, QString videoFile) = 0;
  // Stores encoded picture bytes as the upload's poster.
  virtual QCoro::Task<std::optional<VideoPoster>> savePosterBytes(QByteArray bytes, qint64 uploadId) = 0;
};

// A prepared video player as a thumbnail uses it: its size and the frame it shows.
class VideoThumbPlayer {
 public:
  virtual ~VideoThumbPlayer() = default;
  virtual QSize naturalSize() const = 0;
  virtual qreal aspectRatio() const = 0;  // 0 while unknown
  virtual void setLooping(bool looping) = 0;
  // Plays muted until the position moves, pauses and seeks to the start.
  virtual QCoro::Task<> renderFirstFrame() = 0;
  // The frame on screen (null while there is none).
  virtual QImage currentFrame() const = 0;
};

struct VideoThumbInitResult {
  std::shared_ptr<VideoThumbPlayer> player;  // set when ready
  QString unsupportedReason;                  // else why not
};

class VideoPlayerFactory {
 public:
  virtual ~VideoPlayerFactory() = default;
  // A ready player, or unsupported with a reason (a time-out counts as unsupported).
  virtual QCoro::Task<VideoThumbInitResult> initVideoController(QString file) = 0;
};

// The shared voice player's state. `currentKey` is the note it holds (the
// note's key, see voiceNoteKey); `probed` are probed durations by key.
struct VoicePlaybackState {
  std::optional<qint64> currentKey;
  bool playing = false;
  std::chrono::milliseconds position{0};
  std::optional<std::chrono::milliseconds> duration;
  QHash<qint64, qint64> probedMs;
  double speed = 1.0;
  bool operator==(const VoicePlaybackState&) const = default;
};

class VoicePlayer {
 public:
  virtual ~VoicePlayer() = default;
  virtual Observable<VoicePlaybackState>& state() = 0;
  // Another key than the current one stops the player and loads the path first.
  virtual QCoro::Task<> playFile(QString path, qint64 key) = 0;
  virtual void pause() = 0;
  virtual void cycleSpeed() = 0;
  virtual void ensureDurationProbed(const QString& path, qint64 key) = 0;
};

// The file calls of the companion link, as the container tiles use them: the
// link's state, the user's concealed uploads, the decrypted copies, and the
// two decryptions (automatic: no message, no overlay; tapped: starts the
// companion app when needed, with its error messages and the overlay).
class ContainerDecryptor {
 public:
  virtual ~ContainerDecryptor() = default;
  virtual bool linked() const = 0;
  virtual bool offline() const = 0;
  virtual bool isFileConcealed(qint64 uploadId) const = 0;
  virtual std::optional<HvDecryptedFile> cachedFileDecrypt(qint64 uploadId) const = 0;
  virtual QCoro::Task<std::optional<HvDecryptedFile>> ensureDecrypted(FileMessageMeta meta) = 0;
  virtual QCoro::Task<> decryptTap(FileMessageMeta meta) = 0;
  // Told on every change of the link; returns a listener id.
  virtual int listen(std::function<void()> changed) = 0;
  virtual void unlisten(int id) = 0;
};

// The screen's side of the tiles: sheets and opens.
struct FileTileActions {
  // The shared error sheet (a message, or an error with its stack trace and the share offer).
  std::function<void(const QString& message)> showError;
  std::function<void(const QString& error, const QString& stackTrace)> showErrorWithShare;
  // The file in the system's program (downloaded first when needed).
  std::function<void(const FileMessageMeta& meta)> openFileFromMeta;
  // The full-screen viewers; the gallery when the screen has one.
  std::function<void(const FileMessageMeta& meta)> openImageFullscreen;
  std::function<void(const FileMessageMeta& meta)> openVideoFullscreen;
  std::function<void(const FileMessageMeta& meta)> onOpenMedia;
  std::function<void(const FileMessageMeta& meta)> onMediaMenu;
  // Writes the bytes of a ready file to a temporary file (once per upload id).
  std::function<QCoro::Task<QString>(QByteArray bytes, QString contentType, QString fileName, qint64 uploadId)> writeBytesToTemp;
};

// The texts the tiles show.
struct FileTileTexts {
  QString fileNotReadyForShare = QStringLiteral("File is still loading");
  QString tapToRetryDownload = QStringLiteral("Tap to retry");
  QString videoFormatUnsupportedTapToOpen = QStringLiteral("Format not supported. Tap to open in another app");
  QString selectFile = QStringLiteral("File");
};

}  // namespace app
