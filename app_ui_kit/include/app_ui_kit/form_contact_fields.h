#pragma once
// The contact kinds of AppFormField: the one-row contact box (the chosen
// contact as a pill, or a "more" pill to choose one) and the large centred
// contact picker with its dashed circle.

#include <QPointer>
#include <QWidget>
#include <functional>

namespace kit {

struct ContactFieldOptions {
  QString name;               // empty: no contact chosen
  QWidget* avatar = nullptr;  // taken over by the box
  std::function<void()> onTap;
  bool hasError = false;
};

// The ring around the hero field's icon: stroke 1.5 px inside the box; dashed
// as 24 arcs of 8.25 degrees, one every 15 degrees.
void paintDashedCircle(QPainter& p, const QRectF& box, const QColor& color, bool dashed);

// One row in the field box (12 left, 6 top, 2 right, 6 bottom inside): the
// contact pill (avatar, name, and a close icon when tappable) or, with no
// contact, the choose pill at the row's end. Tappable as a whole with onTap.
class AppUserFieldBox : public QWidget {
  Q_OBJECT
 public:
  explicit AppUserFieldBox(ContactFieldOptions options, QWidget* parent = nullptr);
  void setHasError(bool hasError);
  bool hasError() const { return _o.hasError; }
  // Where the pieces are, in the box's coordinates (empty when not shown).
  QRectF choosePillRect() const;
  QRectF nameRect() const;
  QRectF closeIconRect() const;
  QSize sizeHint() const override { return QSize(240, 48); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  bool event(QEvent*) override;

 private:
  ContactFieldOptions _o;
};

// A centred column (16 by 8 inside): the avatar area, an 8 px gap and the
// caption. With no avatar the area is a 72 px circle (dashed while no contact
// is chosen) around a person or add icon; a chosen, tappable contact gets a
// 22 px close badge at the top right of a 77.5 px area.
class AppUserHeroBox : public QWidget {
  Q_OBJECT
 public:
  AppUserHeroBox(ContactFieldOptions options, QString caption, QWidget* parent = nullptr);
  void setHasError(bool hasError);
  QRectF avatarAreaRect() const;
  QRectF circleRect() const;   // empty when the contact's avatar is shown
  QRectF badgeRect() const;    // empty without the badge
  QRectF captionRect() const;
  QString caption() const;
  QColor captionColor() const;
  QColor circleColor() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  bool chosen() const { return !_o.name.isEmpty(); }
  bool withBadge() const { return chosen() && bool(_o.onTap); }
  QSizeF areaSize() const;
  ContactFieldOptions _o;
  QString _label;
};

}  // namespace kit
