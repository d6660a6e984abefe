#pragma once
// Full-screen previews of a local file before it is sent: a zoomable picture
// (up to five times the fitting scale) or a video that plays once (tap to
// pause, a seek bar). Black, with a back button over the top-left corner;
// no send, delete or edit controls. Closing releases the player, also while
// it is still initialising.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcorotask.h>

namespace kit {
class Route;
}

namespace app {

class Clock;
class MediaPlayer;
class VideoPlayerArea;
class VideoSeekBar;
class ViewerCircleButton;
class ViewerSpinner;
class ZoomableImageView;

// "image/..." opens the picture preview, "video/..." the video preview, as a
// full-screen route on the screen's navigator; any other type opens nothing
// (null). Returns at once.
kit::Route* openLocalFileFullscreen(QWidget* screen, const QString& path, const QString& mimeType,
                                    Clock* clock = nullptr);

class LocalImagePreviewScreen : public QWidget {
  Q_OBJECT
 public:
  explicit LocalImagePreviewScreen(QString path, QWidget* parent = nullptr);
  ZoomableImageView* imageView() const { return _view; }
  bool spinnerShown() const;
  ViewerCircleButton* backButton() const { return _back; }

 signals:
  void imageShown();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<> decode();
  QString _path;
  ZoomableImageView* _view;
  ViewerSpinner* _spinner;
  ViewerCircleButton* _back;
  bool _started = false;
};

class LocalVideoPreviewScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Body { loading, error, player };
  LocalVideoPreviewScreen(QString path, Clock& clock, QWidget* parent = nullptr);
  ~LocalVideoPreviewScreen() override;

  Body body() const { return _body; }
  MediaPlayer* controller() const { return _controller.get(); }
  const std::optional<QString>& errorText() const { return _errorText; }
  VideoPlayerArea* playerArea() const { return _area; }
  VideoSeekBar* seekBar() const { return _seekBar; }
  ViewerCircleButton* backButton() const { return _back; }

 signals:
  void bodyChanged(LocalVideoPreviewScreen::Body body);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<> startUp();
  void showPlayer();
  void layoutBody();

  QString _path;
  Clock& _clock;
  Body _body = Body::loading;
  std::shared_ptr<MediaPlayer> _controller;
  std::optional<QString> _errorText;
  ViewerCircleButton* _back;
  ViewerSpinner* _spinner;
  VideoPlayerArea* _area = nullptr;
  VideoSeekBar* _seekBar = nullptr;
  bool _started = false;
  bool _endLogged = false;  // the end of this playback is in the log
};

}  // namespace app
