#pragma once
// Paints the rows of the chat list: selection check, avatar with initials and
// online dot, title, delivery mark and time, the subtitle with its coloured
// prefix, the reaction and unread badges, the divider. Nothing per row is a
// widget; the row's texts come from chatRowTexts.

#include <QDateTime>
#include <QHash>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

#include "ui/home/chat_row_texts.h"

namespace app::home {

class ChatListModel;

// What every row of one list shares at paint time.
struct ChatListPaintContext {
  QString searchQuery;
  std::optional<QString> rowMode;
  bool selectionMode = false;
  std::function<std::optional<QString>(const QString&)> nameOf;
};

class ChatListDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  ChatListDelegate(ChatListModel* model, QObject* parent = nullptr);
  ChatListPaintContext& context() { return _context; }
  // Scale of a badge changing its count (1 when none runs), by chat id.
  void setBadgeScale(std::function<double(const QString&)> scale) { _badgeScale = std::move(scale); }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Colours of the rows, exposed for the tests.
  static QColor baseColor(bool dark);
  static QColor rowBackground(const QWidget* view, bool highlighted);

 private:
  ChatListModel* _model;
  ChatListPaintContext _context;
  std::function<double(const QString&)> _badgeScale;
};

}  // namespace app::home
