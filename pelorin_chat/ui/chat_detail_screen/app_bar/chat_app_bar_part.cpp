/*
 * Runs the chat screen's app bar: it turns chat data and screen facts into the title's second
 * line, the strip under the bar and the pull spinner, and turns taps and the menu key into sheets,
 * menus and calls. onLayout and onPresence store the latest chat and facts, and the tap handlers
 * read those stored copies, so a layout has to come before a tap can do much. Actions go out
 * through hooks and ports, and an unset one is skipped or replaced by a built-in fallback. Slow
 * work runs in coroutines, which hold a QPointer to this part and, before touching it again after
 * a wait, check it and that the screen is still mounted.
 */
#include "ui/chat_detail_screen/app_bar/chat_app_bar_part.h"

#include <QDebug>
#include <QKeyEvent>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/effects.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/sheets.h"
#include "app_ui_kit/standard_sheets.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat/mention_editing_controller.h"
#include "ui/chat_detail_screen/app_bar/app_bar_ports.h"
#include "ui/chat_detail_screen/app_bar/app_bar_widgets.h"
#include "ui/chat_detail_screen/chat_app_bar.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/chat_screen_ports.h"
#include "ui/chat_detail_screen/parts/timeline_user_pills.h"
#include "ui/emoji_picker/emoji_suggest_mode_sheet.h"
#include "ui/lock/pin_screens.h"
#include "ui/message_lines/message_summary_banner.h"
#include "ui/settings/prompt_sheets.h"
#include "ui/settings/text_scale_sheet.h"
#include "ui/shell/shell_slots.h"
#include "ui/video_chat/call_entry_points.h"
#include "ui/wallpaper/chat_wallpaper.h"

namespace app {

namespace {

const QColor kDanger = QColor::fromRgba(0xFFDE3B3B);
// The pull that fills the title's ring: the distance at which the list's pulls fire.
constexpr qreal kFullPullPx = 60;

// Travels as a plain int through runDestructive to runDestructiveCall, which tests for leaveGroup
// and clearChat and treats whatever is left as a deletion. A new value therefore needs its own
// branch there, or it would delete the chat.
enum Destructive { deleteChat = 0, leaveGroup = 1, clearChat = 2 };

// A free coroutine with by-value parameters: the id and the pointer are copied into its frame, so
// the call does not depend on the app bar part staying alive. An empty result means there is no
// error to show, which is also the answer when the controller is already gone.
QCoro::Task<ErrorText> runDestructiveCall(QPointer<AppController> app, QString chatId, int which) {
  if (!app) co_return std::nullopt;
  if (which == leaveGroup) {
    auto leaving = app->leaveGroupChat(chatId);
    co_return co_await leaving;
  }
  if (which == clearChat) {
    auto clearing = app->clearChat(chatId);
    co_return co_await clearing;
  }
  auto deleting = app->deleteChat(chatId);
  co_return co_await deleting;
}

}  // namespace

ChatAppBarPart::ChatAppBarPart(ChatScreenCore& core, ChatAppBar& bar, AppBarPorts& ports, QObject* parent)
    : QObject(parent), _core(core), _bar(bar), _ports(ports) {
  // Resolves the names behind mentions and card links for the pinned message's summary in
  // onLayout.
  _userPills = std::make_unique<TimelineUserPills>(&core.app(), nullptr);
  _line = new ChatTitleSecondLine(core.app(), ports, *core.ports().clock);
  bar.setSecondLine(_line);
  // Gets the same 60 px distance at which the list's pulls fire, so the ring is full just when
  // letting go would trigger one.
  _pullSpinner = new kit::AppBarTitlePullSpinner(10, kFullPullPx);
  bar.setTitleAccessory(_pullSpinner);
  connect(&bar, &ChatAppBar::titleTapped, this, &ChatAppBarPart::onTitleTapped);
  connect(&bar, &ChatAppBar::moreTapped, this, &ChatAppBarPart::_showAppMenu);
  connect(&bar, &ChatAppBar::callTapped, this, &ChatAppBarPart::_showCallMenu);
  // Hands the hook the state now shown, not the wanted one: with secret mode on it receives true.
  connect(&bar, &ChatAppBar::lockTapped, this, [this] {
    if (hooks.onHvLockTap) hooks.onHvLockTap(_facts.secretModeShown);
  });
  ChatAppBarStrip* strip = bar.strip();
  connect(strip->pinnedBar(), &PinnedMessageBar::tapped, this, &ChatAppBarPart::onPinnedBarTapped);
  connect(strip->pinnedBar(), &PinnedMessageBar::trailingTapped, this, &ChatAppBarPart::onPinnedBarTrailing);
  // The button keeps this callback as a plain function, not as a connection tied to this object,
  // so it can outlive the part. The guarded pointer then yields an empty task in place of a call
  // on a dead object.
  QPointer<ChatAppBarPart> self(this);
  strip->addToContactsButton()->setOnPressedAsync([self]() -> QCoro::Task<> {
    return self ? self->addToContacts() : nothingToDo();
  });
}

// Defined here because destroying the unique_ptr needs the complete TimelineUserPills type, which
// this file includes.
ChatAppBarPart::~ChatAppBarPart() = default;

// The full refresh. The chat and facts are stored first because showSecondLine and the later tap
// handlers read the members, not these parameters.
void ChatAppBarPart::onLayout(const std::optional<Chat>& chat, const ChatScreenFacts& facts) {
  _chat = chat;
  _facts = facts;
  showSecondLine();
  // The strip.
  _pinned = visiblePinnedMessages(chat);
  ChatAppBarStrip* strip = _bar.strip();
  const QList<AppBarStripRow> rows = appBarStripRows(chat, facts.contactId, facts.peerUserId);
  // Must be read before setRows: the strip computes its height from its current rows, so
  // afterwards the old value is gone. The bar is asked for a new geometry only when the two
  // heights differ.
  const int before = strip->stripHeight();
  strip->setRows(rows);
  // With nothing pinned there is no message to index, so the bar's old content is left as it is;
  // whether its row shows is decided by the rows set above.
  if (!_pinned.isEmpty()) {
    const AppLocalizations t = textsFor(&_bar);
    const PinnedBarView view = pinnedBarView(_pinned, _pinnedBarMessageId);
    const ChatMessage& m = _pinned[view.index];
    const UserNameResolvers names = _userPills->namesFor(_core.app().data(), _facts.secretModeShown, &_bar);
    strip->pinnedBar()->set(pinnedBarTitle(t, view), summarizeForBanner(t, m, names.mention, names.cardLink),
                            view.listButton);
  }
  if (before != strip->stripHeight()) _bar.updateGeometry();
  syncPullSpinner();
}

// The lighter refresh for a presence change: only the second line is updated, while the strip, the
// pinned messages and the spinner keep what the last onLayout gave them.
void ChatAppBarPart::onPresence(const Chat& chat, const ChatScreenFacts& facts) {
  _chat = chat;
  _facts = facts;
  showSecondLine();
}

void ChatAppBarPart::showSecondLine() {
  // Last seen for a peer, the online count for a group.
  const QString peerId = !_facts.contactId.isEmpty() ? _facts.contactId : _facts.peerUserId;
  // Service chats count as multi-user here but not in the group branch below. A service chat that
  // is not a group or channel thus fails both tests and gets an empty second line, even if it has
  // a peer id.
  const bool multiUser = _chat && (_facts.groupOrChannel || (*_chat)->type == ChatType::service);
  if (_chat && !multiUser && !peerId.isEmpty()) {
    _line->showLastActivity(peerId, (*_chat)->id, _facts.online);
  } else if (_chat && _facts.groupOrChannel) {
    _line->showGroupCount(*_chat);
  } else {
    _line->showNothing();
  }
}

// ---- pull spinner ----------------------------------------------------------------

void ChatAppBarPart::setPullState(qreal drag, bool busy) {
  // Both values are kept, not just passed on, because onLayout calls syncPullSpinner too and must
  // not lose a pull in progress.
  _pullDrag = drag;
  _pullBusy = busy;
  syncPullSpinner();
}

void ChatAppBarPart::syncPullSpinner() {
  // Shown only with the app-bar loading indicator setting on.
  const bool on = _core.app().data().appBarLoadingIndicator;
  const ChatScreenFields& f = _core.fields();
  // True from the start of the first load until it is done, and while a page is being fetched in
  // either direction.
  const bool loading = (f._initialLoadStarted && !f._initialLoadDone) || f._loadingNewer || f._loadingOlder;
  // With the setting off the spinner is given a default state instead of being skipped, so turning
  // the setting off in the middle of a pull also clears what was drawn.
  _pullSpinner->setState(on ? kit::PullToTitleState{_pullDrag, _pullBusy} : kit::PullToTitleState{});
  _pullSpinner->setBusy(on && loading);
  _bar.titleAccessoryChanged();
}

// ---- pinned bar ----------------------------------------------------------------

void ChatAppBarPart::onPinnedBarTapped() {
  // Tapping jumps to the message now shown and then moves the bar on to another one. The target is
  // taken before _pinnedBarMessageId changes; in the other order the jump would go to a message
  // the user had not seen in the bar. Without an idAfterTap the bar stays put and no rebuild is
  // needed.
  if (_pinned.isEmpty()) return;
  const PinnedBarView view = pinnedBarView(_pinned, _pinnedBarMessageId);
  const ChatMessage target = _pinned[view.index];
  if (hooks.jumpToMessage) fireAndForget(hooks.jumpToMessage(target->id, target->sentAt), QStringLiteral("ChatDetail/pinJump"));
  if (view.idAfterTap) {
    _pinnedBarMessageId = view.idAfterTap;
    _core.rebuild();
  }
}

void ChatAppBarPart::onPinnedBarTrailing() {
  if (_pinned.isEmpty()) return;
  // Computed from the same list and id as in onLayout, so the button does what it showed: it opens
  // the list, or unpins the very message in the bar.
  const PinnedBarView view = pinnedBarView(_pinned, _pinnedBarMessageId);
  if (view.listButton) {
    if (hooks.openPinnedMessages) hooks.openPinnedMessages();
    return;
  }
  if (hooks.unpinMessage) fireAndForget(hooks.unpinMessage(_pinned[view.index]->id), QStringLiteral("ChatDetail/unpin"));
}

// ---- title -----------------------------------------------------------------------

void ChatAppBarPart::onTitleTapped() {
  if (!_chat || !_facts.titleTappable || !_ports.openTitleSheet) return;
  QWidget* context = _core.screenWidget();
  TitleSheetRequest request;
  // The order decides which sheet opens: a group or channel first, then a saved contact, and last
  // a bare user id. Only the last one carries a callback, through which the sheet can offer the
  // install invite.
  if (_facts.groupOrChannel) {
    request = {TitleSheetRequest::Kind::groupDetails, (*_chat)->id, {}};
  } else if (!_facts.contactId.isEmpty()) {
    request = {TitleSheetRequest::Kind::contactDetails, _facts.contactId, {}};
  } else {
    QPointer<ChatAppBarPart> self(this);
    request = {TitleSheetRequest::Kind::userSheet, _facts.peerUserId, [self] {
                 if (self) fireAndForget(self->_offerAppInstallInvite(), QStringLiteral("ChatDetail/invite"));
               }};
  }
  _ports.openTitleSheet(context, request);
}

// Does nothing without the port or a peer id. The callback may run after this part is gone, hence
// the guarded pointer in it.
QCoro::Task<> ChatAppBarPart::addToContacts() {
  if (!_ports.addUserToContacts || _facts.peerUserId.isEmpty()) co_return;
  QPointer<ChatAppBarPart> self(this);
  auto adding = _ports.addUserToContacts(_core.screenWidget(), _facts.peerUserId, [self] {
    if (self) fireAndForget(self->_offerAppInstallInvite(), QStringLiteral("ChatDetail/invite"));
  });
  co_await adding;
}

// ---- chat menu ---------------------------------------------------------------------

QList<kit::MenuEntry> ChatAppBarPart::chatMenuEntries() {
  const AppLocalizations t = textsFor(&_bar);
  const AppData& data = _core.app().data();
  const QString emojiMode = data.emojiSuggestMode;
  // Looked up afresh in the app data rather than taken from _chat, so the last item reflects the
  // chat as it is when the menu is built.
  const std::optional<Chat> chat = findChatById(data, _core.fields().chatId);
  const QString account = data.accountQrId.trimmed();
  // The entries live on in the open menu after this method returns, so their actions capture
  // guarded pointers and do nothing once the part or the controller is gone.
  QPointer<ChatAppBarPart> self(this);
  QPointer<AppController> app(&_core.app());
  QWidget* context = _core.screenWidget();
  // Every item closes the menu first, then acts.
  auto item = [](kit::Icon icon, QString label, std::function<void()> act, bool danger = false, QString trailing = {}) {
    kit::MenuEntry e = kit::AppBottomSheetMenuItem(
        icon, label,
        [act](QWidget* row) {
          kit::closeRoute(row);
          act();
        },
        danger);
    e.trailing = trailing;
    return e;
  };
  QList<kit::MenuEntry> out;
  out << item(kit::Icon::search, t.searchInChat(), [self] {
    if (self && self->hooks.promptSearch) self->hooks.promptSearch();
  }, false, QStringLiteral("Ctrl+F"));
  out << item(kit::Icon::textFields, t.textSize(), [context, app] {
    if (app) showTextScaleSheet(context, *app, {.showChatToggle = true});
  });
  out << item(kit::Icon::emoji, t.emojiSuggestMode(), [context, app] {
    if (app) fireAndForget(showEmojiSuggestModeSheet(context, *app), QStringLiteral("ChatDetail/emojiMode"));
  }, false, emojiSuggestModeLabel(&_bar, emojiMode));
  out << item(kit::Icon::textFormat, t.markdownHelpTitle(), [self, context] {
    if (self && self->_ports.openMenuArea) self->_ports.openMenuArea(context, QStringLiteral("formatting"));
  });
  out << item(kit::Icon::star, t.starredMessages(), [self] {
    if (self && self->hooks.openStarredMessages) self->hooks.openStarredMessages();
  });
  out << item(kit::Icon::wallpaper, t.chatWallpaper(), [self, context] {
    if (self && self->_ports.openMenuArea) self->_ports.openMenuArea(context, QStringLiteral("wallpaper"));
  }, false, chatWallpaperLabel(&_bar, ChatWallpaperStore::instance().selectedId.value()));
  out << item(kit::Icon::settings, t.settings(), [context] { pushSettingsSection(context, SettingsSection::chat); });
  out << item(kit::Icon::cleaning, t.clearChat(), [self] {
    if (self) fireAndForget(self->_confirmClearChat(), QStringLiteral("ChatDetail/clearChat"));
  });
  // A chat that is no longer in the app data still gets a last item, the plain "delete chat" one.
  const ChatMenuLastItem last = chat ? chatMenuLastItem(*chat, account) : ChatMenuLastItem::deleteChat;
  if (last == ChatMenuLastItem::leaveGroup) {
    out << item(kit::Icon::logout, t.leaveGroup(), [self] {
      if (self) fireAndForget(self->_confirmLeaveGroup(), QStringLiteral("ChatDetail/leaveGroup"));
    }, true);
  } else {
    // Deleting a group and deleting a chat differ only in the label here; _confirmDeleteChat works
    // out for itself which question to ask.
    out << item(kit::Icon::deleteIcon, last == ChatMenuLastItem::deleteGroup ? t.deleteGroup() : t.deleteChat(), [self] {
      if (self) fireAndForget(self->_confirmDeleteChat(), QStringLiteral("ChatDetail/deleteChat"));
    }, true);
  }
  return out;
}

void ChatAppBarPart::_showAppMenu() {
  // The flag is shared through ShellSlots, so a second request while a main menu is open is
  // ignored. It is set only once a route exists; set earlier, a sheet that failed to open would
  // block the menu from then on.
  if (ShellSlots::mainMenuOpen || !_core.mounted()) return;
  const QList<kit::MenuEntry> entries = chatMenuEntries();
  const QString title = textsFor(&_bar).chat();
  // A shared slot between the sheet's builder, which fills it, and the wallpaper listener, which
  // reads it. The inner pointer is null before the menu is built and again after it is destroyed,
  // and the listener then does nothing.
  auto menu = std::make_shared<QPointer<kit::AppBottomSheetMenu>>();
  kit::Route* route = kit::openAppBottomSheet(
      _core.screenWidget(),
      [entries, title, menu](QWidget*) {
        auto* built = new kit::AppBottomSheetMenu(entries, title);
        *menu = built;
        return built;
      },
      kit::AppSheetOptions{});
  if (!route) return;
  ShellSlots::mainMenuOpen = true;
  // The wallpaper item names the wallpaper in force while the menu is open.
  const qsizetype wallpaperItem = std::find_if(entries.cbegin(), entries.cend(), [&](const kit::MenuEntry& e) {
                                    return e.label == textsFor(&_bar).chatWallpaper();
                                  }) - entries.cbegin();
  QPointer<ChatAppBar> bar(&_bar);
  Observable<QString>& wallpaper = ChatWallpaperStore::instance().selectedId;
  const int listening = wallpaper.listen([menu, bar, wallpaperItem](const QString& id) {
    if (*menu && bar) (*menu)->setEntryTrailing(int(wallpaperItem), chatWallpaperLabel(bar, id));
  });
  // Connected without this part as context on purpose of order: the handler must run even if the
  // part is destroyed while the menu is open, or the shared flag would stay set and the listener
  // would stay registered.
  connect(route, &kit::Route::completed, [&wallpaper, listening] {
    ShellSlots::mainMenuOpen = false;
    wallpaper.unlisten(listening);
  });
}

void ChatAppBarPart::_onAppMenuRequest(bool routeIsTopmost) {
  if (_core.mounted() && routeIsTopmost) _showAppMenu();
}

// Ctrl or Meta with the period key opens the menu. The keypad bit is masked out first, so the
// keypad's period works too, but the rest must match exactly: Ctrl+Shift+period returns false.
// True means the key was consumed, even if _showAppMenu declined to open a second menu.
bool ChatAppBarPart::handleMenuKey(const QKeyEvent& e) {
  if (e.key() != Qt::Key_Period) return false;
  const Qt::KeyboardModifiers mods = e.modifiers() & ~Qt::KeypadModifier;
  if (mods != Qt::ControlModifier && mods != Qt::MetaModifier) return false;
  _showAppMenu();
  return true;
}

// The shared path of the three destructive actions: ask, run the call under a loading overlay,
// show an error if one came back. The texts are by value because the coroutine's frame has to keep
// them across the waits.
QCoro::Task<> ChatAppBarPart::runDestructive(QString title, QString message, int which) {
  QPointer<ChatAppBarPart> self(this);
  QWidget* context = _core.screenWidget();
  const AppLocalizations t = textsFor(context);
  kit::Route* route = kit::openYesNoSheet(context, t.yes(), t.no(), title, message, kit::Icon::infoOutline, kDanger);
  auto asking = kit::awaitRouteAs<bool>(route);
  const std::optional<bool> answer = co_await asking;
  // The answer is empty when the sheet closes without a choice, and an empty optional also differs
  // from true, so only an explicit yes goes on.
  if (!self || !self->_core.mounted() || answer != true) co_return;
  QPointer<AppController> app(&self->_core.app());
  const QString chatId = self->_core.fields().chatId;
  // The lambda is not a coroutine itself; it passes copies to runDestructiveCall. Were it one, its
  // captures would belong to the lambda object and could be gone after the first suspension.
  auto running = kit::runWithLoadingOverlay<ErrorText>(
      context, [app, chatId, which]() -> QCoro::Task<ErrorText> { return runDestructiveCall(app, chatId, which); });
  const ErrorText error = co_await running;
  if (error && self && self->_core.mounted()) self->showError(*error);
}

// An own group and any other chat get different questions, but both end in the same deleteChat
// call. The title is empty if the chat is not found.
QCoro::Task<> ChatAppBarPart::_confirmDeleteChat() {
  const AppLocalizations t = textsFor(&_bar);
  const QString chatId = _core.fields().chatId;
  const std::optional<Chat> chat = findChatById(_core.app().data(), chatId);
  const QString title = chat ? (*chat)->title : QString();
  const bool ownGroup = _core.app().isOwnGroupChat(chatId);
  auto running = ownGroup ? runDestructive(t.deleteGroupTitle(), t.deleteGroupConfirm(title), deleteChat)
                          : runDestructive(t.deleteChatQuestion(), t.deleteChatBody(), deleteChat);
  co_await running;
}

QCoro::Task<> ChatAppBarPart::_confirmLeaveGroup() {
  const AppLocalizations t = textsFor(&_bar);
  const std::optional<Chat> chat = findChatById(_core.app().data(), _core.fields().chatId);
  auto running = runDestructive(t.leaveGroupTitle(), t.leaveGroupConfirm(chat ? (*chat)->title : QString()), leaveGroup);
  co_await running;
}

QCoro::Task<> ChatAppBarPart::_confirmClearChat() {
  const AppLocalizations t = textsFor(&_bar);
  auto running = runDestructive(t.clearChatQuestion(), t.clearChatBody(), clearChat);
  co_await running;
}

// ---- calls -------------------------------------------------------------------------

bool ChatAppBarPart::callsAllowed() const {
  // The port's observable, when given, wins over the global call setting. The menu uses this both
  // when it is built and again at the tap.
  return _ports.callsAllowed ? _ports.callsAllowed->value() : CallEntryPoints::callsAllowed();
}

QList<kit::MenuEntry> ChatAppBarPart::callMenuEntries() {
  const AppLocalizations t = textsFor(&_bar);
  const bool allowed = callsAllowed();
  // The facts, chat id and title are frozen when the menu is built, so a refresh while it is open
  // cannot change who is called. Only the availability is checked anew at the tap, since it may
  // have been withdrawn meanwhile.
  const ChatScreenFacts facts = _facts;
  const QString chatId = _core.fields().chatId;
  const QString title = _chat ? (*_chat)->title : QString();
  QPointer<ChatAppBarPart> self(this);
  auto entry = [&](kit::Icon icon, QString label, bool audioOnly) {
    return kit::AppBottomSheetMenuItem(
        icon, label,
        [self, facts, chatId, title, audioOnly](QWidget* row) {
          kit::closeRoute(row);
          if (!self || !self->callsAllowed()) return;
          if (facts.groupOrChannel) {
            QWidget* context = self->_core.screenWidget();
            if (self->_ports.showGroupCallPicker) {
              fireAndForget(self->_ports.showGroupCallPicker(context, audioOnly, chatId), QStringLiteral("ChatDetail/groupCall"));
            } else {
              fireAndForget(showGroupCallPickerSheet(context, audioOnly, chatId), QStringLiteral("ChatDetail/groupCall"));
            }
            return;
          }
          fireAndForget(self->_startCallFromChat(audioOnly, facts.contactId, title, facts.peerUserId),
                        QStringLiteral("ChatDetail/startCall"));
        },
        false, allowed);
  };
  // The order matters to _showCallMenu, which enables and disables the two items by their
  // positions 0 and 1.
  return {entry(kit::Icon::phone, t.audioCall(), true), entry(kit::Icon::videocam, t.videoCall(), false)};
}

void ChatAppBarPart::_showCallMenu() {
  if (!_core.mounted()) return;
  const QList<kit::MenuEntry> entries = callMenuEntries();
  const QString title = textsFor(&_bar).callAction();
  kit::Route* route = kit::openAppBottomSheet(
      _core.screenWidget(), [entries, title](QWidget*) { return new kit::AppBottomSheetMenu(entries, title); },
      kit::AppSheetOptions{});
  // Both items follow the call availability while the menu is open.
  Observable<bool>* allowed = _ports.callsAllowed;
  // Without the port's observable there is nothing to listen to, and the items keep the state they
  // were built with.
  if (!route || !route->view() || !allowed) return;
  QPointer<kit::AppBottomSheetMenu> menu = route->view()->findChild<kit::AppBottomSheetMenu*>();
  const int id = allowed->listen([menu](bool on) {
    if (!menu) return;
    menu->setEntryEnabled(0, on);
    menu->setEntryEnabled(1, on);
  });
  // Ends the listening with the menu; otherwise every opening would leave one more listener
  // behind. The handler uses nothing of this part, so the route itself serves as its context.
  connect(route, &kit::Route::completed, route, [allowed, id] { allowed->unlisten(id); });
}

QCoro::Task<> ChatAppBarPart::_startCallFromChat(bool audioOnly, QString contactId, QString title, QString peerUserId) {
  QPointer<ChatAppBarPart> self(this);
  QWidget* context = _core.screenWidget();
  // A copy, made before the first wait, because the contact list in the app data may change while
  // the coroutine is suspended.
  std::optional<PelorinContact> contact;
  if (!contactId.isEmpty()) {
    for (const PelorinContact& c : _core.app().data().pelorinContacts) {
      if (c.id == contactId) {
        contact = c;
        break;
      }
    }
  }
  // The call goes on whatever the outcome of this request; it is awaited only so that the request
  // is finished before the call starts.
  auto permission = ensureCallNotificationPermission(context);
  co_await permission;
  if (!self || !self->_core.mounted()) co_return;
  QString userId, name, avatar;
  if (!contact) {
    // Also reached when a contact id was given but is not in the list. The peer id is preferred:
    // with contact id "c1" and no peer id the call goes to "c1", and with both empty there is no
    // one to call.
    userId = (!peerUserId.isEmpty() ? peerUserId : contactId).trimmed();
    if (userId.isEmpty()) co_return;
    name = title.trimmed().isEmpty() ? textsFor(context).userFallback() : title.trimmed();
    if (self->_ports.findUser) {
      std::optional<FoundUser> found;
      // The lookup only improves the name and adds a picture. If it throws, the error is logged
      // and the call goes ahead with the chat title, or the generic user name when the title is
      // blank.
      try {
        auto finding = self->_ports.findUser(userId);
        found = co_await finding;
      } catch (const std::exception& e) {
        qInfo().noquote() << "[ChatDetail] FindUser before the call failed:" << e.what();
      }
      if (!self || !self->_core.mounted()) co_return;
      if (found) {
        if (!found->name.trimmed().isEmpty()) name = found->name.trimmed();
        avatar = found->avatarUrl;
      }
    }
    // The outgoing call is recorded before its screen is presented, here as in the contact branch
    // below.
    auto adding = self->_core.app().addOutgoingCallByUserId(userId, name);
    co_await adding;
  } else {
    auto adding = self->_core.app().addOutgoingCallFromPelorin(*contact);
    co_await adding;
    userId = contact->id;
    name = contact->name;
    avatar = contact->avatarUrl;
  }
  // Checked once more because both branches have just waited; the screen may have been closed and
  // its widget must not be used as a context then.
  if (!self || !self->_core.mounted()) co_return;
  if (self->_ports.presentOutgoingCall) {
    auto presenting = self->_ports.presentOutgoingCall(context, avatar, name, QStringList{userId}, audioOnly);
    co_await presenting;
  } else {
    auto presenting = presentOutgoingCallScreen(context, avatar, name, QStringList{userId}, audioOnly);
    co_await presenting;
  }
}

// ---- the peer without the app ---------------------------------------------------------

bool ChatAppBarPart::_peerHasNoApp() const {
  const AppData& data = _core.app().data();
  // Derived from the chat in the app data, the own account id and the port. The cached flag is
  // only logged; the result rests on noApp alone.
  const PeerNoApp facts = peerNoAppFacts(findChatById(data, _core.fields().chatId), data.accountQrId,
                                         _ports.peerNoApp);
  if (!facts.peerId.isEmpty()) {
    qDebug().noquote() << "[peerHasNoApp] pid=" + facts.peerId << " cached=" << facts.cached
                       << " userNotFound=" << facts.noApp;
  }
  return facts.noApp;
}

QCoro::Task<> ChatAppBarPart::_offerAppInstallInvite() {
  QPointer<ChatAppBarPart> self(this);
  QWidget* context = _core.screenWidget();
  // Taken before the wait and reused after it for the invite text, so question and invite come
  // from the same set of texts.
  const AppLocalizations t = textsFor(context);
  auto asking = showBrandedPromptSheet(context, t.userNoAppInviteAction(), QStringLiteral("Pelorin Chat"),
                                       t.userNoAppMessage());
  const bool confirmed = co_await asking;
  if (!confirmed || !self || !self->_core.mounted()) co_return;
  self->_insertInviteIntoComposer(t.appInvitePartnerText());
}

void ChatAppBarPart::_insertInviteIntoComposer(const QString& invite) {
  MentionEditingController* input = _core.fields()._inputController;
  if (!input) return;
  const QString next = textWithInvite(input->text(), invite);
  // Both positions are the new text's length, which puts an empty selection, the caret, at the
  // end, ready for more typing.
  input->setValue(next, int(next.size()), int(next.size()));
  // The composer's state holds its own input length, so it is updated together with the text.
  if (ComposerUiState* ui = _core.fields()._composerUi) ui->setInputLength(int(next.size()));
  if (hooks.focusInput) hooks.focusInput();
}

// The screen's own error display is preferred; the standard error sheet is used only when that
// hook is not set.
void ChatAppBarPart::showError(const QString& message) {
  if (hooks.showApiError) {
    hooks.showApiError(message);
    return;
  }
  fireAndForget(kit::showApiErrorBottomSheet(_core.screenWidget(), kit::ApiErrorSheetRequest{.message = message}),
                QStringLiteral("ChatDetail/showApiErrorBottomSheet"));
}

}  // namespace app
