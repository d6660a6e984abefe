/*
 * Builds the shared pieces of the wallet's detail sheets: title and value rows for purses,
 * operations and invoices, a header with the amount and the other person, and a note bubble whose
 * rows fold out. The row functions turn records into plain data, which either the bubble or the
 * settings-style card displays; a tap on a row in both copies its value through
 * copyWalletDetailValue. The header looks its person up by fxid in the wallet context and listens
 * for changes, so name and avatar can arrive after it is built, and it must stop listening when
 * destroyed.
 */
#include "ui/wallet/wallet_detail_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "legacy/utils/api_date_time.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "state/wallet/wallet_user_lookup.h"
#include "ui/people/contact_details_sheet.h"
#include "ui/wallet/wallet_lists.h"
#include "ui/wallet/wallet_ui_context.h"
#include "utils/chat_text_scaler.h"

namespace app::wallet {

namespace {

// Works on a copy and replaces the alpha instead of multiplying it, so the caller's colour stays
// as it was.
QColor withAlpha(QColor color, float alpha) {
  color.setAlphaF(alpha);
  return color;
}

// Sets one colour role of the widget's palette.
void paintRole(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
  QPalette pal = widget->palette();
  pal.setColor(role, color);
  widget->setPalette(pal);
}

}  // namespace

// The balance row is there even for a zero amount; the number row is left out when the number is
// missing or blank.
QList<WalletDetailRow> purseDetailRows(const vcapp::PurseDescExt& purse, const QString& label, const AppLocalizations& t) {
  QList<WalletDetailRow> rows{{t.walletBalance(), formatAmount(purse.amount) + u' ' + label}};
  const QString number = purse.number.value_or(QString()).trimmed();
  if (!number.isEmpty()) rows << WalletDetailRow{t.walletPurseNumberLabel(), number};
  return rows;
}

// The hidden flag affects only the commission, the one amount among these rows. With no fxid, a
// blank source, destination " P-1 " and commission 0, the result is two rows: the destination as
// "P-1" and the operation id.
QList<WalletDetailRow> operationDetailRows(const vcapp::OperationDescEx& operation, const QString& label, bool hidden,
                                           const AppLocalizations& t) {
  QList<WalletDetailRow> rows;
  // Adds a row only if something is left after trimming, so a missing value and one made of spaces
  // are both skipped.
  const auto add = [&rows](const QString& title, const std::optional<QString>& value) {
    const QString trimmed = value.value_or(QString()).trimmed();
    if (!trimmed.isEmpty()) rows << WalletDetailRow{title, trimmed};
  };
  add(t.walletFxid(), operation.fxidDest);
  add(t.walletFrom(), operation.purseSrc);
  add(t.walletTo(), operation.purseDest);
  // A zero commission gets no row instead of a row showing zero.
  if (operation.commission > 0) {
    rows << WalletDetailRow{t.walletCommission(), displayAmount(hidden, operation.commission) + u' ' + label};
  }
  rows << WalletDetailRow{t.walletOperationId(), QString::number(operation.id)};
  return rows;
}

// The id row is added unconditionally, so the list is never empty and a bubble given these rows
// has its fold button.
QList<WalletDetailRow> invoiceDetailRows(const vcapp::InvoiceDescEx& invoice, const AppLocalizations& t) {
  QList<WalletDetailRow> rows;
  const QString fxid = invoice.destFXID.value_or(QString()).trimmed();
  if (!fxid.isEmpty()) rows << WalletDetailRow{t.walletFxid(), fxid};
  const QString purse = invoice.storePurse.value_or(QString()).trimmed();
  if (!purse.isEmpty()) rows << WalletDetailRow{t.walletTo(), purse};
  rows << WalletDetailRow{t.walletOperationId(), QString::number(invoice.id)};
  return rows;
}

// The value is converted to local time first and formatted afterwards.
QString walletDetailDate(const ApiDateTime& value) { return asString(toLocalForDisplay(value)); }

// Starts the copy and its toast without waiting, so that plain click handlers can call it.
void copyWalletDetailValue(QWidget* context, const QString& text) {
  fireAndForget(kit::copyToClipboardWithToast(context, text, textsFor(context).copiedToClipboard()),
                QStringLiteral("Wallet/copy"));
}

// ---- header ----

WalletDetailHeader::WalletDetailHeader(QString amountText, QString fxid, std::optional<QColor> amountColor,
                                       kit::Icon icon, QWidget* parent)
    : QWidget(parent), _amountText(std::move(amountText)), _fxid(fxid.trimmed()) {
  setObjectName(QStringLiteral("wallet_detail_header"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(20);
  auto* amountRow = new QHBoxLayout;
  amountRow->addStretch(1);
  // Without a colour of its own the amount takes the theme's normal text colour; the icon, if
  // there is one, follows the same choice.
  const QColor color = amountColor.value_or(kit::ThemeData::of(parent).colors.onSurface);
  if (icon != kit::Icon::none) {
    auto* mark = new kit::AppBottomSheetInfoIcon(icon, color, 28);
    amountRow->addWidget(mark);
  }
  auto* amount = new QLabel(_amountText);
  amount->setObjectName(QStringLiteral("wallet_detail_amount"));
  QFont f = amount->font();
  f.setPixelSize(28);
  f.setBold(true);
  amount->setFont(f);
  paintRole(amount, QPalette::WindowText, color);
  amountRow->addWidget(amount);
  amountRow->addStretch(1);
  column->addLayout(amountRow);
  // With a blank fxid the header is the amount alone: no name, avatar or listener is created, and
  // later code has to allow for that.
  if (_fxid.isEmpty()) return;
  _counterpart = new QWidget;
  auto* who = new QVBoxLayout(_counterpart);
  who->setContentsMargins(0, 0, 0, 0);
  who->setSpacing(6);
  _avatarRow = new QHBoxLayout;
  who->addLayout(_avatarRow);
  _name = new QLabel;
  _name->setObjectName(QStringLiteral("wallet_detail_name"));
  _name->setAlignment(Qt::AlignHCenter);
  _name->setWordWrap(true);
  who->addWidget(_name);
  column->addWidget(_counterpart);
  // Filters see only the events of the object they are installed on, so the box and the name each
  // need one; showUser does the same for the avatar.
  _counterpart->installEventFilter(this);
  _name->installEventFilter(this);
  if (WalletUserByFxidProvider* users = walletUiContext().users) {
    QPointer<WalletDetailHeader> self(this);
    // The provider reports changes for any fxid, so the callback compares it with this header's
    // own before redrawing. It holds the header weakly.
    _listener = users->listen([self](const QString& fxid, const WalletUserByFxidProvider::State&) {
      if (self && fxid == self->_fxid) self->showUser();
    });
  }
  // Called once directly, so that the header shows what is already known without waiting for a
  // change.
  showUser();
}

WalletDetailHeader::~WalletDetailHeader() {
  // A negative value means that no listener was registered. The provider is fetched from the
  // context again, since it may have been taken out in the meantime.
  if (_listener >= 0) {
    if (WalletUserByFxidProvider* users = walletUiContext().users) users->unlisten(_listener);
  }
}

QString WalletDetailHeader::shownName() const { return _name ? _name->text() : QString(); }

// Runs at construction and on each change for this fxid. The avatar is built anew each time, so it
// needs its event filter and its place in the row again, while the name label is kept.
void WalletDetailHeader::showUser() {
  const WalletFxidPerson person = walletFxidPerson(_fxid, walletUiContext());
  const QString& name = person.name;
  _userId = person.userId;
  _name->setText(name);
  delete _avatar;
  _avatar = kit::buildAsyncAvatar(this, person.avatarUrl, name, 20);
  _avatar->installEventFilter(this);
  _avatarRow->addWidget(_avatar, 0, Qt::AlignHCenter);
  // The hand cursor appears only once a user id is known, the same condition under which
  // eventFilter opens the contact.
  _counterpart->setCursor(_userId.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

// A left-button release on the box, name or avatar opens the contact's details and is consumed.
// Until the user id is known, and for other events, the default handling applies.
bool WalletDetailHeader::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && !_userId.isEmpty() &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    fireAndForget(people::showContactDetailsSheet(this, _userId), QStringLiteral("Wallet/user"));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// ---- note bubble ----

namespace {

// A row drawn by hand, title on the left at 70% opacity and value on the right in full colour. It
// has no layout to give it a size, hence the minimum height.
class RowButton : public QWidget {
 public:
  RowButton(const WalletDetailRow& row, QColor text, QWidget* parent = nullptr) : QWidget(parent), _row(row), _text(text) {
    setObjectName(QStringLiteral("wallet_detail_row"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(36);
  }
  const WalletDetailRow& row() const { return _row; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor title = _text;
    title.setAlphaF(0.7f);
    p.setPen(title);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, _row.title);
    p.setPen(_text);
    p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, _row.value);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) copyWalletDetailValue(this, _row.value);
  }

 private:
  WalletDetailRow _row;
  QColor _text;
};

class CircleButton : public QAbstractButton {
 public:
  CircleButton(kit::Icon icon, QColor color, QString tooltip) : _icon(icon), _color(color) {
    setObjectName(QStringLiteral("wallet_fold_button"));
    if (!tooltip.isEmpty()) setToolTip(tooltip);
    setFixedSize(32, 32);
    setCursor(Qt::PointingHandCursor);
  }
  void setIcon(kit::Icon icon) {
    _icon = icon;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = _color;
    fill.setAlphaF(0.12f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(rect());
    // The 20 px icon is centred in the 32 px circle: (32 - 20) / 2 = 6 on each side.
    kit::paintIcon(p, _icon, QRectF(6, 6, 20, 20), _color);
  }

 private:
  kit::Icon _icon;
  QColor _color;
};

}  // namespace

WalletDetailNoteBubble::WalletDetailNoteBubble(QString note, QString dateText, bool outgoing, QString detailsLabel,
                                               QList<WalletDetailRow> rows, QWidget* parent)
    : QWidget(parent), _outgoing(outgoing) {
  setObjectName(QStringLiteral("wallet_note_bubble"));
  setParent(parent);
  // The text colour is derived from the bubble's fill and passed on to the date, dividers, rows
  // and fold button, so they all suit the same background. It is worked out once, here.
  const QColor text = kit::BubbleColors::bubbleTextColor(bubbleColor());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 8 + 10, 14, 10);  // the tail sits in the top 8 px
  column->setSpacing(4);
  const QString trimmed = note.trimmed();
  if (!trimmed.isEmpty()) {
    auto* body = new QLabel(trimmed);
    body->setObjectName(QStringLiteral("wallet_note_text"));
    body->setWordWrap(true);
    paintRole(body, QPalette::WindowText, text);
    column->addWidget(body);
  }
  auto* dateLine = new QHBoxLayout;
  auto* date = new QLabel(dateText);
  date->setObjectName(QStringLiteral("wallet_note_date"));
  QFont small = date->font();
  small.setPixelSize(11);
  date->setFont(small);
  paintRole(date, QPalette::WindowText, withAlpha(text, 0.6f));
  dateLine->addWidget(date, 1);
  // Without rows there is nothing to unfold, so no button is made and _fold isn't set; setExpanded
  // relies on that.
  if (!rows.isEmpty()) {
    auto* fold = new CircleButton(kit::Icon::expandMore, text, detailsLabel);
    _fold = fold;
    connect(fold, &QAbstractButton::clicked, this, [this] { setExpanded(!_expanded); });
    dateLine->addWidget(fold);
  }
  column->addLayout(dateLine);
  _rowsBox = new QWidget;
  auto* rowsColumn = new QVBoxLayout(_rowsBox);
  rowsColumn->setContentsMargins(0, 4, 0, 0);
  rowsColumn->setSpacing(0);
  for (const WalletDetailRow& row : rows) {
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    paintRole(divider, QPalette::Window, withAlpha(text, 0.1f));
    rowsColumn->addWidget(divider);
    auto* rowWidget = new RowButton(row, text);
    _rowWidgets << rowWidget;
    rowsColumn->addWidget(rowWidget);
  }
  // Hidden explicitly, so showing the bubble doesn't bring the rows up with it; they wait for
  // setExpanded.
  _rowsBox->setVisible(false);
  column->addWidget(_rowsBox);
}

// The theme is read from the parent widget. Outgoing bubbles use the shared chat colour for the
// brightness, the others near-black in a dark theme and white in a light one.
QColor WalletDetailNoteBubble::bubbleColor() const {
  const kit::ThemeData theme = kit::ThemeData::of(parentWidget());
  if (_outgoing) return kit::BubbleColors::outgoingBubble(theme.colors.brightness);
  return theme.isDark() ? QColor::fromRgb(0xFF1E1E1E) : QColor(Qt::white);
}

void WalletDetailNoteBubble::setExpanded(bool on) {
  // Nothing happens if the state is unchanged or there are no rows to fold.
  if (on == _expanded || !_fold) return;
  _expanded = on;
  // The cast holds because the constructor stores nothing but a CircleButton in _fold.
  static_cast<CircleButton*>(_fold)->setIcon(on ? kit::Icon::expandLess : kit::Icon::expandMore);
  _rowsBox->setVisible(on);
}

void WalletDetailNoteBubble::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(bubbleColor());
  // The tail: 18 by 8, pointing up, from the bottom-left to the top middle to the bottom-right.
  QPainterPath tail;
  // The tail's base runs from x = 24 to 42, beyond the 18 px corner radius, so it stands on the
  // straight part of the top edge.
  tail.moveTo(24, 8);
  tail.lineTo(33, 0);
  tail.lineTo(42, 8);
  tail.closeSubpath();
  p.drawPath(tail);
  // The body starts 8 px down, where the tail ends; the constructor's top margin allows for the
  // same 8 px, so the two must change together.
  p.drawRoundedRect(QRectF(rect()).adjusted(0, 8, 0, 0), 18, 18);
}

// ---- plain rows ----

QList<QWidget*> buildWalletDetailRowWidgets(QWidget* context, const QList<WalletDetailRow>& rows) {
  QList<QWidget*> widgets;
  QPointer<QWidget> at(context);
  for (const WalletDetailRow& row : rows) {
    // Dividers go between rows, not before the first or after the last: three rows give five
    // widgets.
    if (!widgets.isEmpty()) widgets << new kit::SettingsDivider;
    kit::SettingsListRow::Options o;
    o.title = row.title;
    o.trailingText = row.value;
    const QString value = row.value;
    // The tap handler keeps its own copy of the value and a weak pointer to the context, so a tap
    // after the context is gone does nothing.
    o.onTap = [at, value] {
      if (at) copyWalletDetailValue(at, value);
    };
    auto* rowWidget = new kit::SettingsListRow(o);
    rowWidget->setObjectName(QStringLiteral("wallet_detail_row"));
    widgets << rowWidget;
  }
  return widgets;
}

// The same rows as a ready-made card, for callers that don't want to place the widgets themselves.
QWidget* walletDetailRows(QWidget* context, const QList<WalletDetailRow>& rows) {
  QWidget* card = kit::listSection(buildWalletDetailRowWidgets(context, rows));
  card->setObjectName(QStringLiteral("wallet_detail_rows"));
  return card;
}

}  // namespace app::wallet
