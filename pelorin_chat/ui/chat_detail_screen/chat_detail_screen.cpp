/*
 * Builds one chat's screen out of parts, wires them to each other through callbacks, and drives
 * them from the application's state. The constructor creates and wires the parts, the first show
 * event runs the one-time set-up, and the destructor runs the matching tear-down. A state change
 * is first compared with the slice taken at the last build; only a relevant one reaches build(),
 * which derives the chat, its facts, the sorted messages and the mode, and hands over to
 * layoutAreas() and resizeEvent(). The parts share the fields in _f and look each other up through
 * the screen, so creation and wiring order matter.
 */
#include "ui/chat_detail_screen/chat_detail_screen.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPainter>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/overlay_stacking.h"
#include "app_ui_kit/theme.h"
#include "domain/hv/hv_service.h"
#include "domain/push/pel_message_push.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/media/file_drop_target.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat/mention_editing_controller.h"
#include "ui/chat_detail_screen/actions/chat_acting.h"
#include "ui/chat_detail_screen/actions/chat_message_actions_part.h"
#include "ui/chat_detail_screen/app_bar/app_bar_rules.h"
#include "ui/chat_detail_screen/app_bar/chat_app_bar_part.h"
#include "ui/chat_detail_screen/chat_app_bar.h"
#include "ui/chat_detail_screen/chat_list_area.h"
#include "ui/chat_detail_screen/composer/composer_spell_inputs.h"
#include "ui/chat_detail_screen/frame_scheduler.h"
#include "ui/chat_detail_screen/global_key_handlers.h"
#include "ui/chat_detail_screen/parts/chat_composer_parts.h"
#include "ui/chat_detail_screen/parts/chat_entry_anchoring.h"
#include "ui/chat_detail_screen/parts/chat_floating_buttons.h"
#include "ui/chat_detail_screen/parts/chat_jumps.h"
#include "ui/chat_detail_screen/parts/chat_look.h"
#include "ui/chat_detail_screen/parts/chat_paging.h"
#include "ui/chat_detail_screen/parts/chat_read_marks.h"
#include "ui/chat_detail_screen/parts/chat_search.h"
#include "ui/chat_detail_screen/parts/chat_search_bars.h"
#include "ui/chat_detail_screen/parts/chat_secret_mode.h"
#include "ui/chat_detail_screen/parts/chat_selection.h"
#include "ui/chat_detail_screen/parts/chat_timeline.h"
#include "ui/chat_detail_screen/saved/saved_messages_screen.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"
#include "ui/shell/shell_slots.h"
#include "utils/composer_perf_probe.h"
#include "utils/widget_frame_timing_feed.h"

namespace app {

namespace {

using namespace std::chrono_literals;

// The screen whose handler sits in ShellSlots::activeChatEscHandler, shared by all chat screens of
// the process. With screen A open, opening B overwrites both slot and owner; when A is destroyed
// later it finds B here and leaves the slot alone. Slot and owner must therefore be written
// together.
const QObject*& escOwner() {
  static const QObject* owner = nullptr;
  return owner;
}

// A task that is finished at once, for callers that must return a task although there is nothing
// to do, such as the dictionary callback after the screen has gone.
QCoro::Task<> noSpellWork() { co_return; }

// The wallpaper under the areas: the secret-mode background while secret mode shows, else the chat background.
QColor screenFill(const QWidget* screen, bool secretModeShown) {
  if (!secretModeShown) return kit::ListColors::background(screen);
  return kit::ThemeData::of(screen).isDark() ? QColor(0xFF06140C) : QColor(0xFF0B1F14);
}

// The guarded pointer and the id are taken by value because they live in the coroutine's frame,
// while references could dangle once it suspends. After the wait only the result and the id are
// used, so it doesn't matter if the screen closes meanwhile. A failure is logged and not shown to
// the user.
QCoro::Task<> loadPinsQuietly(QPointer<AppController> app, QString chatId) {
  if (!app) co_return;
  auto load = app->loadPinnedMessages(chatId);
  const MessagesOrError result = co_await load;
  if (result.error) qInfo().noquote() << "[ChatDetail] pinned messages of" << chatId << "failed:" << *result.error;
}

QCoro::Task<> loadUnreadReactionsQuietly(QPointer<AppController> app, QString chatId) {
  if (!app) co_return;
  auto load = app->loadChatUnreadReactions(chatId);
  const ErrorText error = co_await load;
  if (error) qInfo().noquote() << "[ChatDetail/Reactions/FAB] unread reactions of" << chatId << "failed:" << *error;
}

}  // namespace

const QObject* ChatDetailScreen::escSlotOwner() { return escOwner(); }

ChatDetailScreen::ChatDetailScreen(ChatDetailScreenArgs args, AppController& app, ChatScreenPorts ports,
                                   QWidget* parent)
    : QWidget(parent), _args(std::move(args)), _ports(std::move(ports)) {
  setObjectName(paneKey(_args.chatId));
  // Promises Qt that paintEvent fills every pixel, so Qt doesn't clear the background first. A
  // paintEvent that left part of the rectangle out would show stale pixels there.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  _f.chatId = _args.chatId;
  _f._app = &app;
  Clock& clock = *_ports.clock;

  // Created with the state.
  _frames = new FrameScheduler(this);
  _input = new MentionEditingController(this);
  _focusNode = new FocusNode(this);
  _composerUiState = new ComposerUiState(this);
  _frameTimings = std::make_unique<WidgetFrameTimingFeed>(this, clock);
  _probe = std::make_unique<ComposerPerfProbe>(clock, *_frameTimings);
  _f._inputController = _input;
  _f._inputFocusNode = _focusNode;
  _f._composerUi = _composerUiState;
  _f._perfProbe = _probe.get();

  _timeline = new ChatTimeline(*this, clock, this);
  _paging = new ChatPaging(*this, clock, this);
  // The hooks look the other part up when they are called, not now, so they may name parts that
  // are created further down, such as _readMarks. None of them may be called before the
  // constructor has finished.
  _paging->routeIsTopmost = [this] { return _chatRouteIsTopmost(); };
  _paging->scanTailForRead = [this] { _readMarks->_scanTailForRead(); };
  // The port, when given, replaces the bottom sheet. The jumps and floating buttons get copies of
  // this function in wireEntryAnchoring, so it has to be set before that call; a later change here
  // wouldn't reach them.
  _paging->showLoadError = [this](const QString& message) {
    if (_ports.showApiError) {
      _ports.showApiError(this, message);
    } else {
      fireAndForget(kit::showApiErrorBottomSheet(this, kit::ApiErrorSheetRequest{.message = message}),
                    QStringLiteral("ChatDetail/showApiErrorBottomSheet"));
    }
  };
  _jumps = new ChatJumps(*this, clock, this);
  _readMarks = new ChatReadMarks(*this, clock, this);
  _fabs = new ChatFloatingButtons(*this, clock, this);
  _selection = new ChatSelection(*this, [this] { return _chatRouteIsTopmost(); }, this);
  _search = new ChatSearch(*this, clock, this);
  _secret = new ChatSecretMode(*this, clock, this);
  _composerParts = new ChatComposerParts(*this, clock, this);
  _composerParts->routeIsTopmost = [this] { return _chatRouteIsTopmost(); };
  _entry = new ChatEntryAnchoring(*this, clock, this);
  wireEntryAnchoring();

  // The areas, in a body that the desktop file drop target wraps.
  _body = new QWidget();
  _body->setObjectName(QStringLiteral("ChatScreenBody"));
  _drop = new FileDropTarget(
      _body, [this](const QStringList& paths) { _composerParts->_onFilesDropped(paths); }, textsFor(this).dropFileHint(),
      kit::Icon::download, 56, this);
  _drop->setObjectName(QStringLiteral("ChatFileDropTarget"));
  _appBar = new ChatAppBar(_body);
  _listArea = new ChatListArea(clock, _body);
  const AppLocalizations t = textsFor(this);
  _timeline->attach(_listArea->viewport(), StandInRowTexts{t.chatUnreadDivider(), t.messageDeleted()});
  _look = std::make_unique<ChatLook>(this, _body, _listArea->viewport());
  _bottom = new QWidget(_body);
  _bottom->setObjectName(QStringLiteral("ChatBottomArea"));
  _composer = makeComposer(*this, _bottom);
  _composer->setObjectName(QStringLiteral("ChatBottomInput"));
  _composerParts->setComposer(_composer);
  _acting = new ChatActing(*this, clock, this);
  _acting->actions().hooks.jumpFromSearch = [this](ChatMessage m) { return _search->_jumpFromSearch(std::move(m)); };
  _searchAppBar = _search->makeAppBar(_body);
  _searchBottom = _search->makePanel(_bottom);
  _selectionBottom = _acting->makeSelectionBottomArea(_bottom);
  _appBarPart = new ChatAppBarPart(*this, *_appBar, _ports.appBar, this);
  // Runs after _acting and _appBarPart are created, because wireAppBar takes references to their
  // hooks straight away instead of looking them up later.
  wireAppBar();
  _readOnlySpace = new QWidget(_bottom);
  _readOnlySpace->setObjectName(QStringLiteral("ChatReadOnlySpace"));
  // A frame repaints the list area (its rows lay out as they paint), not the bars around it.
  _frames->frameArea = [this] {
    // Mapped into the screen's coordinates. A hidden list gives an empty rectangle, so there is no
    // area for a frame to repaint.
    return _listArea->isVisibleTo(this) ? QRect(_listArea->mapTo(this, QPoint(0, 0)), _listArea->size()) : QRect();
  };

  connect(_appBar, &ChatAppBar::selectionClosed, this, [this] { _selection->clear(); });
}

// Tear-down comes first because it still calls into the parts, the ports and the controller. The
// pointer is cleared after the delete since layoutAreas, resizeEvent and the search hook test
// _composer before using it.
ChatDetailScreen::~ChatDetailScreen() {
  tearDown();
  // The composer goes first, while the fields and parts it reads are whole: as a
  // child it would go only in QWidget's destructor, and events it handles then
  // (it filters the application's) read the screen's destroyed fields.
  delete _composer;
  _composer = nullptr;
}

TimelineViewport* ChatDetailScreen::viewport() { return _listArea->viewport(); }

void ChatDetailScreen::afterNextFrame(std::function<void()> callback) { _frames->afterNextFrame(std::move(callback)); }

QRect ChatDetailScreen::listArea() const { return _listArea->geometry(); }

void ChatDetailScreen::ownMessageAdded() {
  if (mounted()) _timeline->onOwnMessageAdded();
}

// Tells the pane by the object name of the nearest navigator, so that name is a contract with
// whoever creates the navigator. Without a navigator the answer is false.
bool ChatDetailScreen::inChatPane() const {
  const kit::Navigator* nav = kit::Navigator::maybeOf(this);
  return nav && nav->objectName() == QLatin1String("ChatPaneNavigator");
}

// Connects the parts that mostly know nothing of each other. Hooks that are lambdas resolve their
// target at call time, which is why _acting and _appBarPart may still be missing here; the wire()
// calls and the copied functions need their sources complete.
void ChatDetailScreen::wireEntryAnchoring() {
  _entry->recheckScrollState = [this] { _paging->_recheckScrollState(); };
  _entry->markUnreadBlockReadOnEnter = [this](const QList<ChatMessage>& m) { _readMarks->_markUnreadBlockReadOnEnter(m); };
  _entry->firstIncomingNonReadMessageId = [this](const QList<ChatMessage>& m) {
    return _readMarks->_firstIncomingNonReadMessageId(m);
  };
  _entry->bubbleKeyOf = [this](const QString& id) { return _timeline->bubbleKeyOf(id); };
  _timeline->listBuilt = [this](bool newer) { _entry->onListBuilt(newer); };
  const auto reanchorToTail = [this] { fireAndForget(_entry->_reanchorToTail(), QStringLiteral("ChatDetail/reanchorToTail")); };
  _timeline->reanchorToTail = reanchorToTail;
  // Asks for the message's actions and looks whether a reply is among them, so swiping to reply
  // follows the same rule as the action list and needs no second rule of its own.
  _timeline->canSwipeReply = [this](const ChatMessage& m) { return bool(_acting->actions()._buildMessageActionsFor(m).onReply); };
  _timeline->swipeReply = [this](const ChatMessage& m) { _acting->actions()._replyToMessage(m); };
  _timeline->offerAppInstallInvite = [this] { return _appBarPart->_offerAppInstallInvite(); };
  _timeline->hvPartnerKnown = [this] { return _secret->_hvAvailableForChat(); };
  _paging->reanchorToTail = reanchorToTail;
  // The entry hold is armed before the divider's anchor is taken from the cache, and both happen
  // before the first load can change the list.
  _paging->beforeFirstLoad = [this] {
    _entry->_armEntryHold();
    _entry->_syncUnreadDividerAnchorFromCache();
  };
  _paging->afterFirstLoadFrame = [this] { _entry->afterFirstLoadFrame(); };
  _paging->syncUnreadAnchor = [this] { _entry->_syncUnreadDividerAnchorFromCache(); };
  _paging->firstUnreadBeyondCache = [this] {
    return _readMarks->_firstUnreadBeyondCache(_f._app->chatMessagesInTimeline(_f.chatId));
  };
  _readMarks->recheckVisibleRows = [this] { _onReadWatchedRowsMoved(); };
  // Gives the whole sorted list, not _shown, so read marks and jumps still see messages that a
  // search currently filters out.
  _readMarks->chatMessages = [this] { return _all; };
  _jumps->wire(*_entry, *_readMarks, *_timeline);
  _jumps->chatMessagesSorted = [this] { return _all; };
  _entry->clearReplyJumps = [this] { _jumps->_clearReplyJumps(); };
  _jumps->showApiError = _paging->showLoadError;
  _jumps->showInlinePill = [this](const QString& text) { _acting->actions().hooks.showInlinePill(text); };
  _fabs->wire(*_jumps, *_readMarks, *_entry, *_paging);
  _fabs->showApiError = _paging->showLoadError;
  _paging->onScrollButtons = [this] { _fabs->onScroll(); };
  _search->wire(*_jumps, *_entry);
  _search->dismissComposerOverlayState = [this] {
    if (_composer) _composer->dismissOverlayState();
  };
  _search->closeReactionToolbar = [this] { _selection->_reactionToolbarMessageId.reset(); };
  _paging->onScrollStart = [this](const TimelineScrollStart& details) { _search->onScrollStarted(details); };
  _readMarks->dismissOwnReadPlaceholder = [this](const ChatMessage& m) {
    _timeline->_dismissTombstone(m, TombstoneDismissReason::ownReadVisible);
  };
}

void ChatDetailScreen::wireAppBar() {
  ChatAppBarPart::Hooks& h = _appBarPart->hooks;
  h.promptSearch = [this] { fireAndForget(_search->_promptSearch(), QStringLiteral("ChatDetail/promptSearch")); };
  h.jumpToMessage = [this](QString messageId, DateTime hintDate) {
    return _jumps->_jumpToMessage(std::move(messageId), ChatJumps::JumpOptions{.hintDate = hintDate});
  };
  h.unpinMessage = [this](QString messageId) { return _acting->actions()._unpinMessage(messageId); };
  h.focusInput = [this] { _composerParts->_focusInput(); };
  h.showApiError = [this](const QString& message) { _paging->showLoadError(message); };
  connect(_paging, &ChatPaging::pullStateChanged, _appBarPart,
          [this] { _appBarPart->setPullState(_paging->pullState().drag, _paging->pullState().busy); });
  // The hooks hold this lambda and run while the screen lives, so it may use the screen directly.
  // What it passes on can be called later, after the screen has closed, and therefore goes through
  // the guarded pointer; stillShown lets the opened list ask whether the chat is still there.
  auto openSaved = [this](SavedMessagesKind kind) {
    QPointer<ChatDetailScreen> self(this);
    OpenSavedMessages r{this, _f._app, _ports.clock, _ports.hv, _f.chatId, kind};
    r.onForward = [self](QList<ChatMessage> messages) {
      if (self) fireAndForget(self->_acting->actions()._forwardMessages(messages), QStringLiteral("ChatDetail/forward"));
    };
    r.jumpToMessage = _appBarPart->hooks.jumpToMessage;
    r.stillShown = [self] { return self && self->mounted(); };
    fireAndForget(openSavedMessages(std::move(r)), QStringLiteral("ChatDetail/openSavedMessages"));
  };
  h.openPinnedMessages = [openSaved] { openSaved(SavedMessagesKind::pinned); };
  h.openStarredMessages = [openSaved] { openSaved(SavedMessagesKind::starred); };
  // Secret mode: the lock, the invitations of the bar, the placeholder tap and the reply.
  h.onHvLockTap = [this](bool on) { fireAndForget(_secret->_onHvLockTap(on), QStringLiteral("ChatDetail/HV lock")); };
  ChatSecretMode::Hooks& hv = _secret->hooks;
  hv.peerHasNoApp = [this] { return _appBarPart->_peerHasNoApp(); };
  hv.offerAppInstallInvite = [this] { return _appBarPart->_offerAppInstallInvite(); };
  hv.insertInviteIntoComposer = [this](const QString& text) { _appBarPart->_insertInviteIntoComposer(text); };
  hv.focusInput = [this] { _composerParts->_focusInput(); };
  ChatMessageActionsPart::Hooks& acts = _acting->actions().hooks;
  acts.enableHvModeFromPlaceholder = [this](const ChatMessage& m) { _secret->_enableHvModeFromPlaceholder(m); };
  acts.maybeEnableHvEncryptionForReply = [this](const ChatMessage& m) { _secret->_maybeEnableHvEncryptionForReply(m); };
}

// Reports the rows that are built at this moment to the read marks. It is reached from scrolling,
// from the end of each frame and from the read marks' own recheck, since rows can come into view
// without a scroll.
void ChatDetailScreen::_onReadWatchedRowsMoved() {
  if (mounted()) _readMarks->_onReadWatchedRowsVisible(_timeline->builtReadWatchedRows());
}

// ---- set-up -------------------------------------------------------------

void ChatDetailScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Hiding and showing the screen again must not register the listeners twice. A screen that is
  // never shown is never set up, and tearDown then has nothing to undo.
  if (!_setUp) setUp();
}

// Registers everything that tearDown later removes, so a listener or connection added here needs
// its counterpart there. The numbered steps run in order; two of them only queue work for after
// the first frame, and the first build comes last, when the fields it reads are filled.
void ChatDetailScreen::setUp() {
  _setUp = true;
  AppController& app = *_f._app;
  const QString chatId = _f.chatId;
  QPointer<ChatDetailScreen> self(this);
  // 1. The controller was handed in (there is no provider scope here).
  // 2.
  _f._suppressAutoReadUntil = _ports.clock->now().addMSecs(1100);
  // 3.
  const std::optional<Chat> atOpening = findChatById(app.data(), chatId);
  // Kept from before callback B marks the chat read, after which the live count may no longer tell
  // how many messages were unread at opening. An unknown chat counts as 0.
  _f._initialUnreadCount = atOpening ? (*atOpening)->unreadCount : 0;
  // 4.
  qInfo().noquote() << "[ChatDetail/Unread] initState chatId=" + chatId
                    << "initialUnreadCount=" + QString::number(_f._initialUnreadCount);
  // 5.
  if (_ports.push) {
    _ports.push->registerForegroundChat(chatId);
    fireAndForget(_ports.push->clearChatNotifications(chatId), QStringLiteral("ChatDetail/clearChatNotifications"));
  }
  // 6.
  if (_ports.push) {
    // The returned handle is kept because tearDown needs it to unlisten. The listeners capture the
    // plain screen pointer, which is only valid as long as they are removed before the screen is
    // destroyed.
    _jumpListener = _ports.push->pendingChatJumpNotifier.listen([this](const auto&) { _jumps->_onPendingChatJump(); });
  }
  if (_ports.hvTryOfferNotifier) {
    _offerListener = _ports.hvTryOfferNotifier->listen([this](const auto&) { _secret->_onHvTryOffer(); });
  }
  if (_ports.push) {
    _focusListener = _ports.push->desktopWindowFocused.listen([this](bool f) { _onDesktopWindowFocusChanged(f); });
  }
  // 7. After the first frame, callback A.
  afterNextFrame([self] {
    if (!self || !self->mounted()) return;
    // The waiting jump is taken first: callback B runs afterwards and asks takenJump() to decide
    // whether to load the unread reactions.
    self->_jumps->_onPendingChatJump();
    fireAndForget(self->_secret->_maybeResolveHvPartnerAddress(), QStringLiteral("ChatDetail/HV resolve"));
    self->_secret->_maybeAutoEnterHvMode();
    self->_secret->_onHvTryOffer();
    if (HvService* hv = self->_ports.hv) {
      fireAndForget(hv->revalidate(), QStringLiteral("ChatDetail/HvService.revalidate"));
      fireAndForget(hv->probePresence(), QStringLiteral("ChatDetail/HvService.probePresence"));
    }
    if (self->_ports.fetchAccountHvAddress) self->_ports.fetchAccountHvAddress();
  });
  // 8.
  _composerParts->_loadActionMode();
  // 9.
  if (_ports.appMenuRequestNotifier) {
    _menuListener = _ports.appMenuRequestNotifier->listen([this](int) {
      if (mounted()) _appBarPart->_onAppMenuRequest(_chatRouteIsTopmost());
    });
  }
  // 10.
  escOwner() = this;
  // The guarded pointer makes the handler answer false once the screen is gone, so the key counts
  // as not handled here.
  ShellSlots::activeChatEscHandler = [self] { return self && self->_handleGlobalEsc(); };
  // 11.
  _typingKeyHandler = GlobalKeyHandlers::add([self](QKeyEvent& e) { return self && self->_composerParts->_onGlobalTypingKey(e); });
  // 12.
  _selection->_selectionHotkeys().attach();
  // 13.
  if (_ports.joinChat) _ports.joinChat(chatId);
  // 14.
  fireAndForget(loadPinsQuietly(&app, chatId), QStringLiteral("ChatDetail/loadPinnedMessages"));
  // 15.
  _scrollConnection = connect(viewport(), &TimelineViewport::scrollUpdated, this, [this] {
    // This slot is connected before the paging part's own scrollUpdated slot below, and Qt calls
    // slots in the order of connection, so _onScroll and the read check run ahead of
    // onScrollUpdated for the same movement.
    _paging->_onScroll();
    _onReadWatchedRowsMoved();
  });
  _connections << connect(_frames, &FrameScheduler::frameEnded, this, &ChatDetailScreen::_onReadWatchedRowsMoved);
  _connections << connect(viewport(), &TimelineViewport::scrollStarted, _paging, &ChatPaging::onScrollStarted);
  _connections << connect(viewport(), &TimelineViewport::scrollUpdated, _paging, &ChatPaging::onScrollUpdated);
  _connections << connect(viewport(), &TimelineViewport::overscrolled, _paging, &ChatPaging::onOverscrolled);
  _connections << connect(viewport(), &TimelineViewport::scrollEnded, _paging, &ChatPaging::onScrollEnded);
  // 16.
  _f._pendingDraft = app.draftFor(chatId);
  _f._forwardSource = _args.forwardSource;
  // The text of a share takes the place of the stored draft. The share itself is kept only if it
  // has files or more than one recipient: the text \" hi \" sent to one chat becomes just the
  // draft \"hi\", while the same text for two chats also sets _shareSource.
  if (const std::optional<ShareSource>& share = _args.shareSource) {
    if (!share->files.isEmpty() || share->recipientChatIds.size() > 1) _f._shareSource = share;
    _f._pendingDraft = ChatDraft{.text = share->text.value_or(QString()).trimmed()};
  }
  // 17.
  auto* spellInputs = new ChatSpellInputs(
      _input, [self] { return self && self->_focusNode->hasFocus(); },
      [self] {
        if (self) self->_composerParts->_focusInput();
      },
      this);
  // Each callback given to the spelling engine checks the guarded screen pointer and has a neutral
  // answer for when it is gone: false, a default locale, or a task that does nothing. Settings and
  // custom words are read from the controller at each call, so changes apply without making a new
  // engine.
  SpellComposerEngineDeps spell;
  spell.text = spellInputs->text();
  spell.focus = spellInputs->focus();
  spell.channel = programSpellCheckChannel();
  spell.clock = _ports.clock;
  spell.autocorrectEnabled = [self] { return self && self->_f._app->data().spellAutocorrectEnabled; };
  spell.isCustomWord = [self](const QString& word) {
    return self && spellIsCustomWord(self->_f._app->data().spellCustomWords, word);
  };
  spell.locale = [self] { return self ? self->locale() : QLocale(); };
  spell.addToDictionary = [self](QString word) {
    if (!self) return noSpellWork();
    return self->_f._app->addSpellCustomWord(std::move(word));
  };
  _f._spellEngine = new SpellComposerEngine(std::move(spell), this);
  // The adapters go with the engine, after it has stopped listening.
  spellInputs->setParent(_f._spellEngine);
  // Held in its own member, not in _connections, because tearDown cuts it at a set point, just
  // before the engine is disposed of.
  _spellConnection = connect(_f._spellEngine, &SpellComposerEngine::changed, this, [this] { _composerParts->_onSpellChanged(); });
  // 18.
  _f._composerListenable = new ComposerListenable(_composerUiState, _f._spellEngine, this);
  // 19.
  _inputConnection = connect(_input, &MentionEditingController::changed, this, [this] { _composerParts->_onInputChanged(); });
  _focusConnection = connect(_focusNode, &FocusNode::focusChanged, this, [this] { _composerParts->_onInputFocusChanged(); });
  // 20.
  if (_ports.lifecycle) {
    _resumedConnection = connect(_ports.lifecycle, &AppLifecycleEvents::resumed, this, &ChatDetailScreen::onAppResumed);
    _metricsConnection =
        connect(_ports.lifecycle, &AppLifecycleEvents::metricsChanged, this, &ChatDetailScreen::onWindowMetricsChanged);
  }
  // 21.
  if (_ports.hv) _hvConnection = connect(_ports.hv, &HvService::changed, this, [this] { _secret->_onHvServiceChanged(); });
  // 22.
  _composerParts->_refreshPasteAvailable();
  // 23.
  if (_ports.composerSystemMenuButton) {
    _debugListenerA = _ports.composerSystemMenuButton->listen([this](bool) { _onDebugFlagsChanged(); });
  }
  if (_ports.composerGeometryDebug) {
    _debugListenerB = _ports.composerGeometryDebug->listen([this](bool) { _onDebugFlagsChanged(); });
  }
  // 24.
  _focusNode->onKeyEvent = [self](QKeyEvent& e) { return self && self->_composerParts->_handleInputKeyEvent(e); };
  // 25. After the first frame, callback B (after A).
  afterNextFrame([self] {
    if (!self || !self->mounted()) return;
    AppController& app = *self->_f._app;
    const QString id = self->_f.chatId;
    // The chat is marked read only now, one frame after opening and after the unread count was
    // saved in step 3.
    fireAndForget(app.markChatRead(id), QStringLiteral("ChatDetail/markChatRead"));
    // A notification jump for this chat (waiting, or taken by callback A) replaces the reactions load.
    const auto& pending = self->_ports.push ? self->_ports.push->pendingChatJumpNotifier.value() : std::nullopt;
    // Example: in chat a, a waiting jump for a skips the reactions load, while a waiting jump for
    // b doesn't count. A jump that callback A has already taken counts too, even if the notifier
    // no longer holds it.
    const bool jumpForThisChat = (pending && pending->chatId == id) || self->_jumps->takenJump().has_value();
    if (!jumpForThisChat) {
      fireAndForget(loadUnreadReactionsQuietly(&app, id), QStringLiteral("ChatDetail/loadChatUnreadReactions"));
    }
    self->_paging->_initialLoad();
    self->_composerParts->_applyPendingDraft();
    if (self->_ports.refreshPeerPresenceFor) self->_ports.refreshPeerPresenceFor(id);
    self->_composerParts->_focusInput();
  });

  // Watch the state: every change rebuilds.
  _connections << connect(&app, &AppController::stateChanged, this, &ChatDetailScreen::onStateChanged);
  // The text scale is set before the first build, so the areas are measured at the user's text
  // size from the start.
  _look->applyTextScale(app.data());
  build();
}

// ---- tear-down ----------------------------------------------------------

void ChatDetailScreen::tearDown() {
  // Undoes setUp once. It does nothing if the screen was never shown, as no listener was
  // registered then, and a second call returns at once. Work that still needs the parts, such as
  // flushing reads and the draft, happens here while all of them exist.
  if (!_setUp || _tornDown) return;
  _tornDown = true;
  const QString chatId = _f.chatId;
  AppController& app = *_f._app;
  // 1.
  _probe->stop();
  // 2.
  _readMarks->_flushPendingIncomingReads();
  _composerParts->_finishTapOutsideTracking(false);
  // 3.
  QPointer<AppController> owner(&app);
  // Queued on the controller, so it runs from the event loop after this function has returned and
  // the screen may be gone. The lambda therefore holds only a guarded controller pointer and its
  // own copy of the id, and nothing of the screen.
  QMetaObject::invokeMethod(
      &app, [owner, chatId] { if (owner) owner->clearUnreadReactionsCache(chatId); }, Qt::QueuedConnection);
  // 4.
  if (_ports.push) _ports.push->unregisterForegroundChat(chatId);
  // 5.
  if (_ports.push) {
    _ports.push->pendingChatJumpNotifier.unlisten(_jumpListener);
    _ports.push->desktopWindowFocused.unlisten(_focusListener);
  }
  if (_ports.hvTryOfferNotifier) _ports.hvTryOfferNotifier->unlisten(_offerListener);
  // 6.
  _readMarks->cancelTailScan();
  // 7.
  if (_ports.appMenuRequestNotifier) _ports.appMenuRequestNotifier->unlisten(_menuListener);
  // 8. A newer chat screen that took the slot keeps it.
  if (escOwner() == this) {
    ShellSlots::activeChatEscHandler = nullptr;
    escOwner() = nullptr;
  }
  // 9.
  GlobalKeyHandlers::remove(_typingKeyHandler);
  _selection->_selectionHotkeys().detach();
  // 10.
  const bool keep = _ports.keepHvModeAcrossChats ? _ports.keepHvModeAcrossChats() : HvPrefs::keepModeAcrossChats;
  // The port, when given, overrides the stored preference. Secret mode ends with the screen only
  // if this chat is marked for it and the preference isn't to keep it.
  if (app.data().hvEncryptedChatIds.contains(chatId) && !keep) _secret->_exitHvMode(true);
  // 11.
  disconnect(_scrollConnection);
  // The input and focus signals are cut before the draft is flushed, so nothing that happens
  // during the flush comes back as an edit. Connections that were never made, for instance without
  // a lifecycle port, are harmless here: Qt's disconnect just returns false for them.
  disconnect(_inputConnection);
  disconnect(_focusConnection);
  if (_ports.composerSystemMenuButton) _ports.composerSystemMenuButton->unlisten(_debugListenerA);
  if (_ports.composerGeometryDebug) _ports.composerGeometryDebug->unlisten(_debugListenerB);
  disconnect(_hvConnection);
  disconnect(_resumedConnection);
  disconnect(_metricsConnection);
  for (const auto& c : _connections) disconnect(c);
  _connections.clear();
  // 12.
  _composerParts->_flushDraft(true);
  // 13.
  _focusNode->onKeyEvent = nullptr;
  disconnect(_spellConnection);
  // The engine is stopped after its changed signal is disconnected, so stopping it can't call back
  // into the composer parts.
  if (_f._spellEngine) _f._spellEngine->dispose();
  // 14.
  _composerParts->endVoice();
}

// ---- hooks --------------------------------------------------------------

bool ChatDetailScreen::event(QEvent* e) {
  // The composer grew or shrank (a banner, another line): the areas are laid out again.
  if (e->type() == QEvent::LayoutRequest) {
    // resizeEvent ignores its argument and works from the widget's current size, so it serves as
    // the layout routine and may be called with null.
    resizeEvent(nullptr);
    return true;
  }
  // Moving the screen to another parent sends two events: the first sets the flag and flushes the
  // pending reads, the second clears the flag. The flag also keeps a repeated first event from
  // flushing again.
  if (e->type() == QEvent::ParentAboutToChange && mounted() && !_f._deactivated) {
    _f._deactivated = true;
    _readMarks->_flushPendingIncomingReads();
  } else if (e->type() == QEvent::ParentChange && mounted()) {
    _f._deactivated = false;
  }
  return QWidget::event(e);
}

void ChatDetailScreen::onAppResumed() {
  if (!mounted()) return;
  _composerParts->_refreshPasteAvailable();
  _paging->_maybeAutoRefreshOnResume();
  _composerParts->_reattachComposerKeyboardOnResume();
  _readMarks->_scanTailForRead();
}

void ChatDetailScreen::onWindowMetricsChanged() {
  if (mounted()) _paging->_maybeFillViewportWithHistory();
}

void ChatDetailScreen::_onDebugFlagsChanged() {
  if (mounted()) rebuild();
}

// Only gaining focus matters: messages that arrived while the window was in the background are now
// checked for being read. Losing focus changes nothing here.
void ChatDetailScreen::_onDesktopWindowFocusChanged(bool focused) {
  if (mounted() && focused) _readMarks->_scanTailForRead();
}

// Climbs from the screen through all enclosing navigators, since something opened at an outer
// level covers the chat too. Example: the chat is on top in its pane, but a sheet lies on the
// outer navigator; the first level passes, the second finds another current route and the answer
// is false. Without any navigator the loop is skipped and the answer is true.
bool ChatDetailScreen::_chatRouteIsTopmost() const {
  // At each level: the route that holds the screen (or the navigator below) is the top one.
  const QWidget* inside = this;
  for (const kit::Navigator* nav = kit::Navigator::maybeOf(this); nav;
       nav = kit::Navigator::maybeOf(nav->parentWidget())) {
    const kit::Route* route = kit::Route::of(inside);
    if (!route || route->navigator() != nav || nav->current() != route) return false;
    inside = nav;
  }
  return true;
}

void ChatDetailScreen::keyPressEvent(QKeyEvent* e) {
  if (mounted() && _appBarPart->handleMenuKey(*e)) {
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

// One key press ends one thing, in this order: search, whatever the composer parts have open,
// secret mode, then what the actions part handles. Only the search step asks for the chat to be on
// top. True means the key was used up, so a new step has to return true exactly when it did
// something.
bool ChatDetailScreen::_handleGlobalEsc() {
  if (_chatRouteIsTopmost() && _search->handleEsc()) return true;
  if (_composerParts->_handleGlobalEsc()) return true;
  // After search and multi-select: secret mode ends, the screen stays.
  if (mounted() && _secret->secretModeMarked()) {
    _secret->_exitHvMode(false);
    return true;
  }
  return _acting->handleEsc();
}

// ---- build --------------------------------------------------------------

void ChatDetailScreen::rebuild() {
  if (mounted()) build();
}

// Collects what a build depends on from the application's state. Data that build() starts to read
// must be added here and to sameAs, or a change in it alone would leave the screen as it was.
ChatDetailScreen::StateSlice ChatDetailScreen::sliceOf(const AppData& data) const {
  StateSlice slice;
  slice.chat = findChatById(data, _f.chatId);
  slice.messages = data.messages.chat(_f.chatId);
  // A chat without an entry leaves the field unset, which differs from an entry with an empty
  // list.
  if (const auto at = data.unreadReactionsByChat.constFind(_f.chatId); at != data.unreadReactionsByChat.constEnd()) {
    slice.unreadReactions = *at;
  }
  slice.secretMode = data.hvEncryptedChatIds.contains(_f.chatId);
  slice.ownUserId = data.accountQrId;
  // Only the address of the contacts' storage is kept, for comparison. It must not be read through
  // later, as the storage may have been replaced by then.
  slice.contacts = data.pelorinContacts.constData();
  slice.tailLoaded = _f._app->isChatTailLoaded(_f.chatId);
  return slice;
}

// The messages are compared by whether both lists share their storage and the contacts by address,
// which keeps the check cheap however long the chat is. It runs on every state change of the
// application.
bool ChatDetailScreen::StateSlice::sameAs(const StateSlice& o) const {
  return chat == o.chat && messages.sharesWith(o.messages) && unreadReactions == o.unreadReactions &&
         secretMode == o.secretMode && ownUserId == o.ownUserId && contacts == o.contacts && tailLoaded == o.tailLoaded;
}

void ChatDetailScreen::onStateChanged() {
  // Done before the slice is compared, because the text scale isn't part of the slice: a change of
  // the scale alone would return below and never be applied.
  _look->applyTextScale(_f._app->data());
  // A change in another chat leaves this screen's slice as it was: no build, no repaint.
  StateSlice slice = sliceOf(_f._app->data());
  if (_slice && _slice->sameAs(slice)) return;
  if (presenceOnlyChange(slice)) return;
  build();
}

bool ChatDetailScreen::presenceOnlyChange(const StateSlice& slice) {
  // The peer went on or off line: the title and its second line follow, the list is not built.
  if (!_slice || !_slice->chat || !slice.chat || _mode != ChatScreenMode::normal) return false;
  // Puts the old chat into a copy of the new slice, so sameAs tests everything except the chat;
  // onlyPresenceChanged then judges the chat alone. Any other difference returns false and leads
  // to a full build.
  StateSlice same = slice;
  same.chat = _slice->chat;
  if (!_slice->sameAs(same) || !onlyPresenceChanged(*_slice->chat, *slice.chat)) return false;
  _slice = slice;
  _chat = slice.chat;
  ChatScreenFacts facts = chatScreenFacts(*_chat, _f._app->data(), _secret->_hvPartnerAddress());
  // After the swap _facts holds the new facts and the local variable the old ones. The old ones
  // then get the new online flag: if the two are equal now, online was the only difference. If
  // another fact moved as well, the whole normal bar is shown again, still without building the
  // list.
  std::swap(_facts, facts);
  // Usually the peer's online flag is all that differs: then only the dot and the second line follow.
  facts.online = _facts.online;
  if (facts == _facts) {
    _appBarPart->onPresence(*_chat, _facts);
    _appBar->showPeerOnline(_facts.online);
    return true;
  }
  _appBarPart->onLayout(_chat, _facts);
  _appBar->showNormal({.facts = _facts, .chatKnown = true, .inChatPane = inChatPane()});
  return true;
}

// Runs in every build, so it stops early unless the list really changed; otherwise each build
// would schedule the automatic viewing again. It is scheduled whenever a changed list holds
// exactly one reaction, whether it grew from none or shrank from two.
void ChatDetailScreen::watchUnreadReactions(const AppData& data) {
  const auto at = data.unreadReactionsByChat.constFind(_f.chatId);
  std::optional<QList<MessageReaction>> now;
  if (at != data.unreadReactionsByChat.constEnd()) now = *at;
  if (now == _lastUnreadReactions) return;
  _lastUnreadReactions = now;
  if (now && now->size() == 1) _fabs->_scheduleAutoViewSingleReaction();
}

// Several builds can find the chat gone before the screen closes; only the first schedules the
// closing. It waits for the next frame because it is called from within build(), which still goes
// on to lay out the areas.
void ChatDetailScreen::closeAfterChatGone() {
  if (_closeScheduled) return;
  _closeScheduled = true;
  QPointer<ChatDetailScreen> self(this);
  afterNextFrame([self] {
    if (!self || !self->mounted()) return;
    emit self->closeRequested();
    // The signal is sent in any case, but a route is closed only if it is still active and its
    // navigator can pop, so the last route of a navigator stays.
    kit::Route* route = kit::Route::of(self);
    if (!route || !route->isActive()) return;
    // Also when something was opened over the chat (its sheets go with it).
    if (kit::Navigator* nav = route->navigator(); nav && nav->canPop()) kit::closeRouteAndThoseAbove(self);
  });
}

void ChatDetailScreen::build() {
  ++_builds;
  // 1.
  _probe->noteScreenBuild();
  const AppData& data = _f._app->data();
  // Stored at the start of the build, so the next state change is compared with exactly the data
  // this build shows.
  _slice = sliceOf(data);
  // 2.
  watchUnreadReactions(data);
  // 3.
  const ChatLookup lookup = lookUpChat(data, _f);
  _chat = lookup.chat;
  // The build continues even if the chat is gone. _chat is then empty, and the code below has to
  // cope with that: the facts fall back to their defaults and the bar is told that the chat isn't
  // known.
  if (lookup.close) closeAfterChatGone();
  // 4. Sorted again only when the chat's list changed (only what it gained at its end).
  const MessageList& list = data.messages.chat(_f.chatId);
  if (!_sortedMessages.holds(list)) {
    QElapsedTimer timer;
    timer.start();
    _all = _sortedMessages.update(list);
    // Nanoseconds to whole microseconds: 2,500,000 ns is stored as 2500. A build that didn't need
    // to sort keeps the previous figure.
    _f._lastFilterSortMicros = timer.nsecsElapsed() / 1000;
  }
  // 6. (before 5: the new-tail rule reads the self-chat fact)
  _facts = _chat ? chatScreenFacts(*_chat, data, _secret->_hvPartnerAddress()) : ChatScreenFacts{};
  // 5.
  const NewTail tail = noteNewTail(_all, _facts.selfChat, _f);
  if (tail.tailScan) _readMarks->scheduleTailScan();
  // 7.
  _mode = chatScreenMode(_f._searchMode, !_f._selectedIds.isEmpty(), _chat && (*_chat)->readonly);
  const bool filtering = _search->filtering();
  // _shown is what the list displays, _all stays complete. With no filter active both are the
  // same, so opening the search without a query keeps the whole chat in view.
  _shown = filtering ? _search->_searchResults(_all, _f._searchQuery, _facts.secretModeShown) : _all;
  if (filtering) _search->_trackSearchHead(_shown);
  layoutAreas();
}

void ChatDetailScreen::layoutAreas() {
  _acting->onLayout(_all, _mode);
  // 9. The app bar of the mode.
  switch (_mode) {
    case ChatScreenMode::search: break;  // the search part's own bar
    case ChatScreenMode::selection: _appBar->showSelection(int(_f._selectedIds.size())); break;
    case ChatScreenMode::readOnly:
    case ChatScreenMode::normal:
      _appBarPart->onLayout(_chat, _facts);
      _appBar->showNormal({.facts = _facts, .chatKnown = _chat.has_value(), .inChatPane = inChatPane()});
      break;
  }
  _appBar->setVisible(_mode != ChatScreenMode::search);
  _searchAppBar->setVisible(_mode == ChatScreenMode::search);
  // 11. The list or its empty state.
  const bool filtering = _search->filtering();
  // An empty list has four meanings. While filtering, \"nothing found\" is final only once the
  // oldest message was reached or the deep search failed; until then more history may still bring
  // a match. Without a filter the chat counts as empty only after the first load is done or its
  // tail is loaded, and as loading before that.
  if (!_shown.isEmpty()) {
    _listArea->setEmptyState(ChatEmptyState::none);
    _timeline->show(_shown, _facts.selfChat, filtering);
  } else if (filtering) {
    _listArea->setEmptyState(_f._reachedOldest || _search->deepSearchError() ? ChatEmptyState::searchEmpty
                                                                             : ChatEmptyState::searchNoneYet);
  } else if (_f._initialLoadDone || _f._app->isChatTailLoaded(_f.chatId)) {
    _listArea->setEmptyState(ChatEmptyState::noMessages);
  } else {
    _listArea->setEmptyState(ChatEmptyState::loading);
  }
  _look->setSecretModeShown(_facts.secretModeShown);
  // Leaves the floating buttons to the normal and the read-only mode; the buttons that are due are
  // passed on either way.
  const bool fabsAllowed = _mode != ChatScreenMode::search && _mode != ChatScreenMode::selection;
  _listArea->setFloatingButtons(_fabs->dueButtons(), fabsAllowed);
  // 12. The bottom area of the mode.
  if (_composer) _composer->setVisible(_mode == ChatScreenMode::normal);
  _searchBottom->setVisible(_mode == ChatScreenMode::search);
  _selectionBottom->setVisible(_mode == ChatScreenMode::selection);
  _readOnlySpace->setVisible(_mode == ChatScreenMode::readOnly);
  if (_mode == ChatScreenMode::search) {
    // The count is 0 while no filter is active, because _shown then holds the whole chat and its
    // size would pass for a number of matches. The date is that of the first message in _all, or
    // none in an empty chat.
    _search->updateBars(int(filtering ? _shown.size() : 0),
                        _all.isEmpty() ? std::nullopt : std::optional<DateTime>(_all.first()->sentAt));
  }
  if (_mode == ChatScreenMode::normal && _composer) {
    _probe->noteComposerBuild();
    ComposerChatFacts facts;
    facts.chat = _chat;
    facts.readOnly = _chat && (*_chat)->readonly;
    facts.secretModeShown = _facts.secretModeShown;
    facts.oneToOne = _facts.oneToOne;
    facts.peerUserId = _facts.peerUserId;
    _composer->chatChanged(facts);
  }
  // Comes after all the setVisible calls, since the layout finds the bottom area by looking which
  // one is visible.
  resizeEvent(nullptr);
  // The areas repaint what changed in them; the screen's own fill only when its colour changes.
  if (screenFill(this, _facts.secretModeShown) != _paintedFill) update();
}

// Places all areas by hand from the screen's size, the mode and the visible bottom widget.
// Example: height 800, bar 56 and composer 64 put the list at y 56 with a height of 680; in
// read-only mode the bottom is 0 and the list gets 744.
void ChatDetailScreen::resizeEvent(QResizeEvent*) {
  _drop->setGeometry(rect());
  _body->setGeometry(rect());
  _look->setGeometry(rect());
  const int w = width();
  const int h = height();
  // The search bar stands alone; the normal bar's strip (pinned message, banners) is not under it.
  const int barH = _mode == ChatScreenMode::search ? ChatSearchAppBar::kHeight : _appBar->barHeight();
  _appBar->setGeometry(0, 0, w, _appBar->barHeight());
  _searchAppBar->setGeometry(0, 0, w, ChatSearchAppBar::kHeight);
  int bottomH = 0;
  QWidget* shown = nullptr;
  for (QWidget* b : {static_cast<QWidget*>(_composer), _searchBottom, _selectionBottom, _readOnlySpace}) {
    // Asks for visibility relative to _bottom, not on the screen, so the right widget is found
    // even before the window is shown. The composer may be null here, once the destructor has
    // deleted it.
    if (b && b->isVisibleTo(_bottom)) shown = b;
  }
  // Read-only: the bottom safe-area padding, none on the desktop.
  if (shown && shown != _readOnlySpace) bottomH = shown->sizeHint().height();
  _bottom->setGeometry(0, h - bottomH, w, bottomH);
  if (shown) shown->setGeometry(0, 0, w, bottomH);
  // Bars taller than the window would make the height negative: 100 less 56 and 64 is -20, which
  // becomes 0.
  _listArea->setGeometry(0, barH, w, std::max(0, h - barH - bottomH));
}

void ChatDetailScreen::paintEvent(QPaintEvent*) {
  // The wallpaper: the secret-mode background while secret mode shows, else the chat background.
  QPainter p(this);
  // Remembers the colour really painted. layoutAreas compares against it and asks for a repaint
  // only if the theme or secret mode has changed the colour since.
  _paintedFill = screenFill(this, _facts.secretModeShown);
  p.fillRect(rect(), _paintedFill);
}

}  // namespace app
