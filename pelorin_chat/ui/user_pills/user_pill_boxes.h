#pragma once
// The two user pills as painted pieces: SenderInlinePill, the small chip of
// a user inside text (avatar and name on a tint of the colour), embedded in a
// rich paragraph as a box; ContactPill, the larger chip of a shared contact.
// Avatars come from the kit's avatar service: initials until the picture lands.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <functional>

#include "app_ui_kit/rich_text/text_span.h"
#include "app_ui_kit/theme.h"

namespace app {

class SenderInlinePill : public kit::InlineBox {
 public:
  struct Look {
    QColor color;
    QString name;
    QString avatarUrl;
    std::function<void()> onTap;  // none: not tappable
    QString userId;               // given to the tap as the link's target
    QString readsAs;              // the text a selection reads (the name when empty)
    kit::ColorScheme colors = kit::ThemeData::light().colors;
    qreal fontSize = 12;
  };
  explicit SenderInlinePill(Look look) : _look(std::move(look)) {}
  const Look& look() const { return _look; }

  QSizeF layOut(qreal maxWidth, const QFont& baseFont) override;
  QSizeF size() const override { return _size; }
  void paint(QPainter& painter, const QPointF& topLeft) const override;
  // The whole chip is the tap target.
  std::optional<kit::SpanLink> linkAt(const QPointF& local) const override;
  QString plainText() const override { return _look.readsAs.isEmpty() ? _look.name : _look.readsAs; }
  // Its avatar's picture may land after the initials.
  bool paintsSteadily() const override { return _look.avatarUrl.isEmpty(); }

  static constexpr qreal kRadius = 10;
  static constexpr qreal kAvatarRadius = 8;

 private:
  Look _look;
  QFont _font;
  QString _shown;  // the name cut to the width
  QSizeF _size;
};

class ContactPill {
 public:
  struct Look {
    QString name;
    QString avatarUrl;
    std::function<void()> onTap;  // none: not tappable
    QColor textColor;
    QColor background;
    kit::ColorScheme colors = kit::ThemeData::light().colors;
    qreal fontSize = 14;  // the medium body style
  };
  explicit ContactPill(Look look) : _look(std::move(look)) {}
  const Look& look() const { return _look; }
  QSizeF layOut(qreal maxWidth, const QFont& baseFont);
  QSizeF size() const { return _size; }
  void paint(QPainter& painter, const QPointF& topLeft) const;
  // True when the point (relative to the top left) is on a tappable pill; taps it.
  bool tapAt(const QPointF& local) const;
  bool tappable() const { return bool(_look.onTap); }

  static constexpr qreal kRadius = 20;
  static constexpr qreal kAvatarRadius = 14;

 private:
  Look _look;
  QFont _font;
  QString _shown;
  QSizeF _size;
};

}  // namespace app
