#pragma once
// The widgets of the chats tab: the pull-to-title controller and its title
// spinner, the list view over ChatListModel (taps, long press, secondary
// click, pull to refresh at the top, the badge animation), the filter chip
// row and the compact app bar of the home tabs.

#include <QElapsedTimer>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "models/chat_list_filter.h"
#include "ui/home/chat_list_delegate.h"
#include "ui/home/chat_list_model.h"

namespace app::home {

// Pull distance and refreshing state shared by the lists and the title.
class PullToTitleController : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  double pullDistance() const { return _pull; }
  bool refreshing() const { return _refreshing; }
  void setPullDistance(double d);
  void setRefreshing(bool on);
  // Sets refreshing, runs the task, clears refreshing after at least 600 ms;
  // nothing when already refreshing.
  QCoro::Task<> run(std::function<QCoro::Task<>()> task);

 signals:
  void changed();

 private:
  double _pull = 0;
  bool _refreshing = false;
};

// The title accessory: a determinate ring while pulled, a busy ring while refreshing.
class TitlePullSpinner : public QWidget {
  Q_OBJECT
 public:
  TitlePullSpinner(PullToTitleController* controller, QWidget* parent = nullptr);
  void setBusy(bool busy);
  void setIndicatorSetting(bool on);
  QSize sizeHint() const override { return QSize(26, 18); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  PullToTitleController* _controller;
  bool _busy = false;
  bool _setting = true;
  QTimer _tick;
  double _phase = 0;
};

class ChatListView : public QListView {
  Q_OBJECT
 public:
  explicit ChatListView(QWidget* parent = nullptr);
  ~ChatListView() override;
  ChatListModel* chatModel() const { return _model; }
  ChatListDelegate* chatDelegate() const { return _delegate; }
  void setPullController(PullToTitleController* controller) { _pull = controller; }
  // The refresh run by a pull of 80 px or more.
  void setRefreshAction(std::function<QCoro::Task<>()> action) { _refresh = std::move(action); }
  // Applies rows and starts the badge animation of rows whose count changed.
  RowDiffStats setRows(QList<ChatRow> rows);
  // Feeds a pull of that many pixels beyond the top (wheel or drag); ends with releasePull.
  void pullBy(double pixels);
  void releasePull();

 signals:
  void chatTapped(const QString& chatId);
  void chatLongPressed(const QString& chatId);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  bool viewportEvent(QEvent* e) override;

 private:
  double badgeScale(const QString& chatId) const;
  // Marks the row now under a still pointer as the hovered one.
  void hoverRowUnderPointer();

  ChatListModel* _model;
  ChatListDelegate* _delegate;
  QPointer<PullToTitleController> _pull;
  std::function<QCoro::Task<>()> _refresh;
  QTimer _longPress;
  QString _pressedId;
  bool _longPressFired = false;
  QPoint _pressPos;
  double _dragPull = 0;
  QTimer _wheelRelease;
  std::optional<QPoint> _hoverPos;  // the pointer over the rows, in viewport coordinates
  QHash<QString, qint64> _badgeStart;  // chat id -> ms of the clock below
  QElapsedTimer _clock;
  int _avatarEpochListener = 0;
  QTimer _badgeTick;
};

// The chip row under the chats app bar, 40 px high at the normal text scale.
class ChatListFilterBar : public QWidget {
  Q_OBJECT
 public:
  explicit ChatListFilterBar(QWidget* parent = nullptr);
  void set(ChatListFilterMode selected, int totalUnread, bool autoMode);
  QList<ChatListFilterMode> chips() const { return _chips; }
  QRect chipRect(ChatListFilterMode mode) const;
  // 40 px at the normal text scale; taller with larger text.
  int barHeight() const;
  QSize sizeHint() const override { return QSize(360, barHeight()); }
  int scrollOffset() const { return _offset; }
  bool fadesStart() const;
  bool fadesEnd() const;

 signals:
  void chipTapped(ChatListFilterMode mode);

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QString labelFor(ChatListFilterMode mode) const;
  void layoutChips();
  int maxOffset() const;

  ChatListFilterMode _selected = ChatListFilterMode::all;
  int _unread = 0;
  QList<ChatListFilterMode> _chips;
  QList<QRect> _rects;  // content coordinates
  int _contentWidth = 0;
  int _offset = 0;
  QPoint _pressPos;
  int _pressOffset = 0;
  bool _dragged = false;
};

// The compact app bar of the calls and chats tabs, and of the selection mode.
class HomeAppBar : public QWidget {
  Q_OBJECT
 public:
  HomeAppBar(QWidget* parent = nullptr);
  void setTitle(const QString& title);
  void setLeading(QWidget* leading);  // nullptr: none
  void setActions(const QList<QWidget*>& actions);
  void setSpinner(TitlePullSpinner* spinner);
  QString title() const { return _title; }
  QSize sizeHint() const override { return QSize(360, 56); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void relayout();
  QString _title;
  QPointer<QWidget> _leading;
  QList<QPointer<QWidget>> _actions;
  QPointer<TitlePullSpinner> _spinner;
  QRect _titleRect;
};

}  // namespace app::home
