/*
 * Lets the user pick chats and hands their ids to a delegate. The query, the picked ids, the mode
 * and the busy flag are the state, and a change to one of them ends in rebuild(), which derives
 * rows, pills and placeholder afresh from that state and the controller's data. Taps and keys lead
 * to toggleChat or pickContact, and both end in either a longer picked list or confirmIds. The
 * busy flag spans the asynchronous work and turns further picks away. Coroutines that touch the
 * screen after waiting hold it through a QPointer, because it can be destroyed meanwhile.
 */
#include "ui/people/recipient_picker.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QToolButton>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/panels.h"
#include "app_ui_kit/settings_rows.h"
#include "data/emoji/emoji_preferences.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "ui/home/appbar_search_field.h"
#include "ui/people/people_context.h"
#include "ui/people/people_list_view.h"
#include "ui/people/pill_row.h"

namespace app::people {

namespace {

constexpr int kBarHeight = 56;
constexpr int kPillsHeight = 52;

// Without a controller the picker works on empty data and shows its placeholder.
AppData stateOf(const PeopleContext& c) { return c.controller ? c.controller->data() : AppData{}; }

// A title of blanks counts as missing and gives the id; any other title is returned untrimmed.
QString chatTitle(const Chat& chat) { return chat->title.trimmed().isEmpty() ? chat->id : chat->title; }

}  // namespace

QString forwardConfirmLabel(const AppLocalizations& t, int count) {
  return count > 1 ? t.forwardSendButtonCount(count) : t.forwardSendButton();
}

// The child widgets must all exist before the first rebuild(), which uses them without null
// checks. The saved mode is asked for last, so the screen is already usable while it loads.
RecipientPickerScreen::RecipientPickerScreen(RecipientPickerDelegate delegate, PeopleContext& context,
                                             PickerModeService* modes, QWidget* parent)
    : QWidget(parent), _delegate(std::move(delegate)), _context(context), _modes(modes) {
  setObjectName(QStringLiteral("RecipientPickerScreen"));
  const AppLocalizations t = textsFor(parent ? parent : this);
  // Takes the mode the service can give at once, or single choice if it has none; loadModePref()
  // corrects this later.
  if (_delegate.allowModeSwitch && _modes) _allowMultiple = _modes->recipientAllowMultiple().value_or(false);
  auto* close = new kit::CompactIconButton(kit::Icon::close);
  close->setObjectName(QStringLiteral("RecipientPickerClose"));
  close->setToolTip(t.cancel());
  connect(close, &QAbstractButton::clicked, this, [this] { closeWith(); });
  QList<QWidget*> actions;
  if (_delegate.allowModeSwitch) {
    auto* mode = new QToolButton;
    mode->setObjectName(QStringLiteral("RecipientPickerMode"));
    mode->setText(QStringLiteral("\u22EE"));
    mode->setToolTip(t.pickerModeSheetTitle());
    mode->setAutoRaise(true);
    connect(mode, &QToolButton::clicked, this,
            [this] { fireAndForget(showModeSheet(), QStringLiteral("[RecipientPicker] mode")); });
    _modeButton = mode;
    actions << mode;
  }
  _bar = new kit::AppScreenBar(kit::AppScreenBar::Options{.title = QString(), .actions = actions, .centerTitle = false,
                                                           .leading = close});
  _bar->setParent(this);
  _field = new home::AppBarSearchField(home::AppBarSearchField::Options{
      .hint = t.search(),
      .onSubmit = [this](const QString&) {
        // Enter with nothing picked, or during running work, just leaves the field.
        if (_picked.isEmpty() || _busy) {
          _field->clearFocus();
          return;
        }
        fireAndForget(confirmSelection(), QStringLiteral("[RecipientPicker] confirm"));
      },
      .onKey = [this](QKeyEvent* e) { onSearchKey(e); }});
  _field->setObjectName(QStringLiteral("RecipientPickerSearch"));
  _field->setParent(this);
  connect(_field, &QLineEdit::textChanged, this, &RecipientPickerScreen::setQuery);
  _pills = new QWidget(this);
  _pills->setObjectName(QStringLiteral("PickedRecipients"));
  _list = new PeopleListView(this);
  _list->setObjectName(QStringLiteral("RecipientList"));
  // A first placeholder is needed because rebuild() deletes the current one before making the
  // next.
  _empty = new kit::EmptyMainPlaceholder(QString());
  _empty->setParent(this);
  connect(_list, &PeopleListView::personTapped, this, &RecipientPickerScreen::rowTapped);
  // New chats or contacts reach the open list this way; the picked ids are kept across such a
  // rebuild.
  if (_context.controller) connect(_context.controller, &AppController::stateChanged, this, &RecipientPickerScreen::rebuild);
  rebuild();
  if (_delegate.allowModeSwitch && _modes) fireAndForget(loadModePref(), QStringLiteral("[RecipientPicker] mode"));
}

QCoro::Task<> RecipientPickerScreen::loadModePref() {
  QPointer<RecipientPickerScreen> self(this);
  QCoro::Task<std::optional<bool>> loading = _modes->loadRecipientAllowMultiple();
  const std::optional<bool> saved = co_await loading;
  // An unchanged mode is left alone, as is the case where nothing was saved. Otherwise applyMode()
  // takes over, and it drops the picks when it switches to single choice.
  if (!self || !saved || *saved == self->_allowMultiple) co_return;
  self->applyMode(*saved);
}

RecipientLists RecipientPickerScreen::lists() const {
  return recipientLists(stateOf(_context), _delegate.filter, _query, _picked);
}

QString RecipientPickerScreen::emptyText() const {
  if (!lists().isEmpty()) return QString();
  const AppLocalizations t = textsFor(this);
  return _query.trimmed().isEmpty() ? t.forwardEmpty() : t.nothingFound();
}

// The comparison spares a rebuild when the text is the one already applied.
void RecipientPickerScreen::setQuery(const QString& text) {
  if (text == _query) return;
  _query = text;
  rebuild();
}

// Rebuilds once on either path. Clearing an already empty field emits no textChanged, so that case
// must call rebuild() itself; with "an" typed, clear() leads to setQuery("") and the full lists
// return for the next pick.
void RecipientPickerScreen::afterPick() {
  if (_field->text().isEmpty()) rebuild();
  else _field->clear();  // rebuilds through setQuery
  _field->setFocus();
}

// In single mode the id goes straight to the delegate and never enters _picked. In multiple mode a
// second call with the same id takes it out again, which is how a tapped pill removes itself.
void RecipientPickerScreen::toggleChat(const QString& chatId) {
  if (_busy) return;
  if (!_allowMultiple) {
    fireAndForget(confirmIds({chatId}), QStringLiteral("[RecipientPicker] confirm"));
    return;
  }
  if (_picked.contains(chatId)) {
    _picked.removeAll(chatId);
    rebuild();
    return;
  }
  _picked << chatId;
  afterPick();
}

void RecipientPickerScreen::unpickLast() {
  if (_picked.isEmpty()) return;
  _picked.removeLast();
  rebuild();
}

// A contact row stands for a user and not a chat, so the chat id has to be fetched or created
// first. From there the pick continues as a chat pick would: confirmed at once in single mode,
// added to the picks in multiple mode.
QCoro::Task<> RecipientPickerScreen::pickContact(PelorinContact contact) {
  if (_busy || !_context.controller) co_return;
  QPointer<RecipientPickerScreen> self(this);
  _busy = true;
  rebuild();
  const QString userId = contact.id;
  AppController* controller = _context.controller;
  // The operation captures the controller and a copied id instead of the screen, so it does not
  // depend on the screen staying alive.
  std::function<QCoro::Task<ChatIdOrError>()> op = [controller, userId]() { return controller->getOrAddChat(userId); };
  auto opening = kit::runWithLoadingOverlay<ChatIdOrError>(this, op);
  const ChatIdOrError result = co_await opening;
  if (!self) co_return;
  // The flag must be down before confirmIds() below, which returns without doing anything while it
  // is set.
  self->_busy = false;
  self->rebuild();
  if (result.error) {
    auto showing = kit::showApiErrorBottomSheet(
        self, kit::ApiErrorSheetRequest{.message = *result.error, .methodName = QStringLiteral("GetOrAddChat")});
    co_await showing;
    co_return;
  }
  // Neither an error nor an id came back, so the pick ends without a message.
  if (!result.chatId || result.chatId->isEmpty()) co_return;
  const QString chatId = *result.chatId;
  if (!self->_allowMultiple) {
    auto confirming = self->confirmIds({chatId});
    co_await confirming;
    co_return;
  }
  // Unlike toggleChat(), an id that is already picked stays picked; picking a contact adds and
  // does not toggle.
  if (!self->_picked.contains(chatId)) self->_picked << chatId;
  self->afterPick();
}

// The list is passed by value, so later changes to the picks do not alter what the delegate
// received.
QCoro::Task<> RecipientPickerScreen::confirmSelection() {
  if (_picked.isEmpty()) co_return;
  auto confirming = confirmIds(_picked);
  co_await confirming;
}

// Raises the busy flag and the overlay, waits for the delegate, then undoes both on success and
// failure alike. The delegate may close the picker during the wait, hence the QPointer.
QCoro::Task<> RecipientPickerScreen::confirmIds(QStringList ids) {
  if (_busy || !_delegate.onConfirm) co_return;
  QPointer<RecipientPickerScreen> self(this);
  _busy = true;
  rebuild();
  kit::LoadingOverlay::show(this);
  // The exception is kept until the cleanup is done. Rethrowing inside the handler would skip it
  // and leave the overlay up and the picker busy.
  std::exception_ptr failure;
  try {
    auto running = _delegate.onConfirm(this, ids);
    co_await running;
  } catch (...) {
    failure = std::current_exception();
  }
  // The overlay is not a member of the screen and has to go even if the screen is gone, so this
  // stands outside the check.
  kit::LoadingOverlay::hide();
  if (self) {
    self->_busy = false;
    self->rebuild();
  }
  if (failure) std::rethrow_exception(failure);
}

// Removes this screen's own route by name. Outside a navigator there is no route and the call has
// no effect.
void RecipientPickerScreen::closeWith(const QVariant& value) {
  kit::Route* route = kit::Route::of(this);
  if (route && route->navigator()) route->navigator()->removeRoute(route, value);
}

// Each row closes the sheet with its mode, false for one chat and true for several, and that value
// is what the wait returns. A sheet closed without a value changes nothing.
QCoro::Task<> RecipientPickerScreen::showModeSheet() {
  if (_busy) co_return;
  QPointer<RecipientPickerScreen> self(this);
  const AppLocalizations t = textsFor(this);
  const QList<kit::MenuEntry> entries{
      kit::AppBottomSheetMenuRadioItem(kit::Icon::none, t.recipientPickerSingleTooltip(), !_allowMultiple,
                                       [](QWidget* row) { kit::closeRoute(row, false); }),
      kit::AppBottomSheetMenuRadioItem(kit::Icon::none, t.recipientPickerMultiTooltip(), _allowMultiple,
                                       [](QWidget* row) { kit::closeRoute(row, true); }),
  };
  const QString title = t.pickerModeSheetTitle();
  kit::Route* route = kit::openAppBottomSheet(
      this, [entries, title](QWidget*) { return new kit::AppBottomSheetMenu(entries, title); }, kit::AppSheetOptions{});
  QCoro::Task<std::optional<bool>> waiting = kit::awaitRouteAs<bool>(route);
  const std::optional<bool> chosen = co_await waiting;
  if (!self || !chosen || *chosen == self->_allowMultiple) co_return;
  // The new mode shows before it is saved, so the user does not wait for the storage.
  self->applyMode(*chosen);
  if (self->_modes) {
    QCoro::Task<> saving = self->_modes->setRecipientAllowMultiple(*chosen);
    co_await saving;
  }
}

// Going to single mode forgets the picks, because that mode shows no pills from which they could
// be removed.
void RecipientPickerScreen::applyMode(bool allowMultiple) {
  _allowMultiple = allowMultiple;
  if (!allowMultiple) _picked.clear();
  rebuild();
}

// Backspace takes away the last pill only when the field has no text to delete; otherwise the
// event is left untouched.
void RecipientPickerScreen::onSearchKey(QKeyEvent* e) {
  if (e->type() != QEvent::KeyPress) return;
  if (e->key() == Qt::Key_Backspace && _field->text().isEmpty() && !_picked.isEmpty()) {
    unpickLast();
    e->accept();
  }
}

// The row number is an index into _rowTargets, which rebuild() fills in step with the rows.
// Headers carry an empty id and are ignored.
void RecipientPickerScreen::rowTapped(int row) {
  if (_busy || row < 0 || row >= _rowTargets.size()) return;
  const auto [isChat, id] = _rowTargets[row];
  if (id.isEmpty()) return;
  if (isChat) {
    toggleChat(id);
    return;
  }
  // The contact is looked up again in the current data; if it has gone since the rows were built,
  // the tap does nothing.
  for (const PelorinContact& c : stateOf(_context).pelorinContacts) {
    if (c.id != id) continue;
    fireAndForget(pickContact(c), QStringLiteral("[RecipientPicker] GetOrAddChat"));
    return;
  }
}

// A press that reaches the screen's own background takes the focus from the search field.
void RecipientPickerScreen::mousePressEvent(QMouseEvent* e) {
  _field->clearFocus();
  QWidget::mousePressEvent(e);
}

// Each appended row needs its entry in _rowTargets at the same position. With two recent chats and
// one other chat, rows 0 and 3 are headers with empty ids, and rows 1, 2 and 4 carry chat ids.
void RecipientPickerScreen::rebuild() {
  const AppLocalizations t = textsFor(parentWidget() ? parentWidget() : this);
  const RecipientLists found = lists();
  QList<PeopleRow> rows;
  _rowTargets.clear();
  auto header = [&](const QString& title) {
    PeopleRow h;
    h.kind = PeopleRow::Kind::header;
    h.title = title;
    rows << h;
    _rowTargets.append({false, QString()});
  };
  auto chatRows = [&](const QList<Chat>& chats) {
    for (const Chat& chat : chats) {
      PeopleRow r;
      r.id = chat->id;
      r.title = chatTitle(chat);
      r.avatarName = r.title;
      r.avatarUrl = chat->iconUrl;
      rows << r;
      _rowTargets.append({true, chat->id});
    }
  };
  if (!found.recent.isEmpty()) {
    header(t.recentChats());
    chatRows(found.recent);
  }
  if (!found.chats.isEmpty()) {
    header(t.chats());
    chatRows(found.chats);
  }
  if (!found.contacts.isEmpty()) {
    header(t.contacts());
    for (const PelorinContact& c : found.contacts) {
      rows << contactRow(c, t.noName());
      _rowTargets.append({false, c.id});
    }
  }
  _list->setRows(rows);
  _list->setEnabled(!_busy);
  const QString text = found.isEmpty() ? (_query.trimmed().isEmpty() ? t.forwardEmpty() : t.nothingFound()) : QString();
  _list->setVisible(text.isEmpty());
  // The placeholder gets its text at construction, so a changed text means a new widget.
  delete _empty;
  _empty = new kit::EmptyMainPlaceholder(text);
  _empty->setObjectName(QStringLiteral("RecipientPickerEmpty"));
  _empty->setParent(this);
  _empty->setVisible(!text.isEmpty());
  if (_modeButton) _modeButton->setEnabled(!_busy);
  rebuildPills();
  // Pills that appear or vanish move the top of the list, so the geometry is computed again; the
  // handler does not read its argument, which makes null fine here.
  resizeEvent(nullptr);
}

void RecipientPickerScreen::rebuildPills() {
  const AppLocalizations t = textsFor(parentWidget() ? parentWidget() : this);
  // The old pills go later: a pill or the confirm pill may be the sender of the tap that rebuilds.
  for (QWidget* old : _pills->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Deferred deletion leaves the old pills in place for a while, so they are hidden now to keep
    // them from showing beside the new ones.
    old->hide();
    old->deleteLater();
  }
  // A widget holds one layout at a time; the old one must go before the new row can be installed.
  delete _pills->layout();
  _confirm = nullptr;
  // Single mode yields an empty list, which hides the whole strip.
  const QList<Chat> chosen = _allowMultiple ? pickedChatsInOrder(stateOf(_context), _picked) : QList<Chat>();
  _pillsShown = !chosen.isEmpty();
  _pills->setVisible(_pillsShown);
  if (!_pillsShown) return;
  auto* row = new QHBoxLayout(_pills);
  row->setContentsMargins(12, 4, 12, 4);
  row->setSpacing(8);
  QPointer<RecipientPickerScreen> self(this);
  QList<QWidget*> pills;
  for (const Chat& chat : chosen) {
    const QString title = chatTitle(chat);
    auto* pill = new kit::SelectedPill(new kit::AsyncAvatar(chat->iconUrl, title, 12), title, kit::Icon::none, true);
    pill->setObjectName(QStringLiteral("RecipientPill"));
    pill->setEnabled(!_busy);
    // The id is captured instead of a position, since positions shift as picks are removed.
    const QString id = chat->id;
    connect(pill, &QAbstractButton::clicked, this, [self, id] {
      if (self && !self->_busy) self->toggleChat(id);
    });
    pills << pill;
  }
  addPillScroller(row, pills);
  // While busy the strip has pills but no confirm button, so the same selection cannot be sent
  // from here twice.
  if (_busy || !_delegate.confirmLabel) return;
  auto* confirm = new kit::PrimaryButton(kit::PrimaryButton::Options{
      .label = _delegate.confirmLabel(t, int(_picked.size())), .margin = QMargins(0, 0, 0, 0), .expand = false});
  confirm->setObjectName(QStringLiteral("RecipientConfirm"));
  confirm->setOnPressed([self] {
    if (self) fireAndForget(self->confirmSelection(), QStringLiteral("[RecipientPicker] confirm"));
  });
  row->addWidget(confirm);
  _confirm = confirm;
}

// Deletes the header it replaces, and null just removes it. A child added to a visible parent
// stays hidden until shown, hence show().
void RecipientPickerScreen::setHeader(QWidget* header) {
  delete _header;
  _header = header;
  if (_header) {
    _header->setParent(this);
    _header->show();
  }
  resizeEvent(nullptr);
}

// Stacks bar, header, pills and list from the top down. At width 400 with a mode button the field
// is 400 - 72 - 48 = 280 wide. A header 60 high sits at 60 and moves the top from 56 to 124, and
// the pills move it on to 176, where the list starts.
void RecipientPickerScreen::resizeEvent(QResizeEvent*) {
  _bar->setGeometry(0, 0, width(), kBarHeight);
  const int right = _modeButton ? 48 : 0;
  _field->setGeometry(56, 10, std::max(0, width() - 72 - right), 36);
  int top = kBarHeight;
  if (_header) {
    const int h = _header->hasHeightForWidth() ? _header->heightForWidth(width() - 32) : _header->sizeHint().height();
    _header->setGeometry(16, top + 4, width() - 32, h);
    top += h + 8;
  }
  const int pillsH = _pillsShown ? kPillsHeight : 0;
  _pills->setGeometry(0, top, width(), pillsH);
  top += pillsH;
  _list->setGeometry(0, top, width(), height() - top);
  _empty->setGeometry(0, top, width(), height() - top);
}

// ---- opening ----

RecipientPickerScreen* openRecipientPicker(QWidget* context, RecipientPickerDelegate delegate) {
  QPointer<RecipientPickerScreen> screen;
  kit::openAppScreen(context, [&screen, delegate](QWidget* parent) -> QWidget* {
    auto* s = new RecipientPickerScreen(delegate, peopleContext(), &PickerModeService::instance(), parent);
    screen = s;
    return s;
  });
  return screen;
}

namespace {

// Forwarding's delegate does nothing but close the picker with the ids as its result. They travel
// in a QVariant to the wait in showForwardChatPicker().
QCoro::Task<> closeWithPicked(RecipientPickerScreen* screen, QStringList chatIds) {
  screen->closeWith(QVariant(chatIds));
  co_return;
}

}  // namespace

// Opens the picker and waits for its route to close. The delegate is made of plain functions, so
// no captured state has to survive the wait.
QCoro::Task<std::optional<QStringList>> showForwardChatPicker(QWidget* context, QSet<QString> excludeChatIds,
                                                              QSet<QString> excludeContactUserIds,
                                                              QWidget* previewHeader) {
  RecipientPickerDelegate delegate;
  delegate.confirmLabel = &forwardConfirmLabel;
  delegate.onConfirm = &closeWithPicked;
  delegate.allowModeSwitch = true;
  delegate.filter.excludeChatIds = std::move(excludeChatIds);
  delegate.filter.excludeContactUserIds = std::move(excludeContactUserIds);
  RecipientPickerScreen* screen = openRecipientPicker(context, std::move(delegate));
  // With no screen to take ownership of the header, it is deleted here.
  if (!screen) {
    delete previewHeader;
    co_return std::nullopt;
  }
  if (previewHeader) screen->setHeader(previewHeader);
  kit::Route* route = kit::Route::of(screen);
  auto choosing = kit::awaitRouteAs<QStringList>(route);
  const std::optional<QStringList> ids = co_await choosing;
  // Closing without a choice and an empty choice look the same to the caller.
  if (!ids || ids->isEmpty()) co_return std::nullopt;
  co_return *ids;
}

}  // namespace app::people
