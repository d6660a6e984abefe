/*
 * Lets the user tick chats in a list and hands the ticked ids back through the route that shows
 * the picker. The constructor filters the chats into rows, and a row's check box is the sole
 * record of the choice. Changing a box refreshes the send button; pressing that button closes the
 * route with the ids, which the coroutine at the end turns into a set.
 */
#include "ui/message_actions/forward_chat_picker.h"

#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/shell/texts.h"

namespace app {

namespace {

// A one-to-one chat whose other participant is an excluded contact.
bool directWithExcluded(const Chat& chat, const QString& me, const QSet<QString>& excluded) {
  // Chats of other types stay on offer even when an excluded contact takes part in them.
  if (chat->type != ChatType::personal && chat->type != ChatType::p2P) return false;
  for (const QString& raw : chat->participantIds) {
    const QString id = raw.trimmed();
    // The own id is passed over, because it may sit in the participant list too and says nothing
    // about the other side.
    if (!id.isEmpty() && id != me && excluded.contains(id)) return true;
  }
  return false;
}

}  // namespace

ForwardChatPicker::ForwardChatPicker(const AppData& data, ForwardPickerOptions options, QWidget* parent)
    : QWidget(parent), _list(new QListWidget), _send(nullptr) {
  const AppLocalizations t = textsFor(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 12);
  column->addWidget(new kit::SheetTitleBar({.title = t.forwardSheetTitle(), .onClose = [this] { kit::closeRoute(this); }}));
  // Adding the header to this layout gives it a parent inside the picker, which then deletes it
  // along with itself.
  if (options.previewHeader) {
    auto* header = new QWidget;
    auto* hl = new QVBoxLayout(header);
    hl->setContentsMargins(16, 4, 16, 8);
    hl->addWidget(options.previewHeader);
    column->addWidget(header);
  }
  const QString me = data.accountQrId.trimmed();
  for (const Chat& chat : data.chats) {
    if (options.excludeChatIds.contains(chat->id)) continue;
    if (directWithExcluded(chat, me, options.excludeContactUserIds)) continue;
    // Passing the list as parent appends the row, so rows keep the order of the chats. A blank
    // title falls back to the id, so the row is never without a label for that reason.
    auto* item = new QListWidgetItem(chat->title.trimmed().isEmpty() ? chat->id : chat->title, _list);
    // The id travels with the row because the visible title need not be unique; the lookups below
    // go by this value.
    item->setData(Qt::UserRole, chat->id);
    // A click anywhere on the row toggles it (the list itself does not, so a click on the box counts once).
    item->setFlags(Qt::ItemIsEnabled);
    // Qt draws a check box only once a check state is set, so this also makes the box appear.
    item->setCheckState(Qt::Unchecked);
    item->setSizeHint(QSize(0, 44));
  }
  _list->setFrameShape(QFrame::NoFrame);
  QFont rowFont = _list->font();
  rowFont.setPixelSize(15);
  _list->setFont(rowFont);
  _list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
  _list->setContentsMargins(12, 0, 12, 0);
  column->addWidget(_list, 1);
  _send = new kit::PrimaryButton(kit::PrimaryButton::Options{.label = t.messageForward(), .margin = QMargins(16, 0, 16, 0)});
  column->addWidget(_send);
  // Connected after the rows are filled, so setting them up triggers no refresh. Later changes by
  // click or by setChosen both arrive here.
  connect(_list, &QListWidget::itemChanged, this, [this] { refreshSend(); });
  connect(_list, &QListWidget::itemClicked, this, [](QListWidgetItem* item) {
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  });
  connect(_send, &QAbstractButton::clicked, this, [this] { submit(); });
  resize(420, 560);
  // Nothing is ticked yet, so this first call leaves the button disabled.
  refreshSend();
}

QStringList ForwardChatPicker::offeredChatIds() const {
  QStringList ids;
  for (int i = 0; i < _list->count(); ++i) ids << _list->item(i)->data(Qt::UserRole).toString();
  return ids;
}

// An id that is not on offer changes nothing. The send button follows through itemChanged, so no
// refresh is needed here.
void ForwardChatPicker::setChosen(const QString& chatId, bool on) {
  for (int i = 0; i < _list->count(); ++i) {
    QListWidgetItem* item = _list->item(i);
    if (item->data(Qt::UserRole).toString() == chatId) item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
}

QSet<QString> ForwardChatPicker::chosen() const {
  QSet<QString> ids;
  for (int i = 0; i < _list->count(); ++i) {
    if (_list->item(i)->checkState() == Qt::Checked) ids.insert(_list->item(i)->data(Qt::UserRole).toString());
  }
  return ids;
}

QString ForwardChatPicker::sendLabel() const {
  const AppLocalizations t = textsFor(this);
  const int n = int(chosen().size());
  return n > 1 ? t.forwardSendButtonCount(n) : t.messageForward();
}

void ForwardChatPicker::refreshSend() {
  // Guards against a row change that arrives before the button has been created.
  if (!_send) return;
  _send->setText(sendLabel());
  _send->setEnabled(!chosen().isEmpty());
}

// Callable from outside as well as from the button, so it checks for an empty choice itself. The
// ids come out of a set, so their order carries no meaning.
void ForwardChatPicker::submit() {
  const QSet<QString> ids = chosen();
  if (ids.isEmpty()) return;
  kit::closeRoute(this, QVariant(QStringList(ids.begin(), ids.end())));
}

// Data and options are taken by value so that the coroutine keeps its own copies while it is
// suspended.
QCoro::Task<std::optional<QSet<QString>>> showForwardChatPicker(QWidget* context, AppData data, ForwardPickerOptions options) {
  kit::Route* route = kit::openAppScreen(context, [data, options](QWidget*) -> QWidget* {
    return new ForwardChatPicker(data, options);
  });
  auto choosing = kit::awaitRouteAs<QStringList>(route);
  const std::optional<QStringList> ids = co_await choosing;
  // Closing without a result and closing with an empty list are the same to the caller: no choice.
  if (!ids || ids->isEmpty()) co_return std::nullopt;
  co_return QSet<QString>(ids->begin(), ids->end());
}

}  // namespace app
