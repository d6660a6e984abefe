#pragma once
// The painted list of the calls tab: day headers and history tiles. A tile
// is collapsed (direction icon, title, time) or, one at a time, expanded
// (title with the avatar, a detail line, the invitation hint, action chips).
// A tile is swiped sideways with the mouse: from the start deletes, from the
// end calls again or resends; dragging the list down at its top refreshes.

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <optional>

#include "models/history_item.h"

namespace app {
class AppLocalizations;
}

namespace app::people {

enum class HistoryChip { main, join, info, remove };
struct HistoryChipState {
  HistoryChip chip;
  bool enabled = true;
};
// The chips of an expanded tile, in their order: main (call or resend), join
// (invitations with a room id), info (with a contact id), delete (with a room
// or invitation id).
QList<HistoryChipState> historyChips(const HistoryItem& item, bool canCall);
// Which swipes a tile allows: from the start (delete) always, from the end
// (call again, resend) for invitations and, while calls are allowed, calls.
struct HistorySwipes {
  bool fromStart = true;
  bool fromEnd = false;
};
HistorySwipes historySwipes(const HistoryItem& item, bool canCall);
// Whether a swipe from the start deletes (a call with a room id, an invitation with an id).
bool historyDeletable(const HistoryItem& item);
// An invitation handed to another program of the device ("application", any case).
bool historyInAppInvite(const HistoryItem& item);
// The expanded tile's detail line: status, call kind, time, address, "In app".
QString historyDetailLine(const HistoryItem& item, const AppLocalizations& texts);

struct HistoryTile {
  QString header;            // a day header when not empty
  std::optional<HistoryItem> item;
};

class HistoryListView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit HistoryListView(QWidget* parent = nullptr);
  void setTiles(QList<HistoryTile> tiles);
  void setExpandedId(std::optional<QString> id);
  std::optional<QString> expandedId() const { return _expanded; }
  void setCanCall(bool canCall);
  QStringList itemIds() const;
  QStringList headers() const;
  // Viewport rectangles (tests): a tile, and a chip of the expanded tile.
  std::optional<QRect> tileRect(const QString& id) const;
  std::optional<QRect> chipRect(const QString& id, HistoryChip chip) const;
  // How far a swipe must go to act, as a share of the width.
  static constexpr double kSwipeShare = 0.35;
  static constexpr int kPullToRefresh = 80;

 signals:
  // The id to expand, or empty to collapse.
  void expandRequested(const QString& id);
  void chipTapped(const HistoryItem& item, HistoryChip chip);
  void swiped(const HistoryItem& item, bool fromStart);
  void refreshRequested();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void relayout();
  int heightOf(const HistoryTile& tile) const;
  int indexAt(const QPoint& viewportPos) const;
  QList<QRect> chipRects(int index) const;
  void paintTile(class QPainter& p, int index, const QRect& box);

  QList<HistoryTile> _tiles;
  QList<int> _tops;
  int _total = 0;
  std::optional<QString> _expanded;
  bool _canCall = true;
  // A press, and what its drag turned into.
  std::optional<QPoint> _pressAt;
  int _pressIndex = -1;
  enum class Drag { none, swipe, pull } _drag = Drag::none;
  int _swipeIndex = -1;
  int _swipeOffset = 0;
  int _pull = 0;
};

}  // namespace app::people
