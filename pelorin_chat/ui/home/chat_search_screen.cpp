/*
 * Shows a search field over the list of chats and closes its route with the id of the chosen one.
 * Typing, handled keys and state changes all end in rebuild, which filters the chats of _state by
 * _query and hands fresh rows to the list. The keyboard position is kept in _active as a plain
 * index and clamped on use, since the filtered list can shrink beneath it. runChatSearch is the
 * way in from outside: it pushes the screen and waits for the route's result.
 */
#include "ui/home/chat_search_screen.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>

#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/home/appbar_search_field.h"
#include "ui/home/chat_list_view.h"
#include "ui/home/chat_row_texts.h"
#include "ui/home/left_pane.h"
#include "ui/home/name_initials.h"

namespace app::home {

namespace {

constexpr int kBarHeight = 56;

std::optional<QString> contactName(const QString& id) { return PelorinContactLookup::instance().getName(id); }

}  // namespace

const ChatSearchTexts::Texts& ChatSearchTexts::of(const Chat& chat, const std::function<QString(const Chat&)>& subtitleOf) {
  // The lookup creates an empty entry for a chat not seen before. The returned reference points
  // into the hash, so use it before the next call, which may insert and move entries.
  Texts& t = _texts[chat->id];
  if (!t.chat || !(*t.chat == chat)) {
    ++_computations;
    t.chat = chat;
    t.title = chat->title.toLower();
    t.subtitle = subtitleOf(chat).toLower();
  }
  return t;
}

QList<Chat> filterChatsForSearch(const QList<Chat>& chats, const QString& query, ChatSearchTexts& texts,
                                 const std::function<QString(const Chat&)>& subtitleOf) {
  const QString needle = query.trimmed().toLower();
  // A blank query returns before any chat text is built or lower-cased.
  if (needle.isEmpty()) return chats;
  QList<Chat> out;
  for (const Chat& c : chats) {
    const ChatSearchTexts::Texts& t = texts.of(c, subtitleOf);
    // Both sides are lower-cased and matched anywhere in the text: " ANN " becomes "ann" and finds
    // the title "Joanna".
    if (t.title.contains(needle) || t.subtitle.contains(needle)) out.append(c);
  }
  return out;
}

// The state is read through _services after the argument has been moved into it, so _services must
// stay declared before _state.
ChatSearchScreen::ChatSearchScreen(ChatSearchServices services, QWidget* parent)
    : QWidget(parent), _services(std::move(services)), _state(_services.state ? _services.state() : AppState::initial()) {
  setObjectName(QStringLiteral("ChatSearchScreen"));
  // Qt no longer clears the background for this widget, so paintEvent has to fill the whole
  // rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  const AppLocalizations t = textsFor(this);
  _back = new kit::CompactIconButton(kit::Icon::arrowBack);
  _back->setParent(this);
  _back->setObjectName(QStringLiteral("ChatSearchBack"));
  _back->setToolTip(t.back());
  connect(_back, &QAbstractButton::clicked, this, [this] { kit::closeRoute(this); });
  _field = new AppBarSearchField(AppBarSearchField::Options{.hint = t.search(), .onSubmit = {}, .onKey = {}}, this);
  _field->setObjectName(QStringLiteral("ChatSearchField"));
  // The filter sees key presses before the field does, which lets the arrows and Enter drive the
  // list while the text keeps the focus.
  _field->installEventFilter(this);
  connect(_field, &QLineEdit::textChanged, this, &ChatSearchScreen::onTextChanged);
  _list = new ChatListView(this);
  _list->setObjectName(QStringLiteral("ChatSearchList"));
  _list->chatDelegate()->context().nameOf = contactName;
  if (_services.typerNameByInternalId) {
    // A name may arrive after the screen has closed, so the callback holds a guarded pointer. It
    // drops the delegate's prepared rows before repainting, so that the label is made again with
    // the new name.
    QPointer<ChatSearchScreen> self(this);
    const auto nameOf = _services.typerNameByInternalId;
    _list->chatDelegate()->context().typingNames.nameOfInternalId = [self, nameOf](qint64 id) {
      return nameOf(id, [self] {
        if (!self) return;
        self->_list->chatDelegate()->forgetPrepared();
        self->_list->viewport()->update();
      });
    };
  }
  connect(_list, &ChatListView::chatTapped, this, [this](const QString& chatId) {
    // The signal carries an id, not a row, so the row is looked up in the list as shown now; an id
    // no longer there does nothing.
    for (int i = 0; i < _shown.size(); ++i) {
      if (_shown.at(i)->id == chatId) return choose(i);
    }
  });
  _empty = new QLabel(t.nothingFound(), this);
  _empty->setObjectName(QStringLiteral("ChatSearchNothingFound"));
  _empty->setAlignment(Qt::AlignCenter);
  _empty->hide();
  if (_services.onStateChanged) {
    QPointer<ChatSearchScreen> self(this);
    _services.onStateChanged(this, [self] {
      if (!self || !self->_services.state) return;
      self->_state = self->_services.state();
      self->rebuild();
    });
  }
  // Comes after all child widgets exist, because rebuild writes to both the list and the empty
  // label.
  rebuild();
  setFocusProxy(_field);
}

ChatSearchScreen::~ChatSearchScreen() {
  // The animation drives the list's scroll bar, so it is stopped before the child widgets are
  // destroyed.
  if (_scroll) _scroll->stop();
}

int ChatSearchScreen::activeRow() const {
  if (_shown.isEmpty()) return -1;
  // With _active at 5 and three chats left this gives 2; _active itself is not changed.
  return std::clamp(_active, 0, int(_shown.size()) - 1);
}

void ChatSearchScreen::rebuild() {
  const AppData& d = _state.data();
  const AppLocalizations t = textsFor(this);
  const UserNameResolver names = [](const QString& id) { return contactName(id).value_or(QString()); };
  _shown = filterChatsForSearch(d.chats, _query, _texts,
                                [&t, &names](const Chat& chat) { return chatListItemSubtitle(chat, t, names); });
  const QSet<QString> typing = _state.chatIdsWithAnyTyping();
  const int active = activeRow();
  QList<ChatRow> rows;
  rows.reserve(_shown.size());
  for (int i = 0; i < _shown.size(); ++i) {
    const Chat& c = _shown.at(i);
    ChatRow r{c};
    const auto draft = d.drafts.constFind(c->id);
    // The row gets its own copy of the draft rather than a pointer into the state's data, which
    // the next state replaces.
    if (draft != d.drafts.cend()) r.draft = std::make_shared<const ChatDraft>(*draft);
    r.typing = typing.contains(c->id);
    if (r.typing) r.typingUserIds = _state.typingUserIdsIn(c->id);
    r.online = c.isPeerOnline(d.accountQrId);
    r.highlighted = i == active;
    rows.append(std::move(r));
  }
  ChatListPaintContext& context = _list->chatDelegate()->context();
  // The query and the row mode change what every row shows, so either one discards the prepared
  // rows. Moving only the highlight keeps them.
  if (context.searchQuery != _query || context.rowMode != d.chatListItemMode) {
    context.searchQuery = _query;
    context.rowMode = d.chatListItemMode;
    _list->chatDelegate()->forgetPrepared();
  }
  _list->setRows(std::move(rows));
  _list->setVisible(!_shown.isEmpty());
  _empty->setVisible(_shown.isEmpty());
  QPalette pal = _empty->palette();
  pal.setColor(QPalette::WindowText, kit::ListColors::secondary(this));
  _empty->setPalette(pal);
  _list->viewport()->update();
}

void ChatSearchScreen::onTextChanged(const QString& text) {
  _query = text;
  // A new query starts again at the first row, and the list is scrolled to the top to match.
  _active = 0;
  rebuild();
  if (!_shown.isEmpty()) _list->verticalScrollBar()->setValue(0);
}

bool ChatSearchScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _field && event->type() == QEvent::KeyPress) {
    // Returning true keeps a handled key from the field; all other keys go on to normal editing.
    if (handleSearchKey(static_cast<QKeyEvent*>(event))) return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool ChatSearchScreen::handleSearchKey(QKeyEvent* event) {
  const int key = event->key();
  if (key != Qt::Key_Down && key != Qt::Key_Up && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  // The list as the state stands now.
  if (_services.state) _state = _services.state();
  rebuild();
  const int n = int(_shown.size());
  // The key counts as handled even with nothing to select, so it does not reach the field.
  if (n == 0) return true;
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    choose(activeRow());
    return true;
  }
  // Adding n - 1 steps back without going negative. With three rows, Down from 2 gives 0 and Up
  // from 0 gives (0 + 2) % 3 = 2.
  _active = key == Qt::Key_Down ? (_active + 1) % n : (_active + n - 1) % n;
  // The highlight is stored in the rows, so they are built again before scrolling to the new one.
  rebuild();
  ensureActiveVisible();
  return true;
}

void ChatSearchScreen::ensureActiveVisible() {
  QScrollBar* bar = _list->verticalScrollBar();
  const int extent = rowExtent();
  const int top = activeRow() * extent;
  const int viewTop = bar->value();
  const int viewHeight = _list->viewport()->height();
  // Scrolls by the least amount that shows the whole row, taking the bar's value as pixels and all
  // rows as equally high. With rows of 73 and a view of 400 at 0, row 6 spans 438 to 511, so the
  // target is 111.
  int target = viewTop;
  if (top < viewTop) target = top;
  else if (top + extent > viewTop + viewHeight) target = top + extent - viewHeight;
  target = std::clamp(target, bar->minimum(), bar->maximum());
  if (target == viewTop) return;
  // Two animations must not drive the same bar. The new one starts at the bar's current value, so
  // quick key presses continue from where the list stands.
  if (_scroll) _scroll->stop();
  auto* animation = new QPropertyAnimation(bar, "value", this);
  animation->setDuration(kScrollMs);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  animation->setStartValue(viewTop);
  animation->setEndValue(target);
  _scroll = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

int ChatSearchScreen::rowExtent() const {
  // Row 0 stands for all rows; the fallback of 73 serves an empty list or one without a usable
  // size hint.
  const int h = _list->chatModel()->rowCount() > 0 ? _list->sizeHintForRow(0) : 0;
  return h > 0 ? h : 73;
}

void ChatSearchScreen::choose(int row) {
  // Also catches the -1 that activeRow gives for an empty list.
  if (row < 0 || row >= _shown.size()) return;
  kit::closeRoute(this, QVariant(_shown.at(row)->id));
}

void ChatSearchScreen::resizeEvent(QResizeEvent*) {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QSize b = _back->sizeHint();
  const int by = (kBarHeight - b.height()) / 2;
  // Right-to-left mirrors the bar. At width 400 with a 40 px button, the button sits at 8 and the
  // field spans 56 to 388; mirrored, the button sits at 352 and the field spans 12 to 344.
  _back->setGeometry(rtl ? width() - 8 - b.width() : 8, by, b.width(), b.height());
  const int fieldLeft = 8 + b.width() + 8;
  const int fieldWidth = std::max(0, width() - fieldLeft - 12);
  const int fh = _field->sizeHint().height();
  _field->setGeometry(rtl ? 12 : fieldLeft, (kBarHeight - fh) / 2, fieldWidth, fh);
  const QRect body(0, kBarHeight, width(), std::max(0, height() - kBarHeight));
  _list->setGeometry(body);
  _empty->setGeometry(body);
}

void ChatSearchScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kit::ListColors::item(this));
  p.fillRect(QRect(0, 0, width(), kBarHeight), kit::AppKitTheme::of(this).background);
}

QCoro::Task<std::optional<QString>> runChatSearch(QWidget* context, ChatSearchServices services) {
  if (!context) co_return std::nullopt;
  auto* route = new kit::PageRoute([services](QWidget* parent) -> QWidget* { return new ChatSearchScreen(services, parent); });
  route->name = QStringLiteral("chat-search");
  kit::Route* pushed = pushInLeftPane(context, route);
  if (!pushed) co_return std::nullopt;
  // The screen passes its focus on to the search field, so the user can type at once.
  if (QWidget* view = pushed->view()) view->setFocus(Qt::OtherFocusReason);
  auto waiting = kit::awaitRouteAs<QString>(pushed);
  const std::optional<QString> chosen = co_await std::move(waiting);
  // Leaving without a choice and an empty id both count as no result.
  if (!chosen || chosen->isEmpty()) co_return std::nullopt;
  co_return chosen;
}

}  // namespace app::home
