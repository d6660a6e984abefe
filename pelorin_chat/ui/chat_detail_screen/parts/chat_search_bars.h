#pragma once
// The bars of search in the chat, painted: the search app bar (a close
// button and the tappable "Search: “query”" title) in place of the chat's
// app bar, and the bottom panel in place of the composer (its header by the
// deep search's state with a close button and the state's action, "Checked
// back to", "Matches found", the running clock and the progress line). Both
// are laid out left to right and mirrored in a right-to-left widget; each
// text keeps its own direction.

#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "app_core_kit/clock.h"

namespace app {

class ChatSearchAppBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 56;
  explicit ChatSearchAppBar(QWidget* parent = nullptr);
  void setQuery(const QString& query);
  QString title() const;
  std::function<void()> onClose;
  std::function<void()> onEditQuery;
  QRectF closeArea() const;
  QRectF titleArea() const;
  QSize sizeHint() const override { return QSize(320, kHeight); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  QString _query;
};

// The deep search's state as the panel shows it (checked in this order).
enum class SearchPanelState { running, failed, historyChecked, paused };

struct SearchPanelFacts {
  SearchPanelState state = SearchPanelState::paused;
  QString checkedBackTo;  // the oldest cached day's label, "—" without messages
  int matches = 0;
  qint64 elapsedMs = 0;                 // of the finished runs
  std::optional<qint64> runStartedAtMs;  // monotonic; none while paused
};

class ChatSearchPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeaderHeight = 48;
  static constexpr int kRowHeight = 44;
  ChatSearchPanel(Clock& clock, QWidget* parent = nullptr);
  void setFacts(const SearchPanelFacts& facts);
  const SearchPanelFacts& facts() const { return _facts; }
  QString title() const;
  // The clock's text now (mm:ss).
  QString clockText() const;
  std::function<void()> onClose;
  std::function<void()> onPause;
  std::function<void()> onResume;  // play and refresh
  QRectF closeArea() const;
  QRectF actionArea() const;
  // Runs the action of the area a point lands on (as a click would).
  void tapAt(const QPointF& point);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void hideEvent(QHideEvent*) override;
  void changeEvent(QEvent* e) override;

 private:
  void tick();
  Clock& _clock;
  SearchPanelFacts _facts;
  ScopedTimer _ticker;
};

}  // namespace app
