#pragma once
// Buttons, pills, badges, the segmented switcher, text links and switches.
// A button whose press handler returns a task turns busy (disabled, with a
// spinner) until the task ends; presses while busy are ignored.

#include <QAbstractButton>
#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_ui_kit/paint.h"

namespace kit {

class AutoCloseScope;

// Where the spinner and the label of a busy button go.
struct SpinnerSlot {
  qreal labelShift = 0;   // the label moves by this (positive: to the right)
  qreal spinnerX = 0;     // left edge of the spinner, relative to the label's left
  bool labelVisible = true;
};
// labelWidth and spinnerWidth of the content, maxWidth the width allowed.
SpinnerSlot spinnerSlotFor(qreal labelWidth, qreal maxWidth, qreal spinnerWidth, bool rightToLeft);

// Awaits the action, then runs after (also when the action failed); a failure
// is passed on to the awaiter. The busy state of pressed controls ends with it.
QCoro::Task<> awaitThenAlways(QCoro::Task<> action, std::function<void()> after);

class BusyButton : public QAbstractButton {
  Q_OBJECT
 public:
  using Handler = std::function<void()>;
  using AsyncHandler = std::function<QCoro::Task<>()>;
  void setOnPressed(Handler handler);
  void setOnPressedAsync(AsyncHandler handler);
  bool isBusy() const { return _busy; }
  bool hasHandler() const { return bool(_handler) || bool(_async); }
  // Draws the icon flipped horizontally about its centre (a reply arrow as forward).
  void setIconMirrored(bool on) {
    _iconMirrored = on;
    update();
  }
  bool iconMirrored() const { return _iconMirrored; }

 signals:
  void busyChanged(bool busy);

 protected:
  explicit BusyButton(QWidget* parent = nullptr);
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }
  // Paints the label text (and the spinner while busy) centred in the box.
  void paintLabelWithSpinner(QPainter& p, const QRectF& box, const QString& label, const TextStyle& style,
                             Icon icon, bool spinnerReplacesIcon);
  qreal spinnerPhase() const { return _phase; }
  bool showSpinner = true;

 private:
  void handlePress();
  void setBusy(bool on);
  void refreshEnabled();
  Handler _handler;
  AsyncHandler _async;
  bool _busy = false;
  bool _iconMirrored = false;
  qreal _phase = 0;
  QObject* _spin = nullptr;
};

// The filled primary button: full width, 48 high (kit and application copies).
class PrimaryButton : public BusyButton {
  Q_OBJECT
 public:
  struct Options {
    QString label;
    Icon icon = Icon::none;               // application copy: an icon before the label
    std::optional<QColor> background;     // default: primary (kit) / brand blue
    QColor foreground = Qt::white;
    QMargins margin{12, 0, 12, 0};
    bool expand = true;
    bool overlay = false;                 // over pictures: background at 85 %
    bool applicationCopy = false;         // application copy: no spinner, fixed colours
  };
  explicit PrimaryButton(Options options, QWidget* parent = nullptr);
  explicit PrimaryButton(const QString& label, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QColor backgroundColor() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Options _o;
};

// The outlined secondary button: full width, 48 high.
class SecondaryButton : public BusyButton {
  Q_OBJECT
 public:
  struct Options {
    QString label;
    Icon icon = Icon::none;
    std::optional<QColor> color;          // outline and text; default primary
    bool onDark = false;
    std::optional<QColor> fillColor;
    QMargins margin{0, 0, 0, 0};
  };
  explicit SecondaryButton(Options options, QWidget* parent = nullptr);
  explicit SecondaryButton(const QString& label, QWidget* parent = nullptr);
  // Draws the remaining fraction of an auto-close count-down as a fill.
  void setProgressSource(AutoCloseScope* scope);
  std::optional<qreal> drawnProgress() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void paintLook(QPainter& p, const QColor& color, const QColor& outline, bool hover, std::optional<qreal> progress);
  Options _o;
  QPointer<AutoCloseScope> _progress;
};

// The round floating action button.
class PrimaryFab : public QAbstractButton {
  Q_OBJECT
 public:
  PrimaryFab(Icon icon, const QString& tooltip);
  void setBusy(bool busy);
  QSize sizeHint() const override { return QSize(56, 56); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Icon _icon;
  bool _busy = false;
  // The button as painted last, blitted again while its look stays (it
  // floats over lists, so it is painted with every repaint beneath it).
  QPixmap _picture;
  size_t _pictureKey = 0;
};

// A circle with the initials of a name on a colour derived from the name (the
// look of the avatars without a picture).
class InitialsAvatar : public QWidget {
  Q_OBJECT
 public:
  InitialsAvatar(QString name, int radius);
  QSize sizeHint() const override { return QSize(2 * _r, 2 * _r); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _name;
  int _r;
};

// A chip with an avatar, a label and an optional trailing icon (kit copy); with
// removable set, the application copy that shows a close icon and calls onTap.
class SelectedPill : public QAbstractButton {
  Q_OBJECT
 public:
  SelectedPill(QWidget* leading, QString label, Icon trailing = Icon::none, bool removable = false);
  static int measureWidth(const QWidget* context, bool hasTrailing, const QString& label, qreal textScale = 1.0);
  static int measureHeight(const QWidget* context, qreal textScale = 1.0);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QWidget* _leading;
  Icon _trailing;
  bool _removable;
};

// The count capsule: nothing below 1, "99+" from 100 on.
class BadgeCapsule : public QWidget {
  Q_OBJECT
 public:
  explicit BadgeCapsule(int count, QColor borderColor = Qt::white, int height = 18, int minWidth = 18, int fontSize = 11);
  static std::optional<QString> textFor(int count);
  virtual void setCount(int count);
  int count() const { return _count; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int _count;
  QColor _border;
  int _h, _minW, _font;
};

// A badge placed at the top right of its parent (offsets from the parent's edges).
class BadgeWidget : public BadgeCapsule {
  Q_OBJECT
 public:
  BadgeWidget(QWidget* parent, int count, int right, int top = 0, QColor borderColor = Qt::white);
  void setCount(int count) override;

 protected:
  bool eventFilter(QObject*, QEvent*) override;

 private:
  void place();
  int _right, _top;
};

class PillSegmentedSwitcher : public QWidget {
  Q_OBJECT
 public:
  PillSegmentedSwitcher(QStringList labels, int selectedIndex);
  void setSelectedIndex(int index);
  int selectedIndex() const { return _selected; }
  QRect segmentRect(int index) const;
  QSize sizeHint() const override;

 signals:
  void changed(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  QStringList _labels;
  int _selected;
  int _previous = -1;
  qreal _mix = 1;
};

class AppTextLink : public QAbstractButton {
  Q_OBJECT
 public:
  explicit AppTextLink(const QString& label, Icon icon = Icon::none);
  void setLabel(const QString& label, Icon icon);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Icon _icon;
};

class SettingsSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit SettingsSwitch(bool value);
  QSize sizeHint() const override { return QSize(40, 24); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void nextCheckState() override;

 private:
  qreal _pos;
};

}  // namespace kit
