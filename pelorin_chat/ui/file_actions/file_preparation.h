#pragma once
// Getting a file message's file onto the disk before an action: waiting for
// its download (a stall of 120 s without progress ends the wait), turning a
// ready download into a local file, and the openable copy with a proper name
// and extension in the temporary folder for handing the file to another
// program. Every wait tests that the calling screen is still there.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "domain/hv/hv_service.h"
#include "models/message_meta.h"
#include "ui/file_tiles/file_tile_ports.h"

namespace app {

inline constexpr std::chrono::seconds kDownloadStallTimeout{120};

// A file ready for an action: the local file, its content type and its bytes in memory (may be empty).
struct PreparedFile {
  QString file;
  QString contentType;
  QByteArray bytes;
};

// The companion link's file calls that container decryption uses.
class HvFileLink {
 public:
  virtual ~HvFileLink() = default;
  virtual bool hasPairingToken() const = 0;
  virtual bool isRunning() const = 0;
  virtual QCoro::Task<bool> launchApp() = 0;
  virtual QCoro::Task<> showWindow() = 0;
  virtual std::optional<HvDecryptedFile> cachedFileDecrypt(qint64 uploadId) const = 0;
  // Decrypts the container through the companion app; fails with HvIpcError or another error.
  virtual QCoro::Task<HvDecryptedFile> decryptFile(QString path, qint64 uploadId) = 0;
};

struct FilePreparationPorts {
  TileDownloads* downloads = nullptr;
  Clock* clock = nullptr;
  // The bytes of a ready file as a temporary file (once per upload id); fails without bytes.
  std::function<QCoro::Task<QString>(QByteArray bytes, QString contentType, QString fileName, qint64 uploadId)>
      writeBytesToTemp;
  // The folder of the openable copies; empty: kit::appTempDir().
  QString tempFolder;
  // The folder of openable copies of decrypted containers; empty: decryptedFilesRunDir().
  QString decryptedFolder;
  // Around a wait: the kit's loading overlay; empty: none.
  std::function<QCoro::Task<DownloadedFileState>(QWidget* context, std::function<QCoro::Task<DownloadedFileState>()>)>
      withOverlay;
  // The snackbar of the screen (the "File is still loading" text comes in texts).
  std::function<void(QWidget* context, const QString& text)> snackbar;
  QString fileNotReadyForShare = QStringLiteral("File is still loading");
  // The companion link, when one is registered; none: containers are not decrypted.
  HvFileLink* hv = nullptr;
  // The user's text of a companion link error.
  std::function<QString(std::exception_ptr error)> hvErrorText;
  // A decrypted copy's bytes as the ready state of its upload id, shown from
  // memory (replace, not persisted).
  std::function<QCoro::Task<>(qint64 uploadId, QByteArray bytes, QString contentType, QString fileName)> seedFromMemory;
};

// The download state once ready or failed; an earlier ready or error state
// is returned at once (nothing is restarted). A stall of 120 s gives the
// error "timeout"; every new progress report restarts the stall timer.
QCoro::Task<DownloadedFileState> waitFileReady(TileDownloads& downloads, Clock& clock, FileMessageMeta meta);

// The ready state's file, or its bytes written to a temporary file.
QCoro::Task<QString> materializeReadyFile(FilePreparationPorts ports, DownloadedFileReady ready, FileMessageMeta meta);

// With the overlay and the snackbar: the prepared file, or none.
QCoro::Task<std::optional<PreparedFile>> ensureFileReady(QPointer<QWidget> context, FilePreparationPorts ports,
                                                         FileMessageMeta meta);
// Without overlay or messages: the prepared file, or none.
QCoro::Task<std::optional<PreparedFile>> ensureFileReadySilent(FilePreparationPorts ports, FileMessageMeta meta);

// The server's copy; for a container name a cached plaintext copy is dropped
// and the file loaded once more.
QCoro::Task<std::optional<PreparedFile>> ensureServerFileReady(QPointer<QWidget> context, FilePreparationPorts ports,
                                                               FileMessageMeta meta, bool withOverlay = true);
// The file starts with the container magic "HVF1".
bool fileLooksHvf(const QString& path);

inline constexpr qint64 kMaxSeededDecryptBytes = 16 * 1024 * 1024;

// A container's decrypted copy: the cached one at once, else (with a pairing
// token) the server's copy decrypted by the companion; copies up to 16 MiB
// are shown from memory. None without a link, a token or on failure (with
// showErrors: a snackbar; a locked companion is brought forward).
QCoro::Task<std::optional<FileMessageMeta>> ensureHvfDecrypted(QPointer<QWidget> context, FilePreparationPorts ports,
                                                               FileMessageMeta meta, bool showErrors = true,
                                                               bool withOverlay = true);
// Starts the companion when linked and not running, then decrypts with errors and overlay.
QCoro::Task<> hvfDecryptTap(QPointer<QWidget> context, FilePreparationPorts ports, FileMessageMeta meta);
// The meta of a decrypted copy: its name, type, size and path; the upload id stays.
FileMessageMeta hvDecryptedFileMeta(const FileMessageMeta& meta, const HvDecryptedFile& file);
// In secret mode, a container's meta as its cached decrypted copy's; else the meta unchanged.
FileMessageMeta hvFileMetaAsShown(const HvService* service, const FileMessageMeta& meta, bool secretModeOn);
// The prepared file of a meta's local path, or none without one.
std::optional<PreparedFile> hvPlainFile(const FileMessageMeta& meta);

// The file's bytes for printing, silently: those in memory, else the file read; none when not ready.
QCoro::Task<std::optional<QByteArray>> loadMessageFileBytes(FilePreparationPorts ports, FileMessageMeta meta);

// The copy in the temporary folder named by openableCopyName; an existing
// copy of the same length is reused. The copy runs on a worker; when it
// fails, the bytes in memory are written there, else the prepared file
// itself is handed back.
QCoro::Task<QString> ensureOpenableFile(FilePreparationPorts ports, PreparedFile prepared, FileMessageMeta meta);

// The type to open a file as: by its extension unless that gives none or
// application/octet-stream, else the prepared type unless empty or that.
QString openMimeType(const QString& path, const QString& preparedType);

}  // namespace app
