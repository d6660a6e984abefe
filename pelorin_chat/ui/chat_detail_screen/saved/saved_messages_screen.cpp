/*
 * Shows one chat's pinned or starred messages and lets the user open a menu on them or select
 * several. The first show starts a single load, and its result, like each change to the selection
 * or the application state, ends in a full rebuild that derives the bar, the body and the row maps
 * from the fields. Clicks reach the screen through an event filter on the viewport, which turns a
 * row key back into a message. Server calls are coroutines that hold a guarded pointer to the
 * screen and check it after each wait, since the screen may be closed meanwhile.
 */
#include "ui/chat_detail_screen/saved/saved_messages_screen.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "domain/hv/hv_helpers.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat_detail_screen/bubbles/bubble_row_factory.h"
#include "ui/chat_detail_screen/chat_app_bar.h"
#include "ui/chat_detail_screen/timeline/timeline_items.h"
#include "ui/chat_detail_screen/timeline/timeline_stand_in_rows.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app {

namespace {

constexpr int kBarHeight = 56;
constexpr qint64 kLongPressMs = 500;

// Takes everything by value and doesn't touch the screen, so it can run on after the screen is
// gone. One id uses the single-message call; several go as a set, which drops their order.
QCoro::Task<std::optional<QString>> deleteOn(QPointer<AppController> app, QString chatId, QList<QString> ids) {
  if (!app) co_return std::nullopt;
  if (ids.size() == 1) {
    auto deleting = app->deleteMessage(chatId, ids.first());
    co_return co_await deleting;
  }
  auto deleting = app->deleteMessages(chatId, QSet<QString>(ids.begin(), ids.end()));
  co_return co_await deleting;
}

}  // namespace

SavedMessagesScreen::SavedMessagesScreen(SavedMessagesArgs args, AppController& app, Clock& clock, HvService* hv,
                                         QWidget* parent)
    : QWidget(parent), _args(std::move(args)), _app(&app), _clock(clock), _hv(hv),
      _builder(std::make_unique<TimelineItemBuilder>(clock)) {
  setObjectName(QStringLiteral("SavedMessagesScreen"));
  const AppLocalizations t = textsFor(this);
  _bar = new QWidget(this);
  _back = new kit::AppBarBackButton(t.back(), t.close());
  _back->setParent(_bar);
  _close = new BarIconButton(kit::Icon::close, _bar);
  _close->setToolTip(t.cancel());
  _title = new QLabel(_bar);
  _title->setObjectName(QStringLiteral("SavedMessagesTitle"));
  _unmarkAll = new BarIconButton(_isPinned() ? kit::Icon::pin : kit::Icon::star, _bar);
  _unmarkAll->setObjectName(QStringLiteral("SavedUnmark"));
  _unmarkAll->setToolTip(_isPinned() ? t.unpinMessage() : t.removeFromStarred());
  _forward = new BarIconButton(kit::Icon::reply, _bar, true);
  _forward->setObjectName(QStringLiteral("SavedForward"));
  _forward->setToolTip(t.messageForward());
  // Held by its concrete type first, because `color` can't be reached through the QAbstractButton
  // pointer in `_delete`.
  auto* del = new BarIconButton(kit::Icon::deleteIcon, _bar);
  del->color = kit::ThemeData::of(this).colors.error;
  _delete = del;
  _delete->setObjectName(QStringLiteral("SavedDelete"));
  _delete->setToolTip(t.delete_());
  _viewport = new TimelineViewport(clock, this);
  _viewport->setObjectName(QStringLiteral("SavedMessagesList"));
  _viewport->installEventFilter(this);
  _state = new QLabel(this);
  _state->setObjectName(QStringLiteral("SavedMessagesState"));
  _state->setAlignment(Qt::AlignCenter);
  _state->setWordWrap(true);

  QPointer<SavedMessagesScreen> self(this);
  connect(_back, &QAbstractButton::clicked, this, [this] {
    if (kit::Route* route = kit::Route::of(this); route && route->navigator()) route->navigator()->maybePop();
  });
  connect(_close, &QAbstractButton::clicked, this, &SavedMessagesScreen::_exitSelection);
  connect(_unmarkAll, &QAbstractButton::clicked, this, [self] {
    if (self) fireAndForget(self->_unmarkSelected(), QStringLiteral("Saved/unmarkSelected"));
  });
  connect(_forward, &QAbstractButton::clicked, this, &SavedMessagesScreen::_forwardSelected);
  connect(_delete, &QAbstractButton::clicked, this, [self] {
    if (self) fireAndForget(self->_confirmDeleteSelected(), QStringLiteral("Saved/delete"));
  });
  // It rebuilds on every change of the application state.
  connect(&app, &AppController::stateChanged, this, &SavedMessagesScreen::rebuild);
  // Runs before anything is loaded, so the body starts in its "loading" state.
  rebuild();
}

SavedMessagesScreen::~SavedMessagesScreen() {
  // The guarded pointer is null if the route was destroyed first; otherwise the route must not
  // keep a blocker that points at a dead widget.
  if (_blockedRoute) _blockedRoute->removePopBlocker(this);
}

void SavedMessagesScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A widget can be shown many times; the flag keeps the load and the route connection to the
  // first one.
  if (_started) return;
  _started = true;
  if (kit::Route* route = kit::Route::of(this)) {
    // Back while selecting clears the selection instead of closing.
    connect(route, &kit::Route::popRefused, this, [this] {
      if (_selecting) _exitSelection();
    });
  }
  fireAndForget(_load(), QStringLiteral("Saved/load"));
}

QCoro::Task<> SavedMessagesScreen::_load() {
  QPointer<SavedMessagesScreen> self(this);
  if (!_app) co_return;
  MessagesOrError result;
  if (_isPinned()) {
    auto loading = _app->loadPinnedMessages(_args.chatId);
    result = co_await loading;
  } else {
    auto loading = _app->fetchStarredMessages(_args.chatId);
    result = co_await loading;
  }
  // The screen may have been destroyed during the wait, so no member may be touched before this
  // check.
  if (!self) co_return;
  self->_messages = result.messages;
  self->_error = result.error;
  self->_loading = false;
  self->rebuild();
}

// Walks the loaded messages, not the ids, so the result is in list order, and a selected id that
// is no longer loaded drops out.
QList<ChatMessage> SavedMessagesScreen::_selectedMessages() const {
  QList<ChatMessage> out;
  for (const ChatMessage& m : _messages) {
    if (_selectedIds.contains(m->id)) out << m;
  }
  return out;
}

bool SavedMessagesScreen::deleteOffered() const {
  const QList<ChatMessage> selected = _selectedMessages();
  // `all_of` is true for an empty range, so without the first test delete would be offered with
  // nothing selected.
  return !selected.isEmpty() && std::all_of(selected.begin(), selected.end(), [](const ChatMessage& m) { return m->isMe; });
}

// The order matters: the list is empty while loading and may be empty after an error, so "empty"
// is decided only after both are ruled out.
QString SavedMessagesScreen::bodyState() const {
  if (_loading) return QStringLiteral("loading");
  if (_error) return QStringLiteral("error");
  if (_messages.isEmpty()) return QStringLiteral("empty");
  return QStringLiteral("list");
}

QStringList SavedMessagesScreen::rowKeys() const { return _keys; }

QString SavedMessagesScreen::barTitle() const { return _title->text(); }

// ---- the menu ---------------------------------------------------------------------

ChatMessageActions SavedMessagesScreen::_menuActionsFor(const ChatMessage& m) {
  // Each action captures the guarded pointer and its own copy of the message, so a menu still open
  // after a rebuild or after the screen has closed doesn't reach freed data.
  QPointer<SavedMessagesScreen> self(this);
  ChatMessageActions a{.message = m};
  a.onGoToMessage = [self, m] {
    if (self) self->close(m);
  };
  // A message whose text is empty or only white space gets no copy action.
  if (!m->text.trimmed().isEmpty()) {
    a.onCopy = [self, m] {
      if (!self || !self->_app) return;
      // Looked up when the user copies, not when the menu is made, so it follows the chat's state
      // at that moment.
      const bool secret = self->_app->data().hvEncryptedChatIds.contains(m->chatId);
      const QString shown = hvTextAsShown(self->_hv, m->text, secret);
      fireAndForget(kit::copyToClipboardWithToast(self, shown, textsFor(self).copiedToClipboard()),
                    QStringLiteral("Saved/copy"));
    };
  }
  auto unmark = [self, m] {
    if (self) fireAndForget(self->_unmarkSingle(m), QStringLiteral("Saved/unmark"));
  };
  // The list decides which single toggle the menu gets; both do the same unmark, and the flag
  // beside it marks the message as currently pinned or starred.
  if (_isPinned()) {
    a.onTogglePin = unmark;
    a.isPinned = true;
  } else {
    a.onToggleStar = unmark;
    a.isStarred = true;
  }
  a.showShortcutHints = false;
  a.onMedia = false;
  return a;
}

void SavedMessagesScreen::_showMessageMenu(const ChatMessage& m) {
  const ChatMessageActions actions = _menuActionsFor(m);
  if (openMenu) {
    openMenu(actions);
    return;
  }
  MessageMenuServices services;
  QPointer<SavedMessagesScreen> self(this);
  services.secretModeOn = [self](const QString& chatId) {
    return self && self->_app && self->_app->data().hvEncryptedChatIds.contains(chatId);
  };
  // Without the screen there is no service to ask, so the text comes back unchanged.
  services.textAsShown = [self](const QString& text) { return self ? hvTextAsShown(self->_hv, text, true) : text; };
  fireAndForget(showChatMessageActionsSheet(this, services, actions), QStringLiteral("Saved/menu"));
}

void SavedMessagesScreen::_onTap(const ChatMessage& m) {
  if (_selecting) {
    _toggleSelection(m);
  } else {
    _showMessageMenu(m);
  }
}

void SavedMessagesScreen::close(const ChatMessage& m) {
  _chosen = m;
  // Must come before the pop: the opener resumes when the route closes and reads the message
  // stored by this callback.
  if (_args.onChosen) _args.onChosen(m);
  if (kit::Route* route = kit::Route::of(this); route && route->navigator()) {
    // Lifts the blocker first, so a selection still in progress isn't left blocking the route that
    // is about to close.
    if (_blockedRoute) _blockedRoute->removePopBlocker(this);
    route->navigator()->pop(QVariant(m->id));
  }
}

// ---- selection ----------------------------------------------------------------------

void SavedMessagesScreen::_enterOrToggleSelection(const ChatMessage& m) {
  // Set before the toggle, which rebuilds and reads it. A long press on a message that is already
  // selected deselects it.
  _selecting = true;
  _toggleSelection(m);
}

void SavedMessagesScreen::_toggleSelection(const ChatMessage& m) {
  if (_selectedIds.contains(m->id)) {
    _selectedIds.removeAll(m->id);
  } else {
    _selectedIds << m->id;
  }
  // Removing the last id also ends multi-select: with only A selected, a tap on A empties the list
  // and brings the normal bar back.
  if (_selectedIds.isEmpty()) _selecting = false;
  rebuild();
}

void SavedMessagesScreen::_exitSelection() {
  _selecting = false;
  _selectedIds.clear();
  rebuild();
}

// ---- unmark, forward, delete ----------------------------------------------------------

QCoro::Task<std::optional<QString>> SavedMessagesScreen::_unmark(QString messageId) {
  // The result is the error text, or nullopt when there is none to show.
  if (!_app) co_return std::nullopt;
  if (_isPinned()) {
    auto unpinning = _app->unpinMessage(_args.chatId, messageId);
    co_return co_await unpinning;
  }
  auto unstarring = _app->setMessageStarred(_args.chatId, messageId, false);
  co_return co_await unstarring;
}

// The message is taken by value, so the coroutine still owns it after the wait, whatever happens
// to the list.
QCoro::Task<> SavedMessagesScreen::_unmarkSingle(ChatMessage m) {
  QPointer<SavedMessagesScreen> self(this);
  auto unmarking = _unmark(m->id);
  const std::optional<QString> error = co_await unmarking;
  if (!self) co_return;
  if (error) {
    self->showError(*error);
    co_return;
  }
  self->removeIds({m->id});
}

QCoro::Task<> SavedMessagesScreen::_unmarkSelected() {
  // Copied before the selection is cleared below, which empties `_selectedIds`.
  const QList<QString> ids = _selectedIds;
  if (ids.isEmpty()) co_return;
  QPointer<SavedMessagesScreen> self(this);
  _exitSelection();
  QSet<QString> done;
  std::optional<QString> firstError;
  // One request at a time, and a failure doesn't stop the rest. With A, B and C where only B
  // fails, A and C leave the list, B stays, and B's error is shown once at the end.
  for (const QString& id : ids) {
    auto unmarking = _unmark(id);
    const std::optional<QString> error = co_await unmarking;
    // If the screen closes part-way, the ids not yet reached are not sent.
    if (!self) co_return;
    if (error) {
      if (!firstError) firstError = error;
    } else {
      done.insert(id);
    }
  }
  // Removes all successes together, so the list is rebuilt once and not after each answer.
  self->removeIds(done);
  if (firstError) self->showError(*firstError);
}

void SavedMessagesScreen::_forwardSelected() {
  // Collected before `_exitSelection`, which clears the ids this depends on.
  QList<ChatMessage> messages = _selectedMessages();
  // Forwarded in timeline order, whatever order they were selected in.
  std::stable_sort(messages.begin(), messages.end(), ChatMessage::timelineLess);
  _exitSelection();
  if (_args.onForward && !messages.isEmpty()) _args.onForward(messages);
}

QCoro::Task<> SavedMessagesScreen::_confirmDeleteSelected() {
  // Fixes the ids the question is about; the same copy is used for the request and for removing
  // the rows.
  const QList<QString> ids = _selectedIds;
  if (ids.isEmpty()) co_return;
  QPointer<SavedMessagesScreen> self(this);
  kit::Route* route = openSavedDeleteQuestion(this, ids.size() == 1);
  auto asking = kit::awaitRouteAs<bool>(route);
  const std::optional<bool> answer = co_await asking;
  // An empty answer also differs from true, so closing the sheet without choosing counts as no.
  if (!self || answer != true) co_return;
  QPointer<AppController> app = self->_app;
  const QString chatId = self->_args.chatId;
  // The lambda isn't a coroutine itself: it passes its captures by value into `deleteOn`, whose
  // frame owns them, so the task doesn't depend on the lambda's lifetime.
  auto deleting = kit::runWithLoadingOverlay<std::optional<QString>>(
      self, [app, chatId, ids]() -> QCoro::Task<std::optional<QString>> { return deleteOn(app, chatId, ids); });
  const std::optional<QString> error = co_await deleting;
  if (!self) co_return;
  // After an error the selection is left as it was, so the user can try again without selecting
  // anew.
  if (error) {
    self->showError(*error);
    co_return;
  }
  self->removeIds(QSet<QString>(ids.begin(), ids.end()));
  self->_exitSelection();
}

void SavedMessagesScreen::removeIds(const QSet<QString>& ids) {
  // With nothing to remove the rebuild is skipped. The selection isn't touched here; the
  // multi-select callers clear it themselves.
  if (ids.isEmpty()) return;
  _messages.removeIf([&](const ChatMessage& m) { return ids.contains(m->id); });
  rebuild();
}

void SavedMessagesScreen::showError(const QString& message) {
  if (showApiError) {
    showApiError(message);
    return;
  }
  fireAndForget(kit::showApiErrorBottomSheet(this, kit::ApiErrorSheetRequest{.message = message}),
                QStringLiteral("Saved/showApiErrorBottomSheet"));
}

// ---- the view ---------------------------------------------------------------------

void SavedMessagesScreen::rebuild() {
  // Safe to repeat at any time: it reads the fields and replaces what the last call set up, so
  // callers change the fields first and then call it.
  const AppLocalizations t = textsFor(this);
  // The pop blocker follows multi-select.
  kit::Route* route = kit::Route::of(this);
  // `_blockedRoute` records where the blocker was added, so repeated rebuilds while selecting add
  // it once, and it is removed from that same route.
  if (_selecting && route && !_blockedRoute) {
    route->addPopBlocker(this);
    _blockedRoute = route;
  } else if (!_selecting && _blockedRoute) {
    _blockedRoute->removePopBlocker(this);
    _blockedRoute = nullptr;
  }
  _title->setText(_selecting ? t.selectedCount(int(_selectedIds.size()))
                             : (_isPinned() ? t.pinnedMessages() : t.starredMessages()));
  const QString state = bodyState();
  if (state == QLatin1String("error")) {
    // `bodyState` returns "error" only when `_error` holds a value, so there is something to
    // dereference.
    _state->setText(*_error);
  } else if (state == QLatin1String("empty")) {
    _state->setText(_isPinned() ? t.pinnedMessagesEmpty() : t.starredMessagesEmpty());
  } else if (state == QLatin1String("loading")) {
    _state->setText(QStringLiteral("…"));
  }
  // The label and the viewport are never shown together; whichever doesn't fit the state is
  // hidden.
  _state->setVisible(state != QLatin1String("list"));
  _viewport->setVisible(state == QLatin1String("list"));
  // Cleared in every state, so a key from an earlier list can't be resolved to a message that is
  // no longer shown.
  _keys.clear();
  _byKey.clear();
  if (state == QLatin1String("list") && _app) {
    const TimelineItemList& items = _builder->build(_messages, TimelineItemFacts{});
    auto context = std::make_shared<BubbleRowContext>(bubbleRowContextFor(
        _app->data(), _args.chatId, _messages, QSet<QString>(_selectedIds.begin(), _selectedIds.end()),
        std::make_shared<const AppLocalizations>(t)));
    context->clock = &_clock;
    context->isGroupChat = context->showSenderName = _args.isMultiUser;
    context->chatTitle = _args.chatTitle;
    // Replaces the chat's own pinned ids with what this screen shows: all loaded messages in the
    // pinned list, none in the starred one.
    context->pinnedIds.clear();
    if (_isPinned()) {
      for (const ChatMessage& m : _messages) context->pinnedIds.insert(m->id);
    }
    // The row factory is called after this function has returned, so it holds shared copies of the
    // items and the context instead of references to locals.
    auto shared = std::make_shared<TimelineItemList>(items);
    for (const TimelineItem& item : shared->items) {
      _keys << item.key;
      // Items without a message, such as date chips, get a row key but no entry here, and that is
      // why a click on them does nothing.
      if (item.message) _byKey.insert(item.key, *item.message);
    }
    // Set before the items, so a row made for the new keys already uses the new list and context.
    // A key the list doesn't know gives no row.
    _viewport->setRowFactory([shared, context](const QString& key) -> std::unique_ptr<TimelineRow> {
      const auto at = shared->indexOfKey.find(key);
      if (!at) return nullptr;
      return makeTimelineRow(shared->items.at(*at), *context);
    });
    const TimelineSegments segments = timelineSegments(*shared);
    _viewport->setItems(0, segments.centre, segments.newer);
  }
  relayout();
  update();
}

void SavedMessagesScreen::resizeEvent(QResizeEvent*) { relayout(); }

// Depends on the selection as well as the size, since the visible buttons decide how wide the
// title may be; so both a resize and a rebuild end here.
void SavedMessagesScreen::relayout() {
  const kit::ThemeData theme = kit::ThemeData::of(this);
  const int w = width();
  _bar->setGeometry(0, 0, w, kBarHeight);
  _back->setVisible(!_selecting);
  _close->setVisible(_selecting);
  const int n = int(_selectedIds.size());
  _unmarkAll->setVisible(_selecting);
  _forward->setVisible(_selecting);
  _unmarkAll->setEnabled(n >= 1);
  _forward->setEnabled(n >= 1);
  _delete->setVisible(_selecting && deleteOffered());
  // Places buttons from the right edge inwards, 40 wide each. At width 400 with all three shown,
  // delete starts at 352, forward at 312 and unmark at 272; the title then runs from 56 to 264,
  // leaving a gap of 8.
  int right = w - 8;
  for (QAbstractButton* b : {_delete, _forward, _unmarkAll}) {
    // `isVisibleTo` ignores whether the screen itself is on show yet; plain `isVisible` would be
    // false for every button before the first show. A hidden button takes no space.
    if (!b->isVisibleTo(_bar)) continue;
    right -= 40;
    b->setGeometry(right, 8, 40, 40);
  }
  _back->setGeometry(8, 8, 40, 40);
  _close->setGeometry(8, 8, 40, 40);
  _title->setGeometry(56, 0, std::max(0, right - 64), kBarHeight);
  _title->setFont(theme.text.titleMedium.font());
  QPalette pal = _title->palette();
  pal.setColor(QPalette::WindowText, theme.colors.onSurface);
  _title->setPalette(pal);
  _state->setPalette(pal);
  _state->setFont(theme.text.bodyMedium.font());
  QPalette statePal = _state->palette();
  statePal.setColor(QPalette::WindowText, kit::ListColors::secondary(this));
  _state->setPalette(statePal);
  // The lower bound of 0 covers a window shorter than the bar, which would otherwise give a
  // negative height.
  _viewport->setGeometry(0, kBarHeight, w, std::max(0, height() - kBarHeight));
  _state->setGeometry(32, kBarHeight, std::max(0, w - 64), std::max(0, height() - kBarHeight));
}

void SavedMessagesScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  p.fillRect(rect(), kit::ListColors::background(this));
  p.fillRect(QRect(0, 0, width(), kBarHeight), theme.colors.surface);
  // The separator lies on the bar's last pixel row, y 55, so it takes nothing from the body below.
  p.fillRect(QRect(0, kBarHeight - 1, width(), 1), kit::ListColors::separator(this));
  if (bodyState() == QLatin1String("empty")) {
    // The icon's lower edge is at mid-height, while the label's text is centred in the body under
    // the bar. At height 600 the icon spans 244 to 300 and the text centres on 328.
    const QRectF icon(width() / 2.0 - 28, height() / 2.0 - 56, 56, 56);
    kit::paintIcon(p, _isPinned() ? kit::Icon::pin : kit::Icon::star, icon, kit::ListColors::secondary(this));
  }
}

// A click counts only when press and release hit the same row. The press is just recorded and
// passed on to the viewport; the release decides between tap and long press.
bool SavedMessagesScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _viewport) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonPress) {
    auto* e = static_cast<QMouseEvent*>(event);
    // Cleared for every button and before the hit test, so a press with another button or on empty
    // space can't pair with an older row.
    _pressedKey.clear();
    if (e->button() == Qt::LeftButton) {
      if (const std::optional<TimelineHit> hit = _viewport->hitTest(e->position())) _pressedKey = hit->key;
      _pressedAtMs = _clock.now().toMSecsSinceEpoch();
    }
  } else if (event->type() == QEvent::MouseButtonRelease) {
    auto* e = static_cast<QMouseEvent*>(event);
    const std::optional<TimelineHit> hit = _viewport->hitTest(e->position());
    if (e->button() == Qt::LeftButton && hit && hit->key == _pressedKey && _byKey.contains(hit->key)) {
      // A copy, because the handlers below can rebuild, which clears `_byKey` while the message is
      // still in use.
      const ChatMessage m = *_byKey.constFind(hit->key);
      // Measured at release, with no timer running: 499 ms is still a tap, 500 ms is a long press,
      // and nothing happens while the button is held.
      const bool longPress = _clock.now().toMSecsSinceEpoch() - _pressedAtMs >= kLongPressMs;
      _pressedKey.clear();
      if (longPress) {
        _enterOrToggleSelection(m);
      } else {
        _onTap(m);
      }
      // A handled release is consumed and doesn't reach the viewport; all others go on to it.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace app
