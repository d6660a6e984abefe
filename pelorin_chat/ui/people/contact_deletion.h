#pragma once
// Deleting many contacts on the server: a bounded number of DeleteContact
// calls in flight (the service has no bulk call), every id tried, and the
// contact list reloaded once at the end instead of after every call.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "vc_app_api/vc_app_replies.h"

namespace app::people {

struct ContactDeletionServices {
  std::function<QCoro::Task<vcapp::DeleteContactResponse>(QString userId)> deleteContact;
  // The user's text for a refusing result code.
  std::function<QCoro::Task<QString>(int code)> errorTextForCode;
  // Loads the contact list again; run once when at least one id was deleted.
  std::function<QCoro::Task<>()> reload;
  // Hears (done, total) after each call; optional.
  std::function<void(int, int)> progress;
};

inline constexpr int kContactDeletesInFlight = 8;

// The error text of the first id, in the given order, whose deletion failed;
// none when all were deleted.
QCoro::Task<std::optional<QString>> deleteContactsInBatch(ContactDeletionServices services, QStringList userIds);

}  // namespace app::people
