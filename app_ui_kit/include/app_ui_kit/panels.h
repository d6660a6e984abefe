#pragma once
// Shared panels and layout pieces: the empty main pane, the bottom button
// panel, the strip host above content, the drop hint, the width limiter, the
// bottom spacer and the floating-button placement.

#include <QPointer>
#include <QWidget>
#include <optional>

#include "app_ui_kit/paint.h"

namespace kit {

// The layout of the empty main pane: a logo as large as fits (at most 288)
// in the middle of the free height, the text centred below it.
struct PlaceholderLayout {
  qreal freeHeight = 0;
  qreal logo = 0;
  qreal gap = 0;
};
PlaceholderLayout placeholderLayout(qreal maxWidth, qreal maxHeight, qreal bottomReserve, qreal textHeight);

class EmptyMainPlaceholder : public QWidget {
  Q_OBJECT
 public:
  explicit EmptyMainPlaceholder(QString text, std::optional<qreal> bottomInset = std::nullopt);
  PlaceholderLayout currentLayout() const;
  qreal measuredTextHeight(qreal width) const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _text;
  std::optional<qreal> _bottomInset;
};

// Secondary and primary side by side (12 apart, inset 12), or one control alone.
QWidget* bottomButtonPanel(QWidget* primary, QWidget* secondary, std::optional<QColor> background = std::nullopt);

// A strip above the child whose height animates in and out over 200 ms.
class TopStripHost : public QWidget {
  Q_OBJECT
 public:
  explicit TopStripHost(QWidget* child);
  void setStrip(QWidget* strip);  // nullptr removes it
  QWidget* strip() const { return _strip; }
  int stripHeight() const { return _height; }
  QWidget* child() const { return _child; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void animateTo(int target);
  QWidget* _child;
  QWidget* _strip = nullptr;
  QPointer<QWidget> _leaving;
  int _height = 0;
};

// Shown over a drop zone while files are dragged over it; ignores the pointer.
class FileDropHintOverlay : public QWidget {
  Q_OBJECT
 public:
  FileDropHintOverlay(QString text, Icon icon, int iconSize);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _text;
  Icon _icon;
  int _iconSize;
};

// The child at most 640 wide, aligned to the top centre.
QWidget* contentWidthLimiter(QWidget* child);
// Zero height on this platform; bottom-anchored panels end with it.
QWidget* androidNavBarSpacer();

// Floating button placement: 16 from the right, 16 above a bottom bar (or
// the bottom edge or system inset). Returns the button's top-left corner.
QPointF symmetricEndFloatFabOffset(QSizeF scaffold, qreal contentBottom, QSizeF fab, qreal minBottomInset);

}  // namespace kit
