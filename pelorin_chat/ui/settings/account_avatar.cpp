#include "ui/settings/account_avatar.h"

#include <QPainter>

#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/paint.h"

namespace app::settings {

namespace {

// The empty avatar: the account icon on the surface-variant colour.
class EmptyAccountCircle : public QWidget {
 public:
  EmptyAccountCircle(kit::ColorScheme colors, qreal radius, QWidget* parent)
      : QWidget(parent), _colors(std::move(colors)), _radius(radius) {
    setObjectName(QStringLiteral("AccountAvatarEmpty"));
    setFixedSize(int(2 * radius), int(2 * radius));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = _colors.surfaceVariant.isValid() ? _colors.surfaceVariant : _colors.surface;
    const QColor ink = _colors.onSurfaceVariant.isValid() ? _colors.onSurfaceVariant : _colors.onSurface;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(0, 0, 2 * _radius, 2 * _radius));
    const QRectF icon(_radius / 2, _radius / 2, _radius, _radius);
    kit::paintIcon(p, kit::Icon::person, icon, ink);
  }

 private:
  kit::ColorScheme _colors;
  qreal _radius;
};

}  // namespace

QWidget* accountAvatarCircle(const QString& reference, const kit::ColorScheme& colors, qreal radius, QWidget* parent) {
  const QString ref = reference.trimmed();
  if (ref.isEmpty()) return new EmptyAccountCircle(colors, radius, parent);
  // The shared avatar cache loads web addresses and the application's own files; a failed load leaves it blank.
  auto* avatar = new kit::AsyncAvatar(ref, QString(), radius, false, parent);
  avatar->setObjectName(QStringLiteral("AccountAvatarPicture"));
  return avatar;
}

}  // namespace app::settings
