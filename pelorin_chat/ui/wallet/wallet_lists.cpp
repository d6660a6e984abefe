/*
 * Shows wallet operations and invoices as a painted, scrolling list, and leads to that list from a
 * card of counted notifications. The list flattens its groups or invoices into entries, relayout
 * gives each entry a top, and painting, hit testing and tile lookups read those tops. People
 * behind FXIDs are looked up while painting, so a finished lookup or a new picture needs just a
 * repaint. The notifications section counts unread operations and unpaid invoices, then opens a
 * single item directly or a screen that lists several. Those screens watch the wallet, rebuild on
 * each state and close once nothing is left to list.
 */
#include "ui/wallet/wallet_lists.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <ctime>
#include <array>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/files/avatar_image_cache.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/panels.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/theme.h"
#include "app_ui_kit/time_labels.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "state/wallet/wallet_user_lookup.h"
#include "ui/home/chat_list_view.h"
#include "ui/wallet/invoice_detail_sheet.h"
#include "ui/wallet/wallet_art.h"
#include "ui/wallet/wallet_detail_parts.h"
#include "ui/wallet/wallet_ui_context.h"

namespace app::wallet {

namespace {

constexpr int kMargin = 12;         // the cards' side margins
constexpr int kHeaderHeight = 36;   // a date section's header
constexpr int kSectionGap = 8;      // below a card
constexpr int kProgressHeight = 56;
// Half of the 36 pixel box that the tile and the avatar widget reserve; change them together.
constexpr qreal kAvatarRadius = 18;
constexpr QRgb kIncomingBlue = 0xFF326AFB;
constexpr QRgb kUnreadPurple = 0xFFAB23D8;

// Without a controller the balance counts as shown.
bool balanceHidden() {
  const AppController* controller = walletUiContext().controller;
  return controller && controller->data().balanceHidden;
}

// The local calendar day of instants. The last converted instant's wall
// clock time gives its day's midnight to within the hour a clock change may
// shift it, and a day lasts at least 23 hours, so an instant from one hour
// after that midnight to 22 hours after it has the same day without converting.
class LocalDays {
 public:
  QDate of(const ApiDateTime& value) {
    const qint64 micros = value.microsecondsSinceEpoch();
    // Division truncates toward zero, so a negative remainder takes one more second off: -1
    // microsecond becomes second -1, not 0. Instants before 1970 therefore stay on the right side
    // of midnight.
    const qint64 seconds = micros / 1000000 - (micros % 1000000 < 0 ? 1 : 0);
    // The range is half open. With the cached midnight at second 0, seconds 3600 to 79199 reuse
    // the day, and all others are converted again.
    if (_day.isValid() && seconds >= _midnight + 3600 && seconds < _midnight + 22 * 3600) return _day;
    const std::time_t t = std::time_t(seconds);
    std::tm local{};
#ifdef _WIN32
    // A failed conversion answers through Qt and leaves the cached day and midnight as they were.
    if (localtime_s(&local, &t) != 0) return value.toQDateTime().toLocalTime().date();
#else
    if (!localtime_r(&t, &local)) return value.toQDateTime().toLocalTime().date();
#endif
    _day = QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    // At 15:30:20 this takes off 55820 seconds. The result is the wall clock's midnight, which the
    // margins in the test above allow to be off by an hour.
    _midnight = seconds - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    return _day;
  }

 private:
  QDate _day;
  qint64 _midnight = 0;
};

}  // namespace

// ---- grouping ----

QList<WalletOpDateGroup> groupWalletOperationsByDate(const QList<vcapp::OperationDescEx>& operations, const QDate& today,
                                                     const QString& todayText, const QString& yesterdayText) {
  // Groups runs of neighbours and sorts nothing, so the input has to arrive ordered by time. Days
  // A, A, B, A would give three groups, with A's header appearing twice.
  QList<WalletOpDateGroup> groups;
  QDate previous;
  LocalDays days;
  for (const vcapp::OperationDescEx& operation : operations) {
    const QDate day = days.of(operation.created);
    // The first operation opens a group even if its day is invalid and so equals the invalid
    // starting value of previous; last() below needs a group to exist.
    if (groups.isEmpty() || day != previous) {
      groups.append(WalletOpDateGroup{kit::sectionDateLabel(day, today, todayText, yesterdayText), {}});
      previous = day;
    }
    groups.last().operations.append(operation);
  }
  return groups;
}

QList<WalletOpDateGroup> groupWalletOperationsByDate(const QWidget* context,
                                                     const QList<vcapp::OperationDescEx>& operations) {
  // Takes "today" from the kit's clock in local time, the same zone the operations' days are
  // computed in.
  const AppLocalizations t = textsFor(context);
  return groupWalletOperationsByDate(operations, kit::kitClock().now().toLocalTime().date(), t.today(), t.yesterday());
}

// ---- the FXID's person ----

WalletFxidPerson walletFxidPerson(const QString& fxid, const WalletUiContext& context) {
  const QString trimmed = fxid.trimmed();
  // The result starts with the trimmed FXID and two empty texts, and goes back like that for an
  // empty FXID, without a provider, or while the lookup has no user to offer.
  WalletFxidPerson person{trimmed, QString(), QString()};
  if (trimmed.isEmpty() || !context.users) return person;
  const WalletUserByFxidProvider::State state = context.users->watch(trimmed);
  const auto* answer = state.dataOrNull();
  // Two levels are checked: there may be no data yet, or there may be data that holds no user.
  if (!answer || !*answer) return person;
  const vcapp::UserInfo& user = **answer;
  const QString name = user.name.value_or(QString()).trimmed();
  // A user whose name is blank keeps the starting name, so the tile does not lose its label.
  if (!name.isEmpty()) person.name = name;
  person.avatarUrl = user.avatar.value_or(QString()).trimmed();
  person.userId = user.id.value_or(QString()).trimmed();
  return person;
}

void paintWalletFxidAvatar(QPainter& p, QPointF topLeft, const QString& fxid, const QWidget* context) {
  // The person is looked up again on each paint and nothing is kept here, so a widget that uses
  // this needs just an update() when a lookup ends.
  const WalletFxidPerson person = walletFxidPerson(fxid, walletUiContext());
  kit::AvatarPaint avatar;
  avatar.url = person.avatarUrl;
  avatar.name = person.name;
  avatar.radius = kAvatarRadius;
  kit::paintAvatar(p, topLeft, avatar, kit::ThemeData::of(context));
}

// The FXID is trimmed once here, because the listener compares it with the key that
// walletFxidPerson trims before it asks the provider.
WalletFxidAvatar::WalletFxidAvatar(QString fxid, QWidget* parent) : QWidget(parent), _fxid(fxid.trimmed()) {
  setObjectName(QStringLiteral("WalletFxidAvatar"));
  setFixedSize(36, 36);
  if (WalletUserByFxidProvider* users = walletUiContext().users; users && !_fxid.isEmpty()) {
    // The callback belongs to the provider and not to this widget, so it holds a guarded pointer
    // and does nothing once the widget is gone.
    QPointer<WalletFxidAvatar> self(this);
    _listener = users->listen([self](const QString& fxid, const WalletUserByFxidProvider::State&) {
      if (self && fxid == self->_fxid) self->update();
    });
  }
  connect(&kit::AvatarImageCache::shared(), &kit::AvatarImageCache::pictureChanged, this,
          qOverload<>(&QWidget::update));
}

WalletFxidAvatar::~WalletFxidAvatar() {
  // Just a handle of 0 or more stands for a registered listener; an avatar with an empty FXID
  // registers none.
  if (_listener >= 0) {
    if (WalletUserByFxidProvider* users = walletUiContext().users) users->unlisten(_listener);
  }
}

QString WalletFxidAvatar::shownName() const { return walletFxidPerson(_fxid, walletUiContext()).name; }

void WalletFxidAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintWalletFxidAvatar(p, QPointF(0, 0), _fxid, this);
}

// ---- tiles ----

QString walletTileTime(const ApiDateTime& value) {
  return value.toQDateTime().toLocalTime().toString(QStringLiteral("HH:mm"));
}

// Turns an operation into plain texts and flags, so that painting needs neither the operation nor
// the currency map. The description is trimmed because an empty one is what makes the tile a
// single line.
WalletTileLook operationTileLook(const vcapp::OperationDescEx& operation, const QString& currencyLabel, bool hidden) {
  WalletTileLook look;
  look.fxid = operation.fxidDest.value_or(QString());
  look.amount = signedOperationAmount(operation, hidden) + QLatin1Char(' ') + currencyLabel;
  look.blue = operation.direction == vcapp::OperationDirection::in;
  look.unread = operation.unread;
  look.time = walletTileTime(operation.created);
  look.description = operation.desc.value_or(QString()).trimmed();
  return look;
}

// Takes no hidden flag: an invoice's amount is written out even while balances are hidden. Setting
// look.invoice selects the heavier title style.
WalletTileLook invoiceTileLook(const vcapp::InvoiceDescEx& invoice, const QString& currencyLabel) {
  WalletTileLook look;
  look.fxid = invoice.destFXID.value_or(QString());
  look.amount = formatAmount(invoice.amount) + QLatin1Char(' ') + currencyLabel;
  look.invoice = true;
  look.time = walletTileTime(invoice.created);
  look.description = invoice.desc.value_or(QString()).trimmed();
  return look;
}

namespace {

// The scaling comes last, after weight and colour, so the returned style is ready both for
// measuring and for painting. Callers must not scale it again.
kit::TextStyle tileTitleStyle(const WalletTileLook& look, const QWidget* context) {
  kit::TextStyle style = look.invoice ? kit::ThemeData::of(context).text.titleMedium.withWeight(600).withColor(
                                            kit::ListItemTextColors::itemText(context))
                                       : kit::listItemTitleStyle(context);
  if (look.blue) style = style.withColor(QColor::fromRgba(kIncomingBlue));
  return style.scaledFor(context);
}

// Measures a fixed sample with an ascender and a descender on a wide line, so the height depends
// on the style and not on the text shown. Rounding up keeps it on whole pixels.
qreal lineHeightOf(const kit::TextStyle& style) { return std::ceil(kit::textHeight(QStringLiteral("Ag"), style, 1000)); }

}  // namespace

// The list measures these once per relayout and reuses them for each tile, instead of measuring
// text for every entry.
WalletTileMetrics walletTileMetrics(const QWidget* context) {
  return {lineHeightOf(kit::listItemTitleStyle(context).scaledFor(context)),
          lineHeightOf(kit::chatListItemSubtitleStyle(context).scaledFor(context))};
}

int walletTileHeight(bool twoLines, const WalletTileMetrics& metrics) {
  // The text height with 10 above, 10 below and 2 between the lines, but at least 64 or 56. Title
  // 20 and subtitle 18 make 60, so the tile is 64 high; title 30 and subtitle 26 make 78, which is
  // kept.
  return std::max(twoLines ? 64 : 56, int(std::ceil(10 + metrics.title + (twoLines ? 2 + metrics.subtitle : 0) + 10)));
}

// Paints one tile into a row whose height the caller has already chosen. It decides on two lines
// from the description, so the caller's height must rest on the same test.
void paintWalletTile(QPainter& p, const QRectF& row, const WalletTileLook& look, const QWidget* context) {
  const Qt::LayoutDirection dir = context->layoutDirection();
  const qreal width = row.width();
  // Boxes are laid out left to right inside the row, then mirrored for right-to-left.
  auto place = [&](const QRectF& box) { return kit::mirroredIn(box, width, dir).translated(row.topLeft()); };
  const bool twoLines = !look.description.isEmpty();
  const qreal h = row.height();
  paintWalletFxidAvatar(p, place(QRectF(12, (h - 36) / 2, 36, 36)).topLeft(), look.fxid, context);
  const qreal textLeft = 12 + 36 + 12;
  const qreal textRight = width - 16;
  const kit::TextStyle timeStyle = kit::chatListItemTimeStyle(context).scaledFor(context);
  const kit::TextStyle titleStyle = tileTitleStyle(look, context);
  const kit::TextStyle subtitleStyle = kit::chatListItemSubtitleStyle(context).scaledFor(context);
  const qreal titleHeight = lineHeightOf(titleStyle);
  const qreal timeWidth = std::ceil(kit::textWidth(look.time, timeStyle)) + 2;
  // The 10 here and the 2 above the description repeat the paddings in walletTileHeight. Changing
  // them in one place alone would move the text out of its row.
  const qreal lineTop = twoLines ? 10 : (h - titleHeight) / 2;
  // The unread dot takes 8 pixels and 8 more are kept for its gaps: 6 before it, 2 after it.
  const qreal dotSpace = look.unread ? 8 + 8 : 0;
  // The time keeps its full width and the amount gets what is left. In a row 300 wide with a time
  // width of 35 that is 284 - 60 - 35 - 8 = 181, or 165 with the dot. A very narrow row gives 0
  // instead of a negative width.
  const qreal amountRoom = std::max<qreal>(0, textRight - textLeft - timeWidth - 8 - dotSpace);
  // The box shrinks to the amount's own width because the dot is placed from its end; a full-width
  // box would push the dot over to the time.
  const qreal amountWidth = std::min(amountRoom, std::ceil(kit::textWidth(look.amount, titleStyle)) + 1);
  kit::paintText(p, place(QRectF(textLeft, lineTop, amountWidth, titleHeight)), look.amount, titleStyle,
                 kit::mirroredAlign(Qt::AlignLeft | Qt::AlignVCenter, dir));
  if (look.unread) {
    // Saved and restored so that the missing pen and the purple brush do not carry over into what
    // is painted next.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kUnreadPurple));
    p.drawEllipse(place(QRectF(textLeft + amountWidth + 6, lineTop + (titleHeight - 8) / 2, 8, 8)));
    p.restore();
  }
  kit::paintText(p, place(QRectF(textRight - timeWidth, lineTop, timeWidth, titleHeight)), look.time, timeStyle,
                 kit::mirroredAlign(Qt::AlignRight | Qt::AlignVCenter, dir));
  if (twoLines) {
    kit::paintText(p, place(QRectF(textLeft, lineTop + titleHeight + 2, textRight - textLeft, lineHeightOf(subtitleStyle))),
                   look.description, subtitleStyle,
                   kit::mirroredAlign(Qt::AlignLeft | Qt::AlignVCenter, dir));
  }
}

// ---- the list ----

WalletListView::WalletListView(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("WalletList"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(24);
  // The tiles are painted and not child widgets, so each change of the scroll value has to repaint
  // the viewport.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    viewport()->update();
    emit scrolled();
  });
  // Each upward wheel step at the top restarts this timer, so the pull is let go once, after the
  // last step.
  _wheelRelease.setSingleShot(true);
  _wheelRelease.setInterval(200);
  connect(&_wheelRelease, &QTimer::timeout, this, &WalletListView::releasePull);
  connect(&kit::AvatarImageCache::shared(), &kit::AvatarImageCache::pictureChanged, viewport(),
          qOverload<>(&QWidget::update));
  if (WalletUserByFxidProvider* users = walletUiContext().users) {
    QPointer<QWidget> view(viewport());
    // The lookups of tiles in view end: their names and pictures.
    const int listener = users->listen([view](const QString&, const WalletUserByFxidProvider::State&) {
      if (view) view->update();
    });
    // The provider it listened to, while it is still the context's.
    connect(this, &QObject::destroyed, [users, listener] {
      // This runs while the list is being destroyed, so it works on captured values and not on
      // members. The captured provider is just compared until it proves to be the current one.
      if (walletUiContext().users == users) users->unlisten(listener);
    });
  }
}

WalletListView::~WalletListView() = default;

void WalletListView::setOperationGroups(const QList<WalletOpDateGroup>& groups, const WalletCurrencyMap& currencies,
                                        bool hidden, bool loadingMore) {
  // Entries refer to groups and invoices by index, and the cached looks are keyed by entry index.
  // All of them must be replaced together, or an old index would point into new data.
  _entries.clear();
  _invoices.clear();
  _looks.clear();
  _groups = groups;
  _currencies = currencies;
  _hidden = hidden;
  for (int g = 0; g < groups.size(); ++g) {
    const QList<vcapp::OperationDescEx>& operations = groups[g].operations;
    // Each group adds a header and then its operations. Groups of 2 and 1 operations give header,
    // tile, tile, header, tile, and a sixth entry while more is loading.
    _entries.append(Entry{Entry::Kind::header, g});
    for (int i = 0; i < operations.size(); ++i) {
      // A lone operation is both first and last, so its card is rounded at both ends.
      Entry entry{Entry::Kind::operation, g, i, i == 0, i + 1 == operations.size()};
      // Only whether the note has a visible character decides the height.
      const QString& desc = operations[i].desc ? *operations[i].desc : QString();
      // This gives the same answer as the trimmed description in the tile's look, which decides
      // how the tile is painted. Stopping at the first visible character avoids building a trimmed
      // copy of each note.
      entry.twoLines = std::any_of(desc.cbegin(), desc.cend(), [](QChar c) { return !c.isSpace(); });
      _entries.append(entry);
    }
  }
  // Goes in last because showsProgress looks at the last entry alone.
  if (loadingMore) _entries.append(Entry{Entry::Kind::progress});
  relayout();
}

void WalletListView::setInvoices(const QList<vcapp::InvoiceDescEx>& invoices, const WalletCurrencyMap& currencies) {
  _entries.clear();
  _groups.clear();
  _looks.clear();
  _invoices = invoices;
  _currencies = currencies;
  for (int i = 0; i < invoices.size(); ++i) {
    // Invoices have no date headers, hence group -1, and the whole list forms a single card.
    Entry entry{Entry::Kind::invoice, -1, i, i == 0, i + 1 == invoices.size()};
    entry.twoLines = !invoices[i].desc.value_or(QString()).trimmed().isEmpty();
    _entries.append(entry);
  }
  relayout();
}

void WalletListView::setPlaceholder(const QString& text) {
  // An unchanged text keeps the existing widget, so repeated calls on rebuild cost nothing.
  if (text == _placeholderText && _placeholder) return;
  _placeholderText = text;
  delete _placeholder;
  _placeholder = new kit::EmptyMainPlaceholder(text);
  _placeholder->setParent(viewport());
  // Mouse events pass through to the viewport, so an empty list can still be dragged and pulled.
  _placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
  relayout();
}

int WalletListView::heightOf(const Entry& entry) const {
  switch (entry.kind) {
    case Entry::Kind::header: return kHeaderHeight;
    case Entry::Kind::progress: return kProgressHeight;
    case Entry::Kind::operation:
    // The last tile of a card carries the gap below it. Code that needs the tile alone, such as
    // painting and tileRect, has to leave these 8 pixels out.
    case Entry::Kind::invoice: return walletTileHeight(entry.twoLines, _metrics) + (entry.last ? kSectionGap : 0);
  }
  return 0;
}

void WalletListView::relayout() {
  // Measured first because heightOf reads the metrics in the loop below.
  _metrics = walletTileMetrics(this);
  _tops.resize(_entries.size());
  int y = 0;
  for (int i = 0; i < _entries.size(); ++i) {
    // Each top is the sum of the heights before it. A header of 36, a tile of 56 and a last tile
    // of 64 + 8 get the tops 0, 36 and 92, with a total of 164.
    _tops[i] = y;
    y += heightOf(_entries[i]);
  }
  _total = y;
  verticalScrollBar()->setPageStep(viewport()->height());
  // A shorter list can force the scroll value down, and that emits scrolled() from inside this
  // call. The tops and the total must be complete by then.
  verticalScrollBar()->setRange(0, maxOffset());
  if (_placeholder) {
    _placeholder->setGeometry(viewport()->rect());
    _placeholder->setVisible(_entries.isEmpty());
  }
  viewport()->update();
}

int WalletListView::maxOffset() const { return std::max(0, _total - viewport()->height()); }

// A new viewport height changes the page step, the scroll range and the placeholder's size, all of
// which relayout sets.
void WalletListView::resizeEvent(QResizeEvent*) { relayout(); }

int WalletListView::entryAt(int contentY) const {
  // Finds the first top beyond the position and steps back one, which works because the tops
  // ascend. With tops 0, 36 and 92, position 36 gives entry 1 and 35 gives entry 0. A position
  // above the first entry or past the end of the last gives -1.
  const auto it = std::upper_bound(_tops.cbegin(), _tops.cend(), contentY);
  const int index = int(it - _tops.cbegin()) - 1;
  return index >= 0 && index < _entries.size() && contentY < _tops[index] + heightOf(_entries[index]) ? index : -1;
}

WalletTileLook WalletListView::lookAt(int index) const {
  if (index < 0 || index >= _entries.size()) return {};
  // Looks are built when a tile is first asked for, so long lists do not format amounts and times
  // for rows nobody scrolls to. The setters empty this cache, since a change of currencies or of
  // the hidden flag changes the texts.
  if (const auto it = _looks.constFind(index); it != _looks.cend()) return *it;
  const Entry& entry = _entries[index];
  WalletTileLook look;
  if (entry.kind == Entry::Kind::operation) {
    const vcapp::OperationDescEx& operation = operationOf(entry);
    look = operationTileLook(operation, currencyLabel(operation.currency, _currencies), _hidden);
  } else if (entry.kind == Entry::Kind::invoice) {
    const vcapp::InvoiceDescEx& invoice = _invoices[entry.index];
    look = invoiceTileLook(invoice, currencyLabel(invoice.currency, _currencies));
  } else {
    // Headers and the progress row have no look, and nothing is cached for them.
    return {};
  }
  _looks.insert(index, look);
  return look;
}

QStringList WalletListView::headers() const {
  QStringList out;
  for (const Entry& e : _entries) {
    if (e.kind == Entry::Kind::header) out << _groups[e.group].label;
  }
  return out;
}

// Covers each tile in the list in its order, including those scrolled out of view.
QList<qint64> WalletListView::shownIds() const {
  QList<qint64> ids;
  for (const Entry& e : _entries) {
    if (e.kind == Entry::Kind::operation) ids << operationOf(e).id;
    if (e.kind == Entry::Kind::invoice) ids << _invoices[e.index].id;
  }
  return ids;
}

std::optional<QRect> WalletListView::tileRect(qint64 id) const {
  for (int i = 0; i < _entries.size(); ++i) {
    const Entry& e = _entries[i];
    const bool match = (e.kind == Entry::Kind::operation && operationOf(e).id == id) ||
                       (e.kind == Entry::Kind::invoice && _invoices[e.index].id == id);
    if (match) {
      // The rectangle is in viewport coordinates, so it can lie above or below the visible part. A
      // tile at top 92 with the bar at 50 starts at y 42.
      return QRect(kMargin, _tops[i] - verticalScrollBar()->value(), viewport()->width() - 2 * kMargin,
                   walletTileHeight(e.twoLines, _metrics));
    }
  }
  return std::nullopt;
}

bool WalletListView::showsProgress() const {
  return !_entries.isEmpty() && _entries.last().kind == Entry::Kind::progress;
}

void WalletListView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const QColor background = kit::ListColors::background(this);
  p.fillRect(viewport()->rect(), background);
  // The content follows a pull at half its distance: pulled by 60 at the top, the offset is -30
  // and everything is drawn 30 pixels lower.
  const int offset = verticalScrollBar()->value() - int(_pullDistance / 2);
  const int width = viewport()->width();
  const Qt::LayoutDirection dir = layoutDirection();
  const QColor item = kit::ListColors::item(this);
  const QColor separator = kit::ListColors::separator(this);
  // The search skips the entries above the visible part. A negative offset is searched as 0, and a
  // miss, as in an empty list, starts at entry 0.
  const int first = std::max(0, entryAt(std::max(0, offset)));
  for (int i = first; i < _entries.size(); ++i) {
    const Entry& e = _entries[i];
    const int top = _tops[i] - offset;
    if (top > viewport()->height()) break;
    const int h = heightOf(e);
    if (top + h < 0) continue;
    // A tile's row leaves out the gap below the card, so the background shows there and the text
    // centres in the tile itself.
    const QRectF row(kMargin, top, width - 2 * kMargin, e.kind == Entry::Kind::header ? h : h - (e.last ? kSectionGap : 0));
    switch (e.kind) {
      case Entry::Kind::header:
        kit::paintText(p, kit::mirroredIn(QRectF(kMargin + 16, top + 10, width - 2 * kMargin - 32, h - 12), width, dir),
                       _groups[e.group].label, kit::sectionHeaderStyle(this).scaledFor(this),
                       kit::mirroredAlign(Qt::AlignLeft | Qt::AlignVCenter, dir));
        break;
      case Entry::Kind::progress:
        // The phase is the fraction of the current second, one turn per second: 2750 ms gives
        // 0.75. It comes from the clock, so extra repaints do not speed the spinner up.
        kit::paintSpinner(p, QRectF(width / 2.0 - 12, top + (h - 24) / 2.0, 24, 24), kit::AppColors::primaryOf(this),
                          std::fmod(kit::kitClock().monotonicMs() / 1000.0, 1.0), 3);
        // The next frame is requested just when this row was painted, so the animation rests while
        // the row is out of view.
        QTimer::singleShot(16, viewport(), qOverload<>(&QWidget::update));
        break;
      case Entry::Kind::operation:
      case Entry::Kind::invoice: {
        // One card per section: the first tile rounds the top corners, the last the bottom ones.
        const qreal radius = 12;
        // On a side without rounding the path reaches 12 pixels beyond the row, and the clip cuts
        // the curved part off. A middle tile thus ends up as a plain rectangle.
        QPainterPath path = kit::roundedPath(row.adjusted(0, e.first ? 0 : -radius, 0, e.last ? 0 : radius), radius);
        QPainterPath clip;
        clip.addRect(row);
        p.fillPath(path.intersected(clip), item);
        if (!e.last) {
          // The divider leaves room for the avatar.
          p.fillRect(kit::mirroredIn(QRectF(row.left() + 60, row.bottom() - 0.5, row.width() - 60, 1), width, dir),
                     separator);
        }
        paintWalletTile(p, row, lookAt(i), this);
        break;
      }
    }
  }
  // Painted last so that it lies over the tiles and lets them fade out toward the top edge.
  if (_topFade) {
    QLinearGradient fade(0, 0, 0, 16);
    fade.setColorAt(0, background);
    fade.setColorAt(1, kit::withAlpha(background, 0));
    p.fillRect(QRectF(0, 0, width, 16), fade);
  }
}

// The one place that changes the distance, so the indicator, when there is one, and the painted
// offset stay in step.
void WalletListView::setPull(qreal pull) {
  _pullDistance = pull;
  if (_pull) _pull->setPullDistance(pull);
  viewport()->update();
}

void WalletListView::dragBy(int dy) {
  QScrollBar* bar = verticalScrollBar();
  // A pull begins with a downward drag at the very top and then holds until release. Dragging back
  // up shrinks the pull to 0 at most: with 20 pulled, a move of -30 leaves 0 and does not scroll
  // the list.
  if (_pullEnabled && (_pulling || (dy > 0 && bar->value() == 0))) {
    _pulling = true;
    setPull(std::max<qreal>(0, _pullDistance + dy));
  } else {
    // The content follows the pointer, so moving up by 15 raises the scroll value by 15.
    bar->setValue(bar->value() - dy);
  }
  emit scrolled();
}

void WalletListView::pullBy(int dy) {
  _pulling = true;
  setPull(std::max<qreal>(0, _pullDistance + dy));
}

void WalletListView::releasePull() {
  // Both the mouse release and the wheel timer end here. Whichever comes second finds no pull in
  // progress and cannot ask for another refresh.
  if (!_pulling) return;
  _pulling = false;
  // Read before setPull(0) wipes it, as the threshold is tested afterwards. The signal goes out
  // last, when the list is already back at rest.
  const qreal pulled = _pullDistance;
  setPull(0);
  if (pulled >= kPullToRefresh) emit refreshRequested();
}

void WalletListView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  _pressAt = e->position().toPoint();
  _lastAt = *_pressAt;
  // Stored as an entry in content coordinates, so the release can tell whether it ends on the
  // entry it started on.
  _pressEntry = entryAt(_pressAt->y() + verticalScrollBar()->value());
  _dragging = false;
}

void WalletListView::mouseMoveEvent(QMouseEvent* e) {
  if (!_pressAt) return;
  const QPoint at = e->position().toPoint();
  // Up to 8 pixels of vertical movement still count as a tap. _lastAt stays at the press point
  // until then, so the first drag step covers the whole way: passing the limit at 9 moves the list
  // by 9.
  if (!_dragging && std::abs(at.y() - _pressAt->y()) > 8) _dragging = true;
  if (!_dragging) return;
  dragBy(at.y() - _lastAt.y());
  _lastAt = at;
}

void WalletListView::mouseReleaseEvent(QMouseEvent* e) {
  if (!_pressAt) return;
  _pressAt.reset();
  // The release after a drag ends the pull and opens nothing; the flag is cleared in the same
  // step.
  if (std::exchange(_dragging, false)) {
    releasePull();
    return;
  }
  const int index = entryAt(int(e->position().y()) + verticalScrollBar()->value());
  // The press and the release must hit the same entry, so a tap is dropped when the list has
  // scrolled another one under the pointer.
  if (index < 0 || index != _pressEntry) return;
  const Entry& entry = _entries[index];
  if (entry.kind == Entry::Kind::operation) emit operationTapped(operationOf(entry));
  if (entry.kind == Entry::Kind::invoice) emit invoiceTapped(_invoices[entry.index]);
}

void WalletListView::wheelEvent(QWheelEvent* e) {
  // The wheel turned up at the top pulls, as on the chats list; a pause of 200 ms releases.
  const int dy = e->angleDelta().y();
  if (_pullEnabled && dy > 0 && verticalScrollBar()->value() == 0) {
    // A usual wheel notch reports 120, which pulls by 30 and shows as 15 pixels because painting
    // halves the distance.
    pullBy(dy / 4);
    _wheelRelease.start();
    e->accept();
    emit scrolled();
    return;
  }
  QAbstractScrollArea::wheelEvent(e);
  emit scrolled();
}

// ---- opening items ----

void openWalletOperation(QWidget* context, const WalletCurrencyMap& currencies, const vcapp::OperationDescEx& operation) {
  // Marking as read runs beside the sheet and is not awaited, so a slow request does not delay
  // opening. Without a wallet provider or a notifier the mark is left out and the sheet still
  // opens.
  if (operation.unread) {
    if (WalletProvider* provider = walletUiContext().wallet) {
      if (std::shared_ptr<WalletNotifier> notifier = provider->notifier()) {
        fireAndForget(notifier->markOperationRead(operation.id), QStringLiteral("Wallet/markRead"));
      }
    }
  }
  fireAndForget(showOperationDetailSheet(context, currencies, operation), QStringLiteral("Wallet/operation"));
}

namespace {

// Closes the screen after the frame when it is still shown and on top.
void closeWhenEmpty(QWidget* screen) {
  // The screens call this from rebuild(), which also runs in their constructors, before they can
  // be on a route. The zero timer puts the check off until control is back in the event loop.
  QPointer<QWidget> self(screen);
  QTimer::singleShot(0, screen, [self] {
    if (!self || !self->isVisible()) return;
    const kit::Navigator* navigator = kit::Navigator::maybeOf(self);
    const kit::Route* route = kit::Route::of(self);
    // Another route on top stays untouched, and so does this screen beneath it.
    if (!navigator || !route || navigator->current() != route) return;
    kit::closeRoute(self);
  });
}

// Watches the wallet for a list screen, which rebuilds on every new state.
template <class Screen>
std::optional<WalletProvider::Watch> watchFor(Screen* screen) {
  // Does not trigger a first rebuild by itself. The caller stores the watch and then calls
  // rebuild(), which reads the state through that stored watch; without a provider there is no
  // watch and the state counts as missing.
  WalletProvider* provider = walletUiContext().wallet;
  if (!provider) return std::nullopt;
  QPointer<Screen> self(screen);
  return provider->watch([self](const WalletAsyncState&) {
    if (self) self->rebuild();
  });
}

std::shared_ptr<WalletNotifier> watchedNotifier() {
  WalletProvider* provider = walletUiContext().wallet;
  return provider ? provider->notifier() : nullptr;
}

// The tile of the notifications card: the picture with its count, the label below.
class NotificationTile : public QWidget {
 public:
  NotificationTile(const QImage& art, int count, QString label) : _art(art), _label(std::move(label)) {
    setObjectName(QStringLiteral("WalletNotificationTile"));
    setMinimumWidth(70);
    // Placed by placeBadge at the picture's top right, not at the tile's.
    (new kit::BadgeCapsule(count))->setParent(this);
  }
  QSize sizeHint() const override {
    // The height is 12 above, the 36 pixel picture, a gap of 4, the label and 12 below. A label 80
    // wide and 20 high asks for 88 by 84. paintEvent uses the same numbers, so they have to change
    // together.
    const kit::TextStyle style = kit::chatListItemSubtitleStyle(this).scaledFor(this);
    return QSize(std::max(70, int(std::ceil(kit::textWidth(_label, style))) + 8),
                 12 + 36 + 4 + int(std::ceil(kit::textHeight(_label, style, 200))) + 12);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF picture((width() - 36) / 2.0, 12, 36, 36);
    p.drawImage(picture, _art);
    const kit::TextStyle style = kit::chatListItemSubtitleStyle(this).scaledFor(this);
    kit::paintText(p, QRectF(2, 12 + 36 + 4, width() - 4, height() - 12 - 36 - 4), _label, style,
                   Qt::AlignHCenter | Qt::AlignTop);
  }

 private:
  QImage _art;
  QString _label;
};

// Places the badge of a tile at the top right of its picture.
void placeBadge(QWidget* tile) {
  // The badge is centred on the picture's right edge, 18 right of the tile's middle. In a tile 100
  // wide the picture spans 32 to 68 and a badge 20 wide covers 58 to 78.
  if (auto* badge = tile->findChild<kit::BadgeCapsule*>()) {
    const QSize s = badge->sizeHint();
    badge->setGeometry(tile->width() / 2 + 18 - s.width() / 2, 4, s.width(), s.height());
  }
}

}  // namespace

// ---- notifications section ----

WalletNotificationsSection::WalletNotificationsSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("WalletNotifications"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 4, 0, 8);
  column->setSpacing(6);
  _header = new kit::SettingsSectionHeader(textsFor(parent ? parent : this).notifications());
  column->addWidget(_header);
  _row = new QWidget;
  // The layout installs itself on _row, and setState fetches it from there to fill in the tiles.
  new QHBoxLayout(_row);
  _card = new kit::ListCard(_row, QMargins());
  _card->setObjectName(QStringLiteral("WalletNotificationsCard"));
  // The card is painted inside its contents margins: the gap to the screen's sides.
  _card->setContentsMargins(kMargin, 0, kMargin, 0);
  column->addWidget(_card);
  // Both widgets are watched because with a single tile a tap anywhere on the card opens it.
  _card->installEventFilter(this);
  _row->installEventFilter(this);
  // Stays hidden until setState finds something to announce.
  hide();
}

int WalletNotificationsSection::countOf(TileKind kind) const { return _counts[int(kind)]; }

void WalletNotificationsSection::setState(const WalletState& state) {
  // Kept before the early return below: the same counts can stand for different operations, and
  // open() takes its items from here.
  _state = state;
  int unreadIn = 0, unreadOut = 0;
  for (const vcapp::OperationDescEx& operation : state.operations) {
    if (!operation.unread) continue;
    if (operation.direction == vcapp::OperationDirection::in) ++unreadIn;
    if (operation.direction == vcapp::OperationDirection::out) ++unreadOut;
  }
  // The slots are read by the numeric value of TileKind, so their order must match it. Two
  // invoices, no unread incoming and one unread outgoing operation give {2, 0, 1} and two tiles,
  // invoices and expense.
  const std::array<int, 3> counts{int(state.unpaidInvoices.size()), unreadIn, unreadOut};
  QList<TileKind> kinds;
  for (TileKind kind : {TileKind::invoices, TileKind::income, TileKind::expense}) {
    if (counts[int(kind)] > 0) kinds << kind;
  }
  if (kinds == _kinds && counts == _counts) return;
  _counts = counts;
  if (kinds == _kinds) {
    // The same tiles: only their counts change.
    for (int i = 0; i < _kinds.size(); ++i) {
      // Keeps the tiles alive, and places the badge again because its size can change with its
      // number.
      _tiles[i]->findChild<kit::BadgeCapsule*>()->setCount(counts[int(_kinds[i])]);
      placeBadge(_tiles[i]);
    }
    return;
  }
  _kinds = kinds;
  // Deleting a widget also takes it out of its layout, so the row is empty before new tiles go in.
  qDeleteAll(_tiles);
  _tiles.clear();
  setVisible(!kinds.isEmpty());
  if (kinds.isEmpty()) return;
  const AppLocalizations t = textsFor(this);
  auto* row = static_cast<QHBoxLayout*>(_row->layout());
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(4);
  for (TileKind kind : kinds) {
    const QImage& art = kind == TileKind::invoices ? walletInvoicesArt()
                        : kind == TileKind::income ? walletIncomeArt()
                                                   : walletExpensesArt();
    const QString label = kind == TileKind::invoices ? t.walletNotifInvoices()
                          : kind == TileKind::income ? t.walletNotifIncome()
                                                     : t.walletNotifExpense();
    // countOf reads _counts, which is why the new counts were stored above before the tiles are
    // made.
    auto* tile = new NotificationTile(art, countOf(kind), label);
    tile->setCursor(Qt::PointingHandCursor);
    // With one tile the card takes the tap, so the tile lets it through.
    tile->setAttribute(Qt::WA_TransparentForMouseEvents, kinds.size() == 1);
    tile->installEventFilter(this);
    row->addWidget(tile, 1);
    _tiles << tile;
  }
  _card->setCursor(kinds.size() == 1 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QWidget* WalletNotificationsSection::tileWidget(TileKind kind) const {
  const int i = int(_kinds.indexOf(kind));
  return i >= 0 ? _tiles.value(i) : nullptr;
}

bool WalletNotificationsSection::eventFilter(QObject* watched, QEvent* event) {
  // The badge is in no layout, so it has to be placed again whenever its tile changes size. The
  // list lookup comes first because the card and the row send resize events through here too.
  if (event->type() == QEvent::Resize && _tiles.contains(static_cast<QWidget*>(watched))) {
    placeBadge(static_cast<QWidget*>(watched));
  }
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if ((watched == _card || watched == _row) && _kinds.size() == 1) {
      open(_kinds.first());
      // Returning true ends the event here, so a tap handled on the row does not travel on to the
      // card and open the item a second time.
      return true;
    }
    const int i = int(_tiles.indexOf(static_cast<QWidget*>(watched)));
    // With several tiles each one answers for its own kind; _tiles and _kinds are filled in the
    // same order, so one index serves both.
    if (i >= 0 && _kinds.size() > 1) {
      open(_kinds[i]);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void WalletNotificationsSection::open(TileKind kind) {
  const AppLocalizations t = textsFor(this);
  if (kind == TileKind::invoices) {
    // A single invoice opens straight away, and several go to the list screen. The operations
    // below follow the same rule.
    if (_state.unpaidInvoices.size() == 1) {
      fireAndForget(showInvoiceDetailSheet(this, _state.currencies, _state.unpaidInvoices.first()),
                    QStringLiteral("Wallet/invoice"));
      return;
    }
    const QString title = t.walletNotifInvoices();
    kit::openAppScreen(this, [title](QWidget* parent) -> QWidget* { return new WalletUnpaidInvoicesScreen(title, parent); });
    return;
  }
  const bool incoming = kind == TileKind::income;
  const QList<vcapp::OperationDescEx> operations = incoming ? _state.unreadIncoming() : _state.unreadOutgoing();
  if (operations.size() == 1) {
    openWalletOperation(this, _state.currencies, operations.first());
    return;
  }
  const QString title = incoming ? t.walletNotifIncome() : t.walletNotifExpense();
  const vcapp::OperationDirection direction = incoming ? vcapp::OperationDirection::in : vcapp::OperationDirection::out;
  // The builder takes the direction and the title by value. It passes no operations, since the
  // screen reads the current ones from the wallet itself.
  kit::openAppScreen(this, [direction, title](QWidget* parent) -> QWidget* {
    return new WalletUnreadOperationsScreen(direction, title, parent);
  });
}

// ---- list screens ----

namespace {

// The screen's column: the app bar, the list, the bottom button.
QVBoxLayout* listScreenColumn(QWidget* screen, const QString& title, WalletListView* list, kit::PrimaryButton* button) {
  auto* column = new QVBoxLayout(screen);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new kit::AppScreenBar(kit::AppScreenBar::Options{.title = title, .centerTitle = false}));
  // The stretch gives the list all the spare height, and the button keeps its own below it.
  column->addWidget(list, 1);
  column->addWidget(button);
  column->addSpacing(12);
  // These lists have no pull to refresh, so dragging down at the top just tries to scroll.
  list->setPullEnabled(false);
  return column;
}

}  // namespace

WalletUnreadOperationsScreen::WalletUnreadOperationsScreen(vcapp::OperationDirection direction, QString title,
                                                           QWidget* parent)
    : QWidget(parent), _direction(direction) {
  setObjectName(QStringLiteral("WalletUnreadOperationsScreen"));
  const AppLocalizations t = textsFor(parent ? parent : this);
  _list = new WalletListView;
  _button = new kit::PrimaryButton(kit::PrimaryButton::Options{.label = t.walletMarkAllRead()});
  _button->setObjectName(QStringLiteral("WalletMarkAllRead"));
  listScreenColumn(this, title, _list, _button);
  QPointer<WalletUnreadOperationsScreen> self(this);
  _button->setOnPressedAsync([self]() -> QCoro::Task<> {
    // Looked up at each press and not when the screen is built, so the press acts through the
    // notifier the context has at that moment.
    std::shared_ptr<WalletNotifier> notifier = watchedNotifier();
    if (!self || !notifier) co_return;
    // The ids are copied before the wait because marking can bring a new state, whose rebuild
    // replaces _shown. Nothing touches the screen after the wait, so it may close in the meantime.
    QList<qint64> ids;
    for (const vcapp::OperationDescEx& operation : self->_shown) ids << operation.id;
    co_await notifier->markOperationsRead(ids);
  });
  connect(_list, &WalletListView::operationTapped, this, [this](const vcapp::OperationDescEx& operation) {
    // The currencies come from the state at the time of the tap; without a state an empty map is
    // passed.
    const WalletState* value = _watch ? _watch->state().dataOrNull() : nullptr;
    openWalletOperation(this, value ? value->currencies : WalletCurrencyMap{}, operation);
  });
  // Must come before rebuild(), which would otherwise find no watch and show an empty list.
  if (auto watch = watchFor(this)) _watch.emplace(std::move(*watch));
  rebuild();
}

WalletUnreadOperationsScreen::~WalletUnreadOperationsScreen() = default;

void WalletUnreadOperationsScreen::rebuild() {
  const WalletState* value = _watch ? _watch->state().dataOrNull() : nullptr;
  // No watch or no data counts as nothing to show, which hides the button and asks for the screen
  // to close, just like a list whose last operation was read.
  _shown = !value ? QList<vcapp::OperationDescEx>()
           : _direction == vcapp::OperationDirection::in ? value->unreadIncoming()
                                                          : value->unreadOutgoing();
  // The hidden flag is read on each rebuild, and the final false means that no progress row is
  // added.
  _list->setOperationGroups(groupWalletOperationsByDate(this, _shown), value ? value->currencies : WalletCurrencyMap{},
                            balanceHidden(), false);
  _button->setVisible(!_shown.isEmpty());
  if (_shown.isEmpty()) closeWhenEmpty(this);
}

WalletUnpaidInvoicesScreen::WalletUnpaidInvoicesScreen(QString title, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("WalletUnpaidInvoicesScreen"));
  const AppLocalizations t = textsFor(parent ? parent : this);
  _list = new WalletListView;
  _button = new kit::PrimaryButton(kit::PrimaryButton::Options{
      .label = t.walletRejectAllInvoices(), .background = QColor::fromRgba(kit::kDangerRed), .foreground = Qt::white});
  _button->setObjectName(QStringLiteral("WalletRejectAllInvoices"));
  listScreenColumn(this, title, _list, _button);
  QPointer<WalletUnpaidInvoicesScreen> self(this);
  // Rejects every listed invoice without asking; busy through the refresh that follows.
  _button->setOnPressedAsync([self]() -> QCoro::Task<> {
    std::shared_ptr<WalletNotifier> notifier = watchedNotifier();
    if (!self || !notifier) co_return;
    // Gathered before the wait, since the refresh can replace _shown while the rejection is still
    // running.
    QList<qint64> ids;
    for (const vcapp::InvoiceDescEx& invoice : self->_shown) ids << invoice.id;
    co_await notifier->rejectInvoices(ids);
  });
  connect(_list, &WalletListView::invoiceTapped, this, [this](const vcapp::InvoiceDescEx& invoice) {
    const WalletState* value = _watch ? _watch->state().dataOrNull() : nullptr;
    fireAndForget(showInvoiceDetailSheet(this, value ? value->currencies : WalletCurrencyMap{}, invoice),
                  QStringLiteral("Wallet/invoice"));
  });
  // Stored first for the same reason as on the operations screen: rebuild() reads the state
  // through _watch.
  if (auto watch = watchFor(this)) _watch.emplace(std::move(*watch));
  rebuild();
}

WalletUnpaidInvoicesScreen::~WalletUnpaidInvoicesScreen() = default;

void WalletUnpaidInvoicesScreen::rebuild() {
  const WalletState* value = _watch ? _watch->state().dataOrNull() : nullptr;
  // The screen keeps its own copy of the listed invoices, and the reject button works on exactly
  // these.
  _shown = value ? value->unpaidInvoices : QList<vcapp::InvoiceDescEx>();
  _list->setInvoices(_shown, value ? value->currencies : WalletCurrencyMap{});
  _button->setVisible(!_shown.isEmpty());
  // After the last invoice is paid or rejected, the next state arrives empty and the screen closes
  // itself.
  if (_shown.isEmpty()) closeWhenEmpty(this);
}

}  // namespace app::wallet
