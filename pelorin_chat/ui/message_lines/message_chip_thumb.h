#pragma once
// The 36 x 36 thumbnail of reply and forward chips, rounded by 6: a video as
// the movie glyph under a play badge (no frame is loaded), an image from its
// local file before the upload or from its downloaded state after it (asked
// for once, after the first frame, while shown), a location as a small map,
// any other kind as its glyph. Images are decoded off the UI thread by the
// tiles' decoder, at the size drawn; one that cannot be read (or is refused
// from its header) shows the broken-image box.

#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

#include "app_core_kit/observable.h"
#include "app_ui_kit/paint.h"
#include "data/file_transfer/downloaded_files_controller.h"
#include "ui/file_tiles/thumb_decoder.h"
#include "ui/message_lines/message_chip_summary.h"

namespace app {

// What the thumbnail reads of the downloaded files; defaults to the program's controller.
struct ChipThumbFiles {
  std::function<std::optional<DownloadedFileState>(qint64 uploadId)> stateOf;
  Observable<DownloadedFilesValue>* changes = nullptr;
  std::function<void(qint64 uploadId, const QString& localPath, const QString& fileName)> ensureLoaded;

  static ChipThumbFiles of(DownloadedFilesController& controller);
  // The program's controller when it is registered, else nothing (glyphs only).
  static ChipThumbFiles ofProgram();
};

class MessageChipPlayBadge : public QWidget {
  Q_OBJECT
 public:
  explicit MessageChipPlayBadge(int size, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

class MessageChipThumb : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 36;
  enum class Shows { glyph, image, brokenImage, map };

  MessageChipThumb(MessageChipThumbSpec spec, ChipThumbFiles files, QWidget* parent = nullptr);
  ~MessageChipThumb() override;

  Shows shows() const { return _shows; }
  std::optional<kit::Icon> glyph() const { return _glyph; }
  int loadRequests() const { return _loadRequests; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void refresh();
  void showPicture(const QImage& image);

  MessageChipThumbSpec _spec;
  ChipThumbFiles _files;
  int _listener = 0;
  bool _asked = false;
  int _loadRequests = 0;
  Shows _shows = Shows::glyph;
  std::optional<kit::Icon> _glyph;
  QImage _image;
  QString _decoding;  // the key of the decode whose picture is awaited
};

// The kit glyph drawn for a summary glyph.
kit::Icon chipGlyphIcon(MessageChipGlyph glyph);

}  // namespace app
