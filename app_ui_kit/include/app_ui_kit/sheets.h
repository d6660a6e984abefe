#pragma once
// Sheet presentation: a centred card on windows at least 600 px wide, a bottom
// sheet below that, a card anchored at the last click, and sheets that open
// inside a card when asked from inside one. Every entry point returns the
// value the sheet closes with (nothing for a dismissal).
//
// Coordinates called "window" here are those of the top-level window.

#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <optional>
#include <variant>

#include "app_ui_kit/navigator.h"

class QVariantAnimation;

namespace kit {

class CenteredSheetHost;
class SheetCard;

// The position of the most recent pointer press in window coordinates.
struct LastPointerPosition {
  static std::optional<QPointF> value();
  static QPointF record(const QPointF& windowPos);
  static void reset();
  // Records every mouse press in the widget's window (the root's pointer listener).
  static void install(QWidget* root);
};

// Where a centred card is placed.
class SheetAnchor {
 public:
  struct NearCaller {};
  struct Centered { QPointF point; };
  struct Near { QRectF rect; };

  static SheetAnchor nearCaller() { return SheetAnchor(NearCaller{}); }
  static SheetAnchor centered(QPointF p) { return SheetAnchor(Centered{p}); }
  static SheetAnchor near(QRectF r) { return SheetAnchor(Near{r}); }

  bool isResolved() const { return !std::holds_alternative<NearCaller>(_v); }
  // Resolves the near-caller anchor against the last press (others stay as they are).
  SheetAnchor resolve(const QWidget* context) const;
  // Top-left of a card of that size in a window of that size; a state error
  // (std::logic_error) for an unresolved anchor.
  QPointF place(const QSizeF& card, const QSizeF& window) const;
  // The scale origin of the card's transition as an alignment in [-1, 1].
  QPointF scaleAlignment(const QSizeF& window) const;
  const std::variant<NearCaller, Centered, Near>& value() const { return _v; }

  // The anchor of the most recently shown anchored card under the point.
  static std::optional<SheetAnchor> anchorAt(const QWidget* window, const QPointF& windowPos);

 private:
  explicit SheetAnchor(std::variant<NearCaller, Centered, Near> v) : _v(v) {}
  std::variant<NearCaller, Centered, Near> _v;
};

// Placement rules (pure functions, window coordinates).
// The card centred on the point, kept 8 px inside the window.
QPointF placeCenteredAt(const QSizeF& window, const QSizeF& card, const QPointF& point);
// Popup placement next to an anchor rectangle inside an area (8 px margins).
QPointF placePopup(const QRectF& area, const QRectF& anchor, const QSizeF& menu);
// The largest menu size that the area allows (area less 16 each way, never negative).
QSizeF popupMaxSize(const QRectF& area);
// Rectangle of the button under the point (window coordinates), if any.
std::optional<QRectF> buttonRectForPoint(const QWidget* window, const QPointF& windowPos);

// The height a widget wants at that width (its height for width, else its
// size hint, never below its minimum height).
int preferredHeight(const QWidget* w, int width);

// The sheet background: the theme's low surface container.
QColor appBottomSheetColor(const QWidget* context);

// Marks the widget to take the focus when the sheet or dialog that holds it
// has opened (the first marked visible one; else the card itself).
void focusWhenShown(QWidget* w);

// Counts holds; a sheet can be dragged closed only while the count is 0.
class SheetDragLock {
 public:
  void hold() { ++_count; }
  void release() { --_count; }
  int count() const { return _count; }
  bool isFree() const { return _count <= 0; }

 private:
  int _count = 0;
};

struct SheetDragLockScope {
  // The lock of the nearest kit sheet around the widget, or nothing.
  static SheetDragLock* maybeOf(const QWidget* context);
};

struct DragDismissibleSheetScope {
  // Whether the nearest sheet around the widget closes by dragging (false outside).
  static bool of(const QWidget* context);
  static void mark(QWidget* scope, bool dragDismissible);
};

// The grabber above a sheet's content and its drag handling.
class AppBottomSheetHandle : public QWidget {
  Q_OBJECT
 public:
  AppBottomSheetHandle(QWidget* content, bool dragDismissible, bool showGrabber = true);
  QWidget* content() const { return _content; }
  SheetDragLock& lock() { return _lock; }
  void setShowGrabber(bool on);
  bool showsGrabber() const { return _grabber; }
  // Whether drags move the sheet (defaults to the drag-dismissible flag).
  void setDragEnabled(bool on) { _dragEnabled = on; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 signals:
  void dragMoved(qreal dy);
  void dragEnded(qreal dy, qreal velocity);

 protected:
  bool event(QEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  int topPad() const { return _grabber ? 22 : 0; }
  QWidget* _content;
  SheetDragLock _lock;
  bool _dragEnabled;
  bool _grabber;
  std::optional<QPointF> _pressAt;
  qint64 _pressMs = 0;
};

// The inside of every card: the content under a top padding, and over it a
// nested navigator in which sheets opened from inside the card are shown.
class CenteredSheetHost : public QWidget {
  Q_OBJECT
 public:
  CenteredSheetHost(QWidget* content, int topPadding);
  QWidget* content() const { return _content; }
  Navigator* nestedNavigator() const { return _nested; }
  bool hasSheets() const { return _hasSheets; }
  void setTopPadding(int px);
  int topPadding() const { return _topPadding; }
  // Closes every inner sheet.
  void dismissSheets();
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent*) override;

 private:
  void setHasSheets(bool on);
  QWidget* _content;
  Navigator* _nested;
  int _topPadding;
  bool _hasSheets = false;
};

struct CenteredSheetScope {
  // The nested navigator's overlay when the widget lies inside a card, else nothing.
  static QWidget* sheetHostContextOf(const QWidget* context);
  static CenteredSheetHost* hostOf(const QWidget* context);
};

// The card or sheet surface: a rounded, shadowed frame holding one child.
class SheetCard : public QWidget {
  Q_OBJECT
 public:
  explicit SheetCard(QWidget* child, QWidget* parent = nullptr);
  void setShape(qreal radius, bool topOnly, int elevation);
  void setAnchor(std::optional<SheetAnchor> anchor);
  // Popups use the list item colour instead of the sheet colour.
  void setItemFill(bool on) { _itemFill = on; update(); }
  const std::optional<SheetAnchor>& anchor() const { return _anchor; }
  QWidget* child() const { return _child; }
  // Space around the surface taken by the shadow.
  int shadowMargin() const { return _elevation > 0 ? 16 : 0; }
  QRect surfaceRect() const;
  // Lays the surface out at that window-relative rectangle (shadow around it).
  void setSurfaceGeometry(const QRect& r);
  static QList<SheetCard*> anchoredCards();

 signals:
  // The content asked for a new layout (its size hint changed).
  void contentLayoutChanged();

 protected:
  bool event(QEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  QWidget* _child;
  qreal _radius = 14;
  bool _topOnly = false;
  int _elevation = 6;
  bool _itemFill = false;
  std::optional<SheetAnchor> _anchor;
};

// The base of modal sheet routes: a barrier over the screens below and one
// card, with its entrance and exit transition.
class ModalSheetRoute : public Route {
  Q_OBJECT
 public:
  enum class Transition { fadeScale, slideUp, popup };
  bool opaque() const override { return false; }
  bool barrierDismissible() const { return _barrierDismissible; }
  bool entranceDone() const { return _entranceDone; }
  SheetCard* card() const { return _card; }
  // Relayouts the card (after a resize or a change of the content's size).
  void relayout();

 signals:
  void entranceFinished();

 protected:
  ModalSheetRoute(int transitionMs, bool barrierDismissible, QColor barrier);
  QWidget* buildView(Navigator* navigator) override;
  void animateIn() override;
  void animateOut(std::function<void()> done) override;
  // The card with its content, built once.
  virtual SheetCard* buildCard(QWidget* view) = 0;
  // The surface rectangle of the card inside the view, and the transition kind.
  virtual QRect surfaceRectFor(const QSize& view) = 0;
  virtual Transition transition() const = 0;
  virtual QPointF scaleOrigin(const QSize& view) const;
  // Hook for layouts that change with the view size (adaptive sheet).
  virtual void viewResized(const QSize&) {}
  int transitionMs() const { return _ms; }
  QWidget* routeView() const { return view(); }

 private:
  friend class ModalRouteView;
  void runTransition(qreal from, qreal to, std::function<void()> done);
  int _ms;
  bool _barrierDismissible;
  QColor _barrier;
  SheetCard* _card = nullptr;
  qreal _t = 0;
  // The running entrance or exit: a new transition stops it, so that only one
  // animation writes _t (a close during the entrance reverses from where it is).
  QPointer<QVariantAnimation> _transition;
  QPixmap _snapshot;
  bool _entranceDone = false;
  bool _snapshotting = false;
};

// Content that shows itself as a desktop popup rather than as a sheet (a menu).
class DesktopPopupContent {
 public:
  virtual ~DesktopPopupContent() = default;
  // Opens what `builder` makes as a popup at `context`; returns its route.
  virtual Route* openAsDesktopPopup(QWidget* context, const WidgetBuilder& builder) const = 0;
};

// Opens the content adaptively (kit policy): a menu (DesktopPopupContent) becomes a desktop popup,
// inside a card it slides up in the card, else a centred card (window at least
// 600 wide) or a bottom sheet. Returns the route that shows it.
Route* openAppBottomSheet(QWidget* context, const WidgetBuilder& builder);

struct CenteredSheetOptions {
  std::optional<SheetAnchor> anchor;
  bool barrierDismissible = true;
  int topPadding = 0;
};
Route* openCenteredSheetDialog(QWidget* context, const WidgetBuilder& builder, const CenteredSheetOptions& options = {});

// A standard modal bottom sheet on the given navigator (the inside of a card,
// or the application's sheet host).
struct BottomSheetOptions {
  bool isDismissible = true;
  bool enableDrag = true;
  bool isScrollControlled = true;  // false: at most 9/16 of the host's height
  bool kitHandle = true;           // the kit's handle with its drag lock
};
Route* openModalBottomSheet(Navigator* host, const WidgetBuilder& builder, const BottomSheetOptions& options);

// The route kinds, for callers and tests that look at what was opened.
enum class SheetForm { centredCard, bottomSheet, innerSheet, popup, anchoredCard };
SheetForm sheetFormOf(const Route* route);

template <class T>
QCoro::Task<std::optional<T>> showAppBottomSheet(QWidget* context, WidgetBuilder builder) {
  return awaitRouteAs<T>(openAppBottomSheet(context, builder));
}

template <class T>
QCoro::Task<std::optional<T>> showCenteredSheetDialog(QWidget* context, WidgetBuilder builder,
                                                      CenteredSheetOptions options = {}) {
  return awaitRouteAs<T>(openCenteredSheetDialog(context, builder, options));
}

}  // namespace kit
