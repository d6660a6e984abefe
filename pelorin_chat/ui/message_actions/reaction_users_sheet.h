#pragma once
// Who reacted with one emoji: the sheet that a long press on a reaction chip
// opens. A header (in the timeline a smiley and "Reactions"; in the media
// gallery the emoji and how many reacted with it), then one row per reaction
// in its stored order: the reactor's avatar, their name, and optionally the
// emoji and when it was put.

#include <QList>
#include <QString>
#include <QWidget>

#include "models/message_reaction.h"

namespace app {

// The message's reactions with that emoji, in their stored order.
QList<MessageReaction> reactionsWithSymbol(const QList<MessageReaction>& reactions, const QString& symbol);

struct ReactionUserRow {
  QString userId;
  QString title;      // the name, else the user id
  QString avatarUrl;
  QString avatarName;  // the name the initials come from
  QString symbol;     // shown on the right with the time (empty: nothing on the right)
  QString time;
};

struct ReactionUsersSheet {
  // The header: with a title, a smiley and the title; without one, the emoji and the count.
  QString title;
  QString symbol;
  int count = 0;
  QList<ReactionUserRow> rows;
};

// The sheet's content, painted; it repaints when avatar pictures arrive.
class ReactionUsersBody : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 48;
  explicit ReactionUsersBody(ReactionUsersSheet sheet, QWidget* parent = nullptr);
  ~ReactionUsersBody() override;
  const ReactionUsersSheet& sheet() const { return _sheet; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  ReactionUsersSheet _sheet;
  int _epochListener = 0;
};

}  // namespace app
