#pragma once
// The chat list of one filter page on Qt model/view. set() takes the page's
// new rows and tells the view only what changed: removed, inserted and moved
// rows and dataChanged for rows whose chat (compared by identity) or row
// facts changed. A new message in one chat is one move and one change, never
// a reset.

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include "models/chat.h"
#include "models/chat_draft.h"

namespace app::home {

struct ChatRow {
  Chat chat;
  // Shared, not copied: rows are built for every chat on every change.
  std::shared_ptr<const ChatDraft> draft;
  bool typing = false;
  QSet<QString> typingUserIds;
  bool online = false;
  bool highlighted = false;
  bool sameAs(const ChatRow& o) const {
    return chat == o.chat && typing == o.typing && online == o.online && highlighted == o.highlighted &&
           (draft == o.draft || (draft && o.draft && *draft == *o.draft)) && typingUserIds == o.typingUserIds;
  }
};

// One step of the row diff, for tests and the model.
struct RowDiffStats {
  int removed = 0;
  int inserted = 0;
  int moved = 0;
  int changed = 0;
  bool reset = false;
  QList<QString> unreadChanged;  // rows kept whose unread count changed
};

class ChatListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { ChatIdRole = Qt::UserRole + 1 };
  explicit ChatListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  const ChatRow& rowAt(int row) const { return _rows.at(row); }
  const QList<ChatRow>& rows() const { return _rows; }
  int rowOf(const QString& chatId) const;
  // Applies the new rows by row-level signals; the stats of what it emitted.
  RowDiffStats set(QList<ChatRow> rows);

 private:
  // One row moved (or none): true when that was the whole reorder.
  bool applySingleMove(const QList<ChatRow>& next, RowDiffStats& stats);
  // Any other change: removals, moves and inserts towards the new order.
  void applyReorder(const QList<ChatRow>& next, RowDiffStats& stats);

  QList<ChatRow> _rows;
};

}  // namespace app::home
