#pragma once
// The room page's own picture of this device (the self-view) and the entry
// and exit motion of the call panel. The self-view reads the room's camera
// through small ports, so the room page can feed it from its controller.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

namespace app::calls {

class CameraOffCard;

// What the self-view needs of the room's controller.
struct SmallVideoPorts {
  // The number of "videoinput" devices; a failure counts as 0.
  std::function<QCoro::Task<int>()> countCameras;
  std::function<void()> switchCamera;
  // The local video view (the room page's renderer view); none draws a black box.
  std::function<QWidget*(QWidget* parent)> localView;
};

class SmallVideo : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kShortSide = 120;
  static constexpr int kMinimisedSize = 52;
  // The box of the local video: the short side 120 along the video's aspect
  // (width over height, swapped for a rotation of 90 or 270; 0.5625 unknown).
  static QSizeF boxFor(QSizeF videoSize, int rotation = 0);
  // Its distance from the bottom: the bottom safe inset + 12 + 72.
  static qreal bottomOffsetOf(qreal bottomInset);

  SmallVideo(QString displayName, QString avatarUrl, SmallVideoPorts ports,
             std::function<void(bool)> onMinimisedChanged = {}, QWidget* parent = nullptr);

  void setCameraOn(bool on);
  void setVideoSize(QSizeF size, int rotation = 0);
  void setSafeInsets(qreal top, qreal bottom);
  void setMinimised(bool on);
  bool minimised() const { return _minimised; }
  int cameraCount() const { return _cameras; }
  bool showsSwitchButton() const;
  QWidget* switchButton() const { return _switch; }
  CameraOffCard* cameraOffCard() const { return _off; }
  // The geometry inside a parent of that size.
  QRect placementIn(QSize parent) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QCoro::Task<> loadCameraCount();
  void rebuild();
  void place();
  QString _name, _avatarUrl;
  SmallVideoPorts _ports;
  std::function<void(bool)> _onMinimisedChanged;
  bool _cameraOn = false;
  bool _minimised = false;
  int _cameras = 0;
  QSizeF _video;
  int _rotation = 0;
  qreal _topInset = 0, _bottomInset = 0;
  QPointer<QWidget> _local;
  CameraOffCard* _off = nullptr;
  QWidget* _switch = nullptr;
};

// The motion of the call card panel around its child: appear (150 ms) and
// leave (140 ms, or 280 ms into a point when an origin is given). While
// leaving it takes no pointer input; the child is drawn from a snapshot while
// a motion runs.
class CallPanelMotion : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kAppearMs = 150;
  static constexpr int kLeaveMs = 140;
  static constexpr int kLeaveIntoPointMs = 280;
  struct Frame {
    qreal scale = 1;
    qreal opacity = 1;
  };
  static Frame appearFrame(qreal t);
  static Frame leaveFrame(qreal t, bool intoPoint);

  CallPanelMotion(QWidget* child, std::function<void()> onLeft = {}, QWidget* parent = nullptr);
  void setLeaving(bool leaving, std::optional<QPointF> origin = std::nullopt);
  bool leaving() const { return _leaving; }
  Frame frame() const { return _frame; }
  // The duration of the running (or last) leave.
  int leaveDurationMs() const { return _origin ? kLeaveIntoPointMs : kLeaveMs; }
  bool leaveFinished() const { return _left; }
  QWidget* child() const { return _child; }
  // The child's own size.
  QSize sizeHint() const override;

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void apply(Frame frame, bool atRest);
  void startLeave();
  QWidget* _child;
  std::function<void()> _onLeft;
  bool _appeared = false;
  bool _leaving = false;
  bool _left = false;
  std::optional<QPointF> _origin;
  Frame _frame;
  QPixmap _snapshot;
  QPointer<QObject> _animation;
};

}  // namespace app::calls
