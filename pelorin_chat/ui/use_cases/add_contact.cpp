/*
 * Finds a user id by QR code or clipboard, or starts an invitation by link. showAddNewContact
 * starts runAddContactMenu without waiting for it; the menu closes with the number of the chosen
 * tile, and only then does the matching flow run. The QR and clipboard flows share one handler,
 * which passes the id to onScannedUserId together with the room id given to the menu. That room id
 * decides between the user sheet and an invitation into the room.
 */
#include "ui/use_cases/add_contact.h"

#include <QDebug>
#include <QPointer>
#include <QRegularExpression>

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/navigator.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/people/contact_details_sheet.h"
#include "ui/people/people_context.h"
#include "ui/people/qr_code.h"
#include "ui/people/qr_screen.h"
#include "ui/use_cases/invitations.h"
#include "utils/links/pelorin_links.h"

namespace app {

namespace {

// The choice crosses the sheet as an int: a tile closes the route with its kind as a number, and
// runAddContactMenu casts the result back to this type.
enum class AddTile { invite, qr, clipboard };

struct TileLook {
  AddTile kind;
  kit::Icon icon;
  QRgb color;
  QString label;
};

// A console line with the tiles where they show (the program's end-to-end test clicks them).
void showTileSheetPlaces(QPointer<QWidget> context) {
  // Called from a timer, when the widget may already be gone.
  if (!context) return;
  const QList<kit::AppBottomSheetTileItem*> tiles =
      context->window()->findChildren<kit::AppBottomSheetTileItem*>(QStringLiteral("AddContactTile"));
  QStringList places;
  for (kit::AppBottomSheetTileItem* tile : tiles) {
    // The middle of the tile in window coordinates: a 100 by 40 tile with its corner at 10,200
    // gives 59,219, because QRect's centre rounds down.
    const QPoint centre = tile->mapTo(tile->window(), tile->rect().center());
    places << QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y());
  }
  qInfo().noquote() << QStringLiteral("[AddContact] menu open tiles=%1 at %2").arg(tiles.size()).arg(places.join(u' '));
}

QCoro::Task<> runAddContactMenu(QPointer<QWidget> context, std::optional<qint64> inviteToRoomId,
                                std::function<void()> popToCallerBeforeShare) {
  const AppLocalizations t = textsFor(context);
  constexpr QRgb orange = 0xFFFF8A00, blue = 0xFF326AFB, green = 0xFF2FA84F;
  const QList<TileLook> tiles{{AddTile::invite, kit::Icon::share, orange, t.addTileInvite()},
                              {AddTile::qr, kit::Icon::camera, blue, t.addTileQr()},
                              {AddTile::clipboard, kit::Icon::copy, green, t.addTileClipboard()}};
  const QString title = t.addContact();
  kit::WidgetBuilder builder = [tiles, title](QWidget*) -> QWidget* {
    QList<QWidget*> items;
    for (const TileLook& tile : tiles) {
      auto* item = new kit::AppBottomSheetTileItem(tile.icon, QColor::fromRgba(tile.color), tile.label);
      item->setObjectName(QStringLiteral("AddContactTile"));
      const int kind = int(tile.kind);
      // Each tile closes the menu first.
      QObject::connect(item, &QAbstractButton::clicked, item, [item, kind] { kit::closeRoute(item, kind); });
      items << item;
    }
    QWidget* menu = kit::appBottomSheetTileMenu(title, Qt::AlignHCenter, std::nullopt, items);
    menu->setObjectName(QStringLiteral("AddContactMenu"));
    return menu;
  };
  auto showing = kit::showAppBottomSheet<int>(context, builder, kit::AppSheetOptions{.anchor = kit::SheetAnchor::nearCaller()});
  // The console line is the only thing that needs the clock, so without one the menu still works.
  // The timer starts before the co_await, since the code after it runs only when the menu has
  // closed.
  if (Clock* clock = people::peopleContext().clock) {
    clock->startTimer(std::chrono::milliseconds(400), [context] { showTileSheetPlaces(context); });
  }
  const std::optional<int> chosen = co_await showing;
  // A dismissed menu gives no value, and without the widget the flows below have nothing to open
  // on.
  if (!context || !chosen) co_return;
  // A plain callback cannot be awaited, so it starts the coroutine detached. It captures only the
  // room id and can therefore be called after this coroutine has ended, as the QR branch does not
  // wait for a scan.
  const auto handler = [inviteToRoomId](QWidget* c, QString userId) {
    fireAndForget(onScannedUserId(c, std::move(userId), inviteToRoomId), QStringLiteral("AddContact/user id"));
  };
  switch (AddTile(*chosen)) {
    case AddTile::invite: {
      // The link flow takes the room as text: 42 becomes "42", and no room stays an empty
      // optional.
      const std::optional<QString> room = inviteToRoomId ? std::optional<QString>(QString::number(*inviteToRoomId)) : std::nullopt;
      auto inviting = startInviteByLinkFlow(context, room, popToCallerBeforeShare);
      co_await inviting;
      break;
    }
    case AddTile::qr: addContactFromQr(context, handler); break;
    case AddTile::clipboard: {
      auto reading = addContactFromClipboard(context, handler);
      co_await reading;
      break;
    }
  }
}

}  // namespace

void showAddNewContact(QWidget* context, std::optional<qint64> inviteToRoomId, std::function<void()> popToCallerBeforeShare) {
  fireAndForget(runAddContactMenu(QPointer<QWidget>(context), inviteToRoomId, std::move(popToCallerBeforeShare)),
                QStringLiteral("AddContact/menu"));
}

std::optional<QString> userIdFromClipboardText(const QString& text) {
  static const QRegularExpression space(QStringLiteral("\\s"));
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  // Once a link is found it decides alone: one that is not a calling card gives no id and does not
  // fall through to the plain-text rule.
  if (const std::optional<QString> link = extractPelorinLink(trimmed)) {
    const std::optional<QrPayload> payload = QrPayload::tryParse(*link);
    if (payload && payload->kind == QrPayloadKind::callingCard) return payload->userId;
    return std::nullopt;
  }
  // After the trim " u42 " passes as u42, while "u 42" is refused for its inner space.
  if (trimmed.contains(space) || trimmed.contains(QStringLiteral("://"))) return std::nullopt;
  return trimmed;
}

QCoro::Task<> addContactFromClipboard(QWidget* context, std::function<void(QWidget* context, QString userId)> handler) {
  QPointer<QWidget> guard(context);
  // The clipboard's text, or the code in its picture (a screenshot of a calling card's QR code).
  const QString text = people::readQrFromClipboard().value_or(QString());
  if (!guard) co_return;
  // A clipboard with neither text nor a readable code arrives as an empty string, gives no id and
  // ends in the same error sheet as unusable text.
  if (const std::optional<QString> userId = userIdFromClipboardText(text)) {
    handler(guard, *userId);
    co_return;
  }
  auto showing = kit::showApiErrorBottomSheet(guard, kit::ApiErrorSheetRequest{.message = textsFor(guard).pasteProfileInvalid()});
  co_await showing;
}

void addContactFromQr(QWidget* context, std::function<void(QWidget* context, QString userId)> handler) {
  people::openQrScreen(context, people::closeQrScreenThen(context, std::move(handler)));
}

QCoro::Task<> onScannedUserId(QWidget* context, QString userId, std::optional<qint64> inviteToRoomId) {
  QPointer<QWidget> guard(context);
  if (!inviteToRoomId) {
    auto opening = people::openUserSheetByAnyId(context, userId);
    co_await opening;
    co_return;
  }
  auto inviting = invitePelorinContactToRoom(context, userId, *inviteToRoomId);
  const bool invited = co_await inviting;
  // The invitation may outlast the widget, so it is tested again; a failed invitation shows no
  // toast here.
  if (invited && guard) kit::showAppToast(guard, textsFor(guard).inviteOpened());
}

}  // namespace app
