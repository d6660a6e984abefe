#pragma once
// Invitations into the application from the home and the contact screens:
// the text with a room's invitation link shared, copied, or sent by SMS or
// e-mail, and inviting an existing contact into a call room. They reach the
// server and the system through the people screens' context
// (people::peopleContext()). Server refusals show the common error sheet
// named after the failing operation; every flow checks after each wait that
// its screen is still shown.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "models/contacts.h"

namespace app {

// "sms:" with only the number's digits and "+", then "?body=" and the encoded text.
QString inviteSmsUri(const QString& phone, const QString& text);
// "mailto:" with the encoded address, then "?" and the encoded subject
// (left out when empty) and body joined by "&".
QString inviteMailtoUri(const QString& address, const QString& subject, const QString& body);

// The invitation text for the name: a new room unless one is given, then its
// link for the application; none after a failure (shown while mounted).
QCoro::Task<std::optional<QString>> fetchInviteToAppBody(QWidget* context, QString name, std::optional<QString> roomId);

// The invitation text to the system's share sheet; true when it was shown.
QCoro::Task<bool> shareInviteToAppByName(QWidget* context, QString name, std::optional<QString> roomId = std::nullopt);

// Asks for the contact's name, fetches the text under the loading overlay and
// copies it ("Link copied"). Without a room or a callback the invite-link
// sheet is shown first; with the callback the caller's route is left before
// the copy.
QCoro::Task<> startInviteByLinkFlow(QWidget* context, std::optional<QString> roomId = std::nullopt,
                                    std::function<void()> popToCallerBeforeShare = nullptr);

// A new room and its invitation for the phone contact, handed to the SMS or
// mail program; then the History tab is refreshed and, with showSentSheet,
// the invitation-sent sheet shows at home.
QCoro::Task<> sendInviteToPhoneContact(QWidget* context, PhoneContact contact, bool showSentSheet,
                                       std::function<void()> popBeforeLaunchUrl = nullptr);

// InviteOne; true on success, false (after the error sheet) otherwise.
QCoro::Task<bool> invitePelorinContactToRoom(QWidget* context, QString userId, qint64 roomId);

}  // namespace app
