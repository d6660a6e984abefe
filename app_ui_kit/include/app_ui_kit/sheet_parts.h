#pragma once
// The small pieces that sheets, menus and toasts are made of: sheet bodies,
// the title bar, the big icon, the auto-close count-down, the toast pill, the
// popup/menu row, the select box, contact rows and the app-bar back button.

#include <QAbstractButton>
#include <QMargins>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <optional>

#include "app_core_kit/clock.h"
#include "app_ui_kit/paint.h"

class QGraphicsOpacityEffect;
class QVBoxLayout;

namespace kit {

// A scroll area whose size hint is its content's, so sheets size to their content
// and scroll only when the sheet's height limit is reached.
class FitScrollArea : public QScrollArea {
  Q_OBJECT
 public:
  // With a fade, the content fades out over that many pixels next to an edge
  // that hides more of it.
  explicit FitScrollArea(QWidget* content, int fade = 0);
  // Whether the content now fades out at the top or the bottom.
  bool fadesTop() const { return _fadesTop; }
  bool fadesBottom() const { return _fadesBottom; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent*) override;

 private:
  void updateFades();
  int _fade = 0;
  bool _fadesTop = false;
  bool _fadesBottom = false;
  QGraphicsOpacityEffect* _fadeMask = nullptr;
};

// The child inside its padding, with at least 12 px below (the bottom inset).
class AppBottomSheetBody : public QWidget {
  Q_OBJECT
 public:
  AppBottomSheetBody(QWidget* child, QMargins padding);
  QWidget* child() const { return _child; }

 private:
  QWidget* _child;
};

// A column that takes only the height its children need.
QWidget* column(const QList<QWidget*>& children, int spacing = 0, QMargins margins = {});
QWidget* gap(int px);

// Fixed header and footer around a scrolling middle, limited to 0.85 of the
// available height (the window's less the keyboard's without a parent limit).
class AppBottomSheetScrollBody : public QWidget {
  Q_OBJECT
 public:
  AppBottomSheetScrollBody(const QList<QWidget*>& header, QWidget* middle, const QList<QWidget*>& footer);
  QWidget* middle() const { return _middle; }
  static int maxHeightFor(int availableHeight) { return int(availableHeight * 0.85); }

 private:
  QWidget* _middle;
};

// A title bar over a column of controls (update install and log entry sheets).
QWidget* wizardSheetStep(QWidget* titleBar, const QList<QWidget*>& controls);

// The title row of a sheet: close button, centred title (and subtitle), action.
class SheetTitleBar : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString title;
    QString subtitle;
    std::function<void()> onClose;
    Icon actionIcon = Icon::check;
    std::function<void()> onAction;
  };
  explicit SheetTitleBar(Options options);
  bool closeButtonShown() const;
  QAbstractButton* closeButton() const { return _close; }
  QAbstractButton* actionButton() const { return _action; }
  QSize sizeHint() const override { return QSize(200, 44); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  Options _o;
  QAbstractButton* _close;
  QAbstractButton* _action = nullptr;
};

// A round icon button (close buttons of title bars and card headers, actions).
class RoundIconButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Fill { surfaceHighest, primary };
  RoundIconButton(Icon icon, Fill fill, int diameter = 36, QWidget* parent = nullptr);
  // The icon's colour in place of the fill's (white on primary, onSurface else).
  void setIconColor(std::optional<QColor> color) {
    _iconColor = color;
    update();
  }
  QSize sizeHint() const override { return QSize(_d, _d); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Icon _icon;
  Fill _fill;
  int _d;
  std::optional<QColor> _iconColor;
};

// The 40 px icon at the top of information sheets (primary colour by default).
class AppBottomSheetInfoIcon : public QWidget {
  Q_OBJECT
 public:
  explicit AppBottomSheetInfoIcon(Icon icon, std::optional<QColor> color = std::nullopt, int size = 40);
  QSize sizeHint() const override { return QSize(_size, _size); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Icon _icon;
  std::optional<QColor> _color;
  int _size;
};

// A label painted in a text style (wrapping unless maxLines is 1).
class StyledLabel : public QWidget {
  Q_OBJECT
 public:
  enum class Role { titleLarge, titleMedium, bodyLarge, bodyMedium, bodySmall, labelLarge, custom };
  StyledLabel(QString text, Role role, Qt::Alignment align = Qt::AlignLeft, int maxLines = 0);
  void setText(const QString& t);
  const QString& text() const { return _text; }
  void setStyle(std::function<TextStyle(const QWidget*)> style);
  void setColorOverride(std::optional<QColor> c);
  TextStyle resolvedStyle() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _text;
  Role _role;
  Qt::Alignment _align;
  int _maxLines;
  std::function<TextStyle(const QWidget*)> _style;
  std::optional<QColor> _color;
};

// Technical detail text: monospace 13 in the secondary colour, selectable,
// shortened to 12 lines and 1,200 characters.
QWidget* sheetDetailText(const QString& text);

// Release notes: an optional message, a heading and bulleted notes.
QWidget* updateNotesBlock(const QString& message, const QString& heading, const QStringList& notes);

// The pill of a toast. Kit copy: primary at 85 %; the application copy uses the
// brand blue and may lead with an icon.
class AppToastPill : public QWidget {
  Q_OBJECT
 public:
  explicit AppToastPill(QString text, Icon icon = Icon::none, bool applicationCopy = false);
  const QString& text() const { return _text; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;
  QSize sizeFor(int maxWidth) const;
  // Where the text is painted inside the pill's current size.
  QRectF textRect() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int iconWidth() const;
  QString _text;
  Icon _icon;
  bool _app;
};

// A form-field-like box that opens a picker: the value, or the dimmer placeholder.
class AppSelectBox : public QAbstractButton {
  Q_OBJECT
 public:
  AppSelectBox(QString value, QString placeholder, bool hasError = false);
  bool showsPlaceholder() const { return _value.isEmpty(); }
  const QString& value() const { return _value; }
  void setValue(const QString& value) { _value = value; update(); }
  void setHasError(bool hasError) { _error = hasError; update(); }
  QColor textColor() const;
  QSize sizeHint() const override { return QSize(200, 48); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _value, _placeholder;
  bool _error;
};

// A contact list row: avatar, name, optional leading and trailing controls.
class ContactRow : public QAbstractButton {
  Q_OBJECT
 public:
  ContactRow(QString name, QWidget* avatar, bool selected = false);
  QSize sizeHint() const override { return QSize(240, 52); }

 signals:
  void longPressed();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  QString _name;
  QWidget* _avatar;
  bool _selected;
};

// The leading button of custom app bars: a close icon on full-screen dialog
// pages, else the back arrow; pops the nearest navigator.
class AppBarBackButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit AppBarBackButton(const QString& backTooltip = QStringLiteral("Back"),
                            const QString& closeTooltip = QStringLiteral("Close"));
  QSize sizeHint() const override { return QSize(40, 40); }

 protected:
  void paintEvent(QPaintEvent*) override;
};

// Enter (or numpad Enter) runs onPrimary unless the focus is in a text field;
// Escape runs onEscape. Takes the focus when its sheet opens.
class PrimaryActionShortcuts : public QWidget {
  Q_OBJECT
 public:
  PrimaryActionShortcuts(QWidget* child, std::function<void()> onPrimary, std::function<void()> onEscape);
  ~PrimaryActionShortcuts() override;
  // Enter and Escape reach only the newest live instance, and only while its
  // route is the current one and no text field has focus.
  static bool handleKey(QKeyEvent* e);
  bool hasHeightForWidth() const override;
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent*) override;

 private:
  QWidget* _child;
  std::function<void()> _onPrimary, _onEscape;
};

// The application lifecycle as the host reports it (unknown until the first report).
enum class LifecycleState { unknown, resumed, inactive, hidden, paused, detached };
class AppLifecycle : public QObject {
  Q_OBJECT
 public:
  static AppLifecycle& instance();
  LifecycleState state() const { return _state; }
  void setState(LifecycleState s);

 signals:
  void stateChanged(kit::LifecycleState state);

 private:
  LifecycleState _state = LifecycleState::unknown;
};

// Closes its sheet after a delay unless the user interacts with it, and
// publishes the remaining fraction (1 falling to 0) for a button to draw.
// The count-down runs on the kit's Clock; it pauses while the application is
// not resumed, and never starts with reduced motion.
class AutoCloseScope : public QWidget {
  Q_OBJECT
 public:
  AutoCloseScope(QWidget* child, std::chrono::milliseconds duration, std::function<void()> onClose,
                 bool cancelOnInteraction, bool enabled);
  ~AutoCloseScope() override;
  void setEnabled(bool on);
  bool isCountingDown() const { return _started && !_cancelled && !_fired && _runningSince.has_value(); }
  bool isStarted() const { return _started; }
  bool isCancelled() const { return _cancelled; }
  bool hasFired() const { return _fired; }
  // The remaining fraction, or nothing when the count-down is not running.
  std::optional<qreal> progress() const;
  static AutoCloseScope* of(const QWidget* context);
  bool hasHeightForWidth() const override;
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 signals:
  void progressChanged();

 protected:
  void showEvent(QShowEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject*, QEvent*) override;
  bool event(QEvent*) override;

 private:
  void tryStart();
  void start();
  void run();
  void pause();
  void cancel();
  void fire();
  QWidget* _child;
  std::chrono::milliseconds _duration;
  std::function<void()> _onClose;
  bool _cancelOnInteraction;
  bool _enabled;
  bool _started = false, _cancelled = false, _fired = false, _waitingForRoute = false;
  qint64 _remainingMs;
  std::optional<qint64> _runningSince;
  app::Clock* _clock;
  app::TimerId _timerId = 0;
  QObject* _ticker = nullptr;
};

}  // namespace kit
