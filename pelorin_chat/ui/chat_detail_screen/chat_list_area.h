#pragma once
// The list area of the chat screen (key _listAreaKey), bottom to top: the
// message list (the timeline viewport) or its empty state, the floating
// buttons anchored 16 px from the right and bottom edges, the composer
// overlay on the list's bottom edge and the reaction toolbar. The buttons
// and overlays are slots their parts fill.

#include <QWidget>

#include "app_core_kit/clock.h"

class QLabel;

namespace app {

class TimelineViewport;

enum class ChatEmptyState { none, searchEmpty, searchNoneYet, noMessages, loading };

class ChatListArea : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFabInset = 16;
  static constexpr int kFabGap = 12;
  ChatListArea(Clock& clock, QWidget* parent = nullptr);

  TimelineViewport* viewport() const { return _viewport; }
  void setEmptyState(ChatEmptyState state);
  ChatEmptyState emptyState() const { return _empty; }
  QString emptyText() const;
  // The floating buttons due, top to bottom (none hides the column).
  void setFloatingButtons(const QList<QWidget*>& buttons, bool allowed);
  QWidget* floatingColumn() const { return _fabColumn; }
  // The composer overlay and the reaction toolbar (none: nothing shown).
  void setComposerOverlay(QWidget* overlay);
  void setReactionToolbar(QWidget* toolbar);

 protected:
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  void relayout();
  void setLayer(QWidget*& slot, QWidget* layer);
  TimelineViewport* _viewport;
  class EmptyStateView* _emptyView;
  QWidget* _fabColumn;
  QList<QWidget*> _fabs;
  QWidget* _composerOverlay = nullptr;
  QWidget* _reactionToolbar = nullptr;
  ChatEmptyState _empty = ChatEmptyState::none;
};

}  // namespace app
