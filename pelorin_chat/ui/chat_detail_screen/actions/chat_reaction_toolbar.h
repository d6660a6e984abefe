#pragma once
// The row of quick reactions that a long press shows over the pressed bubble:
// the bubble measured in the list area after the frame, the pill placed
// 8 px above it, or under it when there is no room above, kept 8 px inside
// the list area; any pointer-down in the list area and any scroll hide it; a
// pick sends the reaction (or takes it back) and ends selection mode.

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <optional>

#include "ui/message_actions/reaction_picker_strip.h"

namespace app {

class ChatDetailScreen;

// The pill's top in the list area for a bubble rectangle and the area's height.
qreal reactionToolbarTop(const QRectF& bubble, qreal listHeight);

class ChatReactionToolbar : public QObject {
  Q_OBJECT
 public:
  static constexpr qreal kHeight = 48, kGap = 8, kSide = 16;

  ChatReactionToolbar(ChatDetailScreen& screen, QObject* parent);
  // Measures the target bubble; stores the rectangle when it changed.
  void _layoutReactionToolbar();
  // Shows, moves or removes the pill after a layout of the screen.
  void update();
  void _hideReactionToolbar();
  std::optional<QString> _myReactionSymbolFor(const QString& messageId) const;
  ReactionPickerPill* pill() const { return _pill; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void pick(const QString& messageId, const QString& emoji);
  ChatDetailScreen& _screen;
  QPointer<ReactionPickerPill> _pill;
  QString _pillFor;
};

}  // namespace app
