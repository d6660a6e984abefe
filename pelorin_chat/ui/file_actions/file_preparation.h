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

struct FilePreparationPorts {
  TileDownloads* downloads = nullptr;
  Clock* clock = nullptr;
  // The bytes of a ready file as a temporary file (once per upload id); fails without bytes.
  std::function<QCoro::Task<QString>(QByteArray bytes, QString contentType, QString fileName, qint64 uploadId)>
      writeBytesToTemp;
  // The folder of the openable copies; empty: kit::appTempDir().
  QString tempFolder;
  // Around a wait: the kit's loading overlay; empty: none.
  std::function<QCoro::Task<DownloadedFileState>(QWidget* context, std::function<QCoro::Task<DownloadedFileState>()>)>
      withOverlay;
  // The snackbar of the screen (the "File is still loading" text comes in texts).
  std::function<void(QWidget* context, const QString& text)> snackbar;
  QString fileNotReadyForShare = QStringLiteral("File is still loading");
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

// The copy in the temporary folder named by openableCopyName; an existing
// copy of the same length is reused. The copy runs on a worker; when it
// fails, the bytes in memory are written there, else the prepared file
// itself is handed back.
QCoro::Task<QString> ensureOpenableFile(FilePreparationPorts ports, PreparedFile prepared, FileMessageMeta meta);

// The type to open a file as: by its extension unless that gives none or
// application/octet-stream, else the prepared type unless empty or that.
QString openMimeType(const QString& path, const QString& preparedType);

}  // namespace app
