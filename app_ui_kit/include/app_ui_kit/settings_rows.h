#pragma once
// Settings rows, list cards and the app bars of kit screens.

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

#include "app_ui_kit/paint.h"

namespace kit {

class SettingsListRow : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString title;
    QString subtitle;
    std::optional<int> subtitleMaxLines = 2;  // nothing: no limit and no ellipsis
    Icon icon = Icon::none;
    QWidget* leading = nullptr;
    QWidget* trailing = nullptr;
    QString trailingText;
    Icon trailingIcon = Icon::none;
    bool showChevron = false;
    bool splitTrailing = false;
    std::function<void()> onTrailingTap;
    bool danger = false;
    bool selected = false;
    std::function<void()> onTap;
  };
  explicit SettingsListRow(Options options);

  // The value text sits beside the title when title + 12 + value fit into
  // the available text width less half a pixel.
  static bool valueFitsInline(qreal titleWidth, qreal valueWidth, qreal available);
  // Width left for title, gap and value text in a row of that width.
  qreal availableTextWidth(int rowWidth) const;
  bool valueInlineAt(int rowWidth) const;
  QColor titleColor() const;
  QColor secondaryColor() const;
  QColor subtitleColor() const;
  bool showsTrailingControl() const;
  QRect trailingAreaRect() const;  // split mode: the separate tap target
  const Options& options() const { return _o; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  struct Geometry {
    QRectF leading, title, value, subtitle, end, trailing, splitDivider, mainArea, trailingArea;
    int titleLines = 2;
    int height = 48;
  };
  // What a row's geometry depends on besides its options, which never change.
  struct GeometryKey {
    int width = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    qreal titleSize = 0, titleLineHeight = 0, bodySize = 0, bodyLineHeight = 0;
    int titleWeight = 0, bodyWeight = 0;
    QSize leadingHint, trailingHint;
    friend bool operator==(const GeometryKey&, const GeometryKey&) = default;
  };
  Geometry layoutFor(int width) const;
  Geometry computeLayout(int width) const;
  bool hasLeading() const { return _o.icon != Icon::none || _o.leading; }
  Icon endIcon() const;
  Options _o;
  // The text measurement is the costly part, and layouts, resizes and paints
  // ask for one or two widths again and again: the last two are kept.
  mutable std::optional<std::pair<GeometryKey, Geometry>> _layouts[2];
  mutable int _nextLayout = 0;
};

// A divider between rows: indented 52 px with a leading box, 16 otherwise.
class SettingsDivider : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsDivider(bool hasLeading = true, bool indented = true);
  int startIndent() const { return _indented ? (_hasLeading ? 52 : 16) : 0; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool _hasLeading, _indented;
};

class SettingsSectionHeader : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsSectionHeader(QString title, QWidget* action = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QString _title;
  QWidget* _action;
};

// The rounded list card (item colour, radius 12) around a child.
class ListCard : public QWidget {
  Q_OBJECT
 public:
  ListCard(QWidget* child, QMargins margin = QMargins(12, 0, 12, 0));

 protected:
  void paintEvent(QPaintEvent*) override;
};
QWidget* listItemTile(QWidget* child, QMargins margin = QMargins(12, 0, 12, 0));
QWidget* listSection(const QList<QWidget*>& children, QMargins margin = QMargins(12, 0, 12, 0));
// Header, card of rows with dividers between them, 6 px gap.
QWidget* settingsListSection(const QString& title, const QList<QWidget*>& rows);

SettingsListRow* introPoint(const QString& title, const QString& text, std::function<void()> onTap,
                            QColor color = QColor(), Icon icon = Icon::infoOutline);
SettingsListRow* updateAvailableRow(const QString& title, const QString& subtitle, std::function<void()> onTap);

enum class AccountPasswordState { unavailable, notSet, assigned };
struct FacePasswordTexts {
  QString sectionTitle = QStringLiteral("Face sign-in password");
  QString setAction = QStringLiteral("Set a password");
  QString changeAction = QStringLiteral("Change password");
};
QWidget* facePasswordSettingsRows(AccountPasswordState state, std::function<void()> onSet,
                                  std::function<void()> onChange, const FacePasswordTexts& texts = {});

// The app bar of kit screens: a back button when the navigator can go back,
// a centred title, actions at the end; compact icon buttons (no 48 px minimum).
class AppScreenBar : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString title;
    QList<QWidget*> actions;
    bool centerTitle = true;
    QWidget* leading = nullptr;
    std::optional<int> titleSpacing;
  };
  explicit AppScreenBar(Options options);
  int effectiveTitleSpacing() const;
  bool showsBackButton() const;
  QSize sizeHint() const override { return QSize(360, 56); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override { resizeEvent(nullptr); }

 private:
  Options _o;
  QAbstractButton* _back;
};

// A compact icon button of app bars: the icon plus 4 px on every side.
class CompactIconButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit CompactIconButton(Icon icon, int iconSize = 24);
  QSize sizeHint() const override { return QSize(_size + 8, _size + 8); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Icon _icon;
  int _size;
};

}  // namespace kit
