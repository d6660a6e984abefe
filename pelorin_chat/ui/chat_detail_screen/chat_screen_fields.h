#pragma once
// The fields every part of the chat screen shares: one record per open
// screen, owned by ChatDetailScreen and handed by reference to its
// collaborators (timeline, paging, jumps, read marks, selection, search,
// secret mode, composer parts). A part writes only the fields it owns; the
// names are the same in every part.

#include <QDateTime>
#include <QKeyEvent>
#include <functional>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QString>
#include <memory>
#include <optional>

#include "models/chat_draft.h"
#include "models/chat_message.h"
#include "services/share/share_source.h"
#include "ui/chat/mention_editing_controller.h"

namespace app {

class AppController;
class SpellComposerEngine;
class ComposerPerfProbe;

// Messages to forward into a chat, in order, with the chats they go to
// (none when handed to one chat through the chat pane).
struct ForwardSource {
  QString sourceChatId;
  QList<ChatMessage> messages;
  std::optional<QStringList> recipientChatIds;
};

// Three composer facts; each setter notifies only when the value changes.
// The composer, its overlays and the caret toolbar rebuild on these (merged
// with the spell engine as _composerListenable), never on the whole screen.
class ComposerUiState : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  int inputLength() const { return _inputLength; }
  bool hasComposerSelection() const { return _hasComposerSelection; }
  bool cursorInComposerTable() const { return _cursorInComposerTable; }
  void setInputLength(int value);
  void setHasComposerSelection(bool value);
  void setCursorInComposerTable(bool value);

 signals:
  void changed();

 private:
  int _inputLength = 0;
  bool _hasComposerSelection = false;
  bool _cursorInComposerTable = false;
};

// The composer input's focus handle: the composer reports its editor's
// focus here, and its key handler runs before the editor's own.
class FocusNode : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  bool hasFocus() const { return _focus; }
  void setHasFocus(bool focus) {
    if (focus == _focus) return;
    _focus = focus;
    emit focusChanged(focus);
  }
  std::function<bool(QKeyEvent&)> onKeyEvent;

 signals:
  void focusChanged(bool focus);

 private:
  bool _focus = false;
};

// _composerUi and _spellEngine as one change signal.
class ComposerListenable : public QObject {
  Q_OBJECT
 public:
  ComposerListenable(ComposerUiState* ui, SpellComposerEngine* spell, QObject* parent = nullptr);

 signals:
  void changed();
};

struct ChatScreenFields {
  // The screen's inputs, fixed for its life.
  QString chatId;

  AppController* _app = nullptr;
  MentionEditingController* _inputController = nullptr;
  FocusNode* _inputFocusNode = nullptr;
  ComposerUiState* _composerUi = nullptr;
  SpellComposerEngine* _spellEngine = nullptr;
  ComposerListenable* _composerListenable = nullptr;
  ComposerPerfProbe* _perfProbe = nullptr;

  QDateTime _suppressAutoReadUntil;
  int _initialUnreadCount = 0;
  bool _chatSeen = false;
  std::optional<QString> _lastTailMessageId;
  bool _deactivated = false;

  // The composer targets.
  std::optional<QString> _editingMessageId;
  std::optional<ChatMessage> _replyTo;
  std::optional<QString> _shareContact;
  std::optional<QString> _shareContactExtra;
  std::optional<QString> _attachFile;
  std::optional<ChatDraftLocation> _attachLocation;
  std::optional<ForwardSource> _forwardSource;
  std::optional<ShareSource> _shareSource;
  bool _sending = false;

  // The modes.
  bool _searchMode = false;
  QString _searchQuery;
  QSet<QString> _selectedIds;

  ChatDraft _pendingDraft;

  // Owned by the timeline and read marks, shared with the build.
  QSet<QString> _unreadBlockIds;
  bool _initialLoadDone = false;
  // The first load pages back to the first unread: the rows in view are not
  // marked read until the unread block is taken after it.
  bool _readsHeldForFirstUnread = false;

  // The list's centre: the messages newer than it lie below offset 0; a new
  // epoch rebuilds both segments around it.
  std::optional<QString> _centerMessageId;
  int _centerEpoch = 0;
  // Entry anchoring: the hold on the newest message while the first load
  // runs, the unread divider's anchor and whether it was taken before the
  // chat's tail was loaded, and the states of the entry settle.
  std::optional<QString> _entryHoldId;
  bool _entryHoldSettleScheduled = false;
  bool _entryGliding = false;
  bool _reanchoring = false;
  std::optional<QString> _unreadAnchorId;
  bool _unreadAnchorTentative = false;
  bool _unreadSettleScheduled = false;
  bool _initialUnreadSettled = false;
  // An own message was sent from this screen: no unread anchor is taken any more.
  bool _ownMessageSentHere = false;
  // The unread pill's dismissal or jump runs.
  bool _unreadFabBusy = false;

  // Jumps: the back-to-reply stack (newest last), the bubble that flashes
  // and the reaction chip that is highlighted; the list hands them to the bubbles.
  QStringList _replyJumpStack;
  bool _jumpInFlight = false;
  std::optional<QString> _lastJumpTargetId;
  bool _backToReplyFabShown = false;
  std::optional<QString> _flashMessageId;
  qint64 _flashDurationMs = 1500;
  qint64 _flashStartedMs = 0;
  QSet<QString> _flashedIds;
  int _flashSeq = 0;
  std::optional<QString> _flashReactionMessageId;
  std::optional<QString> _flashReactionSymbol;
  int _reactionFlashSeq = 0;
  // The message whose menu is open: its bubble is marked until the menu closes.
  std::optional<QString> _menuMessageId;

  // History paging; the deep search sets _loadingOlder and _reachedOldest too.
  bool _initialLoadStarted = false;
  bool _loadingOlder = false;
  bool _reachedOldest = false;
  bool _loadingNewer = false;
  qint64 _lastFilterSortMicros = 0;

  int _inputLength() const;
  bool _hasComposerSelection() const;
  bool _cursorInComposerTable() const;
};

}  // namespace app
