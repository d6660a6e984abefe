#pragma once
// The wallet's lists: operations grouped by day, the operation and invoice
// tiles, the avatar of an FXID, the painted list that shows date sections
// and tile cards (only the entries in view are measured for painting), the
// notifications section with its tiles, and the two list screens of unread
// operations and unpaid invoices, which close themselves once empty.

#include <QAbstractScrollArea>
#include <QDate>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "state/wallet/wallet_notifier.h"
#include "state/wallet/wallet_state.h"
#include "ui/home/chat_list_view.h"

class QLabel;

namespace kit {
class EmptyMainPlaceholder;
class PrimaryButton;
}  // namespace kit

namespace app::wallet {

struct WalletUiContext;

// ---- grouping by day ----

struct WalletOpDateGroup {
  QString label;
  QList<vcapp::OperationDescEx> operations;  // in the given order
  friend bool operator==(const WalletOpDateGroup&, const WalletOpDateGroup&) = default;
};
// A new group whenever the local calendar day of Created differs from the
// previous operation's; days that recur out of order give groups of the same label.
QList<WalletOpDateGroup> groupWalletOperationsByDate(const QList<vcapp::OperationDescEx>& operations, const QDate& today,
                                                     const QString& todayText, const QString& yesterdayText);
// The same with the texts of the context and the kit clock's day.
QList<WalletOpDateGroup> groupWalletOperationsByDate(const QWidget* context,
                                                     const QList<vcapp::OperationDescEx>& operations);

// ---- who is behind an FXID ----

struct WalletFxidPerson {
  QString name;       // the found user's trimmed name, else the FXID
  QString avatarUrl;  // the found user's picture, else none
  QString userId;     // the found user's id, else empty
};
// The trimmed FXID's person while its look-up runs, fails or finds nobody:
// the FXID as the name and no picture.
WalletFxidPerson walletFxidPerson(const QString& fxid, const WalletUiContext& context);
// The shared avatar of radius 18 in the 36 px square at topLeft.
void paintWalletFxidAvatar(QPainter& p, QPointF topLeft, const QString& fxid, const QWidget* context);

// The avatar of an FXID as a widget; repaints when the look-up or the picture arrives.
class WalletFxidAvatar : public QWidget {
  Q_OBJECT
 public:
  explicit WalletFxidAvatar(QString fxid, QWidget* parent = nullptr);
  ~WalletFxidAvatar() override;
  QString shownName() const;
  QSize sizeHint() const override { return QSize(36, 36); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _fxid;
  int _listener = -1;
};

// ---- tiles ----

// What one tile row shows.
struct WalletTileLook {
  QString fxid;
  QString amount;         // the first line's amount and currency label
  bool blue = false;      // an incoming operation
  bool invoice = false;   // the medium title style at weight 600
  bool unread = false;    // the purple dot
  QString time;           // HH:mm, local
  QString description;    // trimmed; no second line when empty
  friend bool operator==(const WalletTileLook&, const WalletTileLook&) = default;
};
// The signed amount (or the mask while hidden), the label and the time.
WalletTileLook operationTileLook(const vcapp::OperationDescEx& operation, const QString& currencyLabel, bool hidden);
// The amount without a sign and never masked.
WalletTileLook invoiceTileLook(const vcapp::InvoiceDescEx& invoice, const QString& currencyLabel);
// Hours and minutes of the local time, two digits each.
QString walletTileTime(const ApiDateTime& value);
// The heights of a tile's two text lines at the context's text scale.
struct WalletTileMetrics {
  qreal title = 22, subtitle = 20;
};
WalletTileMetrics walletTileMetrics(const QWidget* context);
// 56, or 64 with a second line, and taller when the text is larger.
int walletTileHeight(bool twoLines, const WalletTileMetrics& metrics);
void paintWalletTile(QPainter& p, const QRectF& row, const WalletTileLook& look, const QWidget* context);

// A list of date sections (a header, then one card of operation tiles) or of
// one card of invoice tiles; an optional progress entry at the end; a
// placeholder when there is nothing. Pulling down past the top by 80 px (a
// drag, or the wheel turned up at the top) refreshes; drags scroll like a
// touch list.
class WalletListView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr int kPullToRefresh = 80;
  explicit WalletListView(QWidget* parent = nullptr);
  ~WalletListView() override;

  void setOperationGroups(const QList<WalletOpDateGroup>& groups, const WalletCurrencyMap& currencies, bool hidden,
                          bool loadingMore);
  void setInvoices(const QList<vcapp::InvoiceDescEx>& invoices, const WalletCurrencyMap& currencies);
  void setPlaceholder(const QString& text);  // shown while there are no entries
  void setPullController(home::PullToTitleController* controller) { _pull = controller; }
  void setPullEnabled(bool on) { _pullEnabled = on; }
  void setTopFade(bool on) { _topFade = on; }

  // ---- for tests and benches ----
  int entryCount() const { return int(_entries.size()); }
  QStringList headers() const;
  QList<qint64> shownIds() const;  // operation or invoice ids in list order
  std::optional<QRect> tileRect(qint64 id) const;  // viewport coordinates
  bool showsProgress() const;
  int contentHeight() const { return _total; }
  int maxOffset() const;
  // The look of an entry's tile, as painted.
  WalletTileLook lookAt(int entry) const;
  // The same moves a drag or the wheel make (tests).
  void dragBy(int dy);
  void pullBy(int dy);
  void releasePull();

 signals:
  void operationTapped(const vcapp::OperationDescEx& operation);
  void invoiceTapped(const vcapp::InvoiceDescEx& invoice);
  void refreshRequested();
  // Every change of the scroll position, and every drag or wheel step, even
  // when the list is too short to move.
  void scrolled();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;

 private:
  struct Entry {
    enum class Kind { header, operation, invoice, progress } kind = Kind::header;
    int group = -1;  // the date section of a header or an operation
    int index = -1;  // into the section's operations or the invoices
    bool first = false, last = false;
    bool twoLines = false;
  };
  const vcapp::OperationDescEx& operationOf(const Entry& e) const { return _groups[e.group].operations[e.index]; }
  void relayout();
  int heightOf(const Entry& entry) const;
  int entryAt(int contentY) const;
  void setPull(qreal pull);

  QList<Entry> _entries;
  QList<int> _tops;
  int _total = 0;
  WalletTileMetrics _metrics;
  QList<WalletOpDateGroup> _groups;
  QList<vcapp::InvoiceDescEx> _invoices;
  WalletCurrencyMap _currencies;
  bool _hidden = false;
  mutable QHash<int, WalletTileLook> _looks;  // by entry, filled when painted
  kit::EmptyMainPlaceholder* _placeholder = nullptr;
  QString _placeholderText;
  QPointer<home::PullToTitleController> _pull;
  bool _pullEnabled = true;
  bool _topFade = false;
  std::optional<QPoint> _pressAt;
  QPoint _lastAt;
  int _pressEntry = -1;
  bool _dragging = false;
  bool _pulling = false;
  qreal _pullDistance = 0;
  QTimer _wheelRelease;
};

// ---- the notifications section ----

class WalletNotificationsSection : public QWidget {
  Q_OBJECT
 public:
  explicit WalletNotificationsSection(QWidget* parent = nullptr);
  // Rebuilds the tiles; no tiles: the section takes no space.
  void setState(const WalletState& state);

  enum class TileKind { invoices, income, expense };
  QList<TileKind> tiles() const { return _kinds; }
  int countOf(TileKind kind) const;
  // With one tile the card itself is the tap target, else each tile.
  bool cardIsTapTarget() const { return _kinds.size() == 1; }
  QWidget* card() const { return _card; }
  QWidget* tileWidget(TileKind kind) const;
  // What a tap on the tile runs.
  void open(TileKind kind);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  WalletState _state;
  std::array<int, 3> _counts{};  // by TileKind
  QList<TileKind> _kinds;
  QList<QWidget*> _tiles;
  QWidget* _header = nullptr;
  QWidget* _card = nullptr;
  QWidget* _row = nullptr;  // the tiles inside the card
};

// ---- the list screens ----

// The unread operations of one direction by day; "Mark all as read".
class WalletUnreadOperationsScreen : public QWidget {
  Q_OBJECT
 public:
  WalletUnreadOperationsScreen(vcapp::OperationDirection direction, QString title, QWidget* parent = nullptr);
  ~WalletUnreadOperationsScreen() override;
  WalletListView* list() const { return _list; }
  kit::PrimaryButton* markAllButton() const { return _button; }
  void rebuild();

 private:
  vcapp::OperationDirection _direction;
  std::optional<WalletProvider::Watch> _watch;
  QList<vcapp::OperationDescEx> _shown;
  WalletListView* _list = nullptr;
  kit::PrimaryButton* _button = nullptr;
};

// The unpaid invoices in one card; "Reject all invoices".
class WalletUnpaidInvoicesScreen : public QWidget {
  Q_OBJECT
 public:
  explicit WalletUnpaidInvoicesScreen(QString title, QWidget* parent = nullptr);
  ~WalletUnpaidInvoicesScreen() override;
  WalletListView* list() const { return _list; }
  kit::PrimaryButton* rejectAllButton() const { return _button; }
  void rebuild();

 private:
  std::optional<WalletProvider::Watch> _watch;
  QList<vcapp::InvoiceDescEx> _shown;
  WalletListView* _list = nullptr;
  kit::PrimaryButton* _button = nullptr;
};

// Opens an operation: marks it read when unread (not waited for), then its sheet.
void openWalletOperation(QWidget* context, const WalletCurrencyMap& currencies, const vcapp::OperationDescEx& operation);

}  // namespace app::wallet
