/*
 * Lets the user pick contacts for a group, and shows a group's details with the actions open to
 * the user. The picker either hands its selection back through its route or asks for a name,
 * creates the group and opens its chat; the details sheet uses it to add members. Both redraw from
 * the controller's data on stateChanged, so the sheet's actions send a request and leave the
 * display to follow the new state. Member rows pull their data from rowOf when the list builds or
 * refreshes them. Coroutines can outlast their widget, so they hold a guarded pointer and test it
 * after a wait.
 */
#include "ui/people/group_screens.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/cards.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/overlay_stacking.h"
#include "app_ui_kit/panels.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "state/realtime/last_activity.h"
#include "state/realtime/people_caches.h"
#include "ui/home/appbar_search_field.h"
#include "ui/people/contact_details_sheet.h"
#include "ui/people/group_member_row.h"
#include "ui/people/people_context.h"
#include "ui/people/people_list_view.h"
#include "ui/people/people_search_bar.h"
#include "ui/people/pill_row.h"
#include "ui/people/user_actions.h"
#include "ui/use_cases/account_name_offer.h"

namespace app::people {

namespace {


// Without a controller the list is empty, which the picker reports as having no contacts at all.
QList<PelorinContact> appContacts(const PeopleContext& c) {
  return c.controller ? c.controller->data().pelorinContacts : QList<PelorinContact>();
}

QCoro::Task<> showErrorSheet(QWidget* context, QString method, QString message) {
  auto showing = kit::showApiErrorBottomSheet(context, kit::ApiErrorSheetRequest{.message = message, .methodName = method});
  co_await showing;
}

// The controller call under the loading overlay; an error text goes to the error sheet.
QCoro::Task<bool> runGroupOp(QWidget* context, QString method, std::function<QCoro::Task<ErrorText>()> op) {
  QPointer<QWidget> guard(context);
  auto running = kit::runWithLoadingOverlay<ErrorText>(context, std::move(op));
  const ErrorText error = co_await running;
  // The context may be destroyed while the call runs; the error then has nowhere to be shown, and
  // only the false result tells of it.
  if (error && guard) {
    auto showing = showErrorSheet(guard, method, *error);
    co_await showing;
  }
  co_return !error;
}

}  // namespace

GroupMembership computeGroupMembership(const Chat& chat, const QString& ownId) {
  (void)ownId;
  // Ids are compared after trimming, and the first occurrence sets the order: " a", "b", "a", ""
  // with b online gives the members a, b and an online count of 1. The set only answers whether an
  // id was seen, since it keeps no order.
  GroupMembership m;
  QSet<QString> seen;
  seen.reserve(chat->participantIds.size());
  for (const QString& id : chat->participantIds) {
    const QString trimmed = id.trimmed();
    if (trimmed.isEmpty() || seen.contains(trimmed)) continue;
    seen.insert(trimmed);
    m.memberIds << trimmed;
    // Only participants are looked up, so the online count cannot exceed the number of members.
    if (chat->onlineParticipantIds.contains(trimmed)) m.onlineIds.insert(trimmed);
  }
  m.onlineCount = int(m.onlineIds.size());
  return m;
}

bool isGroupOwner(const Chat& chat, const QString& ownId) {
  // The empty test matters when both ids are missing: two empty strings would compare equal and
  // make the user an owner.
  return !chat->creator.isEmpty() && chat->creator == ownId.trimmed();
}

// ---- picking members ----


CreateGroupChatScreen::CreateGroupChatScreen(Options options, PeopleContext& context, QWidget* parent)
    : QWidget(parent), _o(std::move(options)), _context(context) {
  setObjectName(QStringLiteral("CreateGroupChatScreen"));
  const AppLocalizations t = textsFor(parent ? parent : this);
  // Key presses from the search field go to handleKey, and an event is accepted here only when
  // handleKey used the key.
  auto* bar = new PeopleSearchBar(_o.title.isEmpty() ? t.selectContacts() : _o.title, [this](QKeyEvent* e) {
    auto* edit = static_cast<QLineEdit*>(_field);
    if (e->type() == QEvent::KeyPress && handleKey(e->key(), edit->text().isEmpty())) e->accept();
  }, this);
  _bar = bar;
  // The static casts to QLineEdit in this class rely on _field coming from the search bar.
  _field = bar->field();
  _field->setObjectName(QStringLiteral("GroupMemberSearch"));
  connect(bar->field(), &QLineEdit::textChanged, this, &CreateGroupChatScreen::setQuery);
  _pills = new QWidget(this);
  _pills->setObjectName(QStringLiteral("PickedMembers"));
  _list = new PeopleListView(this);
  _list->setRowHeight(57);
  _empty = new kit::EmptyMainPlaceholder(QString());
  _empty->setParent(this);
  // The row number refers to the rows last set by rebuild, so the id is read from the list and not
  // from a fresh offered().
  connect(_list, &PeopleListView::personTapped, this, [this](int row) { addContact(_list->rows()[row].id); });
  if (_context.controller) connect(_context.controller, &AppController::stateChanged, this, &CreateGroupChatScreen::rebuild);
  // Comes last because rebuild uses the bar, the chips, the list and the placeholder.
  rebuild();
}

// Keeps the order of the contacts and leaves out picked ones, so a contact shows either as a chip
// or as a row. The query is trimmed and compared in lower case: " AN " finds both Anna and Ivan,
// and an empty query lets all remaining contacts through.
QList<PelorinContact> CreateGroupChatScreen::offered() const {
  const QString q = _query.trimmed().toLower();
  QList<PelorinContact> out;
  for (const PelorinContact& c : appContacts(_context)) {
    if (_o.excludedUserIds.contains(c.id)) continue;
    bool picked = false;
    for (const PelorinContact& p : _picked) picked = picked || p.id == c.id;
    if (picked) continue;
    if (!q.isEmpty() && !c.name.toLower().contains(q)) continue;
    out << c;
  }
  return out;
}

QString CreateGroupChatScreen::bodyText() const { return bodyTextFor(offered()); }

QString CreateGroupChatScreen::bodyTextFor(const QList<PelorinContact>& offeredNow) const {
  const AppLocalizations t = textsFor(this);
  if (appContacts(_context).isEmpty()) return t.noContactsFound();
  // Also reached when all contacts are picked or excluded, not only when the query matches nobody.
  if (offeredNow.isEmpty()) return t.nothingFound();
  return QString();
}

void CreateGroupChatScreen::setQuery(const QString& text) {
  _query = text;
  // The old highlight referred to the previous result, so it starts again at the first match.
  _highlight = 0;
  rebuild();
}

void CreateGroupChatScreen::addContact(const QString& id) {
  for (const PelorinContact& p : _picked) {
    if (p.id == id) return;
  }
  for (const PelorinContact& c : appContacts(_context)) {
    if (c.id != id) continue;
    _picked << c;
    break;
  }
  auto* edit = static_cast<QLineEdit*>(_field);
  // Clearing a field that holds text emits textChanged, which runs setQuery and so rebuild. An
  // empty field emits nothing, so setQuery is called directly; otherwise the new pick would not be
  // drawn.
  if (edit->text().isEmpty()) setQuery(QString());
  else edit->clear();
  _field->setFocus();
}

void CreateGroupChatScreen::removeContact(const QString& id) {
  _picked.removeIf([&](const PelorinContact& c) { return c.id == id; });
  _field->setFocus();
  rebuild();
}

bool CreateGroupChatScreen::handleKey(int key, bool searchEmpty) {
  if (key == Qt::Key_Backspace) {
    // With text in the field, Backspace belongs to the field. In an empty field it removes the
    // last pick, and it counts as used even when there is none.
    if (!searchEmpty) return false;
    if (!_picked.isEmpty()) removeContact(_picked.last().id);
    return true;
  }
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (key != Qt::Key_Up && key != Qt::Key_Down && !enter) return false;
  const QList<PelorinContact> list = offered();
  const int n = int(list.size());
  // The key counts as used although there is nothing to move to, and the modulo below is kept from
  // dividing by zero.
  if (n == 0) return true;
  if (enter) {
    // Clamped because the offer is computed anew here and may be shorter than when the highlight
    // was last set.
    addContact(list[std::clamp(_highlight, 0, n - 1)].id);
    return true;
  }
  // Wraps at both ends: with three rows, Up from 0 gives (0 - 1 + 3) % 3 = 2 and Down from 2 gives
  // 0. Adding n keeps the left operand from going negative.
  _highlight = key == Qt::Key_Down ? (_highlight + 1) % n : (_highlight - 1 + n) % n;
  _list->setActiveRow(_highlight);
  _list->ensureRowVisible(_highlight);
  return true;
}

void CreateGroupChatScreen::rebuild() {
  const AppLocalizations t = textsFor(parentWidget() ? parentWidget() : this);
  const QList<PelorinContact> list = offered();
  // A shorter list pulls the highlight to its last row: 4 with three rows left becomes 2. An empty
  // list has no valid index, so the highlight is left alone and no row is made active.
  if (!list.isEmpty() && _highlight >= list.size()) _highlight = int(list.size()) - 1;
  QList<PeopleRow> rows;
  for (const PelorinContact& c : list) rows << contactRow(c, t.noName());
  _list->setRows(rows);
  _list->setActiveRow(rows.isEmpty() ? std::nullopt : std::optional<int>(_highlight));
  const QString text = bodyTextFor(list);
  _list->setVisible(text.isEmpty());
  // The placeholder gets its text on construction, so each rebuild makes a new one. It is shown
  // only when there is a text, which is exactly when the list is hidden.
  delete _empty;
  _empty = new kit::EmptyMainPlaceholder(text);
  _empty->setParent(this);
  _empty->setVisible(!text.isEmpty());
  // The picked members as chips with their remove action, then the confirm pill.
  qDeleteAll(_pills->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  // A widget holds one layout at a time, so the old one has to go before the new one can be
  // installed.
  delete _pills->layout();
  auto* row = new QHBoxLayout(_pills);
  row->setContentsMargins(12, 4, 12, 4);
  row->setSpacing(8);
  QPointer<CreateGroupChatScreen> self(this);
  // The picked members as the kit's removable chips, scrolled sideways when
  // they do not fit, so the confirm pill after them stays whole.
  QList<QWidget*> pills;
  for (const PelorinContact& c : _picked) {
    const QString name = c.name.isEmpty() ? t.noName() : c.name;
    auto* pill = new kit::SelectedPill(new kit::AsyncAvatar(c.avatarUrl, name, 12), name, kit::Icon::none, true);
    // A copy, since _picked can change before the chip is clicked.
    const QString id = c.id;
    connect(pill, &QAbstractButton::clicked, this, [self, id] {
      if (self) self->removeContact(id);
    });
    pills << pill;
  }
  addPillScroller(row, pills);
  // The confirm pill exists only while something is picked; onContinue still tests for itself.
  if (!_picked.isEmpty()) {
    auto* confirm = new kit::PrimaryButton(_o.confirmLabel.isEmpty() ? t.createGroupChatContinue() : _o.confirmLabel);
    confirm->setObjectName(QStringLiteral("GroupConfirm"));
    confirm->setOnPressed([self] {
      if (self) fireAndForget(self->onContinue(), QStringLiteral("Group/continue"));
    });
    row->addWidget(confirm);
  }
  _pills->setVisible(!_picked.isEmpty());
  // Geometry is set by hand and the chip strip's height depends on the picks, so it is worked out
  // again here. The handler does not read its event, which is why null will do.
  resizeEvent(nullptr);
}

void CreateGroupChatScreen::resizeEvent(QResizeEvent*) {
  _bar->setGeometry(0, 0, width(), 56);
  // At a height of 640 the list gets 640 - 56 = 584 without picks, and 528 below the chip strip
  // with some.
  const int pillsH = _picked.isEmpty() ? 0 : 56;
  _pills->setGeometry(0, 56, width(), pillsH);
  _list->setGeometry(0, 56 + pillsH, width(), height() - 56 - pillsH);
  _empty->setGeometry(0, 56 + pillsH, width(), height() - 56 - pillsH);
}

QCoro::Task<> CreateGroupChatScreen::onContinue() {
  if (_picked.isEmpty()) co_return;
  QPointer<CreateGroupChatScreen> self(this);
  // A copy, so the group is made of the picks as they stood on confirming, even if they change
  // while the name is asked for.
  const QList<PelorinContact> members = _picked;
  if (_o.pickOnly) {
    // addMembers awaits this route for a list of PelorinContact, so the type in the variant has to
    // match the one it names.
    kit::closeRoute(this, QVariant::fromValue(members));
    co_return;
  }
  auto naming = showCreateGroupNameSheet(this, members);
  const std::optional<QString> chatId = co_await naming;
  // Giving no name ends here with the screen still open and the picks kept.
  if (!self || !chatId || chatId->isEmpty()) co_return;
  QWidget* root = kit::Navigator::rootOf(self);
  kit::closeRoute(self);
  if (_context.openChatDetail && root) _context.openChatDetail(root, *chatId);
}

QCoro::Task<std::optional<QString>> showCreateGroupNameSheet(QWidget* context, QList<PelorinContact> members) {
  QPointer<QWidget> guard(context);
  QPointer<AppController> app(peopleContext().controller);
  const AppLocalizations t = textsFor(context);
  QStringList ids;
  QStringList names;
  for (const PelorinContact& c : members) {
    ids << c.id;
    names << c.name;
  }
  // Goes round until a group exists or the user gives up. The result is null when no name or an
  // empty one is given, or when the context or the controller is gone; a failed creation leads
  // back to the name with the same members.
  for (;;) {
    RenameSheetOptions sheet;
    sheet.title = t.createGroupChat();
    sheet.label = t.chatName();
    sheet.helperText = t.groupChatMembers() + QStringLiteral(": ") + names.join(QStringLiteral(", "));
    sheet.submitLabel = t.create();
    auto asking = showRenameSheet(context, sheet);
    const std::optional<QString> name = co_await asking;
    if (!guard || !app || !name || name->isEmpty()) co_return std::nullopt;
    const QString chosen = *name;
    // The lambda holds its own copies of the ids and the name, and each round makes a new one with
    // the name just given.
    std::function<QCoro::Task<ChatIdOrError>()> op = [app, ids, chosen]() { return app->createGroupChat(ids, chosen); };
    auto creating = kit::runWithLoadingOverlay<ChatIdOrError>(guard, op);
    const ChatIdOrError result = co_await creating;
    if (!guard) co_return std::nullopt;
    if (!result.error) co_return result.chatId;
    // The error, then the name again so the user can retry.
    auto showing = showErrorSheet(guard, QStringLiteral("CreateGroupChat"), *result.error);
    co_await showing;
    if (!guard) co_return std::nullopt;
  }
}

QCoro::Task<> startCreateGroupChatFlow(QWidget* context) {
  // The flow is over for the caller as soon as the screen is open; naming and creating go on in
  // the screen's onContinue.
  kit::openAppScreen(context, [](QWidget* parent) {
    return new CreateGroupChatScreen(CreateGroupChatScreen::Options{}, peopleContext(), parent);
  });
  co_return;
}

// ---- the group details sheet ----

GroupChatDetailsSheet::GroupChatDetailsSheet(QString chatId, PeopleContext& context, QWidget* parent)
    : QWidget(parent), _context(context), _chatId(std::move(chatId)) {
  setObjectName(QStringLiteral("GroupChatDetailsSheet"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 8, 16, 16);
  // Set before the first refresh, because rows built while it holds wait for the sheet's one
  // presence question instead of asking the server one by one.
  _presencePending = bool(_context.refreshGroupMembersPresence);
  if (_context.controller) connect(_context.controller, &AppController::stateChanged, this, &GroupChatDetailsSheet::refresh);
  connect(&lastActivityNotifier(), &LastActivityNotifier::stored, this, [this](const QString& userId) {
    const auto at = _lastActivity.find(userId);
    // Only rows that wait for an answer take it. The date is copied into the record before
    // refreshMember, because rebuilding a known row reads the record and not the cache.
    if (at == _lastActivity.end() || !at->waiting) return;
    at->waiting = false;
    takeCachedLastActivity(userId);
    if (_members) _members->refreshMember(userId);
  });
  refresh();
  // After the first frame, while the sheet is shown: its members' online
  // marks and last activity anew (one question per member; the rows in view
  // wait for its answers).
  QTimer::singleShot(0, this, [this] {
    if (isVisible() && _context.refreshGroupMembersPresence) {
      fireAndForget(refreshPresence(), QStringLiteral("Group/refreshMembersPresence"));
      return;
    }
    // No presence question will be sent, so rows told to wait would stay unanswered. The pending
    // flag falls first, or they would be set waiting again, and started is reset because
    // maybeFetchLastActivity returns at once for a row that has asked.
    _presencePending = false;
    for (auto it = _lastActivity.begin(); it != _lastActivity.end(); ++it) {
      if (!it->waiting) continue;
      it->waiting = false;
      it->started = false;
      maybeFetchLastActivity(it.key(), *it);
    }
  });
}

QCoro::Task<> GroupChatDetailsSheet::refreshPresence() {
  QPointer<GroupChatDetailsSheet> self(this);
  auto refreshing = _context.refreshGroupMembersPresence(_chatId);
  co_await refreshing;
  if (!self) co_return;
  // From here on, newly built rows ask for their own dates.
  _presencePending = false;
  // A member whose question failed keeps an empty second line.
  for (auto it = _lastActivity.begin(); it != _lastActivity.end(); ++it) it->waiting = false;
}

std::optional<Chat> GroupChatDetailsSheet::chat() const {
  return _context.controller ? _context.controller->findChatByIdLocal(_chatId) : std::nullopt;
}

QString GroupChatDetailsSheet::ownId() const {
  return _context.controller ? _context.controller->data().accountQrId.trimmed() : QString();
}

QString GroupChatDetailsSheet::state() const {
  if (chat()) return QStringLiteral("group");
  // Tells a chat that vanished while the sheet was open from one that was not found at all;
  // showWithoutGroup goes by the same flag.
  return _seen ? QStringLiteral("gone") : QStringLiteral("notFound");
}

QString GroupChatDetailsSheet::title() const {
  const auto c = chat();
  if (!c) return {};
  return (*c)->title.isEmpty() ? textsFor(this).noName() : (*c)->title;
}

QString GroupChatDetailsSheet::onlineLine() const {
  const auto c = chat();
  if (!c) return {};
  const GroupMembership m = computeGroupMembership(*c, ownId());
  return m.memberIds.isEmpty() ? QString() : textsFor(this).groupOnlineCount(m.onlineCount, int(m.memberIds.size()));
}

QStringList GroupChatDetailsSheet::memberIds() const {
  const auto c = chat();
  return c ? computeGroupMembership(*c, ownId()).memberIds : QStringList();
}

bool GroupChatDetailsSheet::ownerView() const {
  const auto c = chat();
  return c && isGroupOwner(*c, ownId());
}

void GroupChatDetailsSheet::showWithoutGroup() {
  // The header, the member list and the footer live inside the scroll area and go with it, so
  // their pointers are cleared together. Deletion waits for the event loop, and hiding covers the
  // time until then. With _scroll null, a refresh that finds the group again builds all parts
  // anew.
  if (_scroll) {
    layout()->removeWidget(_scroll);
    _scroll->hide();
    _scroll->deleteLater();
    _scroll = _header = _footer = nullptr;
    _members = nullptr;
    _look.reset();
  }
  // Further state changes without the group come here again; one placeholder, and with it one
  // queued close, is enough.
  if (_noGroup) return;
  _noGroup = new QWidget;
  _noGroup->setFixedHeight(_seen ? 120 : 200);
  if (!_seen) {
    auto* l = new QVBoxLayout(_noGroup);
    l->addWidget(new kit::StyledLabel(textsFor(parentWidget() ? parentWidget() : this).groupNotFound(),
                                      kit::StyledLabel::Role::bodyLarge, Qt::AlignCenter));
  } else {
    // The group was left, deleted or removed: the sheet closes after this
    // frame, with what was opened over it for the group (the rename sheet,
    // a confirmation, a member's sheet).
    QPointer<GroupChatDetailsSheet> self(this);
    QMetaObject::invokeMethod(this, [self] {
      if (self) kit::closeRouteAndThoseAbove(self);
    }, Qt::QueuedConnection);
  }
  layout()->addWidget(_noGroup);
  updateGeometry();
}

void GroupChatDetailsSheet::refresh() {
  const std::optional<Chat> c = chat();
  if (!c) {
    showWithoutGroup();
    return;
  }
  // From now on a missing chat means that the group is gone.
  _seen = true;
  if (_noGroup) {
    layout()->removeWidget(_noGroup);
    _noGroup->hide();
    _noGroup->deleteLater();
    _noGroup = nullptr;
  }
  const AppData& d = _context.controller->data();
  // rowOf reads the own id, the creator, the account, the contacts and the online set from these
  // fields, so they are all filled before the member list builds or refreshes rows at the end.
  _own = d.accountQrId.trimmed();
  _creator = (*c)->creator;
  _accountName = d.accountName;
  _accountAvatar = d.accountAvatarUrl;
  // QList shares its buffer between copies, and the copy held here makes a later change on the
  // controller's side move to a new buffer. The same address and size therefore mean the same
  // contacts, and the index by id is rebuilt only when one of them differs, not on every state
  // change.
  if (d.pelorinContacts.constData() != _contacts.constData() || d.pelorinContacts.size() != _contacts.size()) {
    _contacts = d.pelorinContacts;
    _contactAt.clear();
    _contactAt.reserve(_contacts.size());
    for (qsizetype i = 0; i < _contacts.size(); ++i) _contactAt.insert(_contacts[i].id, i);
  }
  const GroupMembership m = computeGroupMembership(*c, _own);
  _online = m.onlineIds;
  // Holds what the header and footer are built from. The online count is not part of it, so a
  // presence change sets the text of one label and leaves the header standing.
  const HeaderLook look{.title = (*c)->title, .iconUrl = (*c)->iconUrl, .creator = (*c)->creator,
                        .owner = isGroupOwner(*c, _own), .members = int(m.memberIds.size())};
  // _look has no value while _scroll is null, so the test for _scroll must come first to keep the
  // empty optional from being read.
  if (!_scroll || look != *_look) buildGroupParts(look);
  if (_onlineLine) {
    _onlineLine->setText(textsFor(parentWidget() ? parentWidget() : this).groupOnlineCount(m.onlineCount, look.members));
  }
  // setMembers throws all made rows away, so it is used only when the ids or their order changed;
  // otherwise the made rows are compared and updated in place.
  if (_members->members() != m.memberIds) _members->setMembers(m.memberIds);
  else _members->refreshMadeRows();
}

// Makes a new header and footer for the given look. The first call also makes the member list and
// the scroll area around all three; later calls swap only the header and footer, so the list keeps
// its made rows.
void GroupChatDetailsSheet::buildGroupParts(const HeaderLook& look) {
  const AppLocalizations t = textsFor(parentWidget() ? parentWidget() : this);
  QPointer<GroupChatDetailsSheet> self(this);
  const bool owner = look.owner;
  const QString shownTitle = look.title.isEmpty() ? t.noName() : look.title;
  QList<QWidget*> parts;
  auto* name = new kit::StyledLabel(shownTitle, kit::StyledLabel::Role::custom, Qt::AlignCenter, 1);
  name->setStyle([](const QWidget* w) { return kit::nameStyle(w); });
  name->setObjectName(QStringLiteral("GroupTitle"));
  parts << name;
  // The previous label goes away with the old header. Null tells refresh that the new header has
  // no such line, as happens with no members.
  _onlineLine = nullptr;
  if (look.members > 0) {
    _onlineLine = new kit::StyledLabel(QString(), kit::StyledLabel::Role::bodySmall, Qt::AlignCenter);
    parts << _onlineLine;
  }
  auto* avatarArea = new QWidget;
  avatarArea->setFixedHeight(168);
  auto* al = new QHBoxLayout(avatarArea);
  al->addWidget(kit::buildAsyncAvatar(this, look.iconUrl, shownTitle, 72), 0, Qt::AlignCenter);
  parts << avatarArea;
  auto run = [](QCoro::Task<> task) { fireAndForget(std::move(task), QStringLiteral("Group/action")); };
  if (owner) {
    auto* chips = new QWidget;
    auto* cr = new QHBoxLayout(chips);
    cr->addStretch(1);
    const QString id = _chatId;
    auto* image = new kit::AppActionChip(kit::AppActionChip::Options{
        .icon = kit::Icon::camera, .onTap = [self, id] {
          if (self && changeImageHook) changeImageHook(self, id);
        }, .tooltip = t.changeAvatar()});
    // Without a hook the chip stays in view but disabled; the tap handler tests the hook again.
    image->setEnabled(bool(changeImageHook));
    auto* rename = new kit::AppActionChip(kit::AppActionChip::Options{
        .icon = kit::Icon::edit, .onTap = [self, run] {
          if (self) run(self->editGroupName());
        }, .tooltip = t.renameGroup()});
    rename->setObjectName(QStringLiteral("GroupRename"));
    cr->addWidget(image);
    cr->addWidget(rename);
    cr->addStretch(1);
    parts << chips;
  }
  auto* header = new QWidget;
  auto* hr = new QHBoxLayout(header);
  hr->setContentsMargins(0, 0, 0, 0);
  hr->addWidget(new kit::StyledLabel(t.groupMembersWithCount(look.members), kit::StyledLabel::Role::titleMedium));
  hr->addStretch(1);
  if (owner) {
    auto* add = new kit::CompactIconButton(kit::Icon::add);
    add->setToolTip(t.addMembers());
    add->setObjectName(QStringLiteral("GroupAddMembers"));
    connect(add, &QAbstractButton::clicked, this, [self, run] {
      if (self) run(self->addMembers());
    });
    hr->addWidget(add);
  }
  parts << header;
  QWidget* top = kit::column(parts, 8);
  QWidget* bottom = nullptr;
  // With no creator known, isGroupOwner is false for everybody, and neither leaving nor deleting
  // is offered.
  if (!look.creator.isEmpty()) {
    auto* button = new kit::SecondaryButton(kit::SecondaryButton::Options{
        .label = owner ? t.deleteGroup() : t.leaveGroup(), .color = QColor::fromRgb(kit::kDangerRed)});
    button->setObjectName(QStringLiteral("GroupLeaveOrDelete"));
    button->setOnPressed([self, run] {
      if (self) run(self->confirmLeaveOrDelete());
    });
    bottom = kit::column({kit::gap(8), button});
  }
  _look = look;
  if (!_scroll) {
    // One scrolling column: the header, the member rows (painted for what is
    // in view), the bottom button.
    _members = new GroupMembersList([this](const QString& userId) { return rowOf(userId); });
    connect(_members, &GroupMembersList::memberTapped, this, [self](const QString& userId) {
      if (self) fireAndForget(showContactDetailsSheet(self, userId), QStringLiteral("Group/member"));
    });
    connect(_members, &GroupMembersList::memberLongPressed, this, [self, run](const QString& userId) {
      // Ownership is read from _look at the time of the press, because this connection is made
      // once while later looks may change the owner. The own row and the creator's row cannot be
      // removed.
      if (!self || !self->_look || !self->_look->owner || userId == self->_own || userId == self->_creator) return;
      run(self->confirmRemoveMember(userId));
    });
    _header = top;
    // An empty widget takes the place of a missing footer, so a later swap has something to
    // replace.
    _footer = bottom ? bottom : new QWidget;
    QWidget* content = kit::column({_header, _members, _footer}, 8);
    auto* scroll = new kit::FitScrollArea(content);
    scroll->setObjectName(QStringLiteral("GroupSheetScroll"));
    _scroll = scroll;
    layout()->addWidget(_scroll);
  } else {
    auto* column = static_cast<QVBoxLayout*>(_header->parentWidget()->layout());
    for (QWidget** slot : {&_header, &_footer}) {
      QWidget* next = slot == &_header ? top : (bottom ? bottom : new QWidget);
      // The position is read before the removal and used for the new part, which keeps the header
      // above the rows and the footer below them. The old part is hidden at once and deleted
      // later.
      const int at = column->indexOf(*slot);
      column->removeWidget(*slot);
      (*slot)->hide();
      (*slot)->deleteLater();
      column->insertWidget(at, next);
      *slot = next;
    }
  }
  updateGeometry();
}

// Runs while the list paints or refreshes. Besides collecting the row's data it starts the
// question for the last activity, so only members whose rows are built are asked about.
GroupMemberRowData GroupChatDetailsSheet::rowOf(const QString& id) {
  const AppLocalizations t = textsFor(parentWidget() ? parentWidget() : this);
  GroupMemberRowData row;
  row.online = _online.contains(id);
  const PelorinContact* contact = nullptr;
  if (const auto at = _contactAt.constFind(id); at != _contactAt.constEnd()) contact = &_contacts[*at];
  std::optional<QDateTime> lastSeen;
  const bool isMe = id == _own;
  if (!isMe) {
    // Joins id, name and picture. When one of them changes, or the member becomes or stops being a
    // contact, the activity record starts afresh and the date is looked for again.
    const QString contactKey =
        contact ? contact->id + QLatin1Char('\n') + contact->name + QLatin1Char('\n') + contact->avatarUrl : QString();
    // Tested before the operator below, which inserts a missing record.
    const bool created = !_lastActivity.contains(id);
    MemberLastActivity& la = _lastActivity[id];
    const bool changed = !created && la.contactKey != contactKey;
    if (changed) la = MemberLastActivity{};
    la.contactKey = contactKey;
    // Compares with the state at the previous build, so it must be worked out before la.online is
    // overwritten. A member first seen online was not asked about; the question comes when they go
    // offline.
    const bool wentOffline = la.online && !row.online;
    la.online = row.online;
    if (created || changed || wentOffline) maybeFetchLastActivity(id, la);
    // Read after the call above, which fills in a cached date at once; a date from the server
    // comes with a later refresh of the row.
    lastSeen = la.date;
  }
  if (isMe) {
    row.name = _accountName.trimmed().isEmpty()
                   ? t.chatListMePrefix()
                   : _accountName.trimmed() + QStringLiteral(" (") + t.chatListMePrefix() + QStringLiteral(")");
    row.avatarUrl = _accountAvatar;
  } else {
    // The name falls back from the contact to the resolved member cache and then to the bare id.
    // The picture comes from the same source as the name, so a contact without a name does not
    // lend its picture, and a bare id has none.
    if (contact && !contact->name.isEmpty()) {
      row.name = contact->name;
      row.avatarUrl = contact->avatarUrl;
    }
    if (row.name.isEmpty()) {
      const auto cached = resolvedMemberCache().constFind(id);
      if (cached != resolvedMemberCache().constEnd() && !cached->name.isEmpty()) {
        row.name = cached->name;
        row.avatarUrl = cached->avatarUrl;
      }
    }
    if (row.name.isEmpty()) row.name = id;
  }
  // Taken before the owner label is added, so the label does not become part of the avatar's name.
  row.avatarName = row.name;
  if (id == _creator) row.name += QStringLiteral(" · ") + t.groupOwner();
  // Local time, because the activity dates are converted to local time as well.
  const QDateTime now = _context.clock ? _context.clock->now().toLocalTime() : QDateTime::currentDateTime();
  row.subtitle = people::memberSubtitle(t, isMe, row.online, lastSeen, now);
  return row;
}

QString GroupChatDetailsSheet::memberSubtitle(const QString& userId) const {
  // Reports what a made row holds and builds nothing; a member whose row is not made gives an
  // empty text, like one without a second line.
  const GroupMemberRowData* row = _members ? _members->madeRow(userId) : nullptr;
  return row && row->subtitle ? row->subtitle->text : QString();
}

void GroupChatDetailsSheet::takeCachedLastActivity(const QString& userId) {
  const auto at = _lastActivity.find(userId);
  const auto& cache = lastActivityCache();
  const auto cached = cache.constFind(userId);
  if (at == _lastActivity.end() || cached == cache.constEnd()) return;
  // An entry can exist and hold no date, which clears the row's date. A member with no entry keeps
  // the date already there.
  at->date = *cached ? std::optional<QDateTime>((*cached)->toQDateTime().toLocalTime()) : std::nullopt;
}

// Only for another member who is offline and whose row has not asked yet: a
// cached date at once, else the answer of the sheet's presence question when
// it is still to come, else one question to the server.
void GroupChatDetailsSheet::maybeFetchLastActivity(const QString& userId, MemberLastActivity& row) {
  // started allows one question per record; it is false again in a fresh record or after the
  // constructor's timer resets it.
  if (row.online || row.started || userId.isEmpty()) return;
  const auto& cache = lastActivityCache();
  if (const auto at = cache.constFind(userId); at != cache.constEnd()) {
    row.date = *at ? std::optional<QDateTime>((*at)->toQDateTime().toLocalTime()) : std::nullopt;
    return;
  }
  if (!_context.api) return;
  // Set before the fetch begins, since fetchLastActivityOf drops an answer whose record is not
  // marked as started.
  row.started = true;
  if (_presencePending) {
    // The stored signal ends the wait with the cached answer; refreshPresence ends it without one.
    row.waiting = true;
    return;
  }
  fireAndForget(fetchLastActivityOf(userId), QStringLiteral("Group/lastActivity"));
}

QCoro::Task<> GroupChatDetailsSheet::fetchLastActivityOf(QString userId) {
  QPointer<GroupChatDetailsSheet> self(this);
  auto fetching = fetchLastActivity(*_context.api, userId);
  const std::optional<ApiDateTime> date = co_await fetching;
  if (!self) co_return;
  // Looked up again by id, because the hash may have moved its entries while other rows were added
  // during the wait.
  const auto at = _lastActivity.find(userId);
  if (at == _lastActivity.end() || !at->started) co_return;  // the row started afresh meanwhile
  at->date = date ? std::optional<QDateTime>(date->toQDateTime().toLocalTime()) : std::nullopt;
  // Not from inside the painting that made the row and asked.
  QMetaObject::invokeMethod(this, [self, userId] {
    if (self && self->_members) self->_members->refreshMember(userId);
  }, Qt::QueuedConnection);
}

QCoro::Task<> GroupChatDetailsSheet::editGroupName() {
  QPointer<GroupChatDetailsSheet> self(this);
  const std::optional<Chat> c = chat();
  if (!c) co_return;
  const QString current = (*c)->title;
  const AppLocalizations t = textsFor(this);
  RenameSheetOptions sheet;
  sheet.title = t.editGroupName();
  sheet.label = t.chatName();
  sheet.initialValue = current;
  auto asking = showRenameSheet(this, sheet);
  const std::optional<QString> name = co_await asking;
  // A cancelled, empty or unchanged name ends here without a request.
  if (!self || !name || name->isEmpty() || *name == current) co_return;
  QPointer<AppController> app(_context.controller);
  const QString id = _chatId;
  const QString chosen = *name;
  std::function<QCoro::Task<ErrorText>()> op = [app, id, chosen]() -> QCoro::Task<ErrorText> {
    return app->renameGroupChat(id, chosen);
  };
  // The title is not touched here: refresh picks up a new one on stateChanged, and runGroupOp
  // shows a failure.
  auto running = runGroupOp(this, QStringLiteral("RenameGroupChat"), op);
  co_await running;
}

QCoro::Task<> GroupChatDetailsSheet::addMembers() {
  QPointer<GroupChatDetailsSheet> self(this);
  const std::optional<Chat> c = chat();
  if (!c) co_return;
  const AppLocalizations t = textsFor(this);
  CreateGroupChatScreen::Options options;
  for (const QString& id : (*c)->participantIds) {
    // Trimmed as in computeGroupMembership, so the picker's comparison by id leaves out those who
    // are already members.
    if (!id.trimmed().isEmpty()) options.excludedUserIds.insert(id.trimmed());
  }
  // Makes onContinue return the picks through the route instead of asking for a name and creating
  // another group.
  options.pickOnly = true;
  options.title = t.addMembersTitle();
  options.confirmLabel = t.add();
  kit::Route* route = kit::openAppScreen(this, [options](QWidget* parent) {
    return new CreateGroupChatScreen(options, peopleContext(), parent);
  });
  auto picking = kit::awaitRouteAs<QList<PelorinContact>>(route);
  const std::optional<QList<PelorinContact>> picked = co_await picking;
  // No result and an empty selection both end here without a request.
  if (!self || !picked || picked->isEmpty()) co_return;
  QStringList ids;
  for (const PelorinContact& p : *picked) ids << p.id;
  QPointer<AppController> app(_context.controller);
  const QString id = _chatId;
  std::function<QCoro::Task<ErrorText>()> op = [app, id, ids]() -> QCoro::Task<ErrorText> {
    return app->addMembersToGroupChat(id, ids);
  };
  auto running = runGroupOp(this, QStringLiteral("AddMembersToGroupChat"), op);
  co_await running;
}

QCoro::Task<> GroupChatDetailsSheet::confirmRemoveMember(QString userId) {
  QPointer<GroupChatDetailsSheet> self(this);
  const AppLocalizations t = textsFor(this);
  // The question shows the bare id when no contact with a name is found.
  QString name = userId;
  for (const PelorinContact& pc : appContacts(_context)) {
    if (pc.id == userId && !pc.name.isEmpty()) name = pc.name;
  }
  auto asking = askYesNo(this, t.removeFromGroupTitle(), t.removeFromGroupConfirm(name));
  const std::optional<bool> yes = co_await asking;
  // Comparing the optional with true treats a missing answer like a no.
  if (!self || yes != true) co_return;
  QPointer<AppController> app(_context.controller);
  const QString id = _chatId;
  std::function<QCoro::Task<ErrorText>()> op = [app, id, userId]() -> QCoro::Task<ErrorText> {
    return app->removeMembersFromGroupChat(id, {userId});
  };
  auto running = runGroupOp(this, QStringLiteral("DelMembersFromGroupChat"), op);
  co_await running;
}

QCoro::Task<> GroupChatDetailsSheet::confirmLeaveOrDelete() {
  QPointer<GroupChatDetailsSheet> self(this);
  const std::optional<Chat> c = chat();
  if (!c) co_return;
  const AppLocalizations t = textsFor(this);
  // Decided once before asking, so the question, the call and the method named on the error sheet
  // agree even if the owner changes while the question is open.
  const bool owner = ownerView();
  auto asking = owner ? askYesNo(this, t.deleteGroupTitle(), t.deleteGroupConfirm((*c)->title))
                      : askYesNo(this, t.leaveGroupTitle(), t.leaveGroupConfirm((*c)->title));
  const std::optional<bool> yes = co_await asking;
  if (!self || yes != true) co_return;
  QPointer<AppController> app(_context.controller);
  const QString id = _chatId;
  std::function<QCoro::Task<ErrorText>()> op = [app, id, owner]() -> QCoro::Task<ErrorText> {
    return owner ? app->deleteChat(id) : app->leaveGroupChat(id);
  };
  // Nothing closes the sheet here: once the controller no longer finds the chat, refresh goes to
  // showWithoutGroup, which queues the close.
  auto running = runGroupOp(this, owner ? QStringLiteral("DeleteGroupChat") : QStringLiteral("LeaveGroupChat"), op);
  co_await running;
}

QCoro::Task<> showGroupChatDetailsSheet(QWidget* context, QString chatId) {
  kit::WidgetBuilder body = [chatId](QWidget* parent) {
    // The body adds no margins, as the sheet's own layout brings 16 px at the sides and below and
    // 8 px above.
    return new kit::AppBottomSheetBody(new GroupChatDetailsSheet(chatId, peopleContext(), parent), QMargins(0, 0, 0, 0));
  };
  auto showing = kit::showAppBottomSheet<QString>(context, body, kit::AppSheetOptions{});
  co_await showing;
}

}  // namespace app::people
