#pragma once
// The records of calls outside a live room: the pending incoming call (kept
// in the preference store as "pel_vci_pending_payload" so that it survives a
// restart of the interface and can be answered once a navigator exists) and
// the busy record another writer may leave as "pel_vci_busy_pending". Both
// are stale after 30000 ms. Every read reloads the store first. The state in
// memory is the call bookkeeping's (process-wide; tests reset it).

#include <QString>
#include <optional>
#include <qcorotask.h>

#include "ui/use_cases/call_bookkeeping.h"

namespace app {

class CallRecords {
 public:
  static constexpr qint64 kStaleAfterMs = 30000;
  static inline const QString kPendingKey = QStringLiteral("pel_vci_pending_payload");
  static inline const QString kBusyKey = QStringLiteral("pel_vci_busy_pending");

  // After an incoming-call screen was shown: the whole push data as JSON.
  static QCoro::Task<> persistPendingPayload(QString payloadJson, qint64 roomId);
  // The call was accepted but could not be joined yet.
  static QCoro::Task<> markPendingAccepted(bool audioOnlyHint, bool isOwned, qint64 roomId);
  // The accepted pending call, once per room; none when there is none.
  static QCoro::Task<std::optional<VideoRoomIncomingCallBrief>> takePendingAcceptedAsync();
  static QCoro::Task<> clearPendingForRoom(qint64 roomId);
  // Starts removing the stored record without waiting for the store.
  static void clearPersistedPending();
  static QCoro::Task<std::optional<QString>> takePendingBusyRoomIdAsync();
  static QCoro::Task<> clearPendingBusy();

 private:
  static QCoro::Task<> writePendingToStorage(bool accepted, bool isOwned, QString payloadJson, qint64 roomId,
                                             bool audioOnlyHint, bool sticky);
};

}  // namespace app
