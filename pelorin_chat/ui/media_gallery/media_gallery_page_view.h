#pragma once
// The gallery's page view: one page per item, built on demand, dragged or
// flung sideways with snapping, or moved with an animation.

#include <QMap>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "ui/media_gallery/gallery_pages.h"

class QVariantAnimation;

namespace app {

// The page view: one page per item, built on demand (only the shown pages
// live), dragged sideways with snapping to the nearest page; the drag can be
// switched off. The pages lie side by side in reading order.
class MediaGalleryPageView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kKeyAnimationMs = 220;

  MediaGalleryPageView(std::function<int()> count, std::function<GalleryPage*(int index)> build,
                       std::function<qint64(int index)> keyAt, QWidget* parent = nullptr);
  ~MediaGalleryPageView() override;

  int currentIndex() const { return _current; }
  double position() const { return _position; }
  void setScrollEnabled(bool enabled) { _scrollEnabled = enabled; }
  bool scrollEnabled() const { return _scrollEnabled; }
  void animateTo(int index);
  void jumpTo(int index);
  bool animating() const;
  // The live page of an index, or null.
  GalleryPage* pageAt(int index) const;
  QList<GalleryPage*> livePages() const;
  // Lays the pages out again (after the items changed).
  void relayout();

 signals:
  void currentChanged(int index);
  // The set of live pages or their roles may have changed.
  void pagesChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setPosition(double position);
  void settle(int index);

  std::function<int()> _count;
  std::function<GalleryPage*(int)> _build;
  std::function<qint64(int)> _keyAt;
  QMap<qint64, QPointer<GalleryPage>> _pages;
  int _current = 0;
  double _position = 0;
  bool _scrollEnabled = true;
  QVariantAnimation* _animation = nullptr;
  int _target = 0;
  // A drag under way.
  bool _pressed = false;
  bool _dragging = false;
  QPointF _pressAt;
  quint64 _pressTime = 0;
  double _pressPosition = 0;
};

}  // namespace app
