#pragma once
// The file tiles of a screen in the running program: the app-wide
// downloaded files (when registered), the companion link service, the shared
// error sheet over the screen, the temporary copies of bytes in memory,
// opens through the program's file open and media viewers when installed
// (else the downloaded file goes to the system's program), the host's poster
// service when the program has one, the app-wide voice player, and the media
// player for a video's live first frame when no poster could be made.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/file_tiles/file_tile_host.h"

namespace app {

// The tiles' texts in the user's language.
FileTileTexts fileTileTextsOf(const AppLocalizations& texts);

// The program's file action for a tile's open; without one the downloaded
// file goes to the system's program as it is.
void setProgramFileOpen(std::function<void(QWidget* screen, const FileMessageMeta& meta)> open);

// The program's full-screen viewers for a tile's picture or video; without
// them the tile's open hands the file to the system's program.
void setProgramMediaViewers(std::function<void(QWidget* screen, const FileMessageMeta& meta, bool video)> open);

// The program's container decryptions for a screen over the companion link
// service; without them containers show their card without actions.
using ProgramContainers = std::function<std::unique_ptr<ContainerDecryptor>(QWidget* screen, HvService& hv)>;
void setProgramContainers(ProgramContainers make);

class ProgramFileTiles : public QObject {
 public:
  ProgramFileTiles(QWidget* screen, HvService* hv, Clock& clock, FileTileTexts texts, QObject* parent = nullptr);
  ~ProgramFileTiles() override;
  FileTileHost& host() { return *_host; }

 private:
  QCoro::Task<> openDownloaded(FileMessageMeta meta);
  QPointer<QWidget> _screen;
  std::unique_ptr<ControllerTileDownloads> _downloads;
  std::unique_ptr<VideoPlayerFactory> _players;
  std::unique_ptr<ContainerDecryptor> _containers;
  std::unique_ptr<FileTileHost> _host;
};

}  // namespace app
