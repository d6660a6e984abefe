#pragma once
// One floating button over the chat's message list, painted: the small round
// scroll-down button, the 40 px dismiss pill (a main area and a close area
// split by a thin divider; the unread pill and the reactions pill), and the
// 48 px back-to-reply chip in its halo. A count badge may sit on its top
// right corner. An absent action disables its area; a spinner turns on the
// clock while shown. The inside is laid out left to right and mirrored in a
// right-to-left widget (the glyph before the text in reading order, the close
// area at the left end, the badge on the top left corner).

#include <QWidget>
#include <functional>
#include <optional>

#include "app_core_kit/clock.h"

namespace app {

enum class FabShape { round, pill, chip };
enum class FabGlyph { chevronDown, arrowDown, heart, spinner };

struct FabLook {
  FabShape shape = FabShape::round;
  QColor fill;
  QColor foreground;
  FabGlyph glyph = FabGlyph::chevronDown;
  qreal glyphPx = 24;
  QString text;   // beside the glyph (the reactions count)
  QString badge;  // on the top trailing corner; empty: none
  std::function<void()> onMain;
  std::function<void()> onClose;  // pills only
  QString tooltip;
  friend bool sameLook(const FabLook& a, const FabLook& b) {
    return a.shape == b.shape && a.fill == b.fill && a.foreground == b.foreground && a.glyph == b.glyph &&
           a.glyphPx == b.glyphPx && a.text == b.text && a.badge == b.badge && bool(a.onMain) == bool(b.onMain) &&
           bool(a.onClose) == bool(b.onClose);
  }
};

class ChatFabView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRound = 40;
  static constexpr int kPillHeight = 40;
  static constexpr int kChip = 48;
  // Room around the button for its shadow and its badge, given as the
  // widget's contents margins: the column places the button's own box.
  static constexpr int kShadowMargin = 20;  // the extent of an elevation 6 shadow

  ChatFabView(Clock& clock, QWidget* parent = nullptr);
  void setLook(FabLook look);
  const FabLook& look() const { return _look; }
  QSize sizeHint() const override;
  // The button's own box inside the widget (the shadow's margins around it).
  QRectF body() const;
  QRectF closeArea() const;  // pills only; empty otherwise
  // Runs the action of the area a point lands on (as a click would).
  void tapAt(const QPointF& point);
  // Draws a round button's surface once into a scratch image, so that its
  // shadow (rendered once per size) is cached before a round button first shows.
  static void warmRoundShadow();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  qreal contentWidth() const;
  void tick();
  Clock& _clock;
  FabLook _look;
  ScopedTimer _ticker;
  bool _pressed = false;
};

}  // namespace app
