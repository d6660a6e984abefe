#pragma once
// The bar of picked items above a multiple-choice list: removable pills in
// wrapping rows, then the confirm button. selectedPillsBarHeight gives the
// bar's height in advance (the emoji picker reserves it for its top bar).

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace app {

// Height of the bar for n pills in rows of the available width; the confirm
// button (confirmWidth above 0) counts as one more pill-sized item.
qreal selectedPillsBarHeight(qreal availableWidth, int pillCount, qreal pillWidth, qreal pillHeight, qreal confirmWidth);

// The round confirm button: 48 x 32 scaled, brand blue, a white check mark.
class ConfirmPill : public QAbstractButton {
  Q_OBJECT
 public:
  ConfirmPill(std::function<void()> onTap, bool enabled, QString tooltip = QString(), qreal textScale = 1);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  qreal _scale;
};

// The emoji at the front of an emoji pill: 22 x scale, centred.
class EmojiLeading : public QWidget {
  Q_OBJECT
 public:
  explicit EmojiLeading(QString emoji, qreal textScale = 1);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _emoji;
  qreal _scale;
};

struct SelectedPillsBarOptions {
  std::optional<qreal> pillWidth;     // every pill in a box this wide
  std::optional<qreal> pillMaxWidth;  // else at most this wide
  qreal pillHeight = 32;
  qreal spacing = 6;
  qreal runSpacing = 6;
};

class SelectedPillsBar : public QWidget {
  Q_OBJECT
 public:
  // Takes the pills and the confirm button (may be null) as children.
  SelectedPillsBar(QList<QWidget*> pills, QWidget* confirm, SelectedPillsBarOptions options, QWidget* parent = nullptr);
  const QList<QWidget*>& pills() const { return _pills; }
  QWidget* confirm() const { return _confirm; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  // Places the items in the width; gives the height used.
  qreal place(qreal width, bool apply) const;
  QList<QWidget*> _pills;
  QWidget* _confirm;
  SelectedPillsBarOptions _options;
};


}  // namespace app
