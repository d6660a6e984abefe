#pragma once
// The content of the message menu's popup: the reaction strip (when reacting
// is allowed), a gap of 8, then one painted row per entry. Choosing a row or
// an emoji closes the popup with the row's id or "react:" + the emoji.

#include <QWidget>

#include "ui/message_actions/chat_message_actions.h"

namespace app {

// The rows of the menu, painted: 44 high, the 24-pixel icon, the label, the
// delete row in the destructive colour. The row under the pointer or picked
// with the arrow keys (Home and End too) is highlighted; Enter or Space
// chooses it.
class MessageMenuRows : public QWidget {
  Q_OBJECT
 public:
  explicit MessageMenuRows(QList<MessageMenuEntry> entries, QWidget* parent = nullptr);
  const QList<MessageMenuEntry>& entries() const { return _entries; }
  QSize sizeHint() const override;
  QRect rowRect(int index) const;
  // The highlighted row, -1 when none.
  int current() const { return _hover; }
  static constexpr int kRowHeight = 44;

 signals:
  void chosen(const QString& id);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  int rowAt(const QPoint& pos) const;
  void setCurrent(int index);
  QList<MessageMenuEntry> _entries;
  int _hover = -1;
};

class DesktopMessageMenu : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 300;
  DesktopMessageMenu(const ChatMessageActions& actions, QList<MessageMenuEntry> entries, QWidget* parent = nullptr);
  MessageMenuRows* rows() const { return _rows; }
  QWidget* reactionPill() const { return _pill; }
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;

 private:
  void close(const QString& choice);
  MessageMenuRows* _rows;
  QWidget* _pill = nullptr;
};

}  // namespace app
