#pragma once
// A view that floats its child over the whole window (the call card and the
// floating video tile): the user drags it, it stays 12 inside the window's
// edges and, when asked, glides to the nearer side after a drag. Its
// position lives in a CallFloatingPlacement (the offset counts from the
// window's right edge, so a view on the right keeps its distance from it).
// The host lets every click outside the child's box through to what lies
// below it, and the child never takes keyboard focus.

#include <QMarginsF>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "ui/video_chat/call_presenter.h"

#include <QVariantAnimation>

namespace app::calls {

// The margin the floating views keep from the window's edges.
inline constexpr qreal kFloatingMargin = 12;

// The window, the child and the insets the child keeps clear of.
struct FloatingFrame {
  QSizeF window;
  QSizeF child;
  QMarginsF insets;
};

// Where the child's top left goes for the offset (x from the right edge).
QPointF floatingChildPosition(const FloatingFrame& frame, QPointF offset, bool snappedLeft);
// The offset before the first move: near the top right corner.
QPointF floatingDefaultOffset(bool snaps, qreal topPadding);
// The offset x that puts the child at the left margin.
qreal floatingLeftSideDx(const FloatingFrame& frame);
// The offset after a drag by delta; clamped when the sizes are known.
QPointF floatingDragged(const std::optional<FloatingFrame>& frame, QPointF offset, QPointF delta);
// The glide after a drag: from the current offset x to the side the child's centre is on.
struct FloatingSnap {
  qreal fromX = 0;
  qreal toX = 0;
  bool left = false;
};
FloatingSnap floatingSnapFor(const FloatingFrame& frame, QPointF offset);
// The insets a host keeps clear of: none when it does not respect insets;
// else the padding with its bottom raised to the keyboard's height.
QMarginsF floatingInsets(bool respects, QMarginsF padding, qreal keyboard);

class CallFloatingHost : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSnapMs = 180;

  struct Options {
    std::shared_ptr<CallFloatingPlacement> placement;  // none: the host's own
    bool snaps = false;
    bool respectsInsets = false;
    std::function<void()> onTap;
    Qt::CursorShape cursor = Qt::ArrowCursor;
  };
  CallFloatingHost(QWidget* child, Options options, QWidget* parent = nullptr);
  ~CallFloatingHost() override;

  // The window's view padding and the on-screen keyboard's height (none on a desktop).
  void setViewInsets(QMarginsF padding, qreal keyboard);
  QWidget* child() const { return _child; }
  void setChild(QWidget* child);
  const std::shared_ptr<CallFloatingPlacement>& placement() const { return _placement; }
  bool snapping() const { return _snap != nullptr; }
  // The child's box in the host.
  QRect childBox() const;
  // Lays the child out again (its size may have changed).
  void relayout();

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QMarginsF insets() const;
  std::optional<FloatingFrame> frame() const;
  QPointF offset() const;
  void setOffset(QPointF offset);
  void dragStart();
  void dragEnd();
  void keepFocusOut();

  QPointer<QWidget> _child;
  Options _o;
  std::shared_ptr<CallFloatingPlacement> _placement;
  QMarginsF _padding;
  qreal _keyboard = 0;
  QPointer<QVariantAnimation> _snap;
  std::optional<QPointF> _pressAt;
  QPointF _lastAt;
  bool _dragging = false;
};

}  // namespace app::calls
