/*
 * Draws the parts of the chat's app bar: the avatar, the line under the title, the lock, the
 * pinned bar and the strip of rows. The second line holds the most state: a show call sets its
 * mode, and typing changes, fetched dates and looked-up names then end in refresh, which works out
 * the text anew and repaints and signals when it differs. Dates are fetched in a coroutine that
 * may outlive the widget, so answers are checked before use. The strip places its rows from the
 * list it is given.
 */
#include "ui/chat_detail_screen/app_bar/app_bar_widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat_detail_screen/chat_app_bar.h"
#include "ui/message_lines/typing_label.h"

namespace app {

namespace {

const QColor kGreen = QColor::fromRgba(0xFF2FA84F);
const QColor kAccent = QColor::fromRgba(0xFF326AFB);

// A round icon button with the close or the list icon.
class StripIconButton : public QAbstractButton {
 public:
  StripIconButton(QWidget* parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }
  void setList(bool list) {
    _list = list;
    update();
  }
  QSize sizeHint() const override { return QSize(40, 40); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = kit::ThemeData::of(this).colors.onSurfaceVariant;
    const QRectF box(width() / 2.0 - 11, height() / 2.0 - 11, 22, 22);
    kit::paintIcon(p, _list ? kit::Icon::list : kit::Icon::close, box, c);
  }

 private:
  bool _list = false;
};

}  // namespace

// Keeps the latest measurements, last used first: a hit moves to the front, and a new text drops
// the last entry once kKept are held. The reference returned points into that list, so it is good
// until the next call.
MeasuredText::Measure& MeasuredText::measure(const QString& text, const QFont& font) {
  for (qsizetype i = 0; i < _recent.size(); ++i) {
    if (_recent[i].text != text || _recent[i].font != font) continue;
    if (i > 0) _recent.move(i, 0);
    return _recent.first();
  }
  if (_recent.size() == kKept) _recent.removeLast();
  _recent.prepend({text, font, QFontMetricsF(font).horizontalAdvance(text), nullptr});
  return _recent.first();
}

qreal MeasuredText::width(const QString& text, const QFont& font) { return measure(text, font).width; }

const QTextLayout& MeasuredText::laidOut(const QString& text, const QFont& font) {
  Measure& m = measure(text, font);
  if (!m.laidOut) {
    m.laidOut = std::make_shared<QTextLayout>(text, font);
    // Keeps the shaped glyphs after endLayout, so drawing the same text again does not shape it
    // again.
    m.laidOut->setCacheEnabled(true);
    m.laidOut->beginLayout();
    // The line is far wider than a label, so the text does not wrap and lineAt(0) holds all of it.
    m.laidOut->createLine().setLineWidth(0x01000000);
    m.laidOut->endLayout();
  }
  return *m.laidOut;
}

// ---- avatar ---------------------------------------------------------------

ChatTitleAvatar::ChatTitleAvatar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ChatTitleAvatar"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _avatar = kit::buildAsyncAvatar(this, QString(), QString(), 18);
  _avatar->setParent(this);
  _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
  _avatar->setGeometry(0, 0, 36, 36);
}

void ChatTitleAvatar::set(const QString& url, const QString& title, bool online) { _avatar->set(url, title, online); }

bool ChatTitleAvatar::online() const { return _avatar->online(); }

// ---- second line ------------------------------------------------------------

ChatTitleSecondLine::ChatTitleSecondLine(AppController& app, AppBarPorts& ports, Clock& clock, QWidget* parent)
    : QWidget(parent), _app(app), _ports(ports), _clock(clock) {
  setObjectName(QStringLiteral("ChatSubtitle"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Runs at each state change of the application, so onTypingState has to return early when
  // nothing for this line has changed.
  connect(&app, &AppController::stateChanged, this, [this] { onTypingState(_app.state()); });
}

QSize ChatTitleSecondLine::sizeHint() const {
  const kit::TextStyle style = kit::ThemeData::of(this).text.bodySmall;
  return QSize(120, _mode == Mode::none ? 0 : int(std::ceil(style.size * 1.1)) + 2);
}

// May be called again for the same user, for instance when just the online flag changes: the date
// known so far stays and no second request goes out. Coming from another mode counts as a new
// user.
void ChatTitleSecondLine::showLastActivity(const QString& userId, const QString& chatId, bool online) {
  const bool sameUser = _mode == Mode::lastActivity && userId == _userId;
  _mode = Mode::lastActivity;
  _chatId = chatId;
  _online = online;
  _chat.reset();
  if (!sameUser) {
    _userId = userId;
    ++_fetchSeq;
    const auto cached = _ports.cachedLastActivity ? _ports.cachedLastActivity(userId) : std::nullopt;
    // An entry without a date also counts as cached: the server has answered, so no request goes
    // out.
    if (cached) {
      _lastSeen = *cached;
      _loading = false;
    } else {
      _lastSeen.reset();
      _loading = true;
      // Comes before refresh, since fetch clears _loading at once when there is nothing to ask;
      // otherwise the line would be left showing the loading mark.
      fetch();
    }
  }
  _typing = _app.state().isAnyoneTypingIn(_chatId);
  refresh();
}

void ChatTitleSecondLine::showGroupCount(const Chat& chat) {
  _mode = Mode::groupCount;
  _chat = chat;
  _chatId = chat->id;
  _ownId = _app.data().accountQrId;
  _typers = typersKey(_app.state().typingUserIdsIn(_chatId));
  refresh();
}

void ChatTitleSecondLine::showNothing() {
  _mode = Mode::none;
  _chat.reset();
  refresh();
}

namespace {
// A free function, so that what the coroutine needs lies in its own frame by value; a capturing
// lambda would lose its captures once the closure is gone. The line is tested after the wait, as
// the widget can be destroyed while the request runs.
QCoro::Task<> fetchInto(QPointer<ChatTitleSecondLine> line, std::function<QCoro::Task<std::optional<QDateTime>>(QString)> fetch,
                        QString userId, std::function<void(std::optional<QDateTime>)> done) {
  auto fetching = fetch(userId);
  const std::optional<QDateTime> date = co_await fetching;
  if (line) done(date);
}
}  // namespace

void ChatTitleSecondLine::fetch() {
  if (!_ports.fetchLastActivity || _userId.isEmpty()) {
    _loading = false;
    return;
  }
  const int seq = _fetchSeq;
  QPointer<ChatTitleSecondLine> self(this);
  fireAndForget(fetchInto(self, _ports.fetchLastActivity, _userId,
                          [self, seq](std::optional<QDateTime> date) {
                            // With user A fetched under 1 and user B under 2, A's late answer
                            // carries 1 and is dropped instead of showing A's date for B.
                            if (!self || self->_fetchSeq != seq) return;
                            self->_lastSeen = date;
                            self->_loading = false;
                            self->refresh();
                          }),
                QStringLiteral("ChatDetail/fetchLastActivity"));
}

void ChatTitleSecondLine::onTypingState(const AppState& state) {
  if (_mode == Mode::lastActivity) {
    const bool typing = state.isAnyoneTypingIn(_chatId);
    if (typing == _typing) return;
    _typing = typing;
    refresh();
  } else if (_mode == Mode::groupCount) {
    const QString typers = typersKey(state.typingUserIdsIn(_chatId));
    const QString& own = state.data().accountQrId;
    // The own id is part of the check because the group count adds it to members and online.
    if (typers == _typers && own == _ownId) return;
    _typers = typers;
    _ownId = own;
    refresh();
  }
}

void ChatTitleSecondLine::refresh() {
  const AppLocalizations t = textsFor(this);
  QString text;
  bool green = false, italic = false;
  switch (_mode) {
    case Mode::none: break;
    case Mode::lastActivity: {
      // Read again at each refresh, so a date that reached the cache in the meantime shows before
      // this widget's own answer.
      const auto cached = _ports.cachedLastActivity ? _ports.cachedLastActivity(_userId) : std::nullopt;
      const LastActivityLine line = lastActivityLine(_typing, _online, cached, _lastSeen, _loading);
      text = lastActivityText(t, line, _clock.now().toLocalTime());
      green = line.kind == LastActivityLine::Kind::typing || line.kind == LastActivityLine::Kind::online;
      italic = line.kind == LastActivityLine::Kind::typing;
      break;
    }
    case Mode::groupCount: {
      const QStringList typers = typersFromKey(_typers);
      if (!typers.isEmpty()) {
        TypingNameSource names;
        QPointer<ChatTitleSecondLine> self(this);
        names.nameOfInternalId = [this, self](qint64 id) {
          if (!_ports.typerNameByInternalId) return QString();
          // The name may come later: arrived then runs refresh once more, which asks for the id
          // again. The guarded pointer covers a widget destroyed in between.
          return _ports.typerNameByInternalId(id, [self] {
            if (self) self->refresh();
          });
        };
        text = formatTypingLabel(t, names, typers).value_or(t.chatTyping());
        green = italic = true;
      } else if (_chat) {
        const GroupMembership g = computeGroupMembership(*_chat, _ownId);
        if (!g.members.isEmpty()) text = t.groupOnlineCount(int(g.online.size()), int(g.members.size()));
      }
      break;
    }
  }
  if (text == _text && green == _green && italic == _italic) return;
  // Must be taken before the fields change, as textWidth reads _text and _italic; the area to
  // repaint has to cover the old text too.
  const int before = textWidth();
  _text = text;
  _green = green;
  _italic = italic;
  ++_updates;
  // Only as far as the old or the new text reaches (a slanted last glyph a little further).
  const QRect changed(0, 0, std::min(width(), std::max(before, textWidth()) + 4), height());
  // The area is counted from the left and mirrored for right to left: the first 80 of 200 px
  // become 120 to 200.
  update(QStyle::visualRect(layoutDirection(), rect(), changed));
  emit textChanged();
}

QFont ChatTitleSecondLine::textFont() const {
  QFont f = kit::ThemeData::of(this).text.bodySmall.font();
  f.setItalic(_italic);
  return f;
}

int ChatTitleSecondLine::textWidth() const {
  if (_text.isEmpty()) return 0;
  return int(std::ceil(_measured.width(_text, textFont())));
}

void ChatTitleSecondLine::paintEvent(QPaintEvent*) {
  if (_text.isEmpty()) return;
  QPainter p(this);
  const QFont f = textFont();
  p.setFont(f);
  p.setPen(_green ? kGreen : kit::withAlpha(kit::ThemeData::of(this).colors.onSurface, 0.7));
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Elided only when it does not fit; a text that fits is laid out once, not at every paint.
  if (_measured.width(_text, f) > width()) {
    // AlignAbsolute keeps Qt from swapping left and right by itself, which would undo the choice
    // made here.
    p.drawText(rect(), Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(_text, Qt::ElideRight, width()));
    return;
  }
  // Centred on the line's own height, as the plain text call places it; from
  // the reading edge (the right one right to left).
  const QTextLine line = _measured.laidOut(_text, f).lineAt(0);
  // Right to left, the text's right end has to meet the widget's: an 80 px text in 300 px,
  // starting at 0 in its line, is drawn from 220.
  const qreal x = rtl ? width() - line.naturalTextWidth() - line.naturalTextRect().left() : 0;
  line.draw(&p, QPointF(x, (height() - (line.ascent() + line.descent())) / 2));
}

// ---- lock -------------------------------------------------------------------

HvLockButton::HvLockButton(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("ChatHvLockButton"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
}

void HvLockButton::setOn(bool on) {
  if (on == _on) return;
  _on = on;
  update();
}

void HvLockButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  paintBarButtonShade(p, *this);
  const QColor c = _on ? kAccent : theme.colors.onSurface;
  const QPointF mid(width() / 2.0, height() / 2.0);
  const QRectF body(mid.x() - 7, mid.y() - 1, 14, 10);
  QPainterPath shackle;
  const qreal left = body.left() + 3, right = body.right() - 3;
  shackle.moveTo(left, body.top());
  shackle.lineTo(left, body.top() - 4);
  // The arc's box is 9 high from 8.5 above the body, so its middle lies 4 above, just where the
  // left leg ends; 180 and -180 lead it over the top to the right leg.
  shackle.arcTo(QRectF(left, body.top() - 8.5, right - left, 9), 180, -180);
  if (_on) {
    shackle.lineTo(right, body.top());
  } else {
    // An open lock: the right leg stops 3 px short of the body.
    shackle.lineTo(right, body.top() - 3);
  }
  p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shackle);
  // The closed body is filled; the open one keeps the shackle's pen and stays an outline.
  if (_on) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
  }
  p.drawRoundedRect(body, 2, 2);
}

// ---- pinned bar ---------------------------------------------------------------

PinnedMessageBar::PinnedMessageBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ChatPinnedBar"));
  _banner = new MessageSummaryBanner(MessageSummaryBannerSpec{}, ChipThumbFiles::ofProgram(), this);
  set(QString(), MessageChipSummary{}, false);
}

void PinnedMessageBar::set(const QString& title, const MessageChipSummary& summary, bool listButton) {
  _listButton = listButton;
  MessageSummaryBannerSpec spec;
  spec.icon = kit::Icon::pin;
  spec.accent = kAccent;
  spec.title = title;
  spec.summary = summary;
  spec.trailingIcon = listButton ? kit::Icon::list : kit::Icon::close;
  spec.trailingName = listButton ? textsFor(this).pinnedMessages() : textsFor(this).unpinMessage();
  // The list and the close icon send the same signal, so the receiver has to tell which of the two
  // is meant.
  spec.onTrailing = [this] { emit trailingTapped(); };
  spec.onTap = [this] { emit tapped(); };
  _banner->set(std::move(spec));
  _banner->trailingButton()->setObjectName(QStringLiteral("ChatPinnedBarTrailing"));
}

// The last pixel row stays free for the separator that paintEvent draws, which a child of full
// height would cover.
void PinnedMessageBar::resizeEvent(QResizeEvent*) { _banner->setGeometry(0, 0, width(), height() - 1); }

void PinnedMessageBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  p.fillRect(rect(), theme.colors.surface);
  p.fillRect(QRect(0, height() - 1, width(), 1), kit::ListColors::separator(this));
}

// ---- strip --------------------------------------------------------------------

ChatAppBarStrip::ChatAppBarStrip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ChatAppBarStrip"));
  _addRow = new QWidget(this);
  kit::PrimaryButton::Options options;
  options.label = textsFor(this).addToContacts();
  options.icon = kit::Icon::personAdd;
  options.applicationCopy = true;
  _add = new kit::PrimaryButton(options, _addRow);
  _add->setObjectName(QStringLiteral("ChatAddToContacts"));
  _pinned = new PinnedMessageBar(this);
  // With no rows yet this hides both children until setRows names them.
  relayout();
}

void ChatAppBarStrip::setRows(const QList<AppBarStripRow>& rows) {
  // The kinds alone are compared, as appBarStripRows gives each kind one fixed height. Rows that
  // differ just in height would be placed anew without the layout being told of a new size.
  const bool same = rows.size() == _rows.size() &&
                    std::equal(rows.begin(), rows.end(), _rows.begin(),
                               [](const AppBarStripRow& a, const AppBarStripRow& b) { return a.kind == b.kind; });
  _rows = rows;
  if (!same) updateGeometry();
  relayout();
}

void ChatAppBarStrip::resizeEvent(QResizeEvent*) { relayout(); }

// Rows stack in list order: with both, the add row takes 0 to 56 and the pinned bar 56 to 108, and
// the button is 48 high. A row missing from the list is hidden, not deleted.
void ChatAppBarStrip::relayout() {
  int y = 0;
  bool add = false, pinned = false;
  for (const AppBarStripRow& r : _rows) {
    if (r.kind == AppBarStripRow::Kind::addToContacts) {
      add = true;
      _addRow->setGeometry(0, y, width(), r.height);
      // 12 px left and right, 8 px below.
      _add->setGeometry(12, 0, std::max(0, width() - 24), r.height - 8);
    } else {
      pinned = true;
      _pinned->setGeometry(0, y, width(), r.height);
    }
    y += r.height;
  }
  _addRow->setVisible(add);
  _pinned->setVisible(pinned);
}

}  // namespace app
