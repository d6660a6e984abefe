/*
 * Decides and carries out what can be done with a chat message: menu, reply, edit, quote, copy,
 * forward, pin, star, react, delete, print and retry. A tap or long press is first reduced to a
 * set of facts, a rule outside the class picks the outcome, and the outcome is run here, often
 * through a menu record whose callbacks lead back into these methods. State lives mostly in the
 * screen's shared fields, so a method that changes the composer's mode writes the fields and then
 * asks for a rebuild. Hooks and services are optional and are tested before use. Work that waits
 * for a sheet or a request checks afterwards that this object and the screen still exist before
 * touching them.
 */
#include "ui/chat_detail_screen/actions/chat_message_actions_part.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "domain/hv/hv_helpers.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat/mention_editing_controller.h"
#include "ui/chat_detail_screen/actions/message_action_services.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/open_chat_detail.h"
#include "ui/chat_detail_screen/parts/chat_selection.h"
#include "ui/people/recipient_picker.h"
#include "ui/user_pills/user_pills.h"

namespace app {

namespace {

// Read as alpha, red, green, blue, so the leading FF makes it opaque. The delete question and the
// retry sheet share it.
const QColor kDanger = QColor::fromRgba(0xFFDE3B3B);

// Gives the menu's delete callback a finished "no" to return when the part is gone; that callback
// is a plain function returning a task, not a coroutine.
QCoro::Task<bool> answerFalse() { co_return false; }

// Stands outside the class and owns copies of its arguments, so the request does not depend on the
// actions part staying alive.
QCoro::Task<> toggleReaction(QPointer<AppController> app, QString chatId, QString messageId, QString emoji) {
  if (!app) co_return;
  auto toggling = app->toggleMessageReaction(chatId, messageId, emoji);
  co_await toggling;
}

}  // namespace

// Bundles what the menu needs from outside. The two lambdas may be called after this object is
// gone; then secret mode reads as off and a text comes back unchanged.
MessageMenuServices ChatMessageActionsPart::menuServices() const {
  QPointer<const ChatMessageActionsPart> self(this);
  MessageMenuServices s;
  s.secretModeOn = [self](const QString& chatId) {
    return self && self->_core.app().data().hvEncryptedChatIds.contains(chatId);
  };
  s.textAsShown = [self](const QString& text) { return self ? hvTextAsShown(self->_hv, text, true) : text; };
  const MessageActionServices& actions = messageActionServices();
  // Assigned only when present, so that without the service the field keeps the default it has in
  // MessageMenuServices.
  if (actions.copyImageToClipboardFromMeta) s.copyImage = actions.copyImageToClipboardFromMeta;
  s.openFile = actions.openFileFromMeta;
  s.saveAs = actions.saveFileAsFromMeta;
  s.shareFile = actions.shareFileFromMeta;
  s.saveToGallery = actions.saveMediaToGalleryFromMeta;
  return s;
}

ChatMessageActionsPart::ChatMessageActionsPart(ChatScreenCore& core, ChatSelection& selection, HvService* hv,
                                               QObject* parent)
    : QObject(parent), _core(core), _selection(selection), _hv(hv) {}

// ---- lookups ----------------------------------------------------------------------------

std::optional<Chat> ChatMessageActionsPart::_currentChatOrNull() const {
  const AppData& data = _core.app().data();
  // A linear search at each call, so pins and the read-only flag are as current as the app data.
  // The chat is returned as a copy, and a chat no longer in the list gives nullopt.
  for (const Chat& chat : data.chats) {
    if (chat->id == _core.fields().chatId) return chat;
  }
  return std::nullopt;
}

bool ChatMessageActionsPart::_isCurrentChatReadonly() const {
  const std::optional<Chat> chat = _currentChatOrNull();
  // An unknown chat counts as writable here; callers that need the chat itself test for it
  // separately.
  return chat && (*chat)->readonly;
}

QString ChatMessageActionsPart::accountId() const { return _core.app().data().accountQrId; }

bool ChatMessageActionsPart::_isSelfChat() const {
  const std::optional<Chat> chat = _currentChatOrNull();
  return chat && chat->isSelfChatFor(accountId());
}

bool ChatMessageActionsPart::secretModeOn() const {
  return _core.app().data().hvEncryptedChatIds.contains(_core.fields().chatId);
}

QString ChatMessageActionsPart::_resolveDisplayNameByUserId(const QString& userId, const QString& fallbackName) const {
  return chatScreenDisplayName(_core.app().data(), userId, fallbackName);
}

// ---- bubble callbacks -------------------------------------------------------------------

bool ChatMessageActionsPart::isHvPlaceholder(const ChatMessage& m) const {
  // An armoured text shows as its placeholder while the chat is not in secret mode.
  return hvLooksArmored(m->text) && !secretModeOn();
}

// Tap and long press are judged on the same facts, gathered afresh for each event, so the two
// decisions cannot disagree about the mode or the message's state.
MessageTapFacts ChatMessageActionsPart::tapFacts(const ChatMessage& m) const {
  MessageTapFacts f;
  f.searchMode = _core.fields()._searchMode;
  f.selectionMode = _selection._isSelectionMode();
  f.deleted = isDeletedMessage(m);
  f.hvPlaceholder = isHvPlaceholder(m);
  f.failed = m->localSendStatus == LocalSendStatus::failed;
  f.readOnly = _isCurrentChatReadonly();
  return f;
}

// The message comes by value, because the coroutine may wait for a sheet long after the caller's
// reference has ended. An outcome whose hook is not set ends quietly.
QCoro::Task<> ChatMessageActionsPart::_onMessageTap(ChatMessage message, bool onMedia) {
  switch (decideMessageTap(tapFacts(message))) {
    case MessageTapOutcome::jumpFromSearch:
      if (hooks.jumpFromSearch) {
        auto jump = hooks.jumpFromSearch(message);
        co_await jump;
      }
      co_return;
    case MessageTapOutcome::toggleSelection: _selection._toggleSelection(message); co_return;
    case MessageTapOutcome::ignore: co_return;
    case MessageTapOutcome::enableHvFromPlaceholder:
      if (hooks.enableHvModeFromPlaceholder) hooks.enableHvModeFromPlaceholder(message);
      co_return;
    case MessageTapOutcome::retrySheet: {
      auto sheet = _showRetryFailedSheet(message);
      co_await sheet;
      co_return;
    }
    case MessageTapOutcome::openMenu: {
      const ChatMessageActions actions = _buildMessageActionsFor(message, onMedia);
      // A set hook replaces the sheet altogether: no bubble is marked and nothing is awaited.
      if (hooks.openMenu) {
        hooks.openMenu(actions);
        co_return;
      }
      // The bubble stays marked while its menu (and what the menu's choice asks) is open.
      QPointer<ChatMessageActionsPart> self(this);
      const QString id = message->id;
      _core.fields()._menuMessageId = id;
      _core.rebuild();
      auto menu = showChatMessageActionsSheet(_core.screenWidget(), menuServices(), actions);
      co_await menu;
      // The mark is removed only if it is still this menu's. When the menu of message A ends while
      // the field already names B, clearing it would unmark the bubble whose menu is open.
      if (!self || !_core.mounted() || _core.fields()._menuMessageId != id) co_return;
      _core.fields()._menuMessageId.reset();
      _core.rebuild();
      co_return;
    }
  }
}

void ChatMessageActionsPart::_onMessageMediaMenu(const ChatMessage& message) {
  // Goes through the normal tap decision, so search, selection and failed messages behave as
  // usual; the flag only matters once a menu is built.
  fireAndForget(_onMessageTap(message, true), QStringLiteral("ChatDetail/onMessageMediaMenu"));
}

void ChatMessageActionsPart::_onMessageLongPress(const ChatMessage& message) {
  switch (decideMessageLongPress(tapFacts(message))) {
    case MessageLongPressOutcome::jumpFromSearch:
      if (hooks.jumpFromSearch) fireAndForget(hooks.jumpFromSearch(message), QStringLiteral("ChatDetail/jumpFromSearch"));
      return;
    case MessageLongPressOutcome::ignore: return;
    case MessageLongPressOutcome::startSelection: {
      _selection._startSelectionWithToolbar(message);
      QPointer<ChatMessageActionsPart> self(this);
      // The toolbar is placed one frame later, when the bubbles have been laid out for selection
      // mode. The screen may close in between, hence the checks inside.
      _core.afterNextFrame([self] {
        if (self && self->_core.mounted() && self->hooks.layoutReactionToolbar) self->hooks.layoutReactionToolbar();
      });
      return;
    }
    case MessageLongPressOutcome::toggleSelection: _selection._toggleSelection(message); return;
  }
}

// With text selected in bubble A, an empty report from B is ignored, an empty report from A clears
// both fields, and a text from B replaces A's.
void ChatMessageActionsPart::_onBubbleTextSelected(const QString& messageId, const QString& text) {
  // Another bubble clearing its own selection does not erase the current one.
  if (text.isEmpty() && messageId != _bubbleSelectedMessageId) return;
  _bubbleSelectedText = text;
  // Text and id go together: an id is held only while the text is not empty, which is what the
  // other methods test for.
  _bubbleSelectedMessageId = text.isEmpty() ? std::nullopt : std::optional<QString>(messageId);
}

// Keeps the selection as it stood when the right button went down, so the menu can still offer it
// if the click itself clears the highlight. The comparison is exact: right together with another
// button counts as another press and drops the snapshot.
void ChatMessageActionsPart::_onBubblePointerDown(Qt::MouseButtons buttons) {
  if (buttons == Qt::RightButton) {
    _menuSelectedText = _bubbleSelectedText;
    _menuSelectedMessageId = _bubbleSelectedMessageId;
  } else {
    _menuSelectedText.clear();
    _menuSelectedMessageId.reset();
  }
}

QString ChatMessageActionsPart::_selectedTextFor(const ChatMessage& m) const {
  // A snapshot outranks the live selection. If it belongs to another message the answer is empty,
  // even when this message has live text; only without a snapshot does the live selection count.
  if (_menuSelectedMessageId) return *_menuSelectedMessageId == m->id ? _menuSelectedText : QString();
  if (_bubbleSelectedMessageId == m->id) return _bubbleSelectedText;
  return QString();
}

// With nothing selected it returns false before touching the focus, so Esc can tell whether it was
// used up. Otherwise the focus leaves the bubble's text and goes back to the input.
bool ChatMessageActionsPart::_clearBubbleTextSelection() {
  if (!_bubbleSelectedMessageId) return false;
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  _bubbleSelectedText.clear();
  _bubbleSelectedMessageId.reset();
  focusInput();
  return true;
}

// ---- the record -------------------------------------------------------------------------

bool ChatMessageActionsPart::_canPrintMessage(const ChatMessage& m) const { return canPrintMessage(m); }
bool ChatMessageActionsPart::_canPinMessage(const ChatMessage& m) const { return canPinMessage(m, _currentChatOrNull()); }
bool ChatMessageActionsPart::_canDeleteMessage(const ChatMessage& m) const {
  return canDeleteMessage(m, _currentChatOrNull(), accountId());
}

bool ChatMessageActionsPart::printingAvailable() const { return bool(messageActionServices().printMessages); }

// Fills the menu record for one message; a callback left empty marks an action not offered. The
// callbacks hold the message by value and this object by QPointer, so they can be called late
// without reaching a deleted object.
ChatMessageActions ChatMessageActionsPart::_buildMessageActionsFor(const ChatMessage& m, bool onMedia) {
  QPointer<ChatMessageActionsPart> self(this);
  const std::optional<Chat> chat = _currentChatOrNull();
  const bool deleted = isDeletedMessage(m);
  const QString chatId = _core.fields().chatId;
  ChatMessageActions a{.message = m};
  a.onReply = [self, m] { if (self) self->_replyToMessage(m); };
  a.onForward = [self, m] { if (self) fireAndForget(self->_forwardMessage(m), QStringLiteral("ChatDetail/forward")); };
  // The raw text decides whether copying is offered, so a message of blanks only gets none; what
  // is copied is the text as shown.
  if (!m->text.trimmed().isEmpty()) {
    a.onCopy = [self, m] { if (self) fireAndForget(self->_copyMessageText(m), QStringLiteral("ChatDetail/copy")); };
  }
  // Captured by value, so copying and quoting use the text as it was when the menu was built, even
  // if the highlight has gone since.
  const QString selected = _selectedTextFor(m);
  if (!selected.isEmpty()) {
    a.onCopySelected = [self, selected] {
      if (self) fireAndForget(self->_copyTextToClipboard(selected), QStringLiteral("ChatDetail/copySelected"));
    };
    a.onQuoteSelected = [self, selected] { if (self) self->_insertQuoteIntoComposer(selected); };
  }
  if (offersEdit(m)) a.onEdit = [self, m] { if (self) self->_startEditMessage(m); };
  if (canDeleteMessage(m, chat, accountId())) {
    // Hands on the task of _confirmDeleteMessages, so the menu can wait for the outcome and learn
    // whether the message was really deleted.
    a.onDelete = [self, id = m->id]() -> QCoro::Task<bool> {
      if (!self) return answerFalse();
      return self->_confirmDeleteMessages({id});
    };
  }
  // A deleted message can be neither reacted to, starred nor selected; the actions outside this
  // block have conditions of their own.
  if (!deleted) {
    a.onReact = [self, m](const QString& emoji) { if (self) self->_react(m, emoji); };
    a.onToggleStar = [self, m] { if (self) fireAndForget(self->_toggleMessageStar(m), QStringLiteral("ChatDetail/star")); };
    a.onSelect = [self, m] { if (self) self->_selection._selectMessageFromMenu(m); };
  }
  if (const std::optional<MessageReaction> mine = m.myReaction(accountId())) a.myReaction = mine->symbol;
  a.isStarred = m->starred;
  if (canPinMessage(m, chat)) {
    a.onTogglePin = [self, m] { if (self) fireAndForget(self->_togglePinMessage(m), QStringLiteral("ChatDetail/pin")); };
  }
  a.isPinned = chat && chat->isMessagePinned(m->id);
  if (offersViews(m, chat)) a.onViews = [self, m] { if (self && self->hooks.showMessageViewsSheet) self->hooks.showMessageViewsSheet(m); };
  if (canPrintMessage(m) && printingAvailable()) {
    a.onPrint = [self, m] { if (self) fireAndForget(self->_printMessages({m}), QStringLiteral("ChatDetail/print")); };
  }
  a.showShortcutHints = false;
  a.onMedia = onMedia;
  (void)chatId;
  return a;
}

// ---- composer modes ---------------------------------------------------------------------

void ChatMessageActionsPart::setInputLength(int length) {
  // The length is pushed by hand wherever the text is set from code. Without a composer state
  // there is nothing to keep in step.
  if (ComposerUiState* ui = _core.fields()._composerUi) ui->setInputLength(length);
}

void ChatMessageActionsPart::focusInput() {
  if (hooks.focusInput) hooks.focusInput();
}

// Clears the input only when a message was being edited, since that text belongs to the message; a
// draft typed outside edit mode survives a reply or a forward. It does not rebuild, so the caller
// has to.
void ChatMessageActionsPart::leaveEditMode() {
  ChatScreenFields& f = _core.fields();
  if (!f._editingMessageId) return;
  f._editingMessageId.reset();
  if (f._inputController) f._inputController->clear();
  setInputLength(0);
}

// A reply shares the composer with other modes, so edit mode and the attachments, contact and
// forward source reset below are dropped before the rebuild. The hook runs first, while the
// composer's old state is still in place.
void ChatMessageActionsPart::_replyToMessage(const ChatMessage& m) {
  if (hooks.maybeEnableHvEncryptionForReply) hooks.maybeEnableHvEncryptionForReply(m);
  ChatScreenFields& f = _core.fields();
  f._replyTo = m;
  leaveEditMode();
  f._shareContact.reset();
  f._attachFile.reset();
  f._attachLocation.reset();
  f._forwardSource.reset();
  _core.rebuild();
  focusInput();
}

// Editing replaces whatever the composer was preparing, so reply, attachments, forward and share
// sources are dropped and the input takes the message's text. A draft in the input is overwritten.
void ChatMessageActionsPart::_startEditMessage(const ChatMessage& m) {
  ChatScreenFields& f = _core.fields();
  f._editingMessageId = m->id;
  f._replyTo.reset();
  f._shareContact.reset();
  f._attachFile.reset();
  f._attachLocation.reset();
  f._forwardSource.reset();
  f._shareSource.reset();
  // Mention tokens show as "@" + the user's name again, held as mentions.
  const auto [mentions, shown] = MentionEditingController::parseTextToMentionEntities(userNameResolvers(_core.app().data()).mention, m->text);
  if (f._inputController) f._inputController->setTextWithEntities(shown, mentions);
  // Counts the shown text, not the stored one, because a mention token and the name shown for it
  // may differ in length.
  setInputLength(int(shown.size()));
  _core.rebuild();
  focusInput();
  if (hooks.primeSpellCheck) hooks.primeSpellCheck();
}

void ChatMessageActionsPart::_cancelEditMessage() {
  leaveEditMode();
  _core.rebuild();
}

// Works on the current draft instead of replacing it. Both positions given to setValue are the end
// of the new text, so typing goes on after the quote; without an input controller nothing happens.
void ChatMessageActionsPart::_insertQuoteIntoComposer(const QString& text) {
  ChatScreenFields& f = _core.fields();
  if (!f._inputController) return;
  const QString next = quotedComposerText(f._inputController->text(), text);
  f._inputController->setValue(next, int(next.size()), int(next.size()));
  setInputLength(int(next.size()));
  focusInput();
  if (hooks.primeSpellCheck) hooks.primeSpellCheck();
}

// ---- copy -------------------------------------------------------------------------------

QString ChatMessageActionsPart::_shownTextOf(const ChatMessage& m) const {
  // Looks up secret mode by the message's own chat id rather than the screen's, so the answer goes
  // with the message.
  return hvTextAsShown(_hv, m->text, _core.app().data().hvEncryptedChatIds.contains(m->chatId));
}

QCoro::Task<> ChatMessageActionsPart::_copyMessageText(ChatMessage message) {
  auto copying = _copyTextToClipboard(_shownTextOf(message));
  co_await copying;
}

QCoro::Task<> ChatMessageActionsPart::_copyTextToClipboard(QString text) {
  if (text.isEmpty()) co_return;
  QApplication::clipboard()->setText(text);
  // The copy is already made at this point; the check guards only the paste state and the hint,
  // which need the screen.
  if (!_core.mounted()) co_return;
  if (hooks.refreshPasteAvailable) hooks.refreshPasteAvailable();
  if (hooks.showHoldHint) hooks.showHoldHint(textsFor(_core.screenWidget()).copiedToClipboard());
}

// ---- forward ----------------------------------------------------------------------------

QCoro::Task<> ChatMessageActionsPart::_forwardMessage(ChatMessage message) {
  auto forwarding = _forwardMessages({message});
  co_await forwarding;
}

// Lets the user pick the targets, then takes one of two ways. One chosen chat is opened with the
// messages as its forward source; with three chosen, this chat stays open and its composer state
// holds the messages with the three targets. A picker that is dismissed or returns an empty list
// changes nothing.
QCoro::Task<> ChatMessageActionsPart::_forwardMessages(QList<ChatMessage> messages) {
  if (messages.isEmpty()) co_return;
  QPointer<ChatMessageActionsPart> self(this);
  const AppData& data = _core.app().data();
  const ForwardExclusions excluded = forwardExclusionsFor(messages, _core.fields().chatId, data);
  ForwardPickerRequest request{excluded.chatIds, excluded.contactUserIds, messages};
  QWidget* context = _core.screenWidget();
  std::optional<QStringList> chosen;
  // A picker supplied as a service comes first. The built-in one takes sets, hence the conversion
  // of the two exclusion lists.
  if (const auto& picker = messageActionServices().showForwardChatPicker) {
    auto picking = picker(context, request);
    chosen = co_await picking;
  } else {
    auto picking = people::showForwardChatPicker(context, QSet<QString>(excluded.chatIds.begin(), excluded.chatIds.end()),
                                                 QSet<QString>(excluded.contactUserIds.begin(), excluded.contactUserIds.end()));
    chosen = co_await picking;
  }
  // The picker may have stayed open for a long time, so everything reached through the screen,
  // including the context pointer used below, is touched only after this check.
  if (!self || !self->_core.mounted() || !chosen || chosen->isEmpty()) co_return;
  ChatScreenFields& f = self->_core.fields();
  if (chosen->size() == 1) {
    // No target list is set here, since the chat being opened is itself the target.
    const ForwardSource source{f.chatId, messages, std::nullopt};
    if (self->hooks.openChatWithForward) {
      self->hooks.openChatWithForward(chosen->first(), source);
    } else {
      openChatDetail(context, chosen->first(), source);
    }
    co_return;
  }
  // The targets are stored with the source, because the messages are to leave from this chat and
  // not from the chats chosen. The other composer modes are cleared after it, and leaveEditMode()
  // does not touch the forward source.
  f._forwardSource = ForwardSource{f.chatId, messages, *chosen};
  self->leaveEditMode();
  f._replyTo.reset();
  f._shareContact.reset();
  f._attachFile.reset();
  f._attachLocation.reset();
  f._shareSource.reset();
  self->_core.rebuild();
  self->focusInput();
}

// ---- pin, star, react -------------------------------------------------------------------

void ChatMessageActionsPart::showError(const QString& message) {
  // Callers check that the screen is still mounted before coming here, because the fallback sheet
  // opens on the screen's widget.
  if (hooks.showApiError) {
    hooks.showApiError(message);
  } else {
    fireAndForget(kit::showApiErrorBottomSheet(_core.screenWidget(), kit::ApiErrorSheetRequest{.message = message}),
                  QStringLiteral("ChatDetail/showApiErrorBottomSheet"));
  }
}

namespace {

// The pin question of a P2P chat: the title with a push-pin icon, one
// settings row with a switch that starts off (a tap on the row or the switch
// flips it), then Cancel and Yes.
QWidget* pinQuestionBody(const QString& title, const QString& alsoFor, const QString& yes, const QString& cancel,
                         std::shared_ptr<bool> value) {
  // The route's result carries only yes or no, so the switch's state travels through the shared
  // bool, which the caller reads after the answer. It begins as false, matching the switch.
  auto* body = new QWidget();
  body->setObjectName(QStringLiteral("PinQuestion"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  column->addWidget(new kit::AppBottomSheetInfoIcon(kit::Icon::pin), 0, Qt::AlignHCenter);
  auto* heading = new QLabel(title);
  heading->setAlignment(Qt::AlignCenter);
  column->addWidget(heading);
  auto* toggle = new kit::SettingsSwitch(false);
  toggle->setObjectName(QStringLiteral("PinAlsoForSwitch"));
  QObject::connect(toggle, &QAbstractButton::toggled, toggle, [value](bool on) { *value = on; });
  QPointer<kit::SettingsSwitch> guard(toggle);
  kit::SettingsListRow::Options o;
  o.title = alsoFor;
  o.trailing = toggle;
  // Clicks the switch instead of writing the value, so a tap on the row passes through the same
  // toggled signal and the two cannot drift apart.
  o.onTap = [guard] { if (guard) guard->click(); };
  auto* row = new kit::SettingsListRow(o);
  row->setObjectName(QStringLiteral("PinAlsoForRow"));
  column->addWidget(row);
  auto* buttons = new QHBoxLayout();
  auto* no = new kit::SecondaryButton(kit::SecondaryButton::Options{.label = cancel});
  // Cancel closes with false and Yes with true; closing the sheet in another way leaves no such
  // answer, and the caller treats anything but true as a no.
  no->setOnPressed([no] { kit::closeRoute(no, false); });
  auto* ok = new kit::PrimaryButton(yes);
  ok->setObjectName(QStringLiteral("PinQuestionYes"));
  ok->setOnPressed([ok] { kit::closeRoute(ok, true); });
  buttons->addWidget(no);
  buttons->addWidget(ok);
  column->addLayout(buttons);
  return body;
}

}  // namespace

// A pinned message is unpinned at once, without a question. Otherwise the kind of chat decides:
// pin for all, pin for this account only, or ask first.
QCoro::Task<> ChatMessageActionsPart::_togglePinMessage(ChatMessage message) {
  QPointer<ChatMessageActionsPart> self(this);
  const std::optional<Chat> chat = _currentChatOrNull();
  if (!chat) co_return;
  if (chat->isMessagePinned(message->id)) {
    auto unpinning = _unpinMessage(message->id);
    co_await unpinning;
    co_return;
  }
  bool forAll = true;
  switch (pinAskFor(*chat, accountId())) {
    case PinAsk::forAll: forAll = true; break;
    case PinAsk::forMe: forAll = false; break;
    case PinAsk::ask: {
      const AppLocalizations t = textsFor(_core.screenWidget());
      // Shared between the sheet's body and this coroutine, so it stays valid whichever of them
      // ends first.
      auto both = std::make_shared<bool>(false);
      const QString title = t.pinMessageDialogText(), alsoFor = t.pinAlsoFor((*chat)->title);
      const QString yes = t.yes(), cancel = t.cancel();
      kit::Route* route = kit::openAppBottomSheet(
          _core.screenWidget(),
          [=](QWidget*) { return pinQuestionBody(title, alsoFor, yes, cancel, both); }, kit::AppSheetOptions{});
      auto asking = kit::awaitRouteAs<bool>(route);
      const std::optional<bool> answer = co_await asking;
      // An empty optional also differs from true, so this one test covers a dismissed sheet and
      // Cancel alike.
      if (!self || !self->_core.mounted() || answer != true) co_return;
      // Yes with the switch left off pins for this account only; with the switch on it pins for
      // the other side too.
      forAll = *both;
      break;
    }
  }
  // Using self needs no new check: the two direct cases have not waited for anything, and the
  // asking case has just checked it.
  auto pinning = self->_core.app().setMessagePinned(message, forAll);
  const ErrorText error = co_await pinning;
  if (error && self && self->_core.mounted()) self->showError(*error);
}

QCoro::Task<> ChatMessageActionsPart::_unpinMessage(QString messageId) {
  QPointer<ChatMessageActionsPart> self(this);
  auto unpinning = _core.app().unpinMessage(_core.fields().chatId, messageId);
  const ErrorText error = co_await unpinning;
  // An error is dropped when the screen has closed, as there is nowhere left to show it.
  if (error && self && self->_core.mounted()) self->showError(*error);
}

QCoro::Task<> ChatMessageActionsPart::_toggleMessageStar(ChatMessage message) {
  QPointer<ChatMessageActionsPart> self(this);
  // The new state is the opposite of what the message handed in says, and the result is awaited
  // only to report an error.
  auto starring = _core.app().setMessageStarred(_core.fields().chatId, message->id, !message->starred);
  const ErrorText error = co_await starring;
  if (error && self && self->_core.mounted()) self->showError(*error);
}

void ChatMessageActionsPart::_react(const ChatMessage& message, const QString& emoji) {
  fireAndForget(toggleReaction(&_core.app(), _core.fields().chatId, message->id, emoji),
                QStringLiteral("ChatDetail/toggleMessageReaction"));
}

// ---- delete -----------------------------------------------------------------------------

namespace {

// One id goes to the single-message call, two or more to the batch call. A controller that is gone
// yields an error text rather than an empty result, so the caller does not take the messages for
// deleted.
QCoro::Task<ErrorText> deleteIds(QPointer<AppController> app, QString chatId, QSet<QString> ids) {
  if (!app) co_return QStringLiteral("The chat is gone");
  if (ids.size() == 1) {
    auto one = app->deleteMessage(chatId, *ids.begin());
    const ErrorText error = co_await one;
    co_return error;
  }
  auto several = app->deleteMessages(chatId, ids);
  const ErrorText error = co_await several;
  co_return error;
}

}  // namespace

// True means that the user agreed, the deletion went through and the screen is still there. False
// does not prove that the messages remain: it is also the answer when the screen closed while the
// request was running.
QCoro::Task<bool> ChatMessageActionsPart::_confirmDeleteMessages(QSet<QString> ids) {
  if (ids.isEmpty()) co_return false;
  QPointer<ChatMessageActionsPart> self(this);
  QWidget* context = _core.screenWidget();
  const AppLocalizations t = textsFor(context);
  kit::Route* route = kit::openYesNoSheet(context, t.yes(), t.no(),
                                          ids.size() == 1 ? t.deleteMessageQuestion() : t.deleteMessagesQuestion(),
                                          QString(), kit::Icon::infoOutline, kDanger);
  auto asking = kit::awaitRouteAs<bool>(route);
  const std::optional<bool> answer = co_await asking;
  if (!self || !self->_core.mounted() || answer != true) co_return false;
  QPointer<AppController> app(&self->_core.app());
  const QString chatId = self->_core.fields().chatId;
  // The lambda holds copies and passes them to a free coroutine, so the request can finish under
  // the overlay even if this object is destroyed meanwhile.
  auto deleting = kit::runWithLoadingOverlay<ErrorText>(
      context, [app, chatId, ids]() -> QCoro::Task<ErrorText> { return deleteIds(app, chatId, ids); });
  const ErrorText error = co_await deleting;
  if (!self || !self->_core.mounted()) co_return false;
  if (error) {
    self->showError(*error);
    co_return false;
  }
  const std::optional<QString>& editing = self->_core.fields()._editingMessageId;
  // Without this the composer would go on editing a message that no longer exists.
  if (editing && ids.contains(*editing)) self->_cancelEditMessage();
  // Done only after success, so a failed deletion leaves the selection ready for another try.
  self->_selection.removeIds(ids);
  co_return true;
}

// ---- print ------------------------------------------------------------------------------

QCoro::Task<> ChatMessageActionsPart::_printMessages(QList<ChatMessage> messages) {
  const std::optional<Chat> chat = _currentChatOrNull();
  if (!chat) co_return;
  const MessageActionServices& services = messageActionServices();
  QWidget* context = _core.screenWidget();
  // Messages that print as a PDF go to the PDF service, which gets the file meta of the first one;
  // reading that meta relies on printsAsPdf having found one. Without that service they take the
  // ordinary way below.
  if (printsAsPdf(messages) && services.printPdfAttachment) {
    auto printing = services.printPdfAttachment(context, *effectiveFileMeta(messages.first()));
    co_await printing;
    co_return;
  }
  if (!services.printMessages) co_return;
  auto printing = services.printMessages(context, messages, *chat);
  co_await printing;
}

// ---- retry ------------------------------------------------------------------------------

namespace {

QWidget* retrySheetBody(QWidget*, const QString& detail, const AppLocalizations& t) {
  auto* body = new QWidget();
  body->setObjectName(QStringLiteral("RetryFailedSheet"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  auto* icon = new kit::AppBottomSheetInfoIcon(kit::Icon::errorOutline, kDanger, 64);
  column->addWidget(icon, 0, Qt::AlignHCenter);
  // The stored error is shown when there is one, otherwise the general text about the failed
  // sending.
  auto* text = new QLabel(detail.isEmpty() ? t.messageSendFailed() : detail);
  text->setObjectName(QStringLiteral("RetryFailedDetail"));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  // Limits a long error to eight lines so the buttons stay within reach: at a line spacing of 18
  // pixels the label grows to 144 at most.
  text->setMaximumHeight(text->fontMetrics().lineSpacing() * 8);
  column->addWidget(text);
  auto* retry = new kit::PrimaryButton(t.retry());
  retry->setObjectName(QStringLiteral("RetryFailedRetry"));
  // This string and the one on the delete button are the sheet's result, and _showRetryFailedSheet
  // compares against the same words; they have to be changed together.
  retry->setOnPressed([retry] { kit::closeRoute(retry, QStringLiteral("retry")); });
  column->addWidget(retry);
  kit::SecondaryButton::Options del;
  del.label = t.delete_();
  del.color = kDanger;
  auto* remove = new kit::SecondaryButton(del);
  remove->setObjectName(QStringLiteral("RetryFailedDelete"));
  remove->setOnPressed([remove] { kit::closeRoute(remove, QStringLiteral("delete")); });
  column->addWidget(remove);
  return body;
}

}  // namespace

// Asks what to do with a message that could not be sent. Closing the sheet without a choice gives
// no answer and leaves the message failed, so it can be tapped again.
QCoro::Task<> ChatMessageActionsPart::_showRetryFailedSheet(ChatMessage message) {
  QPointer<ChatMessageActionsPart> self(this);
  QWidget* context = _core.screenWidget();
  const QString detail = message->localSendError.value_or(QString()).trimmed();
  const AppLocalizations t = textsFor(context);
  kit::Route* route = kit::openAppBottomSheet(
      context, [detail, t](QWidget* c) { return retrySheetBody(c, detail, t); }, kit::AppSheetOptions{});
  auto asking = kit::awaitRouteAs<QString>(route);
  const std::optional<QString> answer = co_await asking;
  if (!self || !self->_core.mounted() || !answer) co_return;
  const QString chatId = self->_core.fields().chatId;
  if (*answer == QLatin1String("retry")) {
    // Shown before the wait, so the user sees a reaction at once however long the sending takes.
    if (self->hooks.showInlinePill) self->hooks.showInlinePill(t.retryingSend());
    auto retrying = self->_core.app().retrySendMessage(chatId, message->id);
    co_await retrying;
  } else if (*answer == QLatin1String("delete")) {
    // Goes to the controller's call for local failed messages, not through _confirmDeleteMessages,
    // so no second question is asked.
    auto dropping = self->_core.app().deleteLocalFailedMessage(chatId, message->id);
    co_await dropping;
  }
}

}  // namespace app
