#pragma once
// The chat screen's app bar as the screen drives it: the title with its
// second line and the lock, the strip (pinned bar walking from the newest to
// the oldest pin and round again; "Add to contacts"), the title taps, the
// chat menu behind the app-wide main-menu guard with its three destructive
// confirmations, the call menu and the start of a one-to-one call (a user
// look-up when the peer is no contact), and the offer to invite a peer who
// has no app, which puts the invitation into the composer.

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_ui_kit/menus.h"
#include "models/chat.h"
#include "models/chat_message.h"
#include "ui/chat_detail_screen/app_bar/app_bar_rules.h"
#include "ui/chat_detail_screen/chat_screen_core.h"
#include "ui/chat_detail_screen/chat_screen_model.h"

class QKeyEvent;

namespace kit {
class AppBarTitlePullSpinner;
class Route;
}

namespace app {

class ChatAppBar;
class ChatTitleSecondLine;
struct AppBarPorts;

class TimelineUserPills;

class ChatAppBarPart : public QObject {
  Q_OBJECT
 public:
  // What the screen's other parts do for the bar; empty ones are skipped.
  struct Hooks {
    std::function<void()> promptSearch;
    std::function<QCoro::Task<>(QString messageId, DateTime hintDate)> jumpToMessage;
    std::function<QCoro::Task<>(QString messageId)> unpinMessage;
    std::function<void()> focusInput;
    std::function<void(bool secretModeOn)> onHvLockTap;
    std::function<void()> openPinnedMessages;
    std::function<void()> openStarredMessages;
    std::function<void(const QString& message)> showApiError;
  };

  ChatAppBarPart(ChatScreenCore& core, ChatAppBar& bar, AppBarPorts& ports, QObject* parent);
  ~ChatAppBarPart() override;
  Hooks hooks;

  // Every layout of the screen in its normal (or read-only) mode.
  void onLayout(const std::optional<Chat>& chat, const ChatScreenFacts& facts);
  // A change of the chat's online members alone: only the second line follows.
  void onPresence(const Chat& chat, const ChatScreenFacts& facts);
  ChatTitleSecondLine* secondLine() const { return _line; }

  // ---- pull spinner ----
  // The paging's pull state (the pulled distance, or a fired pull's load).
  void setPullState(qreal drag, bool busy);
  kit::AppBarTitlePullSpinner* pullSpinner() const { return _pullSpinner; }

  // ---- pinned bar ----
  std::optional<QString> _pinnedBarMessageId;
  void onPinnedBarTapped();
  void onPinnedBarTrailing();

  // ---- title ----
  void onTitleTapped();

  // ---- chat menu ----
  // The menu's entries as they are at this moment.
  QList<kit::MenuEntry> chatMenuEntries();
  void _showAppMenu();
  void _onAppMenuRequest(bool routeIsTopmost);
  // Ctrl+. and Cmd+.; true when the key was used.
  bool handleMenuKey(const QKeyEvent& e);
  QCoro::Task<> _confirmDeleteChat();
  QCoro::Task<> _confirmLeaveGroup();
  QCoro::Task<> _confirmClearChat();

  // ---- calls ----
  QList<kit::MenuEntry> callMenuEntries();
  void _showCallMenu();
  QCoro::Task<> _startCallFromChat(bool audioOnly, QString contactId, QString title, QString peerUserId);

  // ---- the peer without the app ----
  bool _peerHasNoApp() const;
  QCoro::Task<> _offerAppInstallInvite();
  void _insertInviteIntoComposer(const QString& text);

 private:
  QCoro::Task<> runDestructive(QString title, QString message, int which);
  QCoro::Task<> addToContacts();
  void showError(const QString& message);
  bool callsAllowed() const;
  void syncPullSpinner();
  void showSecondLine();
  ChatScreenCore& _core;
  ChatAppBar& _bar;
  AppBarPorts& _ports;
  ChatTitleSecondLine* _line;
  kit::AppBarTitlePullSpinner* _pullSpinner;
  qreal _pullDrag = 0;
  bool _pullBusy = false;
  std::optional<Chat> _chat;
  ChatScreenFacts _facts;
  std::unique_ptr<TimelineUserPills> _userPills;  // names in the pinned bar's summary
  QList<ChatMessage> _pinned;
};

}  // namespace app
