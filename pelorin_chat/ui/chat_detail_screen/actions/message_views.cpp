/*
 * Loads the recipient states of a message and shows them in a bottom sheet. The load and the sheet
 * run side by side and meet in a shared MessageViewsResult: the load stores its outcome there and
 * signals, and the body reads it and switches from the spinner to rows or a text. Rows are built
 * only after the look-ups have ended, so names they put into the member cache can be used.
 * Coroutines here guard the screen's object with a QPointer, since it can be destroyed while they
 * wait.
 */
#include "ui/chat_detail_screen/actions/message_views.h"

#include <QPainter>
#include <algorithm>
#include <vector>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"
#include "app_ui_kit/time_labels.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat_detail_screen/actions/chat_message_actions_part.h"
#include "ui/chat_detail_screen/actions/message_action_services.h"
#include "ui/chat_detail_screen/bubbles/bubble_facts.h"
#include "ui/chat_detail_screen/chat_screen_core.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"

namespace app {

namespace {

using State = vcapp::ChatMessageState;

// The comparisons below need the enum's numbers to grow with the message's progress.
int rank(State s) { return int(s); }  // undefined 0, created 1, delivered 2, read 3
qint64 timeOf(const RecipientState& s) { return s.created.microsecondsSinceEpoch(); }
QString userOf(const RecipientState& s) { return s.userId.value_or(QString()).trimmed(); }

const QColor kRead = QColor::fromRgba(0xFF4CAF50);

}  // namespace

QList<RecipientState> messageViewEntries(const QList<RecipientState>& states, const QString& accountId) {
  QList<RecipientState> out;
  // Maps a user to an index in out, not to a pointer, because append may move the elements.
  QHash<QString, qsizetype> at;
  const QString own = accountId.trimmed();
  for (const RecipientState& s : states) {
    const QString user = userOf(s);
    if (user.isEmpty() || user == own) continue;
    const auto found = at.constFind(user);
    if (found == at.constEnd()) {
      at.insert(user, out.size());
      out.append(s);
      continue;
    }
    RecipientState& kept = out[*found];
    // Rank decides before time: "read" at 10:00 is kept over "delivered" at 10:05, while of two
    // "read" entries the later one stays.
    if (rank(s.state) > rank(kept.state) || (rank(s.state) == rank(kept.state) && timeOf(s) > timeOf(kept))) kept = s;
  }
  // Stable, so users equal in both rank and time keep the order in which they first appeared.
  std::stable_sort(out.begin(), out.end(), [](const RecipientState& a, const RecipientState& b) {
    if (rank(a.state) != rank(b.state)) return rank(a.state) > rank(b.state);
    return timeOf(a) > timeOf(b);
  });
  return out;
}

QSet<QString> knownUserIds(const AppData& data, const QSet<QString>& memberCacheIds) {
  // The account's own id can end up in this set through its chats; userIdsToResolve leaves that id
  // out anyway.
  QSet<QString> known = memberCacheIds;
  for (const PelorinContact& c : data.pelorinContacts) {
    if (!c.id.trimmed().isEmpty() && !c.name.trimmed().isEmpty()) known.insert(c.id.trimmed());
  }
  for (const Chat& chat : data.chats) {
    if (!isOneToOne(chat->type) || chat->title.trimmed().isEmpty()) continue;
    for (const QString& id : chat->participantIds) {
      if (!id.trimmed().isEmpty()) known.insert(id.trimmed());
    }
  }
  return known;
}

QStringList userIdsToResolve(const QList<RecipientState>& states, const QString& accountId, const QSet<QString>& known) {
  QStringList out;
  for (const RecipientState& s : states) {
    const QString user = userOf(s);
    if (user.isEmpty() || user == accountId.trimmed() || known.contains(user) || out.contains(user)) continue;
    out.append(user);
  }
  return out;
}

// ---- the body -----------------------------------------------------------------------------

MessageViewsBody::MessageViewsBody(std::shared_ptr<MessageViewsResult> result,
                                   std::function<QList<MessageViewRow>(const QList<RecipientState>&)> rows)
    : _result(std::move(result)), _makeRows(std::move(rows)) {
  setObjectName(QStringLiteral("MessageViewsSheet"));
  // Connected before the first refresh, and with this as context, so the connection ends with the
  // widget even though the shared result may live longer.
  connect(_result.get(), &MessageViewsResult::finished, this, &MessageViewsBody::refresh);
  // The load may have finished before the body existed, and its signal is then gone; reading the
  // stored outcome here covers that case.
  refresh();
}

void MessageViewsBody::refresh() {
  const std::optional<MessageViewsLoad>& outcome = _result->outcome;
  if (!outcome) {
    _shown = QStringLiteral("loading");
  } else if (outcome->error) {
    _shown = QStringLiteral("error");
    _message = *outcome->error;
  } else {
    // An outcome without states counts as an empty list and leads to the "empty" text.
    _rows = _makeRows(outcome->states.value_or(QList<RecipientState>()));
    _shown = _rows.isEmpty() ? QStringLiteral("empty") : QStringLiteral("rows");
    if (_rows.isEmpty()) _message = textsFor(this).messageViewsEmpty();
  }
  // sizeHint depends on _shown and the number of rows, so the layout has to ask again.
  updateGeometry();
  update();
  if (QWidget* p = parentWidget()) p->updateGeometry();
}

QSize MessageViewsBody::sizeHint() const {
  // Adds up to 48, the same value at which paintEvent starts its content; change both together.
  const int header = 16 + 24 + 8;
  if (_shown == QLatin1String("rows")) {
    const int screenH = screen() ? screen()->availableGeometry().height() : 800;
    // Three rows give 48 + 144 + 16 = 208 px. The rows' share is capped at 0.6 of the available
    // screen height: with 1000 px, thirteen rows would need 624 and get 600.
    return QSize(360, header + std::min(int(_rows.size()) * 48, int(screenH * 0.6)) + 16);
  }
  return QSize(360, header + 24 + 40 + 24);
}

void MessageViewsBody::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  const QColor secondary = kit::ListColors::secondary(this);
  // Header: the visibility icon, 8 px, "Views".
  kit::paintIcon(p, kit::Icon::search, QRectF(16, 16, 22, 22), theme.colors.onSurface);
  kit::paintText(p, QRectF(46, 12, width() - 62, 30), textsFor(this).messageViews(),
                 theme.text.titleMedium.withColor(theme.colors.onSurface), Qt::AlignLeft | Qt::AlignVCenter, 1);
  const qreal top = 48;
  if (_shown == QLatin1String("loading")) {
    kit::paintSpinner(p, QRectF(width() / 2.0 - 14, top + 32, 28, 28), theme.colors.primary, 0, 3);
    return;
  }
  if (_shown != QLatin1String("rows")) {
    const QColor colour = _shown == QLatin1String("error") ? theme.colors.error : secondary;
    kit::paintText(p, QRectF(16, top + 24, width() - 32, 40), _message, theme.text.bodyMedium.withColor(colour),
                   Qt::AlignCenter, 2);
    return;
  }
  qreal y = top;
  for (const MessageViewRow& row : _rows) {
    const QRectF avatar(16, y + 6, 36, 36);
    p.setPen(Qt::NoPen);
    // The sender avatar's initials on the colour of the user id, as in the bubbles.
    p.setBrush(QColor::fromHsv(int(qHash(row.userId) % 360), 110, 200));
    p.drawEllipse(avatar);
    kit::paintText(p, avatar, avatarInitials(row.title), theme.text.labelMedium.withColor(Qt::white), Qt::AlignCenter, 1);
    const qreal timeW = row.time.isEmpty() ? 0 : 110;
    // At a width of 360 with a time, the title runs from 64 to 212, the ticks start at 212 and the
    // time at 234. Without a time the title gains 110 px and ends at 322, with the tick at 328.
    kit::paintText(p, QRectF(64, y, width() - 64 - 16 - 22 - timeW, 48), row.title,
                   theme.text.bodyMedium.withColor(theme.colors.onSurface), Qt::AlignLeft | Qt::AlignVCenter, 1);
    const bool read = row.state == State::read;
    // Created and undefined show one tick, delivered two in the secondary colour, read two in
    // green.
    const bool twoTicks = read || row.state == State::delivered;
    const QColor mark = read ? kRead : secondary;
    const qreal markX = width() - 16 - timeW - 16 - (timeW > 0 ? 6 : 0);
    kit::paintIcon(p, kit::Icon::check, QRectF(markX, y + 16, 16, 16), mark);
    // Shifted by 5 px so that the two ticks overlap into one mark.
    if (twoTicks) kit::paintIcon(p, kit::Icon::check, QRectF(markX + 5, y + 16, 16, 16), mark);
    if (timeW > 0) {
      kit::paintText(p, QRectF(width() - 16 - timeW, y, timeW, 48), row.time, theme.text.labelMedium.withColor(secondary),
                     Qt::AlignRight | Qt::AlignVCenter, 1);
    }
    y += 48;
  }
}

// ---- the screen's side -------------------------------------------------------------------------

ChatMessageViews::ChatMessageViews(ChatScreenCore& core, ChatMessageActionsPart& actions, QObject* parent)
    : QObject(parent), _core(core), _actions(actions) {}

namespace {

// All parameters are taken by value: the coroutine's frame outlives the call, so references to the
// caller's variables could dangle.
QCoro::Task<> loadInto(QPointer<ChatMessageViews> views, QString messageId, std::shared_ptr<MessageViewsResult> result) {
  if (!views) co_return;
  auto loading = views->_loadMessageViews(messageId);
  MessageViewsLoad load = co_await loading;
  // Uses only the shared result, so it also works when views has been destroyed during the load;
  // without a listening body the outcome is merely stored.
  result->finish(std::move(load));
}

}  // namespace

QCoro::Task<> ChatMessageViews::_showMessageViewsSheet(ChatMessage message) {
  QPointer<ChatMessageViews> self(this);
  auto result = std::make_shared<MessageViewsResult>();
  // The load starts before the sheet opens; it finishes even when the sheet is gone.
  fireAndForget(loadInto(self, message->id, result), QStringLiteral("ChatDetail/loadMessageViews"));
  // Leaves without a sheet when the screen is no longer mounted; the load already started goes on
  // by itself.
  if (!_core.mounted()) co_return;
  kit::Route* route = kit::openAppBottomSheet(
      _core.screenWidget(),
      [self, result](QWidget*) -> QWidget* {
        return new MessageViewsBody(result, [self](const QList<RecipientState>& states) {
          // The body can ask for rows after this object is gone; it then gets none and shows the
          // empty text.
          return self ? self->_buildMessageViewsList(states) : QList<MessageViewRow>();
        });
      },
      kit::AppSheetOptions{});
  auto shown = kit::awaitRouteDone(route);
  co_await shown;
}

// The result holds either states or an error text, never both. A std::exception from the request
// becomes such a text.
QCoro::Task<MessageViewsLoad> ChatMessageViews::_loadMessageViews(QString messageId) {
  QPointer<ChatMessageViews> self(this);
  // The table is a static object, so this reference stays valid across the suspensions below.
  const MessageActionServices& services = messageActionServices();
  if (!services.getChatMessageRecipientStates) co_return MessageViewsLoad{std::nullopt, QStringLiteral("Unavailable")};
  vcapp::GetChatMessageRecipientStatesResponse reply;
  try {
    auto call = services.getChatMessageRecipientStates(messageId);
    reply = co_await call;
  } catch (const std::exception& e) {
    co_return MessageViewsLoad{std::nullopt, QString::fromUtf8(e.what())};
  }
  if (reply.result != 0) {
    // Used as it stands when no errorTextForCode is installed; a result of 5 then reads "Error 5".
    QString text = QStringLiteral("Error %1").arg(reply.result);
    if (services.errorTextForCode) {
      auto asking = services.errorTextForCode(int(reply.result));
      text = co_await asking;
    }
    co_return MessageViewsLoad{std::nullopt, text};
  }
  QList<RecipientState> states = reply.list.value_or(QList<RecipientState>());
  // The object may have been destroyed during the request. The states are still returned, but
  // _core must not be touched, so the look-ups are skipped.
  if (!self) co_return MessageViewsLoad{states, std::nullopt};
  const AppData& data = self->_core.app().data();
  QSet<QString> cached;
  // The cache set is passed empty because the cache can only be asked id by id, which the next
  // step does.
  QStringList pending = userIdsToResolve(states, data.accountQrId, knownUserIds(data, {}));
  if (services.resolvedMember) {
    pending.removeIf([&services](const QString& id) { return services.resolvedMember(id).has_value(); });
  }
  // Eight look-ups at a time; their answers only fill the member cache.
  if (services.resolveMemberIntoCache) {
    // Twenty pending ids run as batches of 8, 8 and 4; a batch starts when the one before it has
    // been awaited completely.
    for (qsizetype from = 0; from < pending.size(); from += kParallelLookUps) {
      std::vector<QCoro::Task<bool>> batch;
      for (qsizetype i = from; i < std::min(pending.size(), from + kParallelLookUps); ++i) {
        // A QCoro task starts running when it is created, so filling the vector sets the whole
        // batch going before the first await.
        batch.push_back(services.resolveMemberIntoCache(pending.at(i)));
      }
      for (QCoro::Task<bool>& task : batch) {
        try {
          co_await std::move(task);
        } catch (...) {
        }
      }
    }
  }
  co_return MessageViewsLoad{states, std::nullopt};
}

QList<MessageViewRow> ChatMessageViews::_buildMessageViewsList(const QList<RecipientState>& states) const {
  const AppData& data = _core.app().data();
  QHash<QString, QString> chatIcons, contactAvatars;
  for (const Chat& chat : data.chats) {
    if (!isOneToOne(chat->type) || chat->iconUrl.trimmed().isEmpty()) continue;
    for (const QString& id : chat->participantIds) {
      const QString t = id.trimmed();
      if (!t.isEmpty() && t != data.accountQrId) chatIcons.insert(t, chat->iconUrl);
    }
  }
  for (const PelorinContact& c : data.pelorinContacts) {
    if (!c.id.trimmed().isEmpty() && !c.avatarUrl.trimmed().isEmpty()) contactAvatars.insert(c.id.trimmed(), c.avatarUrl);
  }
  const MessageActionServices& services = messageActionServices();
  const QString locale = _core.screenWidget()->locale().name();
  QList<MessageViewRow> rows;
  for (const RecipientState& s : messageViewEntries(states, data.accountQrId)) {
    MessageViewRow row;
    row.userId = userOf(s);
    // The look-ups may have found nothing for this user; the row then shows the id, so its title
    // is not left blank.
    const QString name = _actions._resolveDisplayNameByUserId(row.userId);
    row.title = name.isEmpty() ? row.userId : name;
    std::optional<QString> memberAvatar;
    if (services.resolvedMember) {
      if (const std::optional<ResolvedMember> m = services.resolvedMember(row.userId)) memberAvatar = m->avatarUrl;
    }
    // value() gives an empty string for a missing key, which firstNonEmpty passes over: the chat's
    // icon wins over the contact's avatar, and that over the member's.
    row.avatarUrl = firstNonEmpty({chatIcons.value(row.userId), contactAvatars.value(row.userId), memberAvatar});
    row.state = s.state;
    // For other states the time stays empty, and paintEvent then reserves no column for it.
    if (s.state == State::read || s.state == State::delivered) {
      // Qt expects milliseconds, hence the division: 1500000 microseconds become 1500.
      row.time = kit::formatChatListItemDateTime(QDateTime::fromMSecsSinceEpoch(s.created.microsecondsSinceEpoch() / 1000,
                                                                                 Qt::LocalTime),
                                                 locale);
    }
    rows.append(row);
  }
  return rows;
}

}  // namespace app
