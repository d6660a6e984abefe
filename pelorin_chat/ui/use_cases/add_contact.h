#pragma once
// The add-contact menu of the home and the contacts screens: three tiles,
// an invitation by link, a scanned QR code and the clipboard's profile link
// or user id. The user found opens in the user sheet, or, in the mode that
// invites into a call room, is invited there.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

namespace app {

// Returns at once; the chosen tile's flow runs on.
void showAddNewContact(QWidget* context, std::optional<qint64> inviteToRoomId = std::nullopt,
                       std::function<void()> popToCallerBeforeShare = nullptr);

// The user id a text names: a product link's calling card (no other link),
// else a text without white space and without "://" as it stands.
std::optional<QString> userIdFromClipboardText(const QString& text);

// The clipboard's text (or the code in its picture) through
// userIdFromClipboardText to the handler, or
// the error sheet "The clipboard does not contain a profile link or user ID".
QCoro::Task<> addContactFromClipboard(QWidget* context, std::function<void(QWidget* context, QString userId)> handler);

// The QR screen; a scanned calling card closes it and goes to the handler.
void addContactFromQr(QWidget* context, std::function<void(QWidget* context, QString userId)> handler);

// What a found user id leads to: the user sheet, or with a room the invitation
// into it ("Opened app to send invitation" on success).
QCoro::Task<> onScannedUserId(QWidget* context, QString userId, std::optional<qint64> inviteToRoomId);

}  // namespace app
