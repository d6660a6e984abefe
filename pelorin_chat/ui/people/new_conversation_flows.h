#pragma once
// The home's floating button: a new chat (one-to-one, a group or a new
// contact), adding a contact, a new video call; the contact picking they
// share and the call to an app contact the call history reuses.

#include <QString>
#include <QWidget>
#include <optional>
#include <qcorotask.h>

#include "models/contacts.h"

namespace app::people {

QCoro::Task<> showNewChatTypePicker(QWidget* context);
// The add-contact menu of the program (nothing when none is installed).
void startAddContact(QWidget* context);
QCoro::Task<> startNewVideoCall(QWidget* context);
QCoro::Task<> startDirectChatFlow(QWidget* context);
// The contacts screen in pick mode; none when closed without a pick or when
// the id it gave is no longer an app contact. No contacts: the add-contact step.
QCoro::Task<std::optional<PelorinContact>> pickPelorinContact(QWidget* context);
std::optional<PelorinContact> findPelorinContactById(const QList<PelorinContact>& contacts, const QString& id);
// Permission, the local call-log entry, the call screen, then a history refresh.
QCoro::Task<> callPelorinContact(QWidget* context, PelorinContact contact, bool audioOnly = false);

}  // namespace app::people
