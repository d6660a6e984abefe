#pragma once
// The log viewer's pieces: the app bar (title with subtitle, or the search
// field), the filter bar with its three pills, and the painted list of
// entries with its level avatars.

#include <QAbstractScrollArea>
#include <QColor>
#include <QList>
#include <QWidget>
#include <functional>

#include "app_log_kit/log_entry.h"
#include "app_ui_kit/paint.h"

class QAbstractButton;
class QLineEdit;

namespace kit {
class AppSearchInput;
class SelectedPill;
class StyledLabel;
}  // namespace kit

namespace app {

// The level's colour: debug the theme's secondary text colour.
QColor logLevelColor(AppLogLevel level, const QWidget* context);
// The level's avatar: its icon in its colour on a 14 % tint, in the box.
void paintLogLevelAvatar(QPainter& p, const QRectF& box, AppLogLevel level, const QColor& color);

class AppLogBar : public QWidget {
  Q_OBJECT
 public:
  struct Callbacks {
    std::function<void()> onSearch, onMenu, onLeaveSearch;
    std::function<void(const QString&)> onText;
  };
  AppLogBar(QString title, QString searchHint, QString menuTooltip, Callbacks callbacks);
  void setSubtitle(const QString& subtitle);
  void setSearching(bool searching);
  QString subtitle() const;
  QLineEdit* searchEdit() const;
  QAbstractButton* searchButton() const { return _search; }
  QAbstractButton* menuButton() const { return _menu; }
  QSize sizeHint() const override { return QSize(360, 56); }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  Callbacks _cb;
  QAbstractButton* _back;
  QAbstractButton* _searchBack;
  QAbstractButton* _search;
  QAbstractButton* _menu;
  kit::StyledLabel* _title;
  kit::StyledLabel* _subtitle;
  kit::AppSearchInput* _field;
  bool _searching = false;
};

// One pill of the filter bar.
struct LogFilterPill {
  QString name;
  kit::Icon icon;
  QColor color;
  QString value;
  QString tooltip;
  bool chevron;
  std::function<void()> onTap;
};

class AppLogFilterBar : public QWidget {
  Q_OBJECT
 public:
  AppLogFilterBar() = default;
  void setPills(const QList<LogFilterPill>& pills);
  QList<kit::SelectedPill*> pills() const { return _pills; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return QSize(360, heightForWidth(360)); }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QList<int> pillWidths() const;
  QList<kit::SelectedPill*> _pills;
  QList<LogFilterPill> _specs;
};

// The entries as painted rows of 72 with 1-pixel dividers, and 88 of space
// under the last row; the empty text when there are none.
class AppLogList : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 72;
  static constexpr int kRowPitch = kRowHeight + 1;
  static constexpr int kBottomSpace = 88;

  explicit AppLogList(QString emptyText);
  void setEntries(QList<LogEntry> entries, QString query);
  const QList<LogEntry>& entries() const { return _entries; }
  // The shown index under the viewport point, none between rows or below.
  std::optional<int> rowAt(const QPoint& viewportPoint) const;
  QRect rowRect(int index) const;
  // Paints the viewport's rows now (the benchmark's frame).
  void paintRows(QPainter& p, const QRect& area);
  std::function<void(int)> onRowTap;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void updateRange();
  QString _emptyText;
  QList<LogEntry> _entries;
  QString _query;
};

}  // namespace app
