/*
 * Wires a chat screen's pointer, hotkey and selection events to the helpers that act on messages,
 * and keeps the button bar shown while messages are selected. A tap goes from the pointer input
 * through link, reaction and tile checks to onTap(), and what is left over goes to the message
 * actions part. Each layout hands in the message list; the selection's ids are then resolved
 * against that list, and the result feeds the bar, the hotkeys and the copy, star and print paths.
 * The bar's callbacks check that the object is still alive, because they are stored in widgets and
 * may run later than the code that made them.
 */
#include "ui/chat_detail_screen/actions/chat_acting.h"

#include <QApplication>
#include <QClipboard>
#include <QPainter>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/sheets.h"
#include "app_ui_kit/step_wizard.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat_detail_screen/actions/bubble_pointer_input.h"
#include "ui/chat_detail_screen/actions/bubble_text_selection.h"
#include "ui/chat_detail_screen/actions/chat_message_actions_part.h"
#include "ui/chat_detail_screen/actions/chat_reaction_chips.h"
#include "ui/chat_detail_screen/actions/chat_reaction_toolbar.h"
#include "ui/chat_detail_screen/actions/message_action_services.h"
#include "ui/chat_detail_screen/actions/message_views.h"
#include "ui/chat_detail_screen/actions/selection_bar_rules.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/composer/composer_spell_inputs.h"
#include "ui/chat_detail_screen/parts/chat_composer_parts.h"
#include "ui/chat_detail_screen/parts/chat_jumps.h"
#include "ui/chat_detail_screen/parts/chat_secret_mode.h"
#include "ui/chat_detail_screen/parts/chat_selection.h"
#include "ui/location/location_preview.h"
#include "ui/message_lines/message_chip_summary.h"
#include "ui/people/user_actions.h"

namespace app {

using namespace std::chrono_literals;

namespace {

// Takes the part as a QPointer and the ids by value, because fireAndForget lets this coroutine run
// on after the caller has returned. The bool answer of _confirmDeleteMessages is dropped: that
// method shows its own errors and updates the selection itself.
QCoro::Task<> confirmDelete(QPointer<ChatMessageActionsPart> actions, QSet<QString> ids) {
  if (!actions) co_return;
  auto deleting = actions->_confirmDeleteMessages(ids);
  co_await deleting;
}

}  // namespace

// The order of creation matters for _actions, which _views receives by reference and whose hooks
// are filled in two steps: most of them here at once, the views sheet and the toolbar layout after
// those helpers exist. Lambdas that reach a helper through this read the member only when they
// run.
ChatActing::ChatActing(ChatDetailScreen& screen, Clock& clock, QObject* parent)
    : QObject(parent), _screen(screen), _clock(clock), _hintTimer(clock) {
  _actions = new ChatMessageActionsPart(screen, screen.selection(), screen.ports().hv, this);
  ChatMessageActionsPart::Hooks& h = _actions->hooks;
  ChatComposerParts& composer = screen.composerParts();
  h.focusInput = [&composer] { composer._focusInput(); };
  // Puts a text in the composer's hint and takes it away after the given time, but only if the
  // hint still holds that same text. If "A" is due to vanish and another path has set "B"
  // meanwhile, the comparison fails and "B" stays.
  auto hint = [this, &composer](const QString& text, std::chrono::milliseconds duration) {
    composer._setHoldHint(text);
    _hintTimer.start(duration, [&composer, text] {
      if (composer._holdHint == text) composer._setHoldHint(std::nullopt);
    });
  };
  // Both hooks share the one timer and the one hint slot; they differ only in time, 2 seconds for
  // a hint and 4 for a pill.
  h.showHoldHint = [hint](const QString& text) { hint(text, 2s); };
  h.showInlinePill = [hint](const QString& text) { hint(text, 4s); };
  h.refreshPasteAvailable = [&composer] { composer._refreshPasteAvailable(); };
  h.primeSpellCheck = [&screen] {
    // The engine is looked up at each call rather than captured, so a screen without one makes
    // this hook do nothing.
    if (SpellComposerEngine* spell = screen.fields()._spellEngine) {
      fireAndForget(spell->primeSpellCheck(), QStringLiteral("ChatDetail/primeSpellCheck"));
    }
  };
  // The hook stays empty when the screen's ports bring no error display. Code that reports errors
  // tests it for that reason and falls back to the kit's own error sheet.
  if (screen.ports().showApiError) {
    h.showApiError = [&screen](const QString& message) { screen.ports().showApiError(&screen, message); };
  }

  ChatSelection& selection = screen.selection();
  // Each of the three key callbacks answers whether the key had something to do: false for an
  // empty or unsuitable selection, true once the work has been started, not when it is finished.
  selection.onDeleteKey = [this] { return _deleteSelectionByHotkey(); };
  selection.onCopyKey = [this] { return _copySelectionByHotkey(); };
  selection.onPrintKey = [this] { return _printSelectionByHotkey(); };

  _toolbar = new ChatReactionToolbar(screen, this);
  _views = new ChatMessageViews(screen, *_actions, this);
  h.showMessageViewsSheet = [this](const ChatMessage& m) {
    fireAndForget(_views->_showMessageViewsSheet(m), QStringLiteral("ChatDetail/showMessageViewsSheet"));
  };
  h.layoutReactionToolbar = [this] { _toolbar->_layoutReactionToolbar(); };

  _pointer = new BubblePointerInput(*screen.viewport(), clock, this);
  // The text of a bubble selected with the mouse (not while selecting messages).
  _textSelection = new BubbleTextSelection(*screen.viewport(), this);
  // Asked as a callback, so the answer follows the selection mode as it changes instead of being
  // fixed when the object is made.
  _textSelection->enabled = [this] { return !_screen.selection()._isSelectionMode(); };
  _textSelection->onTextSelected = [this](const QString& id, const QString& text) { _actions->_onBubbleTextSelected(id, text); };
  _textSelection->onCopied = [this] {
    if (_actions->hooks.refreshPasteAvailable) _actions->hooks.refreshPasteAvailable();
  };
  _pointer->onAnyPointerDown = [this] { _toolbar->_hideReactionToolbar(); };
  // The buttons are passed on because a right press makes the actions part keep the text selected
  // at that moment for the menu, while another press drops what was kept.
  _pointer->onBubblePointerDown = [this](Qt::MouseButtons buttons) { _actions->_onBubblePointerDown(buttons); };
  // The checks run from the most specific target to the least. In search mode a link or a file
  // tile falls through to onTap(), where the tap counts as one on the message itself.
  _pointer->onTap = [this](const ChatMessage& m, const BubbleHit& hit) {
    // A link in the text opens through the link guard, except while searching.
    if (hit.link && !_screen.fields()._searchMode) return hit.link->tap();
    // A reaction chip toggles the account's reaction (the pointer never reports one while selecting).
    if (hit.part == BubbleHitPart::reaction) return _reactionChips->_onReactionChipTap(m, hit.reactionSymbol);
    // A file tile acts on its own tap (open, play, retry), except while searching.
    if (hit.tileTap && !_screen.fields()._searchMode) return hit.tileTap();
    onTap(m, int(hit.part));
  };
  _pointer->onLongPress = [this](const ChatMessage& m) { _actions->_onMessageLongPress(m); };
  // Made after the tap callback that uses it; this works because the callback reads the member at
  // the time of a tap, when the constructor has long finished.
  _reactionChips = new ChatReactionChips(screen, this);
  _pointer->onReactionLongPress = [this](const ChatMessage& m, const QString& symbol) {
    fireAndForget(_reactionChips->_showReactionUsersSheet(m, symbol), QStringLiteral("ChatDetail/showReactionUsersSheet"));
  };
  // A right click on a picture opens the message menu with its media actions.
  _pointer->onMediaSecondaryTap = [this](const ChatMessage& m) { _actions->_onMessageMediaMenu(m); };
  _pointer->onSecondaryTap = [this](const ChatMessage& m) {
    fireAndForget(_actions->_onMessageTap(m), QStringLiteral("ChatDetail/onMessageSecondaryTap"));
  };
}

// Turns the int back into a BubbleHitPart and sends parts with a meaning of their own to their
// handlers. Each of those branches returns even when it finds nothing to do, so such a tap does
// not open the message menu as well.
void ChatActing::onTap(const ChatMessage& m, int part) {
  const auto hit = BubbleHitPart(part);
  // While searching or selecting, the special parts lose their meaning: the tap drops to the last
  // line, where _onMessageTap decides by mode. A tap on a reply quote during selection is thus
  // handled as a tap on the whole message.
  const bool plainTap = _screen.fields()._searchMode || _screen.selection()._isSelectionMode();
  if (hit == BubbleHitPart::mediaMenu && !plainTap) {
    _actions->_onMessageMediaMenu(m);
    return;
  }
  if (hit == BubbleHitPart::replyQuote && !plainTap) {
    _screen.jumps()._onReplyQuoteTap(m);
    return;
  }
  if (hit == BubbleHitPart::hvRead && !plainTap) {
    fireAndForget(_screen.secretMode()._hvReadTap(m), QStringLiteral("ChatDetail/hvReadTap"));
    return;
  }
  if (hit == BubbleHitPart::jumpBack && !plainTap) {
    // A second tap while a jump is still running is swallowed, so two jumps do not compete for the
    // scroll position.
    if (!_screen.fields()._jumpInFlight)
      fireAndForget(_screen.jumps()._backToReplyAnchor(), QStringLiteral("ChatDetail/backToReplyAnchor"));
    return;
  }
  // A location's map (a forwarded one's too) opens the place on the web map.
  if (hit == BubbleHitPart::locationMap && !plainTap) {
    const ChatMessage* forwarded = m.forwarded();
    // A forwarded message carries its location in the inner message, so that one's meta is read
    // when there is one. If the meta does not parse as a location, the tap does nothing.
    if (const auto location = LocationMessageMeta::tryParse(forwarded ? (*forwarded)->meta : m->meta))
      fireAndForget(openLocationInExternalMaps(*location), QStringLiteral("ChatDetail/openLocation"));
    return;
  }
  // A group sender's avatar opens the direct chat with the sender, over this chat.
  if (hit == BubbleHitPart::avatar && !plainTap) {
    fireAndForget(people::openChatWithUser(&_screen, m->userId.value_or(QString()).trimmed(), false),
                  QStringLiteral("ChatDetail/openChatWithSender"));
    return;
  }
  fireAndForget(_actions->_onMessageTap(m), QStringLiteral("ChatDetail/onMessageTap"));
}

// The list must be stored before the bar is built, since selectedMessages() resolves the ids
// against _messages. The toolbar is updated after a leftover toolbar id has been cleared, so it
// does not work from a selection that has ended.
void ChatActing::onLayout(const QList<ChatMessage>& messages, ChatScreenMode mode) {
  _messages = messages;
  ChatSelection& selection = _screen.selection();
  // Selection left by another path (the Esc chain) takes the toolbar with it.
  if (!selection._isSelectionMode()) selection._reactionToolbarMessageId.reset();
  _toolbar->update();
  if (mode == ChatScreenMode::selection) {
    buildSelectionBottomBar(selectedMessages());
  } else if (_bar) {
    // Hidden rather than deleted, so the next selection can reuse the same widget and its buttons.
    _bar->hide();
  }
}

// Resolves the selected ids to messages in list order, whatever order the set yields. With the
// list a, b, c, d and the ids d, b, x the positions found are 3 and 1; sorted to 1 and 3 they give
// b, d, and x is left out because the list has no such message.
QList<ChatMessage> ChatActing::selectedMessages() const {
  const QSet<QString>& ids = _screen.fields()._selectedIds;
  if (ids.isEmpty()) return {};
  // The positions by id, made once per list (a tap in a long chat looks up its few ids only).
  if (_indexedList != _messages.constData() || _index.size() > _messages.size()) {
    // The old positions have to go first, or ids that left the list would still point into it.
    // Should an id occur twice, QHash::insert keeps the later position.
    _index.clear();
    _index.reserve(_messages.size());
    for (qsizetype i = 0; i < _messages.size(); ++i) _index.insert(_messages.at(i)->id, i);
    _indexedList = _messages.constData();
  }
  QList<qsizetype> at;
  for (const QString& id : ids) {
    if (const auto found = _index.constFind(id); found != _index.constEnd()) at.append(*found);
  }
  // A QSet has no fixed order, so without this sort a copied or printed selection could come out
  // shuffled.
  std::sort(at.begin(), at.end());
  QList<ChatMessage> out;
  out.reserve(at.size());
  for (qsizetype i : at) out.append(_messages.at(i));
  return out;
}

// Picks the name shown for a sender. An own message gets the account name, or the localized "me"
// text when that is empty; another's gets its sender name if not blank, then the name of the
// contact with the same trimmed id, and a dash when nothing fits.
QString ChatActing::senderLabel(const ChatMessage& m) const {
  const AppData& data = _screen.app().data();
  if (m->isMe) return data.accountName.isEmpty() ? textsFor(&_screen).chatListMePrefix() : data.accountName;
  if (!m->senderName.trimmed().isEmpty()) return m->senderName;
  const QString id = m->userId.value_or(QString()).trimmed();
  for (const PelorinContact& c : data.pelorinContacts) {
    // The test for an empty id keeps a message without a user id from taking the name of a contact
    // whose id is blank.
    if (c.id.trimmed() == id && !id.isEmpty() && !c.name.isEmpty()) return c.name;
  }
  return QStringLiteral("—");
}

// Joins the selection into one text from three sources per message: the text as shown, the
// sender's label and a short summary. An empty list or an empty result returns early, leaving the
// clipboard, the hint and the selection as they were.
QCoro::Task<> ChatActing::_copySelectedMessages(QList<ChatMessage> messages) {
  if (messages.isEmpty()) co_return;
  const AppLocalizations t = textsFor(&_screen);
  const QString text = copiedSelectionText(
      messages, [this](const ChatMessage& m) { return _actions->_shownTextOf(m); },
      [this](const ChatMessage& m) { return senderLabel(m); },
      [&t](const ChatMessage& m) { return summarizeMessageForChip(t, &m, std::nullopt).text; });
  if (text.isEmpty()) co_return;
  QApplication::clipboard()->setText(text);
  // The clipboard is written before this check, so the copy holds even when the screen is going
  // away; only the hint and the end of the selection need the screen.
  if (!_screen.mounted()) co_return;
  _actions->hooks.refreshPasteAvailable();
  _actions->hooks.showHoldHint(t.copiedToClipboard());
  _screen.selection()._exitSelectionMode();
}

// Brings all the messages to one state instead of flipping each. With starred, unstarred, starred
// the target is "starred" and one request is sent; with all three starred the target is
// "unstarred" and three are sent, one after the other.
QCoro::Task<> ChatActing::_toggleStarForMessages(QList<ChatMessage> messages) {
  QPointer<ChatActing> self(this);
  // Removed before the vote below, since an unstarred deleted message would otherwise turn "unstar
  // all" into "star all".
  messages.removeIf([](const ChatMessage& m) { return isDeletedMessage(m); });
  if (messages.isEmpty()) co_return;
  const bool allStarred = std::all_of(messages.begin(), messages.end(), [](const ChatMessage& m) { return m->starred; });
  const bool target = !allStarred;
  // Controller and chat id are taken before the first await, so the loop can finish its requests
  // without this object. Only the error display at the end needs it again.
  QPointer<AppController> app(&_screen.app());
  const QString chatId = _screen.fields().chatId;
  std::optional<QString> firstError;
  for (const ChatMessage& m : messages) {
    if (m->starred == target || !app) continue;
    auto starring = app->setMessageStarred(chatId, m->id, target);
    const ErrorText error = co_await starring;
    // One failure does not stop the rest; the first error is kept and shown once, after the loop.
    if (error && !firstError) firstError = error;
  }
  if (self && self->_screen.mounted() && firstError) {
    if (self->_actions->hooks.showApiError) {
      self->_actions->hooks.showApiError(*firstError);
    } else {
      fireAndForget(kit::showApiErrorBottomSheet(&self->_screen, kit::ApiErrorSheetRequest{.message = *firstError}),
                    QStringLiteral("ChatDetail/showApiErrorBottomSheet"));
    }
  }
}

// All or nothing: a single message that may not be deleted makes the key do nothing, rather than
// delete part of what the user sees selected. The selection is left alone here, since
// _confirmDeleteMessages takes the ids out once the deletion has succeeded.
bool ChatActing::_deleteSelectionByHotkey() {
  const QList<ChatMessage> selected = selectedMessages();
  if (selected.isEmpty()) return false;
  QSet<QString> ids;
  for (const ChatMessage& m : selected) {
    if (!_actions->_canDeleteMessage(m)) return false;
    ids.insert(m->id);
  }
  fireAndForget(confirmDelete(_actions, ids), QStringLiteral("ChatDetail/deleteSelectionByHotkey"));
  return true;
}

bool ChatActing::_copySelectionByHotkey() {
  const QList<ChatMessage> selected = selectedMessages();
  if (selected.isEmpty()) return false;
  fireAndForget(_copySelectedMessages(selected), QStringLiteral("ChatDetail/copySelectionByHotkey"));
  return true;
}

// Unlike deletion, this filters: of three selected messages with one unprintable, the other two
// are printed. The bar's print button comes through here too, so both follow the same rule.
bool ChatActing::_printSelectionByHotkey() {
  if (!_actions->printingAvailable()) return false;
  QList<ChatMessage> printable = selectedMessages();
  printable.removeIf([this](const ChatMessage& m) { return !_actions->_canPrintMessage(m); });
  if (printable.isEmpty()) return false;
  // Selection mode may end only now, because the list above is built from the selected ids; the
  // printing works on its own copy.
  _screen.selection()._exitSelectionMode();
  fireAndForget(_actions->_printMessages(printable), QStringLiteral("ChatDetail/printSelectionByHotkey"));
  return true;
}

namespace {

// The selection bottom bar's place: the bar's height and the surface behind it.
class SelectionBottomArea : public QWidget {
 public:
  explicit SelectionBottomArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChatSelectionBottomBar"));
    // It fills itself: a button that goes or moves repaints the area alone, not the screen beneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  void setBar(QWidget* bar) {
    _bar = bar;
    if (bar) bar->setGeometry(rect());
    // The size hint changes from the 320 by 48 placeholder to the bar's own, so the parent layout
    // has to be told to ask again.
    updateGeometry();
  }
  QSize sizeHint() const override { return _bar ? _bar->sizeHint() : QSize(320, 48); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (_bar) _bar->setGeometry(rect());
  }
  // Has to cover the whole rectangle, because with WA_OpaquePaintEvent Qt does not clear the
  // background first and gaps would show old pixels. The one-pixel line is drawn second, or the
  // surface colour would cover it.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), kit::ThemeData::of(this).colors.surface);
    p.fillRect(QRect(0, 0, width(), 1), kit::ListColors::separator(this));
  }

 private:
  QPointer<QWidget> _bar;
};

}  // namespace

// Until this has been called, and again after the area is destroyed, buildSelectionBottomBar()
// finds no host and returns.
QWidget* ChatActing::makeSelectionBottomArea(QWidget* parent) {
  _barArea = new SelectionBottomArea(parent);
  return _barArea;
}

// Works in three steps: the plan names the actions that fit the selection, the slots say how many
// of them find room, and the lists are then cut accordingly into primary, secondary and trailing
// entries.
void ChatActing::buildSelectionBottomBar(const QList<ChatMessage>& selected) {
  // The static cast holds because makeSelectionBottomArea() is the only place that sets _barArea.
  auto* host = static_cast<SelectionBottomArea*>(_barArea.data());
  if (!host) return;
  // Selected ids none of whose messages are shown (yet) leave nothing to act on.
  if (selected.isEmpty()) {
    if (_bar) _bar->hide();
    return;
  }
  const AppLocalizations t = textsFor(&_screen);
  const int n = int(selected.size());
  const bool single = n == 1;
  // Own and deletable must hold for all the messages, so they start true and one exception turns
  // them off; printable needs only one, so it starts false.
  bool allOwn = n > 0, canDeleteAll = n > 0, anyPrintable = false;
  for (const ChatMessage& m : selected) {
    allOwn = allOwn && m->isMe;
    canDeleteAll = canDeleteAll && _actions->_canDeleteMessage(m);
    anyPrintable = anyPrintable || _actions->_canPrintMessage(m);
  }
  const SelectionActionPlan plan = selectionActionsFor(
      selected, {allOwn, anyPrintable && _actions->printingAvailable(), _actions->secretModeOn()});
  QPointer<ChatActing> self(this);
  QList<kit::SelectionBarAction> actions;
  for (SelectionActionKind kind : plan.actions) {
    switch (kind) {
      case SelectionActionKind::copy:
        // The messages are looked up again at the tap rather than captured, so the copy follows
        // the selection as it is then.
        actions.append({kit::Icon::copy, plan.copyIsText ? t.copyText() : t.copy(), [self] {
                          if (self) fireAndForget(self->_copySelectedMessages(self->selectedMessages()), QStringLiteral("ChatDetail/copySelection"));
                        }});
        break;
      case SelectionActionKind::copyImage:
        // The meta is copied into the callback, so ending the selection first does not take the
        // picture away. Reading plan.image relies on the plan listing this action only together
        // with an image.
        actions.append({kit::Icon::image, t.copyImage(), [self, meta = *plan.image] {
                          if (!self) return;
                          self->_screen.selection()._exitSelectionMode();
                          if (const auto& copy = messageActionServices().copyImageToClipboardFromMeta) {
                            fireAndForget(copy(&self->_screen, meta), QStringLiteral("ChatDetail/copyImage"));
                          }
                        }});
        break;
      case SelectionActionKind::print:
        actions.append({kit::Icon::file, t.print(), [self] {
                          if (self) self->_printSelectionByHotkey();
                        }});
        break;
      case SelectionActionKind::star:
        actions.append({kit::Icon::star, plan.allStarred ? t.removeFromStarred() : t.addToStarred(), [self] {
                          if (!self) return;
                          // Read before selection mode ends, because the lookup goes through the
                          // selected ids.
                          const QList<ChatMessage> selected = self->selectedMessages();
                          self->_screen.selection()._exitSelectionMode();
                          fireAndForget(self->_toggleStarForMessages(selected), QStringLiteral("ChatDetail/starSelection"));
                        }});
        break;
      case SelectionActionKind::edit:
        actions.append({kit::Icon::edit, t.edit(), [self, m = selected.first()] {
                          if (!self) return;
                          self->_screen.selection()._exitSelectionMode();
                          self->_actions->_startEditMessage(m);
                        }});
        break;
    }
  }
  // With four actions and inBar at 2, the first two become bar buttons and the last two go to the
  // overflow menu. The slots also decide where delete goes, so they must get the same canDeleteAll
  // that fills the entry below; reading it further down depends on that.
  const SelectionBarSlots slots_ = selectionBarSlots(int(actions.size()), single, canDeleteAll);
  std::optional<kit::SelectionBarAction> del;
  if (canDeleteAll) {
    del = kit::SelectionBarAction{kit::Icon::deleteIcon, t.delete_(), [self] {
                                    if (!self) return;
                                    QSet<QString> ids;
                                    for (const ChatMessage& m : self->selectedMessages()) ids.insert(m->id);
                                    fireAndForget(confirmDelete(self->_actions, ids), QStringLiteral("ChatDetail/deleteSelection"));
                                  }, true};
  }
  const QList<kit::SelectionBarAction> overflow = actions.mid(slots_.inBar);
  std::optional<kit::SelectionBarAction> more;
  if (slots_.overflowEntry) {
    more = kit::SelectionBarAction{kit::Icon::expandMore, t.selectedCount(n), [self, overflow, n] {
                                     if (!self) return;
                                     QList<kit::MenuEntry> rows;
                                     for (const kit::SelectionBarAction& a : overflow) {
                                       // The sheet is closed before the action runs, so a sheet
                                       // opened by the action itself is not the one being closed.
                                       rows.append(kit::AppBottomSheetMenuItem(a.icon, a.label, [run = a.onTap](QWidget* row) {
                                         kit::closeRoute(row);
                                         run();
                                       }));
                                     }
                                     const QString title = textsFor(&self->_screen).selectedCount(n);
                                     kit::openAppBottomSheet(&self->_screen, [rows, title](QWidget*) -> QWidget* {
                                       return new kit::AppBottomSheetMenu(rows, title);
                                     });
                                   }};
  }
  QList<kit::SelectionBarAction> primary;
  // A reply needs exactly one target, so the button exists for a single message only, and that
  // message is captured when the bar is built.
  if (single) {
    primary.append({kit::Icon::reply, t.messageReply(), [self, m = selected.first()] {
                      if (!self) return;
                      self->_screen.selection()._exitSelectionMode();
                      self->_actions->_replyToMessage(m);
                    }});
  }
  primary.append({kit::Icon::reply, t.messageForward(), [self] {
                    if (!self) return;
                    QList<ChatMessage> sorted = self->selectedMessages();
                    // Puts the messages in timeline order for the recipient; messages that compare
                    // equal keep their order in the list.
                    std::stable_sort(sorted.begin(), sorted.end(), ChatMessage::timelineLess);
                    self->_screen.selection()._exitSelectionMode();
                    fireAndForget(self->_actions->_forwardMessages(sorted), QStringLiteral("ChatDetail/forwardSelection"));
                  }, false, true});
  QList<kit::SelectionBarAction> secondary = actions.mid(0, slots_.inBar);
  if (slots_.deleteInSecondary) secondary.append(*del);
  std::optional<kit::SelectionBarAction> trailing;
  if (slots_.trailing == SelectionBarSlots::Trailing::overflow) trailing = more;
  if (slots_.trailing == SelectionBarSlots::Trailing::deleteEntry) trailing = del;
  // The bar keeps the buttons that look the same: a tap repaints only the entries that changed.
  if (auto* bar = qobject_cast<kit::SelectionBottomBar*>(_bar.data())) {
    bar->setActions(primary, secondary, trailing);
    bar->show();
    return;
  }
  // The first build makes the bar as a child of the area. The explicit show() is needed because Qt
  // does not show a child added to an already visible parent by itself.
  auto* bar = new kit::SelectionBottomBar(primary, secondary, trailing, host);
  bar->setObjectName(QStringLiteral("ChatSelectionActions"));
  bar->show();
  _bar = bar;
  host->setBar(bar);
}

// Clears the remembered text first and the bubble's highlight second. If the highlight then
// reports an empty text, _onBubbleTextSelected ignores it, the id being gone already. False means
// there was no selected text and Esc did nothing here.
bool ChatActing::handleEsc() {
  const bool cleared = _actions->_clearBubbleTextSelection();
  if (cleared) _textSelection->clear();
  return cleared;
}

}  // namespace app
