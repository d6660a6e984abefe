/*
 * Keeps one chat list for each filter mode in a stack below the app bar and the filter strip, and
 * shows the list of the current mode. applyState brings in the data: it compares the new state
 * with the stored one, marks lists as dirty, refills only the visible list if it is dirty, then
 * updates the filters, the bar and the empty texts and lays everything out. A hidden list stays
 * dirty until its mode becomes current. Taps and button clicks leave as signals; the selection and
 * the filter change here only when a later applyState brings them back.
 */
#include "ui/home/chats_page.h"

#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

#include "app_ui_kit/panels.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/text_scaler.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/state_slices.h"
#include "ui/home/home_tabs.h"
#include "ui/home/name_initials.h"

namespace app::home {

namespace {
kit::CompactIconButton* iconButton(kit::Icon icon, const QString& tooltip, QWidget* parent) {
  auto* b = new kit::CompactIconButton(icon);
  b->setParent(parent);
  b->setToolTip(tooltip);
  return b;
}
}  // namespace

ChatsPage::ChatsPage(PullToTitleController* pull, QWidget* parent) : QWidget(parent), _pull(pull) {
  setObjectName(QStringLiteral("ChatsPage"));
  _bar = new HomeAppBar(this);
  _spinner = new TitlePullSpinner(pull);
  _bar->setSpinner(_spinner);
  _filters = new ChatListFilterBar(this);
  connect(_filters, &ChatListFilterBar::chipTapped, this, &ChatsPage::filterChosen);
  _stack = new QStackedWidget(this);
  for (ChatListFilterMode mode : allFilterModes()) {
    auto* list = new ChatListView(_stack);
    list->setObjectName(QStringLiteral("ChatList_") + filterModeText(mode));
    list->setPullController(pull);
    list->chatDelegate()->context().nameOf = [](const QString& id) {
      return PelorinContactLookup::instance().getName(id);
    };
    connect(list, &ChatListView::chatTapped, this, &ChatsPage::chatTapped);
    connect(list, &ChatListView::chatLongPressed, this, &ChatsPage::chatLongPressed);
    _stack->addWidget(list);
    _lists.insert(int(mode), list);
    // Every list starts dirty, so it is filled the first time its mode is shown.
    _dirty.insert(int(mode));
  }
  // Created after the stack and therefore above it: when a filter matches nothing, the stack stays
  // visible with an empty list and this label must show over the same area.
  _emptyText = new QLabel(this);
  _emptyText->setAlignment(Qt::AlignCenter);
  _emptyText->setWordWrap(true);
  _emptyText->hide();
  _emptyAccount = new kit::EmptyMainPlaceholder(textsFor(this).createNewCallHint());
  _emptyAccount->setParent(this);
  _emptyAccount->hide();
}

void ChatsPage::setRefreshAction(std::function<QCoro::Task<>()> action) {
  // Hidden lists get the action too, since each of them can become the current one.
  for (ChatListView* list : _lists) list->setRefreshAction(action);
}

void ChatsPage::setTitleBusy(bool busy) { _spinner->setBusy(busy); }

void ChatsPage::setTypingNames(std::function<QString(qint64, std::function<void()>)> nameOf) {
  // Names can arrive after the page is gone, hence the guarded pointer. All lists are repainted
  // because one chat can appear under several filters.
  QPointer<ChatsPage> self(this);
  const auto arrived = [self] {
    if (!self) return;
    for (ChatListView* list : self->_lists) {
      list->chatDelegate()->forgetPrepared();
      list->viewport()->update();
    }
  };
  for (ChatListView* list : _lists) {
    list->chatDelegate()->context().typingNames.nameOfInternalId = [nameOf, arrived](qint64 id) {
      return nameOf(id, arrived);
    };
  }
}

QList<ChatRow> ChatsPage::rowsFor(ChatListFilterMode mode) const {
  QList<ChatRow> rows;
  // Before the first applyState there is no state, and the list is simply empty.
  if (!_state) return rows;
  const AppData& d = _state->data();
  const QList<Chat> chats = filterChatsForListMode(d.chats, mode, d.pelorinContacts);
  // Collected once for all chats, so each row needs only a lookup; the ids of the typing users are
  // fetched just for chats where someone types.
  const QSet<QString> typing = _state->chatIdsWithAnyTyping();
  rows.reserve(chats.size());
  for (const Chat& c : chats) {
    ChatRow r{c};
    const auto draft = d.drafts.constFind(c->id);
    if (draft != d.drafts.cend()) r.draft = std::make_shared<const ChatDraft>(*draft);
    r.typing = typing.contains(c->id);
    if (r.typing) r.typingUserIds = _state->typingUserIdsIn(c->id);
    r.online = c.isPeerOnline(d.accountQrId);
    // A row is highlighted when it is selected or open in the pane. The test for an empty pane id
    // keeps "no chat open" from being compared with real ids.
    r.highlighted = _selection.contains(c->id) || (!_paneChatId.isEmpty() && c->id == _paneChatId);
    rows.append(std::move(r));
  }
  return rows;
}

void ChatsPage::refreshList(ChatListFilterMode mode) {
  ChatListView* list = listFor(mode);
  // Selection mode and row mode are set before the rows, so the new rows are never shown under the
  // old settings.
  list->chatDelegate()->context().selectionMode = _selection.active();
  list->chatDelegate()->context().rowMode = _state ? _state->data().chatListItemMode : std::nullopt;
  list->setRows(rowsFor(mode));
  _dirty.remove(int(mode));
}

void ChatsPage::applyState(const AppState& state, const ChatSelection& selection, const QString& paneChatId) {
  const bool first = !_state;
  // Points into _state, so every comparison through it has to be finished before _state is
  // overwritten below.
  const AppData* before = first ? nullptr : &_state->data();
  const AppData& d = state.data();
  // What the lists show: the chats (by identity), drafts, contacts, own id,
  // typing, row mode, selection and the chat in the pane.
  const bool listsChanged =
      first || !sameChatList(before->chats, d.chats) || before->drafts != d.drafts ||
      before->accountQrId != d.accountQrId || before->chatListItemMode != d.chatListItemMode ||
      _state->typingByChat() != state.typingByChat() || _state->longTypingByChat() != state.longTypingByChat() ||
      _selection.ids() != selection.ids() || _selection.active() != selection.active() || _paneChatId != paneChatId ||
      before->pelorinContacts.size() != d.pelorinContacts.size();
  bool favoritesChanged = false;
  // A different number of contacts already counts as a list change above. Equal sizes also make it
  // valid to compare both lists by index, so a mere change of order is noticed as well.
  if (!first && before->pelorinContacts.size() == d.pelorinContacts.size()) {
    for (int i = 0; i < d.pelorinContacts.size() && !favoritesChanged; ++i) {
      favoritesChanged = before->pelorinContacts.at(i).id != d.pelorinContacts.at(i).id ||
                         before->pelorinContacts.at(i).isFavorite != d.pelorinContacts.at(i).isFavorite;
    }
  }
  _state = state;
  _selection = selection;
  _paneChatId = paneChatId;
  const ChatListFilterMode mode = filterModeFromText(d.chatsListFilter);
  const int unread = totalUnreadMessages(d.chats);
  if (listsChanged || favoritesChanged) {
    // Marks all lists, though only the current one is refilled now. If a message arrives while the
    // unread list is shown, the others wait until a state with their filter comes.
    for (ChatListFilterMode m : allFilterModes()) _dirty.insert(int(m));
  }
  _mode = mode;
  _stack->setCurrentWidget(listFor(mode));
  if (_dirty.contains(int(mode))) refreshList(mode);

  const bool hasChats = !d.chats.isEmpty();
  _showFilters = !selection.active() && hasChats;
  _filters->setVisible(_showFilters);
  _filters->set(mode, unread, d.unreadFilterMode == QLatin1String("auto"));
  _spinner->setIndicatorSetting(d.appBarLoadingIndicator);

  // Has to follow the refresh above: the visible ids come from the rows of the current list, and
  // buildBar reads its row count too.
  const bool allVisible = selection.active() && selection.allVisibleSelected(visibleChatIds());
  buildBar(selection.active(), int(selection.ids().size()), allVisible);

  // Two kinds of empty are kept apart: an account without chats shows the placeholder and hides
  // the stack, while a filter without matches shows its own text.
  const bool pageEmpty = listFor(mode)->chatModel()->rowCount() == 0;
  _emptyAccount->setVisible(!hasChats);
  _emptyText->setVisible(hasChats && pageEmpty);
  if (hasChats && pageEmpty) {
    const AppLocalizations t = textsFor(this);
    _emptyText->setText(home::emptyPageText(mode) == EmptyPageText::unread ? t.chatsListEmptyUnread()
                                                                              : t.chatsListEmptyFavorites());
    QPalette pal = _emptyText->palette();
    pal.setColor(QPalette::WindowText, kit::ListColors::secondary(this));
    _emptyText->setPalette(pal);
  }
  _stack->setVisible(hasChats);
  // Runs last because showing or hiding the filter strip moves everything below it.
  relayout();
}

void ChatsPage::buildBar(bool selection, int selectedCount, bool allVisibleSelected) {
  const bool visibleEmpty = currentList()->chatModel()->rowCount() == 0;
  // Packs what the bar depends on into one number: bit 20 for selection mode, the count from bit 2
  // up, then the two flags. Three selected with all visible ones among them gives 1048576 + 12 + 2
  // = 1048590. Bit 20 keeps a selection of zero chats different from the normal bar's 0.
  const int key = selection ? (1 << 20) | (selectedCount << 2) | (allVisibleSelected ? 2 : 0) | (visibleEmpty ? 1 : 0)
                            : 0;
  // An unchanged key keeps the existing buttons, so ordinary state updates do not replace them,
  // perhaps in the middle of a click.
  if (key == _barKey) return;
  _barKey = key;
  const AppLocalizations t = textsFor(this);
  if (!selection) {
    _bar->setTitle(t.chats());
    _bar->setLeading(nullptr);
    auto* search = iconButton(kit::Icon::search, t.search(), _bar);
    search->setObjectName(QStringLiteral("HomeSearchButton"));
    auto* qr = iconButton(kit::Icon::camera, t.scanQr(), _bar);
    auto* more = iconButton(kit::Icon::expandMore, QString(), _bar);
    more->setObjectName(QStringLiteral("HomeMoreButton"));
    connect(search, &QAbstractButton::clicked, this, &ChatsPage::searchRequested);
    connect(qr, &QAbstractButton::clicked, this, &ChatsPage::scanQrRequested);
    connect(more, &QAbstractButton::clicked, this, &ChatsPage::moreRequested);
    _bar->setActions({search, qr, more});
    // These pointers name buttons of the selection bar, which the normal bar does not have.
    _deleteButton = nullptr;
    _selectAllButton = nullptr;
    _spinner->show();
    return;
  }
  _bar->setTitle(t.selectedCount(selectedCount));
  auto* close = iconButton(kit::Icon::close, t.cancel(), _bar);
  close->setObjectName(QStringLiteral("SelectionCloseButton"));
  connect(close, &QAbstractButton::clicked, this, &ChatsPage::selectionCloseRequested);
  _bar->setLeading(close);
  QList<QWidget*> actions;
  // Cleared first, because the button is made only when the current list has rows.
  _selectAllButton = nullptr;
  if (!visibleEmpty) {
    // The icon and tooltip change with the state, but both forms emit the same signal, so the
    // receiver decides whether to select or deselect.
    auto* all = iconButton(allVisibleSelected ? kit::Icon::remove : kit::Icon::check,
                           allVisibleSelected ? t.deselectAll() : t.selectAll(), _bar);
    all->setObjectName(QStringLiteral("SelectAllButton"));
    connect(all, &QAbstractButton::clicked, this, &ChatsPage::selectAllRequested);
    actions.append(all);
    _selectAllButton = all;
  }
  auto* del = iconButton(kit::Icon::deleteIcon, t.delete_(), _bar);
  del->setObjectName(QStringLiteral("SelectionDeleteButton"));
  // Selection mode can be active with nothing selected; there is nothing to delete then.
  del->setEnabled(selectedCount > 0);
  connect(del, &QAbstractButton::clicked, this, &ChatsPage::deleteRequested);
  actions.append(del);
  _deleteButton = del;
  _bar->setActions(actions);
  _spinner->hide();
}

QList<QString> ChatsPage::visibleChatIds() const {
  QList<QString> ids;
  // Reads the rows the list holds, in their order, so the result matches the last refresh of the
  // current list.
  const ChatListModel* model = currentList()->chatModel();
  ids.reserve(model->rowCount());
  for (const ChatRow& r : model->rows()) ids.append(r.chat->id);
  return ids;
}

// isVisibleTo ignores whether the page itself is on screen, so the answer is right while the page
// is hidden; isVisible would then be false.
bool ChatsPage::showsEmptyAccount() const { return _emptyAccount->isVisibleTo(this); }

QString ChatsPage::emptyPageText() const { return _emptyText->isVisibleTo(this) ? _emptyText->text() : QString(); }

void ChatsPage::resizeEvent(QResizeEvent*) { relayout(); }

bool ChatsPage::event(QEvent* e) {
  // A new text scale can change the height of the filter strip without resizing the page, so the
  // layout is redone here as well.
  if (e->type() == kit::textScaleChangeEvent()) relayout();
  return QWidget::event(e);
}

void ChatsPage::relayout() {
  int y = 0;
  _bar->setGeometry(0, 0, width(), 56);
  y += 56;
  // Uses the stored flag because isVisible is false while the page is hidden. With a strip of 48
  // in a page 600 high, the body starts at 56 + 48 = 104 and is 496 high.
  if (_showFilters) {
    const int filtersH = _filters->barHeight();
    _filters->setGeometry(0, y, width(), filtersH);
    y += filtersH;
  }
  const QRect body(0, y, width(), height() - y);
  _stack->setGeometry(body);
  _emptyText->setGeometry(body.adjusted(24, 0, -24, 0));
  _emptyAccount->setGeometry(body);
}

void ChatsPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // In the light theme the colour comes from the row delegate, so the area around the rows follows
  // their base colour.
  p.fillRect(rect(), kit::ThemeData::of(this).isDark() ? kit::ListColors::background(this)
                                                        : ChatListDelegate::baseColor(false));
}

}  // namespace app::home
