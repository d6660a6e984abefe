#pragma once
// The floating buttons over the chat's message list, top to bottom: the
// back-to-reply chip, the unread-reactions pill and the scroll-down button,
// which becomes the unread pill while the chat has an unread block to reach.
// Their rules, what their taps do, the steps of every scroll position change
// that decide them, and the automatic view of a single unread reaction whose
// message is fully on screen. One busy flag per pill; taps while busy are
// ignored (their actions are absent).

#include <QList>
#include <QObject>
#include <QSet>
#include <QWidget>
#include <chrono>
#include <functional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "models/message_reaction.h"
#include "ui/chat_detail_screen/chat_screen_core.h"

namespace app {

class ChatEntryAnchoring;
class ChatFabView;
class ChatJumps;
class ChatPaging;
class ChatReadMarks;

class ChatFloatingButtons : public QObject {
  Q_OBJECT
 public:
  static constexpr qreal kScrollDownPx = 200;
  static constexpr std::chrono::milliseconds kToTail{320};
  static constexpr int kAutoViewAttempts = 8;
  static constexpr std::chrono::milliseconds kAutoViewSpacing{150};

  ChatFloatingButtons(ChatScreenCore& core, Clock& clock, QObject* parent);
  void wire(ChatJumps& jumps, ChatReadMarks& readMarks, ChatEntryAnchoring& entry, ChatPaging& paging);
  // Set by the screen: the error sheet.
  std::function<void(const QString& message)> showApiError;

  // The buttons due now, top to bottom, with their looks brought up to date.
  QList<QWidget*> dueButtons();
  // The steps of every list position change (the unread pill, the back stack, the scroll-down button).
  void onScroll();

  // ---- rules ----
  bool _shouldShowUnreadJumpFab() const;
  bool _shouldShowUnreadJumpFabAtTail() const;
  bool _scrollDownFabVisible() const;
  bool _shouldShowUnreadReactionsFab() const;
  QString _unreadReactionsBadgeText() const;

  // ---- actions ----
  void _onScrollDownTap();
  QCoro::Task<> _animateToTail();
  QCoro::Task<> _jumpToNextUnreadReaction();
  QCoro::Task<> _dismissUnreadReactions();
  // The chat's unread reactions changed to exactly one.
  void _scheduleAutoViewSingleReaction();
  bool _maybeAutoViewSingleVisibleReaction();
  QCoro::Task<> _autoViewVisibleReaction(QString reactionId, QString messageId, QString symbol);

  // For tests and the screenshots.
  ChatFabView* scrollDownButton() const { return _scrollDown; }
  ChatFabView* reactionsButton() const { return _reactions; }
  ChatFabView* backToReplyButton() const { return _back; }
  bool reactionsBusy() const { return _reactionsFabBusy; }
  bool scrollDownShown() const { return _scrollDownFabShown; }
  const QSet<QString>& autoViewedReactionIds() const { return _autoViewedReactionIds; }
  int autoViewAttempts() const { return _autoViewAttemptsMade; }
  int autoViewSchedules() const { return _autoViewSchedules; }

 private:
  QCoro::Task<> runAutoView();
  // Loads the chat's unread reactions when none are cached; false when the action ends (an error, the screen gone).
  QCoro::Task<bool> loadEntryIfEmpty();
  // Waits for a reactions action started under the busy flag, and clears the flag at every ending.
  QCoro::Task<> endReactionsBusy(QCoro::Task<> action);
  QCoro::Task<> jumpToNextReaction();
  QCoro::Task<> dismissReactions();
  QCoro::Task<> autoView(QString reactionId, QString messageId, QString symbol);
  QList<MessageReaction> unreadEntry(bool* present = nullptr) const;
  void setReactionsBusy(bool busy);
  void showError(const QString& message);
  ChatFabView* make(const char* name);

  ChatScreenCore& _core;
  Clock& _clock;
  ChatJumps* _jumps = nullptr;
  ChatReadMarks* _readMarks = nullptr;
  ChatEntryAnchoring* _entry = nullptr;
  ChatPaging* _paging = nullptr;
  ChatFabView* _back = nullptr;
  ChatFabView* _reactions = nullptr;
  ChatFabView* _scrollDown = nullptr;

  bool _scrollDownFabShown = false;
  bool _unreadJumpFabShown = false;
  bool _unreadFabAtTailShown = false;
  bool _reactionsFabBusy = false;
  QSet<QString> _autoViewedReactionIds;
  bool _autoViewScheduled = false;
  int _autoViewAttemptsMade = 0;
  int _autoViewSchedules = 0;
};

}  // namespace app
