/*
 * Shows the state of a BlockedUsersNotifier it does not own and which must outlive it. Each
 * changed signal runs rebuild, which turns the phase into one of four bodies and refills the list.
 * The retry button and a closed contact sheet both ask the notifier to fetch again, and the result
 * comes back through the same signal. Coroutines that wait hold QPointers, because the screen or
 * the notifier can go away meanwhile.
 */
#include "ui/people/blocked_users_screen.h"

#include <QPainter>
#include <QPointer>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/people/blocked_users_state.h"
#include "ui/people/contact_details_sheet.h"
#include "ui/people/people_context.h"
#include "ui/people/people_list_view.h"

namespace app::people {

namespace {
QCoro::Task<> refreshIfAlive(QPointer<BlockedUsersNotifier> notifier) {
  if (!notifier) co_return;
  auto refreshing = notifier->refresh();
  co_await refreshing;
}
}  // namespace

BlockedUsersScreen::BlockedUsersScreen(BlockedUsersNotifier& blocked, QWidget* parent) : QWidget(parent), _blocked(blocked) {
  setObjectName(QStringLiteral("BlockedUsersScreen"));
  const AppLocalizations t = textsFor(parent ? parent : this);
  _bar = new kit::AppScreenBar(kit::AppScreenBar::Options{.title = t.blockedUsers()});
  _bar->setParent(this);
  _list = new PeopleListView(this);
  _message = new kit::StyledLabel(QString(), kit::StyledLabel::Role::bodyLarge, Qt::AlignCenter);
  _message->setParent(this);
  _message->setObjectName(QStringLiteral("BlockedUsersMessage"));
  _retry = new kit::SecondaryButton(kit::SecondaryButton::Options{.label = t.retry()});
  _retry->setParent(this);
  _retry->setObjectName(QStringLiteral("BlockedUsersRetry"));
  QPointer<BlockedUsersNotifier> notifier(&_blocked);
  _retry->setOnPressedAsync([notifier]() { return refreshIfAlive(notifier); });
  connect(_list, &PeopleListView::personTapped, this, [this](int row) {
    fireAndForget(openRow(row), QStringLiteral("BlockedUsers/open"));
  });
  connect(&_blocked, &BlockedUsersNotifier::changed, this, &BlockedUsersScreen::rebuild);
  // The connection comes first, so the changes of a first fetch reach rebuild. If the notifier had
  // started earlier this call does nothing, and the rebuild after it shows the state already
  // there.
  _blocked.ensureStarted();
  rebuild();
}

QString BlockedUsersScreen::bodyState() const {
  switch (_blocked.state().phase) {
    case BlockedUsersState::Phase::loading: return QStringLiteral("loading");
    case BlockedUsersState::Phase::failed: return QStringLiteral("error");
    case BlockedUsersState::Phase::loaded: return _blocked.state().users.isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
  }
  return {};
}

// isVisible is also false while the screen itself is hidden, so the result is empty until the
// screen is shown.
QString BlockedUsersScreen::messageText() const { return _message->isVisible() ? _message->text() : QString(); }

void BlockedUsersScreen::rebuild() {
  const AppLocalizations t = textsFor(parentWidget() ? parentWidget() : this);
  const BlockedUsersState& s = _blocked.state();
  const QString state = bodyState();
  QList<PeopleRow> rows;
  for (const vcapp::UserInfo& u : s.users) {
    PeopleRow r;
    r.id = u.id.value_or(QString());
    QString name = u.name.value_or(QString()).trimmed();
    // A name of blanks counts as none: the id stands in for it, and noName when that is empty too.
    if (name.isEmpty()) name = r.id;
    if (name.isEmpty()) name = t.noName();
    r.title = name;
    r.avatarName = name;
    r.avatarUrl = u.avatar.value_or(QString());
    rows << r;
  }
  _list->setRows(rows);
  _list->setVisible(state == u"list");
  _message->setText(state == u"error" ? s.error : state == u"empty" ? t.noBlockedUsers() : t.loading());
  _message->setVisible(state != u"list");
  _retry->setVisible(state == u"error");
  update();
}

QCoro::Task<> BlockedUsersScreen::openRow(int row) {
  // The screen may be closed while the sheet is open, so members are reached through self after
  // the wait. The list is fetched again whether or not anything was done in the sheet.
  QPointer<BlockedUsersScreen> self(this);
  if (row < 0 || row >= _list->rows().size()) co_return;
  auto showing = showContactDetailsSheet(this, _list->rows()[row].id);
  co_await showing;
  if (!self) co_return;
  auto refreshing = self->_blocked.refresh();
  co_await refreshing;
}

void BlockedUsersScreen::resizeEvent(QResizeEvent*) {
  _bar->setGeometry(0, 0, width(), 56);
  _list->setGeometry(0, 56, width(), height() - 56);
  // Middle of the space under the 56 px bar: at height 800, mid is 428, the message spans 388 to
  // 436 and the button 444 to 492.
  const int mid = 56 + (height() - 56) / 2;
  _message->setGeometry(24, mid - 40, width() - 48, 48);
  _retry->setGeometry(width() / 2 - 80, mid + 16, 160, 48);
}

void BlockedUsersScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kit::ListColors::background(this));
}

void openBlockedUsersScreen(QWidget* context) {
  BlockedUsersNotifier* blocked = peopleContext().blocked;
  if (!blocked) return;
  // If the notifier is gone when the builder runs, the builder gives a plain empty widget instead.
  QPointer<BlockedUsersNotifier> guard(blocked);
  kit::openAppScreen(context, [guard](QWidget* parent) -> QWidget* {
    return guard ? new BlockedUsersScreen(*guard, parent) : new QWidget(parent);
  });
}

}  // namespace app::people
