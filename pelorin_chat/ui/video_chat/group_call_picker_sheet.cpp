/*
 * Lets the user choose which group members to ring and then starts the call. The sheet keeps only
 * the ids that were switched off and rebuilds its whole column from a fresh data snapshot on every
 * state change or tap, so tiles are short-lived and hold no selection of their own. A tile without
 * a contact looks its member up once and stores the answer in a cache shared by all tiles, which
 * also supplies the names for the call's subtitle. Pressing the call button gathers everything it
 * needs, hands over the exclusions to be remembered, closes the sheet, and only then opens the
 * outgoing call from the navigator.
 */
#include "ui/video_chat/group_call_picker_sheet.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "models/name_and_value_meta_lookup.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/realtime/people_caches.h"
#include "ui/calls/call_controls.h"
#include "ui/chat_detail_screen/app_bar/app_bar_rules.h"

namespace app {

namespace {

constexpr QRgb kBlue = 0xFF326AFB;
constexpr QRgb kOnlineGreen = 0xFF2FA84F;
constexpr int kTileHeight = 56;

// Member ids whose FindUser runs (one look-up per id at a time).
QSet<QString>& resolving() {
  // Shared by all tiles and outliving them: a rebuild replaces a tile while its look-up still
  // runs, and the new tile for that id must not start another.
  static QSet<QString> ids;
  return ids;
}

// The result points into data and is valid only while that snapshot exists unchanged.
const PelorinContact* contactOf(const AppData& data, const QString& id) {
  for (const PelorinContact& c : data.pelorinContacts) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// Nothing means the id has no stored answer yet. An entry with an empty name means it was asked
// without a usable result, so callers check the name too.
std::optional<ResolvedMember> cachedMember(const QString& id) {
  const auto at = resolvedMemberCache().constFind(id);
  if (at == resolvedMemberCache().constEnd()) return std::nullopt;
  return *at;
}

}  // namespace

GroupCallPickerPorts& GroupCallPickerPorts::installed() {
  static GroupCallPickerPorts ports;
  return ports;
}

// ---- member tile ----

PickerMemberTile::PickerMemberTile(Inputs inputs, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)), _onChanged(std::move(onChanged)) {
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(kTileHeight);
  _avatar = new kit::AsyncAvatar(shownAvatar(), shownName(), 20, _in.online, this);
  // Comes last because an answer that arrives at once updates _avatar, which must exist by then.
  maybeResolve();
}

// The contact's name wins, then the looked-up one; the bare id is shown when neither has a name.
QString PickerMemberTile::shownName() const {
  if (_in.contact && !_in.contact->name.isEmpty()) return _in.contact->name;
  if (const std::optional<ResolvedMember> member = cachedMember(_in.memberId); member && !member->name.isEmpty()) {
    return member->name;
  }
  return _in.memberId;
}

// The picture follows the source that supplied the name, even if that source has no picture. A
// nameless contact with picture A beside a cached member with a name and picture B gives B. Only
// when neither has a name is any available picture taken, the contact's first.
QString PickerMemberTile::shownAvatar() const {
  const std::optional<ResolvedMember> member = cachedMember(_in.memberId);
  if (_in.contact && !_in.contact->name.isEmpty()) return _in.contact->avatarUrl;
  if (member && !member->name.isEmpty()) return member->avatarUrl;
  if (_in.contact && !_in.contact->avatarUrl.isEmpty()) return _in.contact->avatarUrl;
  return member ? member->avatarUrl : QString();
}

QSize PickerMemberTile::sizeHint() const { return QSize(320, kTileHeight); }

void PickerMemberTile::maybeResolve() {
  const QString id = _in.memberId;
  // Any contact, even one without a name, rules out a look-up, as does a stored answer or a
  // running request for the same id.
  if (id.isEmpty() || _in.contact || resolvedMemberCache().contains(id) || resolving().contains(id)) return;
  // Checked before the id is marked; otherwise it would stay marked with no request to release it.
  if (!GroupCallPickerPorts::installed().findUser) return;
  // Has to come before fetchName starts. That coroutine removes the mark when it finishes, and if
  // it finished at once, a later insert would block the id for good.
  resolving().insert(id);
  fireAndForget(fetchName(), QStringLiteral("GroupCallPicker/findUser"));
}

QCoro::Task<> PickerMemberTile::fetchName() {
  // The tile can be deleted while the request runs. After the await only this guarded pointer and
  // the copied id may be used until the pointer is checked.
  QPointer<PickerMemberTile> self(this);
  const QString id = _in.memberId;
  vcapp::FindUserResponse reply;
  std::exception_ptr failure;
  try {
    QCoro::Task<vcapp::FindUserResponse> finding = GroupCallPickerPorts::installed().findUser(id);
    reply = co_await std::move(finding);
  } catch (...) {
    // The error is kept and handled after the try block, so the mark below is removed on both
    // paths.
    failure = std::current_exception();
  }
  resolving().remove(id);
  if (failure) {
    // Nothing is stored: a later change of the tile may ask again.
    printConsoleLine(QStringLiteral("[GroupCallPicker] FindUser ") + id + QStringLiteral(": ") + describeException(failure));
    co_return;
  }
  // Only an answer about this very member names it.
  const bool aboutMember = reply.info && reply.info->id && reply.info->id->trimmed().compare(id, Qt::CaseInsensitive) == 0;
  ResolvedMember member;
  // Result 0 alone is not enough, the id must match as well, ignoring case and outer spaces: a
  // reply about " AB12 " answers a request for "ab12". Otherwise member stays empty.
  if (reply.result == 0 && aboutMember) {
    member.name = reply.info->name.value_or(QString()).trimmed();
    member.avatarUrl = reply.info->avatar.value_or(QString()).trimmed();
    member.hvAddress = name_and_value_meta_lookup::hvAddress(reply.info->meta).trimmed();
  }
  // An empty entry stands for "nothing usable", so the id is not asked again.
  resolvedMemberCache().insert(id, member);
  // The answer is stored before this check, so a look-up outlived by its tile still serves the
  // next tile for that member.
  if (!self) co_return;
  _avatar->set(shownAvatar(), shownName(), _in.online);
  update();
}

void PickerMemberTile::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the tile cancels the tap. The tile does not flip its own state; it reports
  // the wanted value, and the sheet rebuilds with new inputs.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onChanged) {
    _onChanged(!_in.selected);
  }
}

void PickerMemberTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ColorScheme colors = kit::ThemeData::of(this).colors;
  const kit::TextTheme text = kit::textThemeOf(this);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The avatar is 40 px wide and is a child widget, so it is moved here to follow the layout
  // direction: left edge normally, right edge in right-to-left layouts.
  const int avatarX = rtl ? width() - 40 : 0;
  _avatar->move(avatarX, (height() - 40) / 2);
  const qreal boxSide = 18;
  const QRectF box(rtl ? 3 : width() - boxSide - 3, (height() - boxSide) / 2, boxSide, boxSide);
  // Left to right at width 320 the box starts at 320 - 18 - 3 = 299, so the text runs from 56 to
  // 287. Right to left mirrors this.
  const qreal textLeft = rtl ? box.right() + 12 : 56;
  const qreal textRight = rtl ? width() - 56 : box.left() - 12;
  const kit::TextStyle title = text.bodyLarge.withColor(colors.onSurface);
  const kit::TextStyle small = text.bodySmall;
  const qreal titleHeight = std::ceil(kit::textHeight(QStringLiteral("Ag"), title, 1000));
  // Zero for an offline member, which centres the name alone in the tile.
  const qreal subHeight = _in.online ? std::ceil(kit::textHeight(QStringLiteral("Ag"), small, 1000)) : 0;
  qreal y = (height() - titleHeight - subHeight) / 2;
  const QString name = shownName();
  const QString owner = _in.owner ? textsFor(this).groupOwner() : QString();
  const kit::TextStyle ownerStyle = small.withWeight(500).withColor(QColor(kBlue));
  const qreal ownerWidth = owner.isEmpty() ? 0 : kit::textWidth(owner, ownerStyle) + 8;
  // The owner mark keeps its full width including an 8 px gap, and the name gives way. Of 231 px
  // of text room a 48 px mark leaves 183 for the name.
  const qreal nameRoom = std::max<qreal>(0, textRight - textLeft - ownerWidth);
  const qreal nameWidth = std::min(nameRoom, kit::textWidth(name, title) + 1);
  const Qt::Alignment lead = Qt::AlignLeading | Qt::AlignVCenter;
  kit::paintText(p, QRectF(rtl ? textRight - nameWidth : textLeft, y, nameWidth, titleHeight), name, title, lead);
  if (!owner.isEmpty()) {
    const qreal ox = rtl ? textRight - nameWidth - ownerWidth : textLeft + nameWidth + 8;
    kit::paintText(p, QRectF(ox, y, ownerWidth, titleHeight), owner, ownerStyle, lead);
  }
  if (_in.online) {
    kit::paintText(p, QRectF(textLeft, y + titleHeight, textRight - textLeft, subHeight), textsFor(this).onlineNow(),
                   small.withColor(QColor(kOnlineGreen)), lead);
  }
  // The check box.
  QPainterPath shape;
  shape.addRoundedRect(box, 3, 3);
  if (_in.selected) {
    p.fillPath(shape, QColor(kBlue));
    QPen tick(Qt::white, 2);
    p.setPen(tick);
    p.drawPolyline(QPolygonF{box.topLeft() + QPointF(4, 9.5), box.topLeft() + QPointF(7.5, 13), box.topLeft() + QPointF(14, 5.5)});
  } else {
    p.setPen(QPen(colors.onSurfaceVariant, 2));
    p.drawPath(shape);
  }
}

// ---- the sheet ----

GroupCallPickerSheet::GroupCallPickerSheet(bool audioOnly, QString chatId, QWidget* parent)
    : QWidget(parent), _audioOnly(audioOnly), _chatId(std::move(chatId)) {
  setObjectName(QStringLiteral("GroupCallPickerSheet"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  _content = new QWidget;
  _content->setAutoFillBackground(false);
  _column = new QVBoxLayout(_content);
  _column->setContentsMargins(16, 16, 16, 0);
  _column->setSpacing(0);
  scroll->setWidget(_content);
  outer->addWidget(scroll);
  GroupCallPickerPorts& ports = GroupCallPickerPorts::installed();
  if (ports.callsAllowed) {
    // _callLive is the opposite of callsAllowed: a live call is what forbids a new one. It is set
    // once here because the listener below is for later changes.
    _callLive.set(!ports.callsAllowed->value());
    QPointer<GroupCallPickerSheet> self(this);
    Observable<bool>* allowed = ports.callsAllowed;
    _allowedListener = allowed->listen([self](bool on) {
      if (self) self->_callLive.set(!on);
    });
    // destroyed is sent from the QObject destructor, when the sheet's own members are already
    // gone. The lambda therefore carries copies of the pointer and the listener id and does not
    // touch the sheet.
    connect(this, &QObject::destroyed, [allowed, id = _allowedListener] { allowed->unlisten(id); });
  }
  if (ports.onStateChanged) ports.onStateChanged(this, [this] { rebuild(); });
  rebuild();
}

// The call button's gate listens to the sheet's own live-call value: the
// children go first.
GroupCallPickerSheet::~GroupCallPickerSheet() { qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)); }

std::optional<Chat> GroupCallPickerSheet::findChat(const AppData& data) const {
  for (const Chat& chat : data.chats) {
    if (chat->id == _chatId) return chat;
  }
  return std::nullopt;
}

// Selection is whatever is not excluded, in candidate order, so somebody who joins the group while
// the sheet is open starts out selected. With candidates A, B, C and B excluded the result is A,
// C.
QStringList GroupCallPickerSheet::selected() const {
  QStringList out;
  for (const QString& id : _candidates) {
    if (!_excluded.contains(id)) out << id;
  }
  return out;
}

QString GroupCallPickerSheet::sectionTitle() const { return textsFor(this).groupMembersWithCount(int(_candidates.size())); }

void GroupCallPickerSheet::setMemberSelected(const QString& memberId, bool selected) {
  if (selected) {
    _excluded.remove(memberId);
  } else {
    _excluded.insert(memberId);
  }
  // Replaces every tile, including the one whose tap led here.
  rebuild();
}

// Uses the same order as the tile's shownName, so the subtitle of the call matches what the sheet
// showed.
QString GroupCallPickerSheet::displayNameFor(const AppData& data, const QString& memberId) {
  if (const PelorinContact* contact = contactOf(data, memberId); contact && !contact->name.isEmpty()) return contact->name;
  if (const std::optional<ResolvedMember> member = cachedMember(memberId); member && !member->name.isEmpty()) return member->name;
  return memberId;
}

void GroupCallPickerSheet::clearContent() {
  // The kept pointers go first, since the widgets behind them are about to be deleted.
  _tiles.clear();
  _callButton = nullptr;
  while (QLayoutItem* item = _column->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // A rebuild may be running inside a tile's own mouse handler, so deletion waits for the
      // event loop. Hiding keeps the old widgets from showing until then.
      w->hide();
      w->deleteLater();
    }
    // Frees only the layout item. Spacings and stretches come through here too and have no widget.
    delete item;
  }
}

void GroupCallPickerSheet::rebuild() {
  // Once closing has begun, further state changes must not rebuild the column.
  if (_closing) return;
  GroupCallPickerPorts& ports = GroupCallPickerPorts::installed();
  const AppData data = ports.data ? ports.data() : AppData{};
  const AppLocalizations t = textsFor(this);
  clearContent();
  const std::optional<Chat> chat = findChat(data);
  _chatFound = chat.has_value();
  if (!chat) {
    _candidates.clear();
    // _chatSeen separates a group that vanished from one that was not found yet. The first closes
    // the sheet; the second shows a message and stays open, so a later state change can still fill
    // it.
    if (_chatSeen) {
      // The group went away: close after this frame.
      _closing = true;
      QPointer<GroupCallPickerSheet> self(this);
      QMetaObject::invokeMethod(
          this,
          [self] {
            if (self) kit::closeRoute(self);
          },
          Qt::QueuedConnection);
      auto* gap = new QWidget;
      gap->setFixedHeight(120);
      _column->addWidget(gap);
    } else {
      auto* missing = new kit::StyledLabel(t.groupNotFound(), kit::StyledLabel::Role::bodyMedium, Qt::AlignCenter);
      missing->setFixedHeight(200);
      _column->addWidget(missing);
    }
    updateGeometry();
    return;
  }
  _chatSeen = true;
  // The remembered exclusions are loaded once, when the group is first found. Loading them on each
  // rebuild would undo the taps made since, because those are handed over only when the call
  // starts.
  if (!_stickyLoaded) {
    _stickyLoaded = true;
    if (ports.excludedFor) _excluded = ports.excludedFor(_chatId);
  }
  const QString ownId = data.accountQrId.trimmed();
  const GroupMembership membership = computeGroupMembership(*chat, ownId);
  _candidates.clear();
  for (const QString& id : membership.members) {
    // The user's own id is left out, so the count in the section title and the call's targets
    // cover the others only.
    if (id != ownId) _candidates << id;
  }

  auto* header = new kit::StyledLabel(t.groupCallSheetTitle(), kit::StyledLabel::Role::custom, Qt::AlignHCenter, 1);
  header->setStyle([](const QWidget* w) { return kit::nameStyle(w); });
  _column->addWidget(header);
  _column->addSpacing(4);
  auto* groupTitle = new kit::StyledLabel((*chat)->title, kit::StyledLabel::Role::bodyMedium, Qt::AlignHCenter, 1);
  groupTitle->setColorOverride(kit::ThemeData::of(this).colors.onSurfaceVariant);
  _column->addWidget(groupTitle);
  _column->addSpacing(12);
  auto* avatarBox = new QWidget;
  avatarBox->setFixedHeight(168);
  auto* avatarRow = new QHBoxLayout(avatarBox);
  avatarRow->setContentsMargins(0, 0, 0, 0);
  avatarRow->addWidget(new kit::AsyncAvatar((*chat)->iconUrl, (*chat)->title, 72), 0, Qt::AlignCenter);
  _column->addWidget(avatarBox);
  _column->addSpacing(16);
  auto* section = new kit::StyledLabel(sectionTitle(), kit::StyledLabel::Role::custom, Qt::AlignLeading, 1);
  section->setStyle([](const QWidget* w) { return kit::sectionHeaderStyle(w); });
  _column->addWidget(section);
  _column->addSpacing(4);
  QPointer<GroupCallPickerSheet> self(this);
  for (const QString& id : _candidates) {
    PickerMemberTile::Inputs in;
    in.memberId = id;
    if (const PelorinContact* contact = contactOf(data, id)) in.contact = *contact;
    in.online = membership.online.contains(id);
    // The first test keeps a blank creator from marking anyone as owner.
    in.owner = !(*chat)->creator.trimmed().isEmpty() && (*chat)->creator.trimmed() == id;
    in.selected = !_excluded.contains(id);
    auto* tile = new PickerMemberTile(std::move(in), [self, id](bool on) {
      if (self) self->setMemberSelected(id, on);
    });
    _tiles << tile;
    _column->addWidget(tile);
  }
  _column->addSpacing(12);
  const bool anySelected = !selected().isEmpty();
  const bool audioOnly = _audioOnly;
  // The builder can run again whenever _callLive changes, without a rebuild of the sheet. Its
  // anySelected is the value of this rebuild; a changed selection brings a new gate.
  auto* gate = new calls::CallAvailabilityBuilder(_callLive, [self, anySelected, audioOnly, t](QWidget*, bool allowed) -> QWidget* {
    kit::PrimaryButton::Options o;
    o.label = audioOnly ? t.audioCall() : t.videoCall();
    o.icon = audioOnly ? kit::Icon::phone : kit::Icon::videocam;
    o.margin = {};
    auto* button = new kit::PrimaryButton(o);
    button->setObjectName(QStringLiteral("GroupCallButton"));
    // The button gets its action only with at least one member selected and no live call.
    if (anySelected && allowed) {
      button->setOnPressedAsync([self] { return self ? self->onCallPressed() : nothingToDo(); });
    }
    if (self) self->_callButton = button;
    return button;
  });
  gate->setFixedHeight(48);
  _column->addWidget(gate);
  _column->addSpacing(8);
  _column->addStretch(1);
  updateGeometry();
}

QSize GroupCallPickerSheet::sizeHint() const {
  const QSize content = _content->sizeHint();
  QWidget* window = this->window();
  // At most 85 % of the window's height, but the cap does not fall below 200. In a window 800
  // high, content of 900 gives 680 and content of 500 stays 500; in one 200 high the cap is 200
  // instead of 170.
  const int cap = window ? int(window->height() * 0.85) : content.height();
  return QSize(std::max(360, content.width()), std::min(content.height(), std::max(cap, 200)));
}

QCoro::Task<> GroupCallPickerSheet::onCallPressed() {
  QPointer<GroupCallPickerSheet> self(this);
  GroupCallPickerPorts& ports = GroupCallPickerPorts::installed();
  // Read afresh, since the data may have moved on after the last rebuild. If the group is gone
  // nothing happens.
  const AppData data = ports.data ? ports.data() : AppData{};
  const std::optional<Chat> chat = findChat(data);
  if (!chat) co_return;
  // 1: the exclusions that are still members.
  QSet<QString> remembered;
  for (const QString& id : _excluded) {
    // Exclusions of people who left the group are dropped here, so they are not remembered for the
    // next call.
    if (!id.trimmed().isEmpty() && _candidates.contains(id)) remembered.insert(id);
  }
  const QStringList targets = selected();
  QStringList names;
  for (const QString& id : targets) names << displayNameFor(data, id);
  const QString subtitle = names.join(QStringLiteral(", "));
  // From here to closeRoute everything the call needs is copied into locals, because the sheet may
  // be deleted once its route closes. No member is read after that.
  const QString chatId = _chatId;
  const bool audioOnly = _audioOnly;
  QPointer<kit::Navigator> navigator = kit::Navigator::rootOf(this);
  // Not awaited, so the call does not wait for the storing to finish.
  if (ports.setExcluded) fireAndForget(ports.setExcluded(chatId, remembered), QStringLiteral("GroupCallPicker/remember"));
  // 3: close the sheet, then start the call from the navigator.
  _closing = true;
  kit::closeRoute(this);
  // The navigator is a guarded pointer and is checked again after the close; without it there is
  // nowhere to show the call.
  if (!navigator || !ports.showOutgoing) co_return;
  QCoro::Task<> showing = ports.showOutgoing(navigator, audioOnly, (*chat)->iconUrl, (*chat)->title, targets, subtitle);
  co_await std::move(showing);
}

}  // namespace app
