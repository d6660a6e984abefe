/*
 * Shows a call as a floating card or a small pill and swaps between them as the call moves on. The
 * host listens to the presenter's notifiers, picks the stage to show and wraps its view in a
 * motion panel; room stages get the card or the pill, while outgoing and incoming stages get views
 * from ports set beforehand. The room card and the pill rebuild on their session's change signal.
 * The room card collects a fresh set of inputs each time and hands it to the layout, which
 * compares it with what is on screen and keeps the widgets it is given again. Views left out of a
 * new set are deleted, so a caller must pass back those it wants to keep.
 */
#include "ui/video_chat/call_card.h"

#include <QBoxLayout>
#include <QPainter>

#include "app_ui_kit/files/avatar_image_cache.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/calls/call_small_views.h"
#include "ui/video_chat/call_card_internal.h"
#include "ui/video_chat/call_session.h"

namespace app::calls {

using namespace card_detail;

namespace {

// A text of up to maxLines lines, elided, in a fixed style.
class CardText : public QWidget {
 public:
  CardText(kit::TextStyle style, Qt::Alignment align, int maxLines, QWidget* parent)
      : QWidget(parent), _style(style), _align(align), _maxLines(maxLines) {
    // Mouse events pass through the text to the widget under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  void setText(const QString& text) {
    // An unchanged text costs neither a relayout nor a repaint, which matters because setInputs()
    // sets the texts on each session change.
    if (text == _text) return;
    _text = text;
    updateGeometry();
    update();
  }
  const QString& text() const { return _text; }
  bool hasHeightForWidth() const override { return true; }
  // The contents margins take the gap above the text (2 above the subtitle).
  int heightForWidth(int w) const override {
    // The margins come off the width before the text is measured and go back onto the height, so a
    // subtitle with a top margin of 2 is 2 taller than its lines.
    const QMargins m = contentsMargins();
    return int(std::ceil(kit::textHeight(_text, _style, w - m.left() - m.right(), _maxLines))) + m.top() + m.bottom();
  }
  QSize sizeHint() const override {
    // The width is that of the text on one line. The height is taken for the card's inner width,
    // kWidth less the 16 margin on both sides, so a long subtitle already counts its second line.
    return QSize(int(std::ceil(kit::textWidth(_text, _style))), heightForWidth(CallCardLayout::kWidth - 32));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    kit::paintText(p, contentsRect(), _text, _style, _align, _maxLines);
  }

 private:
  kit::TextStyle _style;
  Qt::Alignment _align;
  int _maxLines;
  QString _text;
};

class CardIcon : public QWidget {
 public:
  CardIcon(kit::Icon icon, int size, QColor color, QWidget* parent) : QWidget(parent), _icon(icon), _color(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(size, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::paintIcon(p, _icon, rect(), _color);
  }

 private:
  kit::Icon _icon;
  QColor _color;
};

// Empties a layout without touching its widgets: takeAt() hands over the item, which must be
// deleted here, while a widget lives on under its parent until someone deletes it.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) delete item;
}

// The one set of ports shared by all hosts, created at first use. It is returned by reference so
// that setPorts() can assign to it.
CallCardPorts& portsSlot() {
  static CallCardPorts ports;
  return ports;
}



// The pill's 32 avatar, without the shadow margin of the call avatar.
class PillAvatar : public QWidget {
 public:
  explicit PillAvatar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(32, 32);
    // A picture may arrive after the first paint, so a change in the cache repaints the avatar.
    // With this as the receiver, the connection ends with the widget.
    connect(&kit::AvatarImageCache::shared(), &kit::AvatarImageCache::pictureChanged, this, qOverload<>(&QWidget::update));
  }
  void set(const QString& name, const QString& url) {
    if (name == _name && url == _url) return;
    _name = name;
    _url = url.trimmed();
    update();
  }
  CallAvatarLook look() const { return callAvatarLook(_name, _url, 32); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintCallAvatar(p, QPointF(0, 0), 32, _name, _url, kit::ThemeData::of(this).colors, false);
  }

 private:
  QString _name, _url;
};

}  // namespace

// ---- layout ----

CallCardLayout::CallCardLayout(CallCardLayoutInputs inputs, QWidget* parent) : CallSurface(16, parent) {
  setObjectName(QStringLiteral("CallCardLayout"));
  setFixedWidth(kWidth);
  // The column from top to bottom is header, avatar, name, subtitle, controls with the path, and
  // actions. The slots start empty and setInputs() fills them.
  _body = new QWidget;
  auto* column = new QVBoxLayout(_body);
  column->setContentsMargins(16, 10, 16, 16);
  column->setSpacing(0);

  auto* header = new QWidget(_body);
  header->setFixedHeight(32);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->setSpacing(0);
  headerRow->addWidget(new CardIcon(kit::Icon::phone, 16, kWhite70, header));
  headerRow->addSpacing(6);
  _statusSlot = new QWidget(header);
  auto* statusRow = new QHBoxLayout(_statusSlot);
  statusRow->setContentsMargins(0, 0, 0, 0);
  // The stretch gives the status the free width, which pushes the minimize button to the far end
  // of the header.
  headerRow->addWidget(_statusSlot, 1);
  VideoRoomControlButton::Options minimize;
  minimize.icon = kit::Icon::closeFullscreen;
  minimize.iconSize = 18;
  minimize.padding = 6;
  minimize.paddingGiven = true;
  minimize.iconColor = kWhite70;
  minimize.background = Qt::transparent;
  minimize.tooltip = textsFor(this).callMinimize();
  _minimize = new VideoRoomControlButton(minimize, header);
  _minimize->setObjectName(QStringLiteral("CallCardMinimize"));
  headerRow->addWidget(_minimize);
  column->addWidget(header);

  column->addSpacing(10);
  _avatarSlot = new QWidget(_body);
  auto* avatarRow = new QHBoxLayout(_avatarSlot);
  avatarRow->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_avatarSlot, 0, Qt::AlignHCenter);
  column->addSpacing(10);
  kit::TextStyle nameStyle = kit::textThemeOf(this).titleMedium.withColor(Qt::white).withWeight(600);
  _name = new CardText(nameStyle, Qt::AlignHCenter | Qt::AlignTop, 1, _body);
  column->addWidget(_name);
  _subtitle = new CardText(callCardStatusStyle(this), Qt::AlignHCenter | Qt::AlignTop, 2, _body);
  _subtitle->setContentsMargins(0, 2, 0, 0);
  column->addWidget(_subtitle);
  column->addSpacing(28);
  _controlsRow = new QWidget(_body);
  auto* controls = new QHBoxLayout(_controlsRow);
  controls->setContentsMargins(0, 0, 0, 14);
  controls->setSpacing(10);
  _path = new CallCardPath(CallCardMotion::idle, _controlsRow);
  // The path is the only item in this row with a stretch, so it takes the width the controls
  // leave.
  controls->addWidget(_path, 1);
  column->addWidget(_controlsRow);
  _actionsRow = new QWidget(_body);
  auto* actions = new QHBoxLayout(_actionsRow);
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(10);
  column->addWidget(_actionsRow);
  // Shown now, so the layout counts them before the card is first shown.
  for (QWidget* w : _body->findChildren<QWidget*>()) w->show();
  setContent(_body);
  // Must come last: setInputs() uses the slots, rows, texts and path made above.
  setInputs(std::move(inputs));
}

QString CallCardLayout::shownName() const {
  // Trimming only decides whether the name is blank; a name with letters is returned as given. So
  // "  " gives the no-name text and " Ann " stays " Ann ".
  const QString name = _in.name.trimmed();
  return name.isEmpty() ? textsFor(this).noName() : _in.name;
}

std::optional<QString> CallCardLayout::shownSubtitle() const {
  // An unset subtitle and one of spaces count the same: no value, which makes setInputs() hide the
  // line instead of leaving an empty one.
  if (!_in.subtitle || _in.subtitle->trimmed().isEmpty()) return std::nullopt;
  return _in.subtitle->trimmed();
}

namespace {

// Puts the views into the row in order; views no longer given go.
void placeViews(QList<QPointer<QWidget>>& held, const QList<QWidget*>& given, QBoxLayout* row, QWidget* parent,
                int insertAt, int stretch) {
  // Old views that are given again survive; the others go with deleteLater(), so a button whose
  // own click led here is not destroyed while its handler still runs. The held pointers are
  // guarded, so a view already deleted elsewhere is skipped.
  for (const QPointer<QWidget>& old : held) {
    if (old && !given.contains(old.data())) old->deleteLater();
  }
  held.clear();
  int at = insertAt;
  for (QWidget* w : given) {
    // Taking the view out first means a kept view moves to its new place instead of being in the
    // row twice.
    row->removeWidget(w);
    w->setParent(parent);
    row->insertWidget(at++, w, stretch);
    // A widget is hidden when it changes parent, so a newly placed view has to be shown
    // explicitly.
    w->show();
    held << w;
  }
}

}  // namespace

// Brings the card to the new inputs with as little rebuilding as possible. The status, controls
// and actions are matched by pointer: the same pointer stays, a new one is adopted by the card,
// and one no longer given is deleted.
void CallCardLayout::setInputs(CallCardLayoutInputs in) {
  // Compared here because the old inputs are overwritten further down. Without rings, at the first
  // call or after a farewell, the avatar has to be built even if name and picture are the same.
  const bool avatarChanged = in.name != _in.name || in.avatarUrl != _in.avatarUrl || !_rings;
  // Status.
  if (in.status != _status.data()) {
    if (_status) _status->deleteLater();
    _status = in.status;
    if (_status) {
      _status->setParent(_statusSlot);
      static_cast<QBoxLayout*>(_statusSlot->layout())->addWidget(_status, 1, Qt::AlignLeading | Qt::AlignVCenter);
      _status->show();
    }
  }
  // Without a handler there is nothing to minimize to, so the button is hidden.
  _minimize->setVisible(bool(in.onMinimize));
  // The current options are read back and only the handler is replaced, so the icon, sizes and
  // tooltip from the constructor stay.
  VideoRoomControlButton::Options minimize = _minimize->options();
  minimize.onPressedSync = in.onMinimize;
  _minimize->setOptions(minimize);

  // The avatar with its rings, or the farewell (started once).
  auto* avatarRow = static_cast<QBoxLayout*>(_avatarSlot->layout());
  const QString name = in.name.trimmed().isEmpty() ? textsFor(this).noName() : in.name;
  if (in.farewell) {
    // Later inputs during the farewell find it in place and leave it alone; a new one would start
    // the animation from the beginning.
    if (!_farewell) {
      if (_rings) _rings->deleteLater();
      _rings = nullptr;
      clearLayout(avatarRow);
      // The slot keeps the avatar's room; the smoke is drawn over the card around it.
      auto* room = new QWidget(_avatarSlot);
      room->setFixedSize(int(kAvatar) + 2 * CallCardRings::kReach, int(kAvatar) + 2 * CallCardRings::kReach);
      avatarRow->addWidget(room, 0, Qt::AlignCenter);
      room->show();
      // The parent is the body and not the avatar slot, since a child is clipped to its parent and
      // the smoke reaches past the slot.
      _farewell = new CallFarewell(name, in.avatarUrl, kAvatar, std::nullopt, _body);
      // The farewell is in no layout, so it has to follow the slot when the column moves or
      // resizes it.
      _avatarSlot->installEventFilter(this);
      placeFarewell();
      _farewell->show();
    }
  } else {
    if (_farewell) {
      _farewell->deleteLater();
      _farewell = nullptr;
    }
    if (avatarChanged) {
      if (_rings) _rings->deleteLater();
      clearLayout(avatarRow);
      _rings = new CallCardRings(new CallAvatar(name, in.avatarUrl, kAvatar), kAvatar, _avatarSlot);
      avatarRow->addWidget(_rings, 0, Qt::AlignCenter);
      _rings->show();
    }
    // The rings run only while someone waits for an answer; in idle and connected they are off.
    _rings->setActive(in.motion == CallCardMotion::creating || in.motion == CallCardMotion::ringing ||
                      in.motion == CallCardMotion::incoming);
  }
  static_cast<CardText*>(_name)->setText(name);
  // shownSubtitle() reads the stored inputs, so they are stored before it is called. From here on
  // the code uses _in, as in has been moved from.
  _in = std::move(in);
  const std::optional<QString> subtitle = shownSubtitle();
  static_cast<CardText*>(_subtitle)->setText(subtitle.value_or(QString()));
  _subtitle->setVisible(subtitle.has_value());

  auto* controlsRow = static_cast<QBoxLayout*>(_controlsRow->layout());
  // The controls go in from index 0, ahead of the path that is already in the row: two controls
  // take 0 and 1 and the path ends up at 2.
  placeViews(_controls, _in.controls, controlsRow, _controlsRow, 0, 0);
  _controlsRow->setVisible(!_in.controls.isEmpty());
  _path->setMotion(_in.motion);
  auto* actionsRow = static_cast<QBoxLayout*>(_actionsRow->layout());
  // Equal stretch makes the actions share the width evenly: one fills the row, two take half each.
  placeViews(_actions, _in.actions, actionsRow, _actionsRow, 0, 1);
  // The views are tracked by their own members from here on. Dropping these copies keeps _in from
  // holding pointers to widgets that are deleted later.
  _in.status = nullptr;
  _in.controls.clear();
  _in.actions.clear();
  // Lays the column out now and not at the next event loop turn, as the room card reads sizeHint()
  // directly after this call.
  _body->layout()->activate();
  updateGeometry();
}

void CallCardLayout::placeFarewell() {
  if (!_farewell) return;
  // The slot and the farewell are both children of the body, so the slot's geometry can be used
  // without mapping.
  const QPoint centre = _avatarSlot->geometry().center();
  const int side = int(kAvatar * 2.6);
  _farewell->setGeometry(centre.x() - side / 2, centre.y() - side / 2, side, side);
  _farewell->raise();
}

bool CallCardLayout::eventFilter(QObject* watched, QEvent* e) {
  // The filter stays installed after a farewell is removed; placeFarewell() then returns at once.
  if (watched == _avatarSlot && (e->type() == QEvent::Move || e->type() == QEvent::Resize)) placeFarewell();
  return CallSurface::eventFilter(watched, e);
}

QSize CallCardLayout::sizeHint() const {
  QLayout* column = _body->layout();
  // The texts wrap, so the height depends on the width and is asked for the card's fixed width.
  // The plain size hint serves only a column without such items.
  const int h = column->hasHeightForWidth() ? column->heightForWidth(kWidth) : column->sizeHint().height();
  return QSize(kWidth, h);
}

// ---- room card ----

CallRoomCard::CallRoomCard(std::shared_ptr<CallSession> session, QWidget* parent)
    : QWidget(parent), _session(std::move(session)) {
  setObjectName(QStringLiteral("CallRoomCard"));
  // Made once and without a parent; the first rebuild() passes it to the layout, which adopts it.
  // Each rebuild has to pass it again, or the layout would delete it.
  _end = new CallCardAction({});
  _layout = new CallCardLayout({}, this);
  connect(_session.get(), &CallSession::changed, this, &CallRoomCard::rebuild);
  rebuild();
}

QSize CallRoomCard::sizeHint() const { return _layout->sizeHint(); }

bool CallRoomCard::event(QEvent* e) {
  // The card has no layout of its own, so it answers a child's changed size hint by resizing
  // itself; resizeEvent() then gives the new area to the layout widget.
  if (e->type() == QEvent::LayoutRequest) {
    resize(sizeHint());
    updateGeometry();
  }
  return QWidget::event(e);
}

void CallRoomCard::resizeEvent(QResizeEvent*) { _layout->setGeometry(rect()); }

void CallRoomCard::rebuild() {
  const AppLocalizations l10n = textsFor(this);
  CallSession& s = *_session;
  const bool live = sessionLive(s);
  const bool farewell = s.inFarewell();
  const bool waiting = s.waitingForAnswer();
  CallCardLayoutInputs in;

  // Subtitle.
  const QList<RemoteFeedPtr> feeds = s.controller()->remoteFeeds();
  if (!farewell) {
    // With fewer than two feeds the subtitle is the one the session started with, unless the
    // session takes its identity from the feed. With more it lists the names: feeds "Ann" and "Ben
    // " give "Ann, Ben". A farewell has none.
    if (feeds.size() < 2) {
      if (!s.usesFeedIdentity()) in.subtitle = s.initParams().subtitle;
    } else {
      QStringList names;
      for (const RemoteFeedPtr& f : feeds) names << f->name.trimmed();
      in.subtitle = names.join(QStringLiteral(", "));
    }
  }

  // Status.
  const StatusKind kind = farewell ? StatusKind::farewell
                          : !live  ? StatusKind::spinner
                          : waiting ? StatusKind::calling
                                    : StatusKind::timer;
  // The kinds are tested in order: a farewell wins over all, a session that is not live shows the
  // spinner, a live one shows "calling" until it is answered and the timer after that.
  QWidget* status = _layout->status();
  // A new widget is made only when the kind changes, for example from calling to timer once the
  // call is answered. Otherwise the present one is refreshed and passed back, which keeps it in
  // the layout.
  if (kind != _statusKind || !status) {
    switch (kind) {
      case StatusKind::farewell:
        status = new CallCardStatusLabel(callEndedLabel(l10n, s));
        break;
      case StatusKind::spinner:
        status = new CallCardSpinner;
        break;
      case StatusKind::calling:
        status = new CallCardStatusText(l10n.calling());
        break;
      case StatusKind::timer:
      case StatusKind::none:
        status = new CallTimerText(_session);
        break;
    }
    _statusKind = kind;
  } else if (auto* timer = qobject_cast<CallTimerText*>(status)) {
    timer->refresh();
  } else if (auto* label = qobject_cast<CallCardStatusLabel*>(status)) {
    label->setText(callEndedLabel(l10n, s));
  }
  in.status = status;

  if (farewell) {
    // The farewell prefers the name and picture the session has shown, so they do not change as
    // the call ends, and falls back to the peer given at the start.
    in.name = !s.shownName().isEmpty() ? s.shownName() : s.initParams().peerName;
    in.avatarUrl = !s.shownAvatarUrl().isEmpty() ? s.shownAvatarUrl() : s.initParams().peerAvatarUrl;
  } else {
    in.name = s.displayName();
    in.avatarUrl = s.displayAvatarUrl();
  }
  in.farewell = farewell;
  // Ringing needs a live call that still waits for its answer. A farewell or a call that is not
  // yet live gives idle, which also stops the rings.
  in.motion = live && !farewell ? (waiting ? CallCardMotion::ringing : CallCardMotion::connected) : CallCardMotion::idle;
  if (live) in.onMinimize = [] { CallPresenter::minimize(); };

  // The controls follow the live state; the same buttons are refreshed in between.
  if (_controlsLive != live) {
    in.controls = callCardControls(this, live ? _session : nullptr);
    _controlsLive = live;
  } else {
    // The buttons already on the card are passed back as they are; leaving them out would make the
    // layout delete them.
    for (const QPointer<QWidget>& w : _layout->controls()) {
      if (auto* mic = qobject_cast<CallMicButton*>(w.data())) mic->refresh(true);
      if (w) in.controls << w.data();
    }
  }

  // The button's action holds the session weakly, so an action kept in the options does not
  // prolong the session's life.
  std::weak_ptr<CallSession> weak = _session;
  CallCardAction::Options end;
  end.icon = kit::Icon::callEnd;
  end.destructive = true;
  end.label = waiting ? l10n.cancel() : l10n.hangup();
  // The same button cancels a call that is still waiting and hangs up an answered one. When the
  // session is not live it gets no action.
  if (live) {
    end.action = waiting ? std::function<QCoro::Task<>()>([weak] { return cancelWaitingOf(weak); })
                         : std::function<QCoro::Task<>()>([weak] { return hangUpOf(weak); });
  }
  _end->setOptions(end);
  in.actions = {_end};
  _layout->setInputs(std::move(in));
  resize(_layout->sizeHint());
  updateGeometry();
}

// ---- pill ----

CallPill::CallPill(std::shared_ptr<CallSession> session, QWidget* parent) : CallSurface(28, parent), _session(std::move(session)) {
  setObjectName(QStringLiteral("CallPill"));
  _row = new QWidget;
  auto* row = new QHBoxLayout(_row);
  row->setContentsMargins(8, 6, 8, 6);
  row->setSpacing(0);
  _avatar = new PillAvatar(_row);
  row->addWidget(_avatar);
  row->addSpacing(10);
  auto* column = new QWidget(_row);
  // Caps the width of the name and status, so a long name is elided instead of widening the pill.
  column->setMaximumWidth(140);
  auto* texts = new QVBoxLayout(column);
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(0);
  _name = new CardText(kit::textThemeOf(this).bodyMedium.withColor(Qt::white).withWeight(600), Qt::AlignLeading | Qt::AlignTop,
                       1, column);
  texts->addWidget(_name);
  _statusSlot = new QWidget(column);
  auto* statusRow = new QHBoxLayout(_statusSlot);
  statusRow->setContentsMargins(0, 0, 0, 0);
  texts->addWidget(_statusSlot);
  row->addWidget(column, 1);
  row->addSpacing(12);
  _mic = new CallMicButton(_session, false, true, _row);
  row->addWidget(_mic);
  row->addSpacing(8);
  // Starts with empty options; rebuild() at the end of the constructor gives it its look and
  // action.
  _end = new VideoRoomControlButton({}, _row);
  _end->setObjectName(QStringLiteral("CallPillEnd"));
  row->addWidget(_end);
  row->addSpacing(8);
  VideoRoomControlButton::Options expand;
  expand.icon = kit::Icon::openInFull;
  expand.iconSize = 18;
  expand.padding = 8;
  expand.paddingGiven = true;
  expand.tooltip = textsFor(this).callExpand();
  expand.onPressedSync = [] { CallPresenter::expand(); };
  _expand = new VideoRoomControlButton(expand, _row);
  _expand->setObjectName(QStringLiteral("CallPillExpand"));
  row->addWidget(_expand);
  for (QWidget* w : _row->findChildren<QWidget*>()) w->show();
  setContent(_row);
  connect(_session.get(), &CallSession::changed, this, &CallPill::rebuild);
  rebuild();
}

QSize CallPill::sizeHint() const { return _row->layout()->sizeHint(); }

void CallPill::rebuild() {
  const AppLocalizations l10n = textsFor(this);
  CallSession& s = *_session;
  const bool live = sessionLive(s);
  const bool waiting = s.waitingForAnswer();
  const QString display = s.displayName();
  // The fallback name is also passed to the avatar, so the text and the avatar agree when the
  // session has no name.
  _nameText = display.trimmed().isEmpty() ? l10n.noName() : display;
  static_cast<CardText*>(_name)->setText(_nameText);
  static_cast<PillAvatar*>(_avatar)->set(_nameText, s.displayAvatarUrl());
  // The pill knows two states, calling and timer, and replaces the widget only when waiting flips
  // or none exists yet; otherwise the running timer is just refreshed.
  if (!_status || waiting != _statusWaiting) {
    if (_status) _status->deleteLater();
    _status = waiting ? static_cast<QWidget*>(new CallCardStatusText(l10n.calling(), _statusSlot))
                      : static_cast<QWidget*>(new CallTimerText(_session, std::nullopt, _statusSlot));
    static_cast<QBoxLayout*>(_statusSlot->layout())->addWidget(_status, 1, Qt::AlignLeading | Qt::AlignVCenter);
    _status->show();
    _statusWaiting = waiting;
  } else if (auto* timer = qobject_cast<CallTimerText*>(_status.data())) {
    timer->refresh();
  }
  _mic->refresh(live);
  _end->setOptions(callEndButtonOptions(_session, 18, 8));
  updateGeometry();
}

// ---- host ----

void CallCardHost::setPorts(CallCardPorts ports) { portsSlot() = std::move(ports); }
const CallCardPorts& CallCardHost::ports() { return portsSlot(); }

namespace {

CallFloatingHost::Options cardHostOptions() {
  CallFloatingHost::Options o;
  o.snaps = false;
  o.respectsInsets = false;
  o.cursor = Qt::SizeAllCursor;
  return o;
}

}  // namespace

CallCardHost::CallCardHost(QWidget* parent) : CallFloatingHost(nullptr, cardHostOptions(), parent) {
  setObjectName(QStringLiteral("CallCardHost"));
  // The listeners are plain callbacks, which Qt does not disconnect by itself, so they check a
  // guarded pointer before calling the host.
  QPointer<CallCardHost> self(this);
  // The value passed in is ignored, and the generic parameter lets one callback serve notifiers of
  // different types; rebuild() reads all three itself.
  auto again = [self](const auto&) {
    if (self) self->rebuild();
  };
  _cardListener = CallPresenter::cardNotifier().listen(again);
  _leavingListener = CallPresenter::leavingCardNotifier().listen(again);
  _minimizedListener = CallPresenter::minimizedNotifier().listen(again);
  // Picks up a card that was already there before the host began to listen.
  rebuild();
}

CallCardHost::~CallCardHost() {
  // The notifiers belong to the presenter and not to this host, so each listener is taken off by
  // the handle kept for it.
  CallPresenter::cardNotifier().unlisten(_cardListener);
  CallPresenter::leavingCardNotifier().unlisten(_leavingListener);
  CallPresenter::minimizedNotifier().unlisten(_minimizedListener);
}

QWidget* CallCardHost::content() const { return _motion ? _motion->child() : nullptr; }

void CallCardHost::rebuild() {
  const CallCardStagePtr card = CallPresenter::cardNotifier().value();
  const LeavingCardPtr leaving = CallPresenter::leavingCardNotifier().value();
  // A current card goes before a leaving one, so when card B opens while A is still leaving, B is
  // shown at once. With neither, the stage is null and the host ends up empty.
  const CallCardStagePtr stage = card ? card : (leaving ? leaving->stage : nullptr);
  // Set only if the leaving card is the one on screen; in the example above A's leave must not be
  // applied to B.
  const LeavingCardPtr ownLeaving = leaving && leaving->stage == stage ? leaving : nullptr;
  // A leaving card keeps the form it had when it began to leave, so a change of the minimized
  // state meanwhile does not swap the pill for the card mid-animation.
  const bool minimized = ownLeaving ? ownLeaving->minimized : CallPresenter::minimized();

  // The view is rebuilt for another stage or form, and also whenever there is none, so a stage
  // whose port was not set yet is tried again at the next notification.
  if (stage != _shownStage || minimized != _shownMinimized || !_motion) {
    QWidget* view = nullptr;
    if (auto out = std::dynamic_pointer_cast<OutgoingCardStage>(stage)) {
      if (portsSlot().outgoing) view = portsSlot().outgoing(nullptr, out, [out] { CallPresenter::dismissCard(out); });
    } else if (auto in = std::dynamic_pointer_cast<IncomingCardStage>(stage)) {
      if (portsSlot().incoming) {
        view = portsSlot().incoming(nullptr, in, [in] { CallPresenter::dismissCard(in); },
                                    [in] { CallPresenter::incomingAnswered(in); });
      }
    } else if (auto room = std::dynamic_pointer_cast<RoomCardStage>(stage)) {
      view = minimized ? static_cast<QWidget*>(new CallPill(room->session)) : static_cast<QWidget*>(new CallRoomCard(room->session));
    }
    _shownStage = stage;
    _shownMinimized = minimized;
    // A new panel has not been told to leave yet. Clearing this makes the check below pass a
    // pending leave on to it.
    _shownLeaving = nullptr;
    // The leave ends with the presenter's leaving card (whichever is current then).
    _motion = view ? new CallPanelMotion(view, [] {
      if (LeavingCardPtr l = CallPresenter::leavingCardNotifier().value()) CallPresenter::cardLeft(l);
    })
                   : nullptr;
    setChild(_motion);
  }
  // Comparing with the leave already applied starts the animation once for each leaving card,
  // however often the notifiers fire.
  if (_motion && ownLeaving != _shownLeaving) {
    _shownLeaving = ownLeaving;
    if (ownLeaving) {
      // A leave with a farewell is given the avatar's centre as its point; other leaves pass none.
      _motion->setLeaving(true, ownLeaving->farewell ? std::optional<QPointF>(CallCardLayout::kAvatarCentre) : std::nullopt);
    }
  }
}

}  // namespace app::calls
