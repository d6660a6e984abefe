#pragma once
// One video of a chat message on the whole window: the player with a tap to
// play or pause, the play symbol while paused and the seek bar; the message
// for a format that cannot be played, with "Open in another app"; the top
// bar, the message menu, sharing and the viewer keys. One start-up runs at a
// time, and a video that failed is not started again while the screen is open.

#include <QPointer>
#include <memory>

#include "services/media/player/media_player.h"
#include "ui/media_viewers/fullscreen_viewer.h"

class QStackedLayout;

namespace app {

class VideoSeekBar;
class VideoView;

// Where a video of that aspect ratio (16:9 when 0) lies centred in an area.
QRect fittedVideoRect(QSize area, double aspect);
// The local file a ready state plays from: its file, else a temporary copy
// of its bytes (throws when there is no way to make one).
QCoro::Task<QString> playbackFileOf(DownloadedFileReady ready, FileMessageMeta meta, MediaViewerPorts ports);
// Turns looping off and starts playing (the viewers' start after a ready start-up).
QCoro::Task<> playOnce(std::shared_ptr<MediaPlayer> controller);

// The video centred at its aspect ratio (16:9 while the player reports 0),
// the play symbol over it while it is not playing; a tap toggles playback.
class VideoPlayerArea : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kFallbackAspect = 16.0 / 9.0;

  explicit VideoPlayerArea(std::shared_ptr<MediaPlayer> controller, QWidget* parent = nullptr);
  // The aspect ratio the video is shown at, and where.
  double shownAspect() const;
  QRect videoRect() const;
  bool playSymbolShown() const;
  VideoView* videoView() const { return _video; }
  // Pauses a playing video, else plays it.
  void toggle();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void onChanged();
  void placeSymbol();
  std::shared_ptr<MediaPlayer> _controller;
  VideoView* _video;
  QWidget* _symbol = nullptr;
  QPointF _pressAt;
  bool _pressed = false;
};

class FullscreenVideoScreen : public FullscreenViewer {
  Q_OBJECT
 public:
  enum class Body { loading, downloadError, failed, unsupported, player };

  FullscreenVideoScreen(FileMessageMeta meta, std::optional<ChatMessageActions> actions, MediaViewerPorts ports,
                        QWidget* parent = nullptr);
  ~FullscreenVideoScreen() override;

  Body body() const { return _body; }
  MediaPlayer* controller() const { return _controller.get(); }
  bool initializing() const { return _initializing; }
  bool unsupported() const { return _unsupported; }
  const std::optional<QString>& errorText() const { return _errorText; }
  const std::optional<QString>& playbackFile() const { return _playbackFile; }
  VideoPlayerArea* playerArea() const { return _area; }
  VideoSeekBar* seekBar() const { return _seekBar; }
  QWidget* openElsewhereButton() const { return _openElsewhere; }

  QCoro::Task<> share() override;

 signals:
  void bodyChanged(FullscreenVideoScreen::Body body);

 protected:
  void downloadsChanged() override;

 private:
  void rebuild();
  void showBody(Body body);
  QCoro::Task<> startUp();
  void startUpAfterFrame();
  void dismissWithErrorText();

  std::shared_ptr<MediaPlayer> _controller;
  std::optional<QString> _errorText;
  bool _unsupported = false;
  std::optional<QString> _playbackFile;
  bool _initializing = false;
  bool _startScheduled = false;
  bool _errorDismissScheduled = false;

  Body _body = Body::loading;
  QStackedLayout* _pages = nullptr;
  QWidget* _loadingPage = nullptr;
  QWidget* _spinnerPage = nullptr;
  QWidget* _emptyPage = nullptr;
  QWidget* _unsupportedPage = nullptr;
  QWidget* _openElsewhere = nullptr;
  QWidget* _playerPage = nullptr;
  VideoPlayerArea* _area = nullptr;
  VideoSeekBar* _seekBar = nullptr;
};

}  // namespace app
