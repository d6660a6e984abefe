#pragma once
// The screen of one open chat: app bar, message list, floating buttons,
// composer and the overlays above them. The chat pane makes one for a chat id
// (with an optional forward or share) under the key "chat-pane-" + chat id,
// so another chat gets a fresh screen.
//
// The widget owns the shared field record and one collaborator per group of
// behaviour (timeline, paging, jumps, read marks, floating buttons,
// selection, search, secret mode, composer parts); it runs the set-up when
// first shown and the tear-down when destroyed, in their fixed orders, and
// lays out the areas of the current mode on every change of the state.

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "models/chat_message.h"
#include "models/message_list.h"
#include "models/app_data.h"
#include "models/message_reaction.h"
#include "ui/chat_detail_screen/chat_screen_core.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/chat_screen_model.h"
#include "ui/chat_detail_screen/chat_screen_ports.h"
#include "ui/chat_detail_screen/composer_slot.h"

namespace app {

class ChatAppBar;
class WidgetFrameTimingFeed;
class ChatAppBarPart;
class ChatListArea;
class ChatLook;
class ChatTimeline;
class ChatPaging;
class ChatEntryAnchoring;
class ChatJumps;
class ChatReadMarks;
class ChatFloatingButtons;
class ChatSelection;
class ChatSearch;
class ChatSecretMode;
class ChatComposerParts;
class ChatActing;
class FrameScheduler;
class FileDropTarget;
class TimelineViewport;

struct ChatDetailScreenArgs {
  QString chatId;
  std::optional<ForwardSource> forwardSource;
  std::optional<ShareSource> shareSource;
};

class ChatDetailScreen : public QWidget, public ChatScreenCore, public ComposerHost {
  Q_OBJECT
 public:
  ChatDetailScreen(ChatDetailScreenArgs args, AppController& app, ChatScreenPorts ports, QWidget* parent = nullptr);
  ~ChatDetailScreen() override;

  static QString paneKey(const QString& chatId) { return QStringLiteral("chat-pane-") + chatId; }
  const ChatDetailScreenArgs& args() const { return _args; }

  // ---- ChatScreenCore / ComposerHost ----
  ChatScreenFields& fields() override { return _f; }
  AppController& app() override { return *_f._app; }
  ChatScreenPorts& ports() override { return _ports; }
  bool mounted() const override { return _setUp && !_tornDown; }
  void afterNextFrame(std::function<void()> callback) override;
  void rebuild() override;
  QWidget* screenWidget() override { return this; }
  TimelineViewport* viewport() override;
  void ownMessageAdded() override;
  QRect listArea() const override;

  // ---- hooks ----
  void onAppResumed();
  void onWindowMetricsChanged();
  void _onDebugFlagsChanged();
  void _onDesktopWindowFocusChanged(bool focused);
  bool _chatRouteIsTopmost() const;
  bool _handleGlobalEsc();

  // ---- for tests and the screenshots ----
  ChatScreenMode mode() const { return _mode; }
  bool secretModeShown() const { return _facts.secretModeShown; }
  bool inChatPane() const;
  const std::optional<Chat>& shownChat() const { return _chat; }
  const QList<ChatMessage>& shownMessages() const { return _shown; }
  ChatAppBar* appBar() const { return _appBar; }
  ChatAppBarPart& appBarPart() const { return *_appBarPart; }
  ChatListArea* listAreaWidget() const { return _listArea; }
  QWidget* bottomArea() const { return _bottom; }
  ChatComposerArea* composer() const { return _composer; }
  FileDropTarget* fileDropTarget() const { return _drop; }
  FrameScheduler& frames() const { return *_frames; }
  ChatTimeline& timeline() const { return *_timeline; }
  ChatPaging& paging() const { return *_paging; }
  ChatEntryAnchoring& entryAnchoring() const { return *_entry; }
  ChatJumps& jumps() const { return *_jumps; }
  ChatReadMarks& readMarks() const { return *_readMarks; }
  ChatFloatingButtons& floatingButtons() const { return *_fabs; }
  ChatSelection& selection() const { return *_selection; }
  ChatSearch& search() const { return *_search; }
  ChatSecretMode& secretMode() const { return *_secret; }
  ChatComposerParts& composerParts() const { return *_composerParts; }
  ChatActing& acting() const { return *_acting; }
  int builds() const { return _builds; }
  // The screen whose Esc handler the shell slot holds.
  static const QObject* escSlotOwner();

 signals:
  // The screen closes itself (its chat disappeared after being seen).
  void closeRequested();

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void setUp();
  void wireEntryAnchoring();
  void wireAppBar();
  void _onReadWatchedRowsMoved();
  void tearDown();
  void build();
  void layoutAreas();
  void closeAfterChatGone();
  void watchUnreadReactions(const AppData& data);
  void onStateChanged();

  // What of the state this screen shows; compared by identity where the values are shared.
  struct StateSlice {
    std::optional<Chat> chat;
    MessageList messages;
    std::optional<QList<MessageReaction>> unreadReactions;
    bool secretMode = false;
    QString ownUserId;
    const void* contacts = nullptr;
    bool tailLoaded = false;
    bool sameAs(const StateSlice& other) const;
  };
  StateSlice sliceOf(const AppData& data) const;
  bool presenceOnlyChange(const StateSlice& slice);
  std::optional<StateSlice> _slice;

  ChatDetailScreenArgs _args;
  ChatScreenFields _f;
  ChatScreenPorts _ports;
  bool _setUp = false;
  bool _tornDown = false;
  bool _rebuildPosted = false;
  int _builds = 0;

  // The state of the last build.
  std::optional<Chat> _chat;
  SortedChatMessages _sortedMessages;
  QList<ChatMessage> _all;
  QList<ChatMessage> _shown;
  ChatScreenFacts _facts;
  ChatScreenMode _mode = ChatScreenMode::normal;
  bool _closeScheduled = false;
  std::optional<QList<MessageReaction>> _lastUnreadReactions;
  QColor _paintedFill;  // the screen's own fill at its last paint

  // Owned objects (children of this widget).
  FrameScheduler* _frames;
  MentionEditingController* _input;
  FocusNode* _focusNode;
  ComposerUiState* _composerUiState;
  // The probe listens to the feed, so it goes first.
  std::unique_ptr<WidgetFrameTimingFeed> _frameTimings;
  std::unique_ptr<ComposerPerfProbe> _probe;
  std::unique_ptr<ChatLook> _look;  // wallpaper and chat text scale
  ChatTimeline* _timeline;
  ChatPaging* _paging;
  ChatEntryAnchoring* _entry;
  ChatJumps* _jumps;
  ChatReadMarks* _readMarks;
  ChatFloatingButtons* _fabs;
  ChatSelection* _selection;
  ChatSearch* _search;
  ChatSecretMode* _secret;
  ChatComposerParts* _composerParts;
  ChatActing* _acting = nullptr;
  ChatAppBarPart* _appBarPart = nullptr;

  QWidget* _body;
  FileDropTarget* _drop;
  ChatAppBar* _appBar;
  QWidget* _searchAppBar;
  ChatListArea* _listArea;
  QWidget* _bottom;
  ChatComposerArea* _composer = nullptr;
  QWidget* _searchBottom;
  QWidget* _selectionBottom;
  QWidget* _readOnlySpace;

  // Listener handles, removed at tear-down.
  int _jumpListener = 0, _offerListener = 0, _focusListener = 0, _menuListener = 0;
  int _debugListenerA = 0, _debugListenerB = 0;
  int _typingKeyHandler = 0;
  QList<QMetaObject::Connection> _connections;
  QMetaObject::Connection _scrollConnection, _inputConnection, _focusConnection, _hvConnection, _spellConnection;
  QMetaObject::Connection _resumedConnection, _metricsConnection;
};

}  // namespace app
