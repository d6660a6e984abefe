#pragma once
// The pinned or starred messages of one chat, loaded once from the server:
// a date chip per day and the chat's bubbles, oldest at the top. A tap opens
// a small menu (go to the message, copy it as shown, unpin or unstar it); a
// long press starts multi-select, whose bar unmarks, forwards or (when every
// selected message is the account's own) deletes. Back while selecting only
// clears the selection. "Go to message" closes the screen and hands the
// message to the chat, which jumps to it.

#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "models/chat_message.h"
#include "models/date_time.h"
#include "ui/message_actions/chat_message_actions.h"

class QAbstractButton;
class QLabel;

namespace kit {
class Route;
}

namespace app {

class AppController;
class Clock;
class HvService;
class TimelineViewport;
class TimelineItemBuilder;

enum class SavedMessagesKind { pinned, starred };

struct SavedMessagesArgs {
  SavedMessagesKind kind = SavedMessagesKind::starred;
  QString chatId;
  QString chatTitle;
  QString chatIconUrl;
  bool isMultiUser = false;
  std::function<void(QList<ChatMessage>)> onForward;
  // "Go to message": the message, just before the screen closes.
  std::function<void(const ChatMessage&)> onChosen;
};

// Opens the screen for the chat (its title, avatar and kind from the state)
// and, when it closes with a message while `stillShown`, awaits the jump.
struct OpenSavedMessages {
  QPointer<QWidget> context;
  AppController* app = nullptr;
  Clock* clock = nullptr;
  HvService* hv = nullptr;
  QString chatId;
  SavedMessagesKind kind = SavedMessagesKind::starred;
  std::function<void(QList<ChatMessage>)> onForward;
  std::function<QCoro::Task<>(QString messageId, DateTime hintDate)> jumpToMessage;
  std::function<bool()> stillShown;
};
QCoro::Task<> openSavedMessages(OpenSavedMessages request);
// The yes/no question before deleting the selected messages.
kit::Route* openSavedDeleteQuestion(QWidget* context, bool one);

class SavedMessagesScreen : public QWidget {
  Q_OBJECT
 public:
  SavedMessagesScreen(SavedMessagesArgs args, AppController& app, Clock& clock, HvService* hv,
                      QWidget* parent = nullptr);
  ~SavedMessagesScreen() override;

  // The message "Go to message" closed the screen with.
  const std::optional<ChatMessage>& chosen() const { return _chosen; }

  // ---- the state ----
  bool _loading = true;
  std::optional<QString> _error;
  QList<ChatMessage> _messages;
  bool _selecting = false;
  QList<QString> _selectedIds;  // in the order they were selected
  bool _isPinned() const { return _args.kind == SavedMessagesKind::pinned; }
  QList<ChatMessage> _selectedMessages() const;

  // ---- operations ----
  QCoro::Task<> _load();
  ChatMessageActions _menuActionsFor(const ChatMessage& message);
  void _showMessageMenu(const ChatMessage& message);
  void _onTap(const ChatMessage& message);
  void _enterOrToggleSelection(const ChatMessage& message);
  void _toggleSelection(const ChatMessage& message);
  void _exitSelection();
  QCoro::Task<std::optional<QString>> _unmark(QString messageId);
  QCoro::Task<> _unmarkSingle(ChatMessage message);
  QCoro::Task<> _unmarkSelected();
  void _forwardSelected();
  QCoro::Task<> _confirmDeleteSelected();
  // Delete is offered when at least one message is selected and all are own.
  bool deleteOffered() const;

  // For tests: the menu instead of the sheet, the error sheet instead of the kit's.
  std::function<void(const ChatMessageActions&)> openMenu;
  std::function<void(const QString& message)> showApiError;

  // What the body shows: "loading", "error", "empty" or "list"; the list's row keys in order.
  QString bodyState() const;
  QStringList rowKeys() const;
  QAbstractButton* deleteButton() const { return _delete; }
  QAbstractButton* unmarkButton() const { return _unmarkAll; }
  QAbstractButton* forwardButton() const { return _forward; }
  TimelineViewport* viewport() const { return _viewport; }
  QString barTitle() const;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void relayout();
  void showError(const QString& message);
  void close(const ChatMessage& message);
  void removeIds(const QSet<QString>& ids);

  SavedMessagesArgs _args;
  QPointer<AppController> _app;
  Clock& _clock;
  QPointer<HvService> _hv;
  bool _started = false;
  std::optional<ChatMessage> _chosen;
  QPointer<kit::Route> _blockedRoute;
  std::unique_ptr<TimelineItemBuilder> _builder;
  QHash<QString, ChatMessage> _byKey;
  QStringList _keys;
  qint64 _pressedAtMs = -1;
  QString _pressedKey;

  QWidget* _bar;
  QAbstractButton* _back;
  QAbstractButton* _close;
  QLabel* _title;
  QAbstractButton* _unmarkAll;
  QAbstractButton* _forward;
  QAbstractButton* _delete;
  TimelineViewport* _viewport;
  QLabel* _state;
};

}  // namespace app
