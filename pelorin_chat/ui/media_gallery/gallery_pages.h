#pragma once
// The pages of the media gallery: a zoomable picture, and a video that plays
// while its page is current. Each page loads its file through the
// downloaded-file state after its first frame, shows loading and error
// states and reports to the gallery through the callbacks it was given.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "services/media/player/media_player.h"
#include "ui/media_viewers/media_viewer_ports.h"

class QLabel;
class QPushButton;
class QStackedLayout;

namespace app {

class VideoView;
class ViewerSpinner;
class ZoomableImageView;

struct GalleryPageCallbacks {
  std::function<void()> toggleUi;
  std::function<void()> hideUi;
  std::function<void(std::shared_ptr<MediaPlayer>)> playerReady;
  std::function<void(std::shared_ptr<MediaPlayer>)> playerRetired;
  // Given to the current image page only.
  std::function<void(bool zoomed)> zoomChanged;
};

// An error message with an optional Retry and an optional "Open in another app".
class GalleryErrorBlock : public QWidget {
  Q_OBJECT
 public:
  GalleryErrorBlock(QWidget* parent = nullptr);
  void set(const QString& message, std::function<void()> retry, std::function<void()> openExternally,
           const MediaViewerTexts& texts);
  QString message() const;
  QPushButton* retryButton() const { return _retry; }
  QPushButton* openButton() const { return _open; }

 private:
  QLabel* _message;
  QPushButton* _retry;
  QPushButton* _open;
  std::function<void()> _onRetry;
  std::function<void()> _onOpen;
};

class GalleryPage : public QWidget {
  Q_OBJECT
 public:
  enum class Shown { loading, content, error, unsupported };

  const FileMessageMeta& meta() const { return _meta; }
  Shown shown() const { return _shown; }
  GalleryErrorBlock* errorBlock() const { return _error; }
  ~GalleryPage() override;
  virtual void setCurrent(bool current, GalleryPageCallbacks callbacks);
  bool isCurrent() const { return _current; }
  virtual void setOverlaysVisible(bool) {}

 protected:
  GalleryPage(FileMessageMeta meta, MediaViewerPorts ports, QWidget* parent);

  std::optional<DownloadedFileState> state() const;
  virtual void rebuild() = 0;
  void showState(Shown shown, QWidget* content = nullptr);
  // Forgets the file and loads it again.
  void reload();
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

  FileMessageMeta _meta;
  MediaViewerPorts _ports;
  GalleryPageCallbacks _callbacks;
  bool _current = false;
  QStackedLayout* _stack = nullptr;
  QWidget* _loading = nullptr;
  GalleryErrorBlock* _error = nullptr;

 private:
  void firstFrame();
  Shown _shown = Shown::loading;
  bool _started = false;
  int _listener = 0;
};

class GalleryImagePage : public GalleryPage {
  Q_OBJECT
 public:
  GalleryImagePage(FileMessageMeta meta, MediaViewerPorts ports, QWidget* parent = nullptr);
  ZoomableImageView* imageView() const { return _view; }
  bool zoomed() const { return _zoomed; }

 signals:
  void imageShown();

 protected:
  void rebuild() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<> decode(QByteArray bytes, std::optional<QString> file, QSize target);
  ZoomableImageView* _view = nullptr;
  QByteArray _decodedBytes;
  bool _decodeStarted = false;
  bool _zoomed = false;
  QPointF _pressAt;
};

// The video at its aspect ratio (16:9 while unknown) with the centre
// play/pause button: shown while paused, and while playing only with the
// overlays. A tap on the video toggles the overlays; one on the button,
// playback.
class GalleryPlayerView : public QWidget {
  Q_OBJECT
 public:
  GalleryPlayerView(std::shared_ptr<MediaPlayer> controller, std::function<void()> toggleUi,
                    std::function<void()> hideUi, QWidget* parent = nullptr);
  void setOverlaysVisible(bool visible);
  bool centreButtonShown() const;
  QWidget* centreButton() const { return _button; }
  QRect videoRect() const;
  void togglePlayPause();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void onChanged();
  std::shared_ptr<MediaPlayer> _controller;
  std::function<void()> _toggleUi;
  std::function<void()> _hideUi;
  VideoView* _video;
  QWidget* _button;
  bool _overlays = false;
  QPointF _pressAt;
  bool _pressed = false;
};

class GalleryVideoPage : public GalleryPage {
  Q_OBJECT
 public:
  GalleryVideoPage(FileMessageMeta meta, MediaViewerPorts ports, QWidget* parent = nullptr);
  ~GalleryVideoPage() override;
  void setCurrent(bool current, GalleryPageCallbacks callbacks) override;
  void setOverlaysVisible(bool visible) override;
  MediaPlayer* controller() const { return _controller.get(); }
  bool initializing() const { return _initializing; }
  GalleryPlayerView* playerView() const { return _player; }
  const std::optional<QString>& errorText() const { return _errorText; }

 protected:
  void rebuild() override;

 private:
  QCoro::Task<> startUp(DownloadedFileReady ready);
  void disposeController();
  std::shared_ptr<MediaPlayer> _controller;
  std::optional<QString> _errorText;
  bool _unsupported = false;
  bool _initializing = false;
  bool _startScheduled = false;
  bool _overlays = false;
  GalleryPlayerView* _player = nullptr;
};

}  // namespace app
