#pragma once
// The record of what can be done with one message, one slot per action; an
// empty slot hides its entry. The message menu lists the filled slots in the
// record's order and runs the chosen one. Until the message menu with its
// reaction strip exists, the menu is a plain sheet menu of these rows (the
// reaction slot is left to that strip).

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_ui_kit/paint.h"
#include "models/chat_message.h"
#include "models/message_meta.h"

namespace kit {
class Route;
}

namespace app {

class AppLocalizations;

struct ChatMessageActions {
  std::optional<ChatMessage> message;
  std::function<void()> reply;
  std::function<void()> forward;
  std::function<void()> copy;
  std::function<void()> copySelectedText;
  std::function<void()> quoteSelectedText;
  std::function<void()> edit;
  std::function<QCoro::Task<bool>()> deleteMessage;
  std::function<void()> share;
  std::function<void(const QString& emoji)> react;
  std::optional<QString> myReaction;
  std::function<void()> toggleStar;
  bool starred = false;
  std::function<void()> togglePin;
  bool pinned = false;
  std::function<void()> views;
  std::function<void()> select;
  std::function<void()> jumpToMessage;
  std::function<void()> print;
  // Adds the shortcut hints " (Ctrl+P)" to print and " (Del)" to delete.
  bool desktop = false;
  bool onMedia = false;
};

struct ChatMessageActionEntry {
  QString id;  // "reply", "forward", ... as the slots are named
  QString label;
  kit::Icon icon = kit::Icon::none;
  bool danger = false;
};

// The entries of the filled slots, in the record's order.
QList<ChatMessageActionEntry> chatMessageActionEntries(const ChatMessageActions& actions, const AppLocalizations& l10n);
// Runs the slot of an entry id; false for an empty slot.
bool runChatMessageAction(const ChatMessageActions& actions, const QString& id);
// The menu sheet of the filled slots.
kit::Route* showChatMessageActionsSheet(QWidget* context, ChatMessageActions actions);

// The one-line card of a file message: icon, file name and size.
class FileCardLine : public QWidget {
  Q_OBJECT
 public:
  explicit FileCardLine(FileMessageMeta meta, QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(240, 40); }
  // "report.pdf · 1.2 MB"
  QString lineText() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  FileMessageMeta _meta;
};

// 0 B, 12 KB, 1.2 MB, 3.4 GB (1024 steps).
QString formatFileSize(qint64 bytes);

}  // namespace app
