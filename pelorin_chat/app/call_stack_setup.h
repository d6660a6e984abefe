#pragma once
// The program's calls subsystem: one call stack over the registry's server
// client, clock and preference store, registered once the registry is
// configured as the call stack, its repository, the video-room service and
// the call push handling that the push dispatcher hands call pushes to, with
// the call engine (made on first use), and the call presenter's screens of
// other areas.

#include <QString>
#include <QStringList>
#include <optional>
#include <qcorotask.h>

class QWidget;

namespace app {

// Starts a call to the members through the call presenter (while a call is
// live it brings that call back instead); completes when the attempt, and the
// call it led to, is over.
QCoro::Task<> startOutgoingCall(QWidget* context, QString avatarUrl, QString title, QStringList memberIds, bool audioOnly,
                                std::optional<QString> subtitle = std::nullopt);

// Registers the stack when the registry has none yet (after the registry is configured).
void registerProgramCallStack();

class RoomLinks;
// The stack's link flows (invitation links, the room's link, the call-back);
// none before the stack is registered. Makes the stack on first use.
RoomLinks* programRoomLinks();

// The one question before a link joins a call room: the room named, join or cancel.
QCoro::Task<bool> confirmRoomLinkJoin(QWidget* context, qint64 room);

}  // namespace app
